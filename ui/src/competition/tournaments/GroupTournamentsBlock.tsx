// The group home's tournaments block: four tournaments, the running ones
// first, then those in check-in, open for registration and drafts.
import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';
import { ReadFailure } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { useReadAgain } from '../../shell/usePolling';
import { tournamentsApi, type GroupTournament } from './api';
import { groupGameLabel, homeStateLabel, shortStart } from './labels';
import { homeTournaments } from './logic';
import { fr } from './texts';

const T = fr.groupTournaments;
const HOME_LIMIT = 10;

export function GroupTournamentsBlock({ groupId, onOpen }: { groupId: string; onOpen: () => void }) {
  const { t } = useTranslation();
  const token = useAuthStore((st) => st.token);
  // A list not read is not known to hold none: why it failed shows instead.
  const read = useCallback((): Promise<GroupTournament[]> => (token ? tournamentsApi.listByGroup(groupId, HOME_LIMIT) : Promise.resolve([])), [groupId, token]);
  const { data: list, failure } = useReadAgain(read, `${groupId}|${token ?? ''}`);
  const shown = homeTournaments(list ?? []);
  return (
    <>
      <h4>{t('groupTournaments.title', T.title)}</h4>
      {shown.length === 0 && failure !== null ? (
        <ReadFailure testId="gp-tournois-failure" reason={failure} />
      ) : shown.length === 0 ? (
        <p className="qzn-gp-empty">{t('groupTournaments.none', T.none)}</p>
      ) : (
        <ul data-testid="gp-tournois-block">
          {shown.map((x) => (
            <li key={x.id}>
              <button type="button" className="qzn-gp-link" onClick={onOpen}>
                {`${groupGameLabel(x.game)} · ${x.teamSize}v${x.teamSize} · ${homeStateLabel(x.state)}`}
                {x.startsAt ? ` · ${shortStart(x.startsAt) ?? ''}` : ''}
              </button>
            </li>
          ))}
        </ul>
      )}
      <button type="button" className="qzn-gp-link" onClick={onOpen}>{t('groupTournaments.seeAll', T.seeAll)}</button>
    </>
  );
}

// A group's team matches: how many it played, how many are still going, how
// many ended with a result and how many were disputed, over its latest
// matches, with the list of those matches. Read again every 15 s while shown,
// so a match settled meanwhile moves counter without leaving the tab. The
// group's page shows it from the slot the competition area fills.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { teamMatchesApi } from '../api';
import { TeamMatchHistory } from '../stats/TeamMatchHistory';
import { teamMatchCounts, teamMatchesFrom, type TeamMatch } from '../stats/teamMatches';
import { errorText } from '../../shell/bridge';
import { EmptyState } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { usePolling } from '../../shell/usePolling';
import { fr } from './texts';
import './matchmaking.css';

const T = fr.groupMatchmaking;
export const GROUP_MATCH_LIMIT = 50;
const POLL_MS = 15000;

export function MatchmakingTab({ groupId }: { groupId: string }) {
  const { t } = useTranslation();
  const token = useAuthStore((st) => st.token);
  const [matches, setMatches] = useState<TeamMatch[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  // Answers that come back after the group changed are dropped.
  const generation = useRef(0);
  const load = useCallback(async () => {
    const mine = generation.current;
    try {
      const reply = await teamMatchesApi.history({ userId: null, groupId, gameSlug: null, limit: GROUP_MATCH_LIMIT });
      if (mine !== generation.current) return;
      setMatches(teamMatchesFrom(reply));
      setError(null);
    } catch (e) {
      if (mine !== generation.current) return;
      // A list read before stays on screen under the error; without one only the error shows.
      setError(errorText(e) || t('groupMatchmaking.failed', T.failed));
    }
  }, [groupId, t]);
  useEffect(() => {
    generation.current += 1;
    setMatches(null);
    setError(null);
    if (token) void load();
  }, [groupId, token, load]);
  usePolling(load, POLL_MS, !!token);

  if (!token) return <EmptyState title={t('groupMatchmaking.title', T.title)} description={t('groupMatchmaking.noSession', T.noSession)} />;
  const counts = teamMatchCounts(matches ?? []);
  const counters = [
    ['total', t('groupMatchmaking.total', T.total), counts.total],
    ['live', t('groupMatchmaking.live', T.live), counts.live],
    ['ended', t('groupMatchmaking.ended', T.ended), counts.ended],
    ['disputed', t('groupMatchmaking.disputed', T.disputed), counts.disputed],
  ] as const;
  return (
    <div className="qzn-gmm" data-testid="group-matchmaking">
      <h3>{t('groupMatchmaking.title', T.title)}</h3>
      {error && <p className="qzn-gmm-error" role="alert" data-testid="group-matchmaking-error">{`${t('groupMatchmaking.failed', T.failed)} : ${error}`}</p>}
      {matches === null ? (
        !error && <p className="qzn-gmm-muted">{t('groupMatchmaking.loading', T.loading)}</p>
      ) : (
        <>
          <dl className="qzn-gmm-counts">
            {counters.map(([id, label, value]) => (
              <div key={id} data-counter={id}>
                <dt>{label}</dt>
                <dd data-testid={`group-matchmaking-${id}`}>{value}</dd>
              </div>
            ))}
          </dl>
          <TeamMatchHistory title={t('groupMatchmaking.recent', T.recent)} matches={matches} />
        </>
      )}
    </div>
  );
}

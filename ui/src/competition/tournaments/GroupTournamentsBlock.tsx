// The group home's tournaments block: four tournaments, the running ones
// first, then those in check-in, open for registration and drafts.
import { useEffect, useState } from 'react';
import { useAuthStore } from '../../shell/stores/auth';
import { tournamentsApi, type GroupTournament } from './api';
import { homeTournaments, parseUtc } from './logic';

const HOME_LIMIT = 10;
export const HOME_STATE_LABEL: Record<string, string> = {
  draft: 'Brouillon', registration: 'Inscriptions', check_in: 'Check-in', running: 'En cours', finished: 'Terminé', cancelled: 'Annulé',
};

export function GroupTournamentsBlock({ groupId, onOpen }: { groupId: string; onOpen: () => void }) {
  const token = useAuthStore((st) => st.token);
  const [list, setList] = useState<GroupTournament[]>([]);
  useEffect(() => {
    let live = true;
    setList([]);
    if (token) {
      tournamentsApi.listByGroup(groupId, HOME_LIMIT).then((l) => live && setList(l), () => live && setList([]));
    }
    return () => {
      live = false;
    };
  }, [groupId, token]);
  const shown = homeTournaments(list);
  return (
    <>
      <h4>Tournois</h4>
      {shown.length === 0 ? (
        <p className="qzn-gp-empty">Aucun tournoi</p>
      ) : (
        <ul data-testid="gp-tournois-block">
          {shown.map((t) => (
            <li key={t.id}>
              <button type="button" className="qzn-gp-link" onClick={onOpen}>
                {`${t.game.toUpperCase()} · ${t.teamSize}v${t.teamSize} · ${HOME_STATE_LABEL[t.state] ?? t.state}`}
                {t.startsAt ? ` · ${parseUtc(t.startsAt)?.toLocaleString('fr-FR', { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' }) ?? ''}` : ''}
              </button>
            </li>
          ))}
        </ul>
      )}
      <button type="button" className="qzn-gp-link" onClick={onOpen}>Voir tout</button>
    </>
  );
}

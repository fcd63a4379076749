// The discover panel's "Jouer" tab: the parties the viewer may join,
// refreshed every 8 s.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { EmptyState } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { useNavigationStore } from '../../shell/stores/navigation';
import { usePolling } from '../../shell/usePolling';
import { partiesApi } from '../api';
import { partiesFromRows, playersText, type Party } from '../logic';
import { gameChips, gameNameOf, PLAY_LABELS, playAction, playSections, typeLabel } from './logic';

export const PLAY_REFRESH_MS = 8000;

function PartyCard({ party, viewerId, busy, onAct }: { party: Party; viewerId: string | null; busy: boolean; onAct: (p: Party) => void }) {
  const { t } = useTranslation();
  const action = playAction(party, viewerId);
  const host = party.hostNickname || party.hostPseudo;
  return (
    <li className="qzn-discover-card" data-testid="discover-party" data-party-id={party.id} data-action={action}>
      <strong>{party.title}</strong>
      <small>
        {typeLabel(party)}
        {gameNameOf(party) ? ` · ${gameNameOf(party)}` : ''}
      </small>
      <small>
        {t('discover.host', 'Hôte : {{name}}', { name: host })}
        {party.groupName ? ` · ${party.groupName}` : ''}
      </small>
      <small data-testid="discover-party-players">{playersText(party)}</small>
      <button type="button" className={`qzn-discover-mark${action === 'join' || action === 'open' ? '' : ' on'}`} data-testid="discover-party-action"
        disabled={busy || action === 'full' || action === 'closed'} onClick={() => onAct(party)}>
        {t(`discover.play.${action}`, PLAY_LABELS[action])}
      </button>
    </li>
  );
}

export function PlayTab() {
  const { t } = useTranslation();
  const viewerId = useAuthStore((s) => (s.user?.id ? String(s.user.id) : null));
  const [parties, setParties] = useState<Party[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [game, setGame] = useState('Tous');
  const [busy, setBusy] = useState<number | null>(null);
  const alive = useRef(true);

  const load = useCallback(async () => {
    try {
      const list = partiesFromRows(await partiesApi.globalList());
      if (alive.current) setParties(list);
    } catch (e) {
      console.warn('[discover] parties:', e);
    } finally {
      if (alive.current) setLoaded(true);
    }
  }, []);
  useEffect(() => {
    alive.current = true;
    void load();
    return () => {
      alive.current = false;
    };
  }, [load]);
  usePolling(load, PLAY_REFRESH_MS);

  const chips = useMemo(() => gameChips(parties), [parties]);
  const current = chips.includes(game) ? game : 'Tous';
  const { mine, open } = useMemo(() => playSections(parties, current), [parties, current]);

  const act = async (p: Party) => {
    const nav = useNavigationStore.getState().actions;
    if (playAction(p, viewerId) === 'open') {
      nav.requestOpenParty(String(p.id));
      return;
    }
    if (busy !== null) return;
    setBusy(p.id);
    try {
      await partiesApi.join(p.id);
    } catch (e) {
      // The parties screen shows the party as it is, joined or not.
      console.warn('[discover] join party:', e);
    } finally {
      if (alive.current) setBusy(null);
    }
    nav.requestOpenParty(String(p.id));
  };

  if (loaded && parties.length === 0) {
    return (
      <EmptyState title={t('discover.play.empty', 'Aucune partie en cours')} description={t('discover.play.emptyHint', 'Crée une partie depuis le scope Parties pour jouer avec d’autres joueurs.')} />
    );
  }
  const section = (title: string, list: Party[], testId: string) =>
    list.length > 0 && (
      <section data-testid={testId}>
        <h3 className="qzn-discover-heading">{title}</h3>
        <ul className="qzn-discover-grid">
          {list.map((p) => (
            <PartyCard key={p.id} party={p} viewerId={viewerId} busy={busy === p.id} onAct={act} />
          ))}
        </ul>
      </section>
    );
  return (
    <div className="qzn-discover-play" data-testid="discover-play">
      <div className="qzn-discover-chips" role="group" aria-label={t('discover.play.games', 'Jeux')}>
        {chips.map((name) => (
          <button key={name} type="button" className={name === current ? 'active' : ''} aria-pressed={name === current} onClick={() => setGame(name)}>
            {name === 'Tous' ? t('discover.play.all', 'Tous') : name}
          </button>
        ))}
      </div>
      {section(t('discover.play.mine', 'Mes groupes & serveurs'), mine, 'discover-play-mine')}
      {section(t('discover.play.public', 'Parties publiques'), open, 'discover-play-public')}
    </div>
  );
}

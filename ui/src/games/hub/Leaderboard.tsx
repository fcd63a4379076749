// The community leaderboard: the best players of one game or of all, in the
// player's city, country or the whole world.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { resolveAvatarUrl } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { profilesApi } from '../../social/api';
import { scoresApi, scopeArg, type LeaderboardEntry, type LeaderboardScope } from '../api';
import { CATALOGUE } from '../catalogue';
import { scoreText } from './logic';
import { useLocalScoresStore } from './stores';

export type ScopeKind = LeaderboardScope['kind'];
export interface Place { city: string | null; country: string | null }

/** The scope asked for a button: the world when the place it needs is unknown. */
export function scopeFor(kind: ScopeKind, place: Place): LeaderboardScope {
  if (kind === 'city') return { kind: 'city', city: place.city, country: place.country };
  if (kind === 'country') return { kind: 'country', country: place.country };
  return { kind: 'world' };
}

/** A profile's place, trimmed; a blank one as none. */
const text = (v: string | null) => v?.trim() || null;

export function CommunityLeaderboard() {
  const { t } = useTranslation();
  const token = useAuthStore((s) => s.token);
  const [place, setPlace] = useState<Place | null>(null);
  const [kind, setKind] = useState<ScopeKind>('country');
  const [game, setGame] = useState('');
  const [rows, setRows] = useState<LeaderboardEntry[] | null>(null);
  // A score sent since the list was read may have moved the player in it:
  // the list is read again once the leaderboard has answered each one.
  const sent = useLocalScoresStore((s) => s.sentCount);

  useEffect(() => {
    if (!token) return setPlace({ city: null, country: null });
    let on = true;
    profilesApi.get(null).then(
      (r) => on && setPlace({ city: text(r.city), country: text(r.country) }),
      () => on && setPlace({ city: null, country: null }),
    );
    return () => {
      on = false;
    };
  }, [token]);

  const scope = place ? scopeArg(scopeFor(kind, place)) : null;
  useEffect(() => {
    if (!place) return;
    let on = true;
    setRows(null);
    scoresApi.leaderboard(game || undefined, scopeFor(kind, place), 50).then(
      (r) => on && setRows(r),
      () => on && setRows([]),
    );
    return () => {
      on = false;
    };
    // The scope text says everything the call depends on, with the sent scores.
  }, [scope, game, sent]);

  const scopes: { kind: ScopeKind; label: string }[] = [
    { kind: 'city', label: place?.city || t('miniGamesHub.board.local', 'Local') },
    { kind: 'country', label: place?.country || t('miniGamesHub.board.country', 'Pays') },
    { kind: 'world', label: t('miniGamesHub.board.world', 'Monde') },
  ];

  return (
    <section className="qzn-mg-board" data-testid="minigame-leaderboard" data-scope={scope ?? ''}>
      <header>
        <h3>{t('miniGamesHub.board.title', 'Classement communautaire')}</h3>
        <span className="qzn-game-badge qzn-mg-live">{t('miniGamesHub.board.live', 'Live')}</span>
      </header>
      <div className="qzn-mg-board-filters">
        {scopes.map((s) => (
          <button key={s.kind} type="button" aria-pressed={kind === s.kind} data-testid={`leaderboard-scope-${s.kind}`} onClick={() => setKind(s.kind)}>
            {s.label}
          </button>
        ))}
        <select aria-label={t('miniGamesHub.board.gameSelect', 'Jeu')} data-testid="leaderboard-game" value={game} onChange={(e) => setGame(e.target.value)}>
          <option value="">{t('miniGamesHub.board.allGames', 'Tous les jeux')}</option>
          {CATALOGUE.map((e) => <option key={e.id} value={e.id}>{e.title}</option>)}
        </select>
      </div>
      {rows === null ? (
        <ol className="qzn-mg-board-rows">{[0, 1, 2, 3, 4].map((i) => <li key={i} className="qzn-skeleton-row" data-testid="leaderboard-placeholder" />)}</ol>
      ) : rows.length === 0 ? (
        <p className="qzn-muted" data-testid="leaderboard-empty">
          {t('miniGamesHub.board.emptyBefore', 'Aucun joueur classé dans ce scope. Bascule en')}{' '}
          <button type="button" className="qzn-link" data-testid="leaderboard-to-world" onClick={() => setKind('world')}>{t('miniGamesHub.board.world', 'Monde')}</button>{' '}
          {t('miniGamesHub.board.emptyAfter', 'pour voir tout le monde.')}
        </p>
      ) : (
        <ol className="qzn-mg-board-rows">
          {rows.map((r, i) => {
            const avatar = resolveAvatarUrl(r.avatar);
            const where = [r.city, r.country].filter(Boolean).join(', ');
            return (
              <li key={`${r.userId}-${r.game}-${i}`} data-testid="leaderboard-row" data-user={r.userId}>
                <span className="qzn-mg-pos">{i + 1}</span>
                {avatar ? <img src={avatar} alt="" className="qzn-mg-avatar" /> : <span className="qzn-mg-avatar">{(r.nickname || r.pseudo).slice(0, 1)}</span>}
                <span className="qzn-mg-name">{r.nickname || r.pseudo}</span>
                {where && <span className="qzn-muted">{where}</span>}
                <span className="qzn-muted">{r.game}</span>
                <b>{scoreText(r.bestScore)}</b>
              </li>
            );
          })}
        </ol>
      )}
    </section>
  );
}

// The mini-games library: every game by category, favourites and recent
// games, local scores and achievements, the community leaderboard, and the
// frame each game opens in.
import { useEffect, useMemo, useState, type ComponentType } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Dialog, EmptyState } from '../../shell/kit';
import type { NetSession } from '../api';
import { CATALOGUE, DUEL_STAKE, SOLO_DAILY_GEMS, gameById, type CatalogueEntry } from '../catalogue';
import type { Lazy, SoloGameProps } from '../contracts';
import { HOT_SEAT_GAMES } from '../duels/registry';
import { QUIZ_HOT_SEAT_GAMES, loadThemePicker, type ThemePickerProps } from '../quiz/registry';
import { SOLO_GAMES } from '../solo/registry';
import { DuelFrame } from '../frames/DuelFrame';
import { RoomDialog } from '../frames/RoomDialog';
import { SoloFrame } from '../frames/SoloFrame';
import { LazyMatch, RoomLobby } from '../rooms/RoomLobby';
import { ROOM_GAMES } from '../rooms/registry';
import { ClubManager } from '../zarezavadiv/ClubManager';
import { LeagueLobby } from '../zarezavadiv/LeagueLobby';
import { AchievementToasts } from './AchievementToasts';
import { CommunityLeaderboard } from './Leaderboard';
import { ACHIEVEMENTS, scoreText, recentGames, topLocalScores } from './logic';
import { playSound } from './sounds';
import { useAchievementToasts, useAchievementsStore, useLocalScoresStore, useMiniGamesStore } from './stores';
import './hub.css';

export type HubTab = 'all' | 'single' | 'multi' | 'party' | 'favorites';
const TABS: { key: HubTab; text: string; label: string }[] = [
  { key: 'all', text: 'miniGamesHub.tabAll', label: 'Tous' },
  { key: 'single', text: 'miniGamesHub.tabSingle', label: 'Solo' },
  { key: 'multi', text: 'miniGamesHub.tabMulti', label: 'Multi' },
  { key: 'party', text: 'miniGamesHub.tabParty', label: 'Party' },
  { key: 'favorites', text: 'miniGamesHub.tabFavorites', label: 'Favoris' },
];

/** The form of a card's game played by turns on this device, if any. The
 *  quiz played by turns has no card of its own: Quiz Time's card offers it. */
export function hotSeatGameFor(id: string): Lazy<SoloGameProps> | undefined {
  const all: Record<string, Lazy<SoloGameProps>> = { ...HOT_SEAT_GAMES, ...QUIZ_HOT_SEAT_GAMES };
  return all[id] ?? (id === 'quiztime' ? Object.values(QUIZ_HOT_SEAT_GAMES)[0] : undefined);
}

type Open =
  | { kind: 'solo'; game: CatalogueEntry }
  | { kind: 'hotseat'; game: CatalogueEntry }
  | { kind: 'room'; game: CatalogueEntry }
  | { kind: 'duel'; game: CatalogueEntry; session: NetSession }
  | { kind: 'lobby'; game: CatalogueEntry }
  | { kind: 'match'; game: CatalogueEntry; roomId: number }
  | { kind: 'picker' }
  | { kind: 'league' }
  | { kind: 'club'; leagueId: number }
  | { kind: 'soon'; game: CatalogueEntry };

/** A component loaded on first use; null while loading or when it failed. */
function useLazy<P>(load: Lazy<P> | null): ComponentType<P> | null {
  const [c, setC] = useState<ComponentType<P> | null>(null);
  useEffect(() => {
    setC(null);
    if (!load) return;
    let on = true;
    load().then((v) => on && setC(() => v), () => undefined);
    return () => {
      on = false;
    };
  }, [load]);
  return c;
}

/** Quiz Time's theme picker, a dialog of its own (it also opens the theme
 *  manager). */
function ThemePicker(props: ThemePickerProps) {
  const Picker = useLazy(loadThemePicker);
  return Picker ? <Picker {...props} /> : null;
}

export function MiniGamesHub() {
  const { t } = useTranslation();
  const [tab, setTab] = useState<HubTab>('all');
  const [open, setOpen] = useState<Open | null>(null);
  const [matchLine, setMatchLine] = useState<string | undefined>(undefined);
  const favorites = useMiniGamesStore((s) => s.favorites);
  const recents = useMiniGamesStore((s) => s.recentPlays);
  const scores = useLocalScoresStore((s) => s.scoresByGameId);
  const unlocked = useAchievementsStore((s) => s.unlocked);

  useEffect(() => {
    const fresh = useAchievementsStore.getState().evaluate();
    if (fresh.length > 0) {
      playSound('achievement');
      useAchievementToasts.getState().push(fresh);
    }
  }, [favorites.length]);

  const records = Object.values(scores);
  const totalPlays = records.reduce((n, r) => n + r.plays, 0);
  const totalPoints = records.reduce((n, r) => n + r.best, 0);
  const available = CATALOGUE.filter((e) => e.status === 'available').length;
  const counts: Record<HubTab, number> = {
    all: CATALOGUE.length,
    single: CATALOGUE.filter((e) => e.category === 'single').length,
    multi: CATALOGUE.filter((e) => e.category === 'multi').length,
    party: CATALOGUE.filter((e) => e.category === 'party').length,
    favorites: favorites.filter((id) => gameById(id)).length,
  };
  const shown = useMemo(() => {
    if (tab === 'all') return CATALOGUE;
    if (tab === 'favorites') return favorites.map(gameById).filter((e) => e !== undefined);
    return CATALOGUE.filter((e) => e.category === tab);
  }, [tab, favorites]);

  const openGame = (id: string) => {
    const game = gameById(id);
    if (!game || game.status !== 'available') return;
    playSound('click');
    if (game.id === 'quiztime') return setOpen({ kind: 'picker' });
    if (game.id === 'zarezavadiv') return setOpen({ kind: 'league' });
    // The party games without a room lobby yet say so.
    if (game.onlineParty) return setOpen(ROOM_GAMES[game.id] ? { kind: 'lobby', game } : { kind: 'soon', game });
    if (game.online) return setOpen({ kind: 'room', game });
    useMiniGamesStore.getState().recordPlay(game.id);
    setOpen({ kind: 'solo', game });
  };
  const openHotSeat = (game: CatalogueEntry) => {
    useMiniGamesStore.getState().recordPlay(game.id);
    setOpen({ kind: 'hotseat', game });
  };
  const close = () => {
    setOpen(null);
    setMatchLine(undefined);
  };

  return (
    <section className="qzn-mg" data-testid="minigames-hub">
      <header className="qzn-mg-head">
        <h2>{t('miniGamesHub.title', 'Mini-Games')}</h2>
        <p className="qzn-muted" data-testid="minigames-summary">
          {t('miniGamesHub.summary', '{{total}} jeux · {{available}} disponibles · {{fav}} favoris · {{recent}} récents', {
            total: CATALOGUE.length, available, fav: counts.favorites, recent: recents.length,
          })}
        </p>
        <div className="qzn-mg-stats">
          <span data-testid="minigames-plays">{t('miniGamesHub.totalPlays', '{{n}} parties', { n: scoreText(totalPlays) })}</span>
          <span data-testid="minigames-points">{t('miniGamesHub.totalPoints', '{{n}} points', { n: scoreText(totalPoints) })}</span>
          <span data-testid="minigames-achievements-count">
            {t('miniGamesHub.achievementsCount', '{{unlocked}}/{{total}} succès', { unlocked: Object.keys(unlocked).filter((id) => ACHIEVEMENTS.some((a) => a.id === id)).length, total: ACHIEVEMENTS.length })}
          </span>
        </div>
      </header>

      <div className="qzn-mg-tabs" role="tablist">
        {TABS.map((x) => (
          <button key={x.key} type="button" role="tab" aria-selected={tab === x.key} data-testid={`minigames-tab-${x.key}`} onClick={() => setTab(x.key)}>
            {t(x.text, x.label)} <span className="qzn-mg-count">{counts[x.key]}</span>
          </button>
        ))}
      </div>

      {tab === 'all' && <AllTabPanels onOpen={openGame} />}

      {shown.length === 0 ? (
        <div data-testid="minigames-empty">
          {tab === 'favorites' ? (
            <EmptyState title={t('miniGamesHub.emptyFavTitle', 'Aucun favori')} description={t('miniGamesHub.emptyFavText', 'Tape ❤️ sur une carte pour l’ajouter ici.')} />
          ) : (
            <EmptyState title={t('miniGamesHub.emptyTitle', 'Aucun jeu dans cette catégorie')} description={t('miniGamesHub.emptyText', 'Reviens bientôt — les jeux arrivent par vagues.')} />
          )}
        </div>
      ) : (
        <ul className="qzn-mg-grid">
          {shown.map((game) => (
            <GameCard key={game.id} game={game} favorite={favorites.includes(game.id)} onOpen={openGame} onHotSeat={hotSeatGameFor(game.id) ? openHotSeat : undefined} />
          ))}
        </ul>
      )}

      {open?.kind === 'solo' && <SoloFrame game={open.game} load={SOLO_GAMES[open.game.id]} onClose={close} />}
      {open?.kind === 'hotseat' && <SoloFrame game={open.game} load={hotSeatGameFor(open.game.id)} ranked={false} onClose={close} />}
      {open?.kind === 'room' && (
        <RoomDialog
          game={open.game}
          onClose={close}
          onLaunch={(session) => {
            useMiniGamesStore.getState().recordPlay(open.game.id);
            setOpen({ kind: 'duel', game: open.game, session });
          }}
        />
      )}
      {open?.kind === 'lobby' && (
        <RoomLobby
          config={ROOM_GAMES[open.game.id]}
          onClose={close}
          onStart={(roomId) => {
            useMiniGamesStore.getState().recordPlay(open.game.id);
            // A game that plays in the lobby's dialog keeps it open.
            if (!ROOM_GAMES[open.game.id].matchInPlace) setOpen({ kind: 'match', game: open.game, roomId });
          }}
        />
      )}
      {open?.kind === 'league' && (
        <LeagueLobby
          onClose={close}
          onStart={(leagueId) => {
            useMiniGamesStore.getState().recordPlay('zarezavadiv');
            setOpen({ kind: 'club', leagueId });
          }}
        />
      )}
      {open?.kind === 'club' && <ClubManager leagueId={open.leagueId} onClose={close} />}
      {open?.kind === 'match' && (
        <Dialog open onClose={close} size="lg" closeOnBackdrop={false} title={t('rooms.lobby.title', { game: `${open.game.emoji} ${open.game.title}` })}
          description={matchLine}>
          <LazyMatch load={ROOM_GAMES[open.game.id].loadMatch} roomId={open.roomId} onClose={close} onDescribe={setMatchLine} />
        </Dialog>
      )}
      {open?.kind === 'duel' && <DuelFrame game={open.game} session={open.session} onClose={close} />}
      {open?.kind === 'picker' && <ThemePicker onClose={close} onDuel={() => setOpen({ kind: 'room', game: gameById('quiztime')! })} />}
      {open?.kind === 'soon' && (
        <Dialog open onClose={close} size="sm" title={`${open.game.emoji} ${open.game.title}`}>
          <p data-testid="minigame-coming-soon">{t('common.comingSoon', 'Cet écran arrive bientôt.')}</p>
          <Button variant="secondary" onClick={close}>{t('miniGamesHub.close', 'Fermer')}</Button>
        </Dialog>
      )}
      <AchievementToasts />
    </section>
  );
}

function AllTabPanels({ onOpen }: { onOpen: (id: string) => void }) {
  const { t } = useTranslation();
  const recents = useMiniGamesStore((s) => s.recentPlays);
  const scores = useLocalScoresStore((s) => s.scoresByGameId);
  const unlocked = useAchievementsStore((s) => s.unlocked);
  const strip = recentGames(recents);
  const top = topLocalScores(scores);
  return (
    <div className="qzn-mg-panels">
      {strip.length > 0 && (
        <section className="qzn-mg-recents" data-testid="minigames-recents">
          <header>
            <h3>{t('miniGamesHub.recents', 'Récents')}</h3>
            <button type="button" className="qzn-link" data-testid="minigames-clear-recents" onClick={() => useMiniGamesStore.getState().clearRecents()}>
              {t('miniGamesHub.clearRecents', 'Vider')}
            </button>
          </header>
          <div className="qzn-mg-strip">
            {strip.map((g) => (
              <button key={g.id} type="button" style={{ background: g.gradient }} data-testid={`minigame-recent-${g.id}`} onClick={() => onOpen(g.id)}>
                <span>{g.emoji}</span> {g.title}
              </button>
            ))}
          </div>
        </section>
      )}
      <CommunityLeaderboard />
      <section className="qzn-mg-top" data-testid="minigames-top-scores">
        <h3>{t('miniGamesHub.topScores', 'Top scores personnels')}</h3>
        {top.length === 0 ? (
          <p className="qzn-muted">{t('miniGamesHub.topScoresEmpty', 'Aucun score pour l’instant.')}</p>
        ) : (
          <ol>
            {top.map(({ gameId, record }) => (
              <li key={gameId} data-testid={`minigames-top-${gameId}`}>
                <span>{gameById(gameId)?.emoji} {gameById(gameId)?.title ?? gameId}</span>
                <span className="qzn-muted">{t('miniGamesHub.plays', '{{n}} parties', { n: record.plays })}</span>
                <b>{t('miniGamesHub.best', 'Record {{n}}', { n: scoreText(record.best) })}</b>
              </li>
            ))}
          </ol>
        )}
      </section>
      <section className="qzn-mg-achievements" data-testid="minigames-achievements">
        <h3>{t('miniGamesHub.achievements', 'Achievements')}</h3>
        <ul>
          {ACHIEVEMENTS.map((a) => {
            const on = unlocked[a.id] !== undefined;
            return (
              <li key={a.id} className={on ? 'unlocked' : 'locked'} title={t(`miniGamesHub.ach.${a.id}.desc`)} data-testid={`achievement-${a.id}`} data-unlocked={on}>
                <span className="qzn-mg-ach-emoji">{a.emoji}</span>
                <span>{t(`miniGamesHub.ach.${a.id}.label`)}</span>
              </li>
            );
          })}
        </ul>
      </section>
    </div>
  );
}

function GameCard({ game, favorite, onOpen, onHotSeat }: {
  game: CatalogueEntry; favorite: boolean; onOpen: (id: string) => void; onHotSeat?: (g: CatalogueEntry) => void;
}) {
  const { t } = useTranslation();
  const available = game.status === 'available';
  const badge =
    game.category === 'party' && game.onlineParty ? (
      <span className="qzn-game-badge" title={t('miniGamesHub.partyTip', 'Soirée en ligne (3 à 8 joueurs) — sans mise, aucun gem en jeu')}>{t('miniGamesHub.partyBadge', 'Soirée · sans mise')}</span>
    ) : game.online ? (
      <span className="qzn-game-badge" title={t('miniGamesHub.duelTip', 'Duel misé : le gagnant remporte {{gems}} gems, le perdant en perd {{gems}}', { gems: DUEL_STAKE })}>+{DUEL_STAKE} 💎 / −{DUEL_STAKE} 💎</span>
    ) : (
      <span className="qzn-game-badge" title={t('miniGamesHub.soloTip', 'Sans mise : +{{gems}} gems/jour au 1ᵉʳ du classement, aucune perte possible', { gems: SOLO_DAILY_GEMS })}>+{SOLO_DAILY_GEMS} 💎 #1/j</span>
    );
  const players = game.minPlayers === game.maxPlayers
    ? t('miniGamesHub.players', '{{n}} j.', { n: game.minPlayers })
    : t('miniGamesHub.playersRange', '{{min}}–{{max}} j.', { min: game.minPlayers, max: game.maxPlayers });
  const action = !available ? t('miniGamesHub.soon', 'Bientôt') : game.online || game.onlineParty ? t('miniGamesHub.online', 'En ligne') : t('miniGamesHub.play', 'Jouer');
  return (
    <li className="qzn-mg-card" data-testid={`minigame-card-${game.id}`} data-category={game.category}>
      <div className="qzn-mg-card-art" style={{ background: game.gradient }}>
        <span className="qzn-mg-card-emoji">{game.emoji}</span>
        <button
          type="button"
          className="qzn-mg-fav"
          aria-pressed={favorite}
          data-testid={`minigame-fav-${game.id}`}
          aria-label={favorite ? t('miniGamesHub.removeFavorite', 'Retirer des favoris') : t('miniGamesHub.addFavorite', 'Ajouter aux favoris')}
          title={favorite ? t('miniGamesHub.removeFavorite', 'Retirer des favoris') : t('miniGamesHub.addFavorite', 'Ajouter aux favoris')}
          onClick={() => useMiniGamesStore.getState().toggleFavorite(game.id)}
        >
          {favorite ? '❤️' : '🤍'}
        </button>
        {!available && <span className="qzn-mg-soon">{t('miniGamesHub.soon', 'Bientôt')}</span>}
      </div>
      <div className="qzn-mg-card-body">
        <div className="qzn-mg-card-title">
          <strong>{game.title}</strong>
          {badge}
        </div>
        <span className="qzn-muted qzn-mg-cat">{t(`miniGamesHub.categories.${game.category}`)} · {players}</span>
        <p>{t(`miniGamesHub.taglines.${game.id}`, game.tagline)}</p>
        <div className="qzn-room-actions">
          <Button size="sm" disabled={!available} data-testid={`minigame-play-${game.id}`} onClick={() => onOpen(game.id)}>{action}</Button>
          {onHotSeat && available && (
            <Button size="sm" variant="secondary" data-testid={`minigame-hotseat-${game.id}`} onClick={() => onHotSeat(game)}>{t('miniGamesHub.hotSeat', 'Sur cet appareil')}</Button>
          )}
        </div>
      </div>
    </li>
  );
}

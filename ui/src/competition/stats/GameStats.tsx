// "Statistiques Gaming": per game group of the player, the servers run as
// parties, the team-matchmaking record with its rating curve, the game's
// leagues and the tournament record.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { EmptyState, ReadFailure, Spinner } from '../../shell/kit';
import { useReadAgain, useReloadStamp } from '../../shell/usePolling';
import { useAuthStore } from '../../shell/stores/auth';
import { groupsApi } from '../../groups/api';
import { rowToGroup, useGroupsStore, type GroupSummary } from '../../groups';
import { partiesApi } from '../../parties/api';
import { flagsFromRow, type PartyFlags } from '../../parties';
import { gameStatsApi, teamMatchesApi } from '../api';
import { gameName, useFriendsStore } from '../../social';
import { leagueGameFor } from '../tournaments/logic';
import { Leagues } from '../tournaments/Leagues';
import { GameMeLeaderboard } from './GameMeLeaderboard';
import { ScopeCs2Section, ScopeGameServersSection, ScopePalworldSection } from './ScopeSections';
import { curveMatches, gameIcon, gameSlug, isCs2Game, isMinecraftGame, isPalworldGame, palmaresFrom, ratingAfterMatch, ratingCurve, ratingFor, rlAverage, rlRecordFrom, signed, streaks, winRate } from './gameStats';
import { TeamMatchHistory } from './TeamMatchHistory';
import { teamMatchesFrom } from './teamMatches';
import { TrophyWall } from '../quests/TrophyWall';
import { fr } from './texts';
import './gameStats.css';

const T = fr.gameStats;
type Tab = 'servers' | 'matchmaking' | 'leagues' | 'palmares';
interface GameOption { slug: string; name: string; groupId: string; icon: string | null; flags: PartyFlags | null }

/** The groups a game's statistics are kept for: game groups, and official groups that are not communities. */
const isGameGroup = (g: GroupSummary) => g.kind === 'game' || (g.isOfficial && g.kind !== 'community');

export function GameIconView({ icon }: { icon: string | null }) {
  const shown = gameIcon(icon);
  return shown.kind === 'image' ? <img className="qzn-gamestats-icon" src={shown.src} alt="" width={24} height={24} /> : <span className="qzn-gamestats-icon" aria-hidden="true">{shown.text}</span>;
}

/** The games offered, and why the player's groups could not be read: the
 *  games shown stay, none is claimed, and they are read again once calls
 *  answer again. */
function useGameOptions(): { options: GameOption[] | null; failure: string | null } {
  const groups = useGroupsStore((st) => st.groups);
  const [options, setOptions] = useState<GameOption[] | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const again = useReloadStamp(failure !== null);
  useEffect(() => {
    let live = true;
    (async () => {
      let list: GroupSummary[] = groups;
      if (list.length === 0) {
        list = (await groupsApi.myList()).map(rowToGroup);
        if (list.length) useGroupsStore.getState().actions.setGroups(list);
      }
      const games = list.filter(isGameGroup);
      const withFlags = await Promise.all(games.map(async (g) => ({ slug: gameSlug(g.name), name: g.name, groupId: g.id, icon: g.iconUrl, flags: flagsFromRow(await partiesApi.flags(g.id).catch(() => null)) })));
      if (!live) return;
      setOptions(withFlags.filter((o) => o.flags?.stats !== false));
      setFailure(null);
    })().catch((e: unknown) => live && setFailure(errorText(e)));
    return () => {
      live = false;
    };
  }, [groups, again]);
  return { options, failure };
}

export function GameStats() {
  const { t } = useTranslation();
  const { options, failure } = useGameOptions();
  const [picked, setPicked] = useState<string | null>(null);
  const [tab, setTab] = useState<Tab>('servers');
  const detected = useFriendsStore((st) => st.myGame);
  if (options === null && failure !== null) return <div className="qzn-gamestats"><ReadFailure testId="gamestats-failure" reason={failure} /><TrophyWall /></div>;
  if (options === null) return <div className="qzn-gamestats"><Spinner /></div>;
  if (options.length === 0) return <div className="qzn-gamestats"><EmptyState title={t('gameStats.noGroup', T.noGroup)} description={t('gameStats.noGroupHint', T.noGroupHint)} /><TrophyWall /></div>;
  const game = options.find((o) => o.groupId === picked) ?? options[0];
  const tabs: [Tab, string, boolean][] = [
    ['servers', t('gameStats.servers', T.servers), true],
    ['matchmaking', t('gameStats.matchmaking', T.matchmaking), game.flags?.matchmaking !== false],
    ['leagues', t('gameStats.leagues', T.leagues), true],
    ['palmares', t('gameStats.palmares', T.palmares), game.flags?.tournament !== false],
  ];
  const current = tabs.find(([k, , on]) => k === tab && on) ? tab : 'servers';
  return (
    <div className="qzn-gamestats" data-testid="game-stats">
      <header>
        <h2>{t('gameStats.title', T.title)}</h2>
        <small data-testid="gamestats-subtitle">{detected ? t('gameStats.detected', { game: gameName(detected), defaultValue: T.detected }) : t('gameStats.subtitle', T.subtitle)}</small>
        <small>{t('gameStats.available', { count: options.length, defaultValue: T.available })}</small>
        <GameIconView icon={game.icon} />
        <select aria-label={t('gameStats.game', T.game)} value={game.groupId} onChange={(e) => setPicked(e.target.value)}>
          {options.map((o) => <option key={o.groupId} value={o.groupId}>{o.name}</option>)}
        </select>
      </header>
      <nav role="tablist">
        {tabs.filter(([, , on]) => on).map(([k, label]) => <button key={k} type="button" role="tab" aria-selected={current === k} onClick={() => setTab(k)}>{label}</button>)}
      </nav>
      {current === 'servers' && <ServersTab game={game} />}
      {current === 'matchmaking' && (game.slug === 'rocket-league' ? <RocketLeagueRecord /> : <MatchmakingStats slug={game.slug} />)}
      {current === 'leagues' && <LeaguesTab game={game} />}
      {current === 'palmares' && <PalmaresTab />}
      <TrophyWall />
    </div>
  );
}

/** The game's servers, whatever group runs them: the cross-server
 *  leaderboard for Minecraft, the Palworld and CS2 sections, else the generic one. */
function ServersTab({ game }: { game: GameOption }) {
  const props = { slug: game.slug, name: game.name };
  if (isMinecraftGame(game.slug, game.name)) return <GameMeLeaderboard {...props} />;
  if (isPalworldGame(game.slug, game.name)) return <ScopePalworldSection {...props} />;
  if (isCs2Game(game.slug, game.name)) return <ScopeCs2Section {...props} />;
  return <ScopeGameServersSection {...props} />;
}

function MatchmakingStats({ slug }: { slug: string }) {
  const { t } = useTranslation();
  const userId = Number(useAuthStore((st) => st.user?.id ?? ''));
  // The rating and the matches: a failed read says why and shows no figure
  // of its own (never 0 games or 0 wins), keeps what it read, and runs
  // again once calls answer again.
  const rating = useReadAgain(() => gameStatsApi.ratings(slug).then((r) => ({ record: ratingFor(r, slug) })), slug);
  const history = useReadAgain(() => teamMatchesApi.history({ userId, gameSlug: slug, limit: 30 }).then(teamMatchesFrom), `${slug}:${userId}`);
  const [curveValues, setCurveValues] = useState<number[]>([]);
  const list = history.data;
  useEffect(() => {
    // Another game's curve is not this one's.
    if (!list) {
      setCurveValues((v) => (v.length ? [] : v));
      return;
    }
    let live = true;
    void Promise.all(curveMatches(list).map((m) => gameStatsApi.teamMatch(m.matchId).then((d) => ratingAfterMatch(d, userId)).catch(() => null))).then(
      (values) => live && setCurveValues(values.filter((v): v is number => v !== null)),
    );
    return () => {
      live = false;
    };
  }, [list, userId]);
  const failure = rating.failure ?? history.failure;
  const curve = ratingCurve(curveValues);
  const run = streaks(curveValues);
  const record = rating.data?.record ?? null;
  const ended = list ? list.filter((m) => m.status === 'ended' || m.status === 'ended_disputed').length : null;
  const games = rating.data ? (record?.gamesPlayed ?? ended) : null;
  const wins = rating.data ? (record?.wins ?? 0) : null;
  return (
    <section className="qzn-gamestats-mm" data-testid="gamestats-matchmaking">
      <div className="qzn-gamestats-cards">
        <div><small>{t('gameStats.elo', T.elo)}</small><strong>{record?.rating ?? '—'}</strong></div>
        <div><small>{t('gameStats.played', T.played)}</small><strong>{games ?? '—'}</strong></div>
        <div><small>{t('gameStats.wins', T.wins)}</small><strong>{wins ?? '—'}</strong></div>
        <div><small>{t('gameStats.winRate', T.winRate)}</small><strong data-testid="gamestats-winrate">{games !== null && wins !== null ? `${winRate(wins, games)}%` : '—'}</strong></div>
      </div>
      {failure !== null && <p className="qzn-gamestats-failure" role="alert" data-testid="gamestats-matchmaking-failure">{t('kit.readFailed', 'Lecture impossible')} · {failure}</p>}
      {curve ? (
        <figure className="qzn-gamestats-curve">
          <svg width={280} height={64} viewBox="0 0 280 64" role="img"><polyline fill="none" stroke="currentColor" strokeWidth={2} points={curve.points.map(([x, y]) => `${x.toFixed(1)},${y.toFixed(1)}`).join(' ')} /></svg>
          <figcaption>
            <span className={curve.change >= 0 ? 'up' : 'down'}>{signed(curve.change)}</span> · {t('gameStats.min', T.min)} {curve.min} · {t('gameStats.now', T.now)} {curve.last} · {t('gameStats.max', T.max)} {curve.max}
          </figcaption>
          <p>{t('gameStats.bestStreak', T.bestStreak)} : {run.best} · {t('gameStats.worstStreak', T.worstStreak)} : {run.worst}</p>
        </figure>
      ) : list && <p>{t('gameStats.noCurve', T.noCurve)}</p>}
      {list && <TeamMatchHistory title={t('gameStats.recent', T.recent)} matches={list} max={20} />}
    </section>
  );
}

function LeaguesTab({ game }: { game: GameOption }) {
  const { t } = useTranslation();
  const league = leagueGameFor(game.slug, game.name);
  if (!league) return <EmptyState title={t('gameStats.noLeague', { game: game.name, defaultValue: T.noLeague })} description={t('gameStats.noLeagueHint', T.noLeagueHint)} />;
  return <div data-testid="gamestats-league" data-game={league}><Leagues lockedGame={league} /></div>;
}

function RocketLeagueRecord() {
  const { t } = useTranslation();
  // A record never read is not known to be empty: its read says why it
  // failed and runs again once calls answer again.
  const { data: state, failure } = useReadAgain(() => gameStatsApi.rlUserStats().then((r) => ({ record: rlRecordFrom(r) })));
  if (!state && failure !== null) return <ReadFailure testId="gamestats-rl-failure" reason={failure} />;
  if (!state) return <p><Spinner size={14} /> {t('gameStats.rlLoading', T.rlLoading)}</p>;
  const r = state.record;
  if (!r) return <EmptyState title={t('gameStats.rlEmpty', T.rlEmpty)} />;
  const cards: [string, string, number | string][] = [
    ['rlMatches', T.rlMatches, r.matches], ['wins', T.wins, r.wins], ['winRate', T.winRate, `${winRate(r.wins, r.matches)}%`], ['rlAverage', T.rlAverage, rlAverage(r)],
    ['rlGoals', T.rlGoals, r.goals], ['rlAssists', T.rlAssists, r.assists], ['rlSaves', T.rlSaves, r.saves], ['rlShots', T.rlShots, r.shots], ['rlDemos', T.rlDemos, r.demos],
  ];
  return (
    <section className="qzn-gamestats-mm" data-testid="gamestats-rl">
      <div className="qzn-gamestats-cards">
        {cards.map(([key, text, value]) => <div key={key} data-card={key}><small>{t(`gameStats.${key}`, text)}</small><strong>{value}</strong></div>)}
      </div>
      <table className="qzn-gamestats-rl">
        <thead><tr><th>#</th><th>{t('gameStats.rlTeam', T.rlTeam)}</th><th /><th>{t('gameStats.rlGoals', T.rlGoals)}</th><th>{t('gameStats.rlAssists', T.rlAssists)}</th><th>{t('gameStats.rlSaves', T.rlSaves)}</th><th>{t('gameStats.rlShots', T.rlShots)}</th><th>{t('gameStats.rlDemos', T.rlDemos)}</th><th>{t('gameStats.rlScore', T.rlScore)}</th></tr></thead>
        <tbody>
          {r.recent.map((m) => (
            <tr key={m.matchId} className={m.won ? 'won' : 'lost'}>
              <td>#{m.matchNo}</td>
              <td>{m.orange ? t('gameStats.rlOrange', T.rlOrange) : t('gameStats.rlBlue', T.rlBlue)}</td>
              <td>{m.won ? t('gameStats.rlWon', T.rlWon) : t('gameStats.rlLost', T.rlLost)}</td>
              <td>{m.goals}</td><td>{m.assists}</td><td>{m.saves}</td><td>{m.shots}</td><td>{m.demos}</td><td>{m.score}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}

function PalmaresTab() {
  const { t } = useTranslation();
  // A palmarès that could not be read says why and is read again once calls
  // answer again.
  const { data: p, failure } = useReadAgain(() => gameStatsApi.palmares().then(palmaresFrom));
  if (!p && failure !== null) return <ReadFailure testId="gamestats-palmares-failure" reason={failure} />;
  if (!p) return <p><Spinner size={14} /> {t('gameStats.palmaresLoading', T.palmaresLoading)}</p>;
  return (
    <section className="qzn-gamestats-palmares" data-testid="gamestats-palmares">
      <h4>{t('gameStats.palmaresTitle', T.palmaresTitle)} · {p.total}</h4>
      <div className="qzn-gamestats-cards">
        <div><small>{t('gameStats.gold', T.gold)}</small><strong data-testid="palmares-gold">{p.gold}</strong></div>
        <div><small>{t('gameStats.silver', T.silver)}</small><strong>{p.silver}</strong></div>
        <div><small>{t('gameStats.bronze', T.bronze)}</small><strong>{p.bronze}</strong></div>
        <div><small>{t('gameStats.top8', T.top8)}</small><strong>{p.top8}</strong></div>
      </div>
      <h5>{t('gameStats.byGame', T.byGame)}</h5>
      <ul>{p.byGame.map((g) => <li key={g.game}>{g.game} · {g.played} · {t('gameStats.best', T.best)}{g.bestRank ?? '—'} · 🏆 {g.gold}</li>)}</ul>
      <h5>{t('gameStats.lastResults', T.lastResults)}</h5>
      <ul>{p.entries.map((e) => <li key={`${e.tournamentId}-${e.finishedAt}`} className={e.finalRank === 1 ? 'gold' : e.finalRank !== null && e.finalRank <= 3 ? 'podium' : ''}>{t('gameStats.tournament', T.tournament)}{e.tournamentId} · {e.game} · #{e.finalRank ?? '—'}</li>)}</ul>
    </section>
  );
}

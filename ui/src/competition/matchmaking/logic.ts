// The rules of the practice queue, free of timers and storage: generated
// tickets, the matchmaker's pick, the map veto, the rating step and the
// generated match. Every draw goes through `rand` so tests can fix it.
import { GAMER_TAGS, MAP_POOLS, VETO_GAMES, modeOf, type GameId, type ModeId, type RegionId } from './data';

export type Rand = () => number;

export interface Rating { rating: number; rd: number; vol: number }
export const DEFAULT_RATING: Rating = { rating: 1500, rd: 350, vol: 0.06 };

export interface Ticket {
  id: string;
  userId: string;
  username: string;
  game: GameId;
  mode: ModeId;
  region: RegionId;
  rating: number;
  partySize: number;
  joinedAt: number;
  isSelf: boolean;
}
export interface Player { username: string; rating: number }
export interface PendingMatch { ticketId: string; foundAt: number; teammates: Player[]; opponents: Player[] }
export interface VetoStep { team: 'A' | 'B'; action: 'ban'; map: string | null }
export type ServerPhase = 'pending' | 'pulling' | 'starting' | 'ready' | 'failed';
export interface Lobby {
  ticketId: string;
  game: GameId;
  mode: ModeId;
  region: RegionId;
  teammates: Player[];
  opponents: Player[];
  veto: VetoStep[];
  vetoStep: number;
  vetoedMaps: string[];
  selectedMap: string | null;
  serverImage: string;
  serverPhase: ServerPhase;
  serverPort: number;
  serverLogs: string[];
}
export interface StatRow {
  username: string;
  rating: number;
  isSelf: boolean;
  kills: number;
  deaths: number;
  assists: number;
  score: number;
  extras: Record<string, string | number>;
}
export interface MatchStats { teamA: StatRow[]; teamB: StatRow[]; mvpName: string; roundScores: [number, number][] }
export interface MatchResult {
  id: string;
  game: GameId;
  mode: ModeId;
  region: RegionId;
  endedAt: number;
  durationMs: number;
  scoreLeft: number;
  scoreRight: number;
  selfWon: boolean;
  selfWonDraw: 1 | 0.5 | 0;
  ratingBefore: number;
  ratingAfter: number;
  opponents: Player[];
  teammates: Player[];
  map: string | null;
  stats: MatchStats;
  demo: { url: string; sizeMb: number; ext: string };
}

const B36 = '0123456789abcdefghijklmnopqrstuvwxyz';
export const randomChars = (n: number, rand: Rand, alphabet = B36) => Array.from({ length: n }, () => alphabet[Math.floor(rand() * alphabet.length)]).join('');
const pick = <T,>(list: readonly T[], rand: Rand): T => list[Math.min(list.length - 1, Math.floor(rand() * list.length))];

// ---------------------------------------------------------------- queue

function shuffled<T>(list: readonly T[], rand: Rand): T[] {
  const out = [...list];
  for (let i = out.length - 1; i > 0; i--) {
    const j = Math.floor(rand() * (i + 1));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

/** The generated queue of a scope: 8 tickets of the chosen game, mode and
 *  region around the own rating (or as many as one match of that mode
 *  takes, so a solo queue of nine players can fill), and 4 solo tickets of
 *  other games. */
export function mockTickets(game: GameId, mode: ModeId, region: RegionId, ownRating: number, now: number, rand: Rand = Math.random): Ticket[] {
  // One name per player of the list (a match showing the same name twice reads as a fault).
  const names = shuffled(GAMER_TAGS, rand);
  let named = 0;
  const nextName = () => {
    const n = named++;
    return n < names.length ? names[n] : `${names[n % names.length]}_${Math.floor(n / names.length) + 1}`;
  };
  const ticket = (g: GameId, m: ModeId, rating: number, maxAgeMs: number): Ticket => ({
    id: `q_${randomChars(8, rand)}`,
    userId: `npc_${randomChars(4, rand)}`,
    username: nextName(),
    game: g,
    mode: m,
    region,
    rating,
    partySize: modeOf(m).partySize,
    joinedAt: now - Math.floor(rand() * maxAgeMs),
    isSelf: false,
  });
  const out: Ticket[] = [];
  for (let i = 0; i < Math.max(8, playersNeeded(mode)); i++) out.push(ticket(game, mode, Math.max(800, Math.round(ownRating + (rand() * 2 - 1) * 120)), 60_000));
  const others = (['cs2', 'valorant', 'apex', 'rocketl', 'lol'] as GameId[]).filter((g) => g !== game);
  for (let i = 0; i < 4; i++) out.push(ticket(pick(others, rand), 'solo', Math.round(1500 + (rand() * 2 - 1) * 120), 90_000));
  return out;
}

/** How many teammates and opponents a party of that size needs. */
export function teamShape(partySize: number): { teammates: number; opponents: number } {
  if (partySize === 5) return { teammates: 0, opponents: 5 };
  if (partySize === 2) return { teammates: 3, opponents: 5 };
  return { teammates: 4, opponents: 5 };
}

/** How many other players one match of that mode takes. */
export function playersNeeded(mode: ModeId) {
  const shape = teamShape(modeOf(mode).partySize);
  return shape.teammates + shape.opponents;
}

/** The rating window after waiting `waitedMs`: 100, then 60 more every 4 s. */
export const ratingWindow = (waitedMs: number) => 100 + 60 * Math.floor(Math.max(0, waitedMs) / 4000);

/** One matchmaker pass: the closest candidates of the scope inside the
 *  window, or null when there are not enough of them. */
export function pickMatch(self: Ticket, tickets: Ticket[], now: number): { teammates: Ticket[]; opponents: Ticket[] } | null {
  const shape = teamShape(self.partySize);
  const need = shape.teammates + shape.opponents;
  const window = ratingWindow(now - self.joinedAt);
  const fits = tickets
    .filter((t) => !t.isSelf && t.id !== self.id && t.game === self.game && t.region === self.region && t.mode === self.mode)
    .filter((t) => Math.abs(t.rating - self.rating) <= window)
    .sort((a, b) => Math.abs(a.rating - self.rating) - Math.abs(b.rating - self.rating));
  if (fits.length < need) return null;
  return { teammates: fits.slice(0, shape.teammates), opponents: fits.slice(shape.teammates, need) };
}

// ---------------------------------------------------------------- lobby

/** Six alternating bans for the veto games, none for the others. */
export function vetoSteps(game: GameId): VetoStep[] {
  if (!VETO_GAMES.includes(game)) return [];
  return (['A', 'B', 'A', 'B', 'A', 'B'] as const).map((team) => ({ team, action: 'ban' as const, map: null }));
}

/** The first map of the pool nobody banned (the first of the pool if all were). */
export function remainingMap(game: GameId, banned: string[]): string {
  const pool = MAP_POOLS[game];
  return pool.find((m) => !banned.includes(m)) ?? pool[0];
}

/** A ban of `map` by `team` on the lobby's current step; null when refused
 *  (not that team's step, map unknown or already banned, veto over). */
export function applyBan(lobby: Lobby, map: string, team: 'A' | 'B'): Lobby | null {
  const step = lobby.veto[lobby.vetoStep];
  if (!step || step.team !== team || lobby.selectedMap) return null;
  if (!MAP_POOLS[lobby.game].includes(map) || lobby.vetoedMaps.includes(map)) return null;
  const veto = lobby.veto.map((s, i) => (i === lobby.vetoStep ? { ...s, map } : s));
  const vetoedMaps = [...lobby.vetoedMaps, map];
  const vetoStep = lobby.vetoStep + 1;
  const selectedMap = vetoStep >= veto.length ? remainingMap(lobby.game, vetoedMaps) : null;
  return { ...lobby, veto, vetoedMaps, vetoStep, selectedMap };
}

export function newLobby(pending: PendingMatch, self: Ticket, serverImage: string, rand: Rand = Math.random): Lobby {
  const veto = vetoSteps(self.game);
  return {
    ticketId: pending.ticketId,
    game: self.game,
    mode: self.mode,
    region: self.region,
    teammates: pending.teammates,
    opponents: pending.opponents,
    veto,
    vetoStep: 0,
    vetoedMaps: [],
    selectedMap: veto.length ? null : pick(MAP_POOLS[self.game], rand),
    serverImage,
    serverPhase: 'pending',
    serverPort: 27015 + Math.floor(rand() * 1000),
    serverLogs: [],
  };
}

/** The scripted start-up log: each line with its delay after the previous one. */
export function serverScript(lobby: Lobby, rand: Rand = Math.random): { delayMs: number; line: string; phase?: ServerPhase }[] {
  const p = lobby.serverPort;
  return [
    { delayMs: 0, line: `> docker pull ${lobby.serverImage}`, phase: 'pulling' },
    { delayMs: 600, line: 'Pulling layer cd2e0ae9... done' },
    { delayMs: 500, line: 'Pulling layer f3d4e1b8... done' },
    { delayMs: 400, line: `> docker run -d -p ${p}:${p}/udp ${lobby.serverImage}`, phase: 'starting' },
    { delayMs: 700, line: 'Container 7f3a9c2e1 started' },
    { delayMs: 500, line: `Server bound to ${lobby.region.toUpperCase()}-edge-${1 + Math.floor(rand() * 6)}` },
    { delayMs: 400, line: `Match server READY on port ${p}`, phase: 'ready' },
  ];
}

// ---------------------------------------------------------------- rating

const SCALE = 173.7178;
const EPSILON = 0.000001;

export interface Opponent { rating: number; rd: number; score: number }

/** One rating period of the Glicko-2 system with the system constant `tau`. */
export function glicko2(player: Rating, opponents: Opponent[], tau = 0.5): Rating {
  const mu = (player.rating - 1500) / SCALE;
  const phi = player.rd / SCALE;
  const sigma = player.vol;
  if (!opponents.length) return { rating: player.rating, rd: Math.min(350, Math.sqrt(phi * phi + sigma * sigma) * SCALE), vol: sigma };
  const g = (p: number) => 1 / Math.sqrt(1 + (3 * p * p) / (Math.PI * Math.PI));
  const rows = opponents.map((o) => {
    const muJ = (o.rating - 1500) / SCALE;
    const gJ = g(o.rd / SCALE);
    return { gJ, e: 1 / (1 + Math.exp(-gJ * (mu - muJ))), s: o.score };
  });
  const v = 1 / rows.reduce((acc, r) => acc + r.gJ * r.gJ * r.e * (1 - r.e), 0);
  const delta = v * rows.reduce((acc, r) => acc + r.gJ * (r.s - r.e), 0);
  // The new volatility: the root of f by the Illinois method.
  const a = Math.log(sigma * sigma);
  const f = (x: number) => {
    const ex = Math.exp(x);
    return (ex * (delta * delta - phi * phi - v - ex)) / (2 * (phi * phi + v + ex) ** 2) - (x - a) / (tau * tau);
  };
  let A = a;
  let B: number;
  if (delta * delta > phi * phi + v) B = Math.log(delta * delta - phi * phi - v);
  else {
    let k = 1;
    while (f(a - k * tau) < 0 && k < 100) k++;
    B = a - k * tau;
  }
  let fA = f(A);
  let fB = f(B);
  for (let i = 0; i < 100 && Math.abs(B - A) > EPSILON; i++) {
    const C = A + ((A - B) * fA) / (fB - fA);
    const fC = f(C);
    if (fC * fB <= 0) {
      A = B;
      fA = fB;
    } else fA /= 2;
    B = C;
    fB = fC;
  }
  const newSigma = Math.exp(A / 2);
  const phiStar = Math.sqrt(phi * phi + newSigma * newSigma);
  const newPhi = 1 / Math.sqrt(1 / (phiStar * phiStar) + 1 / v);
  const newMu = mu + newPhi * newPhi * rows.reduce((acc, r) => acc + r.gJ * (r.s - r.e), 0);
  return { rating: newMu * SCALE + 1500, rd: newPhi * SCALE, vol: newSigma };
}

/** The step after a match: every opponent counts with RD 80 and volatility
 *  0.06 and the same result score. */
export const ratingAfterMatch = (player: Rating, opponents: Player[], score: number) =>
  glicko2(player, opponents.map((o) => ({ rating: o.rating, rd: 80, score })));

// ---------------------------------------------------------------- result

const average = (ratings: number[]) => ratings.reduce((a, b) => a + b, 0) / Math.max(1, ratings.length);

/** The chance of winning of the own side, from both sides' average ratings. */
export function winProbability(ownRating: number, teammates: Player[], opponents: Player[]): number {
  const team = average([ownRating, ...teammates.map((p) => p.rating)]);
  const them = opponents.length ? average(opponents.map((p) => p.rating)) : team;
  return 1 / (1 + 10 ** ((them - team) / 400));
}

/** A win below p; for Rocket League a draw in the next 4 points; else a loss. */
export function outcomeOf(game: GameId, p: number, u: number): 1 | 0.5 | 0 {
  if (u < p) return 1;
  if (game === 'rocketl' && u < p + 0.04) return 0.5;
  return 0;
}

export const targetScore = (game: GameId) => (game === 'cs2' || game === 'valorant' ? 13 : game === 'rocketl' ? 5 : 30);

/** Own side's score first. */
export function finalScore(game: GameId, outcome: 1 | 0.5 | 0, rand: Rand): [number, number] {
  const target = targetScore(game);
  if (outcome === 0.5) return [target - 1, target - 1];
  const loser = Math.floor(target * (0.4 + 0.55 * rand()));
  return outcome === 1 ? [target, loser] : [loser, target];
}

/** A round-by-round sequence that ends at the final score. */
export function roundSequence(left: number, right: number, rand: Rand): [number, number][] {
  const out: [number, number][] = [];
  let l = 0;
  let r = 0;
  while (l < left || r < right) {
    const leftNext = l < left && (r >= right || rand() < (left - l) / (left - l + right - r));
    if (leftNext) l++;
    else r++;
    out.push([l, r]);
  }
  return out;
}

/** Spreads `total` over `n` players by random weights, the first weighted most when `leadFirst`. */
function split(total: number, n: number, rand: Rand, leadFirst: boolean): number[] {
  if (n <= 0) return [];
  const weights = Array.from({ length: n }, (_, i) => 0.5 + rand() + (leadFirst && i === 0 ? 1.5 : 0));
  const sum = weights.reduce((a, b) => a + b, 0);
  const parts = weights.map((w) => Math.floor((total * w) / sum));
  parts[0] += total - parts.reduce((a, b) => a + b, 0);
  return parts;
}

const int = (lo: number, hi: number, rand: Rand) => lo + Math.floor(rand() * (hi - lo + 1));

function extrasFor(game: GameId, kills: number, rand: Rand): Record<string, string | number> {
  switch (game) {
    case 'cs2':
      return { 'HS%': int(20, 70, rand), ADR: int(50, 130, rand), MVP: int(0, 6, rand) };
    case 'valorant':
      return { ACS: int(120, 320, rand), FB: int(0, 6, rand), 'HS%': int(10, 45, rand) };
    case 'apex':
      return { DMG: int(300, 3500, rand), Place: int(1, 20, rand) };
    case 'rocketl':
      return { Buts: int(0, 4, rand), 'Arrêts': int(0, 6, rand), Tirs: int(1, 9, rand) };
    default:
      return { CS: int(40, 320, rand), Or: int(6000, 18000, rand), 'KP%': int(30, 85, rand) + Math.min(kills, 10) };
  }
}

function statRows(players: (Player & { isSelf: boolean })[], kills: number, deaths: number, rand: Rand, game: GameId): StatRow[] {
  const k = split(kills, players.length, rand, true);
  const d = split(deaths, players.length, rand, false);
  return players.map((p, i) => {
    const assists = int(0, Math.max(1, Math.round(kills / players.length)), rand);
    return { username: p.username, rating: p.rating, isSelf: p.isSelf, kills: k[i], deaths: d[i], assists, score: k[i] * 2 + assists, extras: extrasFor(game, k[i], rand) };
  });
}

export function matchStats(game: GameId, self: Player, teammates: Player[], opponents: Player[], left: number, right: number, rand: Rand): MatchStats {
  const sideA = [{ ...self, isSelf: true }, ...teammates.map((p) => ({ ...p, isSelf: false }))];
  const sideB = opponents.map((p) => ({ ...p, isSelf: false }));
  // The side that won more rounds also got more kills, as a scoreboard would show.
  const killsA = sideA.length * int(8, 14, rand) + 2 * left * Math.max(1, sideA.length) / 5;
  const killsB = Math.max(1, sideB.length) * int(8, 14, rand) + 2 * right * Math.max(1, sideB.length) / 5;
  const teamA = statRows(sideA, Math.round(killsA), Math.round(killsB), rand, game);
  const teamB = statRows(sideB, Math.round(killsB), Math.round(killsA), rand, game);
  const mvp = [...teamA, ...teamB].reduce((best, r) => (r.score > best.score ? r : best), teamA[0]);
  return { teamA, teamB, mvpName: mvp.username, roundScores: VETO_GAMES.includes(game) ? roundSequence(left, right, rand) : [] };
}

export const DEMO_EXT: Record<GameId, string> = { cs2: '.dem', valorant: '.replay', apex: '.replay', rocketl: '.replay', lol: '.rofl' };

export function demoOf(game: GameId, rand: Rand) {
  const ext = DEMO_EXT[game];
  return { url: `qu3nzo://demos/${game}${randomChars(8, rand)}${ext}`, sizeMb: 8 + Math.round(rand() * 140), ext };
}

/** The whole match, decided by the ratings: outcome, score, new rating,
 *  duration, statistics and demo. */
export function resolveMatch(lobby: Lobby, self: { username: string; rating: Rating }, now: number, rand: Rand = Math.random): { result: MatchResult; rating: Rating } {
  const own = self.rating.rating;
  const p = winProbability(own, lobby.teammates, lobby.opponents);
  const outcome = outcomeOf(lobby.game, p, rand());
  const [left, right] = finalScore(lobby.game, outcome, rand);
  const rating = ratingAfterMatch(self.rating, lobby.opponents, outcome);
  const durationMs = 18 * 60_000 + Math.floor(rand() * 22 * 60_000);
  const result: MatchResult = {
    id: `m_${now.toString(36)}`,
    game: lobby.game,
    mode: lobby.mode,
    region: lobby.region,
    endedAt: now,
    durationMs,
    scoreLeft: left,
    scoreRight: right,
    selfWon: outcome === 1,
    selfWonDraw: outcome,
    ratingBefore: Math.round(own),
    ratingAfter: Math.round(rating.rating),
    opponents: lobby.opponents,
    teammates: lobby.teammates,
    map: lobby.selectedMap,
    stats: matchStats(lobby.game, { username: self.username, rating: Math.round(own) }, lobby.teammates, lobby.opponents, left, right, rand),
    demo: demoOf(lobby.game, rand),
  };
  return { result, rating };
}

// ---------------------------------------------------------------- display

export const kd = (kills: number, deaths: number) => (kills / Math.max(deaths, 1)).toFixed(2);

export function mmss(ms: number): string {
  const s = Math.max(0, Math.floor(ms / 1000));
  return `${String(Math.floor(s / 60)).padStart(2, '0')}:${String(s % 60).padStart(2, '0')}`;
}


/** How long ago `at` was, as the lists word it: just now, minutes, hours, else a date. */
export function ago(at: number, nowMs: number): { key: 'justNow' | 'minutesAgo' | 'hoursAgo' | 'date'; count: number } {
  const min = Math.floor(Math.max(0, nowMs - at) / 60_000);
  if (min < 1) return { key: 'justNow', count: 0 };
  if (min < 60) return { key: 'minutesAgo', count: min };
  const h = Math.floor(min / 60);
  if (h < 24) return { key: 'hoursAgo', count: h };
  return { key: 'date', count: 0 };
}

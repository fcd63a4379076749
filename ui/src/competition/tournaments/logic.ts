// Pure rules of the tournament and league screens: bracket drawing, roster
// scores, league bands and zones, the season, group-tournament sections,
// round-robin standings and the start time sent to the back end.
import { tr } from '../../shell/i18n/tr';
import type { Bracket, BracketMatch, GroupMatch, GroupTournament, Participant } from './api';
import { fr } from './texts';

// ---- bracket drawing ----
export const BOX_W = 172;
export const BOX_H = 62;
export const PITCH = 74;
export const COL_W = 212;
export const MARGIN = 32;

export interface Placed { match: BracketMatch; x: number; y: number }
export interface BracketLayout { boxes: Placed[]; width: number; height: number; losersTop: number | null; separatorY: number | null }

const colX = (round: number) => MARGIN + COL_W * (round - 1);

export function layoutBracket(b: Bracket): BracketLayout {
  const wb = b.matches.filter((m) => m.bracket === 'winners');
  const lb = b.matches.filter((m) => m.bracket === 'losers');
  const gf = b.matches.filter((m) => m.bracket === 'grand_final');
  const boxes: Placed[] = [];
  for (const m of wb) boxes.push({ match: m, x: colX(m.round), y: MARGIN + (m.position - 0.5) * PITCH * 2 ** (m.round - 1) - BOX_H / 2 });
  let losersTop: number | null = null;
  if (lb.length > 0) {
    const y0 = MARGIN + (b.participants / 2) * PITCH + 44;
    losersTop = y0;
    const firstCount = lb.filter((m) => m.round === 1).length || 1;
    const perRound = new Map<number, number>();
    for (const m of lb) perRound.set(m.round, (perRound.get(m.round) ?? 0) + 1);
    for (const m of lb) {
      const pitch = (firstCount * PITCH) / (perRound.get(m.round) ?? 1);
      boxes.push({ match: m, x: colX(m.round), y: y0 + (m.position - 0.5) * pitch - BOX_H / 2 });
    }
  }
  if (gf.length > 0) {
    const wbRounds = Math.max(b.wbRounds, ...wb.map((m) => m.round), 0);
    const lbRounds = Math.max(b.lbRounds, ...lb.map((m) => m.round), 0);
    const x = MARGIN + COL_W * Math.max(wbRounds, lbRounds);
    const final = boxes.find((p) => p.match.bracket === 'winners' && p.match.round === wbRounds);
    const base = final ? final.y + 24 : MARGIN + ((b.participants / 2) * PITCH) / 2;
    for (const m of gf) boxes.push({ match: m, x, y: base + (m.round - 1) * 82 });
  }
  const right = Math.max(0, ...boxes.map((p) => p.x + BOX_W));
  const bottom = Math.max(0, ...boxes.map((p) => p.y + BOX_H));
  return {
    boxes,
    width: Math.max(400, right + MARGIN),
    height: Math.max(200, bottom + MARGIN),
    losersTop,
    separatorY: losersTop === null ? null : losersTop - 22,
  };
}

export interface Connector { from: string; to: string; path: string; dashed: boolean }

/** Cubic curves from a match's right middle to the left middle of the matches it feeds. */
export function connectors(layout: BracketLayout): Connector[] {
  const byId = new Map(layout.boxes.map((p) => [p.match.id, p]));
  const out: Connector[] = [];
  const curve = (a: Placed, b: Placed) => {
    const x1 = a.x + BOX_W, y1 = a.y + BOX_H / 2, x2 = b.x, y2 = b.y + BOX_H / 2;
    const mid = (x1 + x2) / 2;
    return `M ${x1} ${y1} C ${mid} ${y1}, ${mid} ${y2}, ${x2} ${y2}`;
  };
  for (const p of layout.boxes) {
    const w = p.match.nextWinnerMatchId ? byId.get(p.match.nextWinnerMatchId) : undefined;
    if (w) out.push({ from: p.match.id, to: w.match.id, path: curve(p, w), dashed: false });
    const l = p.match.nextLoserMatchId ? byId.get(p.match.nextLoserMatchId) : undefined;
    if (l) out.push({ from: p.match.id, to: l.match.id, path: curve(p, l), dashed: true });
  }
  return out;
}

export const cutLabel = (s: string) => (s.length > 20 ? `${s.slice(0, 19)}…` : s);

const S = fr.tournaments.slots;
const C = fr.tournaments.columns;

export function slotLabel(m: BracketMatch, slot: 1 | 2, seeded: { seed: number; username: string }[] | undefined): string {
  const seed = slot === 1 ? m.slot1Seed : m.slot2Seed;
  if (seed !== null) {
    const who = seeded?.find((p) => p.seed === seed);
    return cutLabel(who ? `#${seed} ${who.username}` : tr('tournaments.slots.seed', S.seed, { n: seed }));
  }
  if (m.bracket === 'grand_final') return slot === 1 ? tr('tournaments.slots.wbWinner', S.wbWinner) : tr('tournaments.slots.lbWinner', S.lbWinner);
  return tr('tournaments.slots.tbd', S.tbd);
}

export function columnTitle(bracket: 'winners' | 'losers', round: number, rounds: number, hasLosers: boolean): string {
  if (bracket === 'losers') return round === rounds ? tr('tournaments.columns.lbFinal', C.lbFinal) : tr('tournaments.columns.lbRound', C.lbRound, { n: round });
  if (round === rounds) return hasLosers ? tr('tournaments.columns.wbFinal', C.wbFinal) : tr('tournaments.columns.final', C.final);
  if (round === rounds - 1 && rounds > 2) return tr('tournaments.columns.wbSemi', C.wbSemi);
  return tr('tournaments.columns.round', C.round, { n: round });
}

// ---- roster ----
export const rosterScore = (input: string): number => {
  const t = input.trim();
  const n = t === '' ? NaN : Number(t);
  if (!Number.isFinite(n)) return 50;
  return Math.min(100, Math.max(0, Math.round(n)));
};
export const rosterId = (now = Date.now(), rand = Math.random) =>
  `p-${now}${Array.from({ length: 4 }, () => Math.floor(rand() * 36).toString(36)).join('')}`;

// ---- leagues ----
export const BANDS = [
  { id: 'bronze', label: 'Bronze', min: 1000 },
  { id: 'silver', label: 'Silver', min: 1300 },
  { id: 'gold', label: 'Gold', min: 1500 },
  { id: 'platinum', label: 'Platinum', min: 1700 },
  { id: 'diamond', label: 'Diamond', min: 1900 },
  { id: 'master', label: 'Master', min: 2100 },
] as const;
export type BandId = (typeof BANDS)[number]['id'];

/** The highest band a rating reaches; below Silver it is Bronze. */
export function bandOf(rating: number) {
  let best: (typeof BANDS)[number] = BANDS[0];
  for (const b of BANDS) if (rating >= b.min) best = b;
  return best;
}
export const bandIndex = (id: string) => BANDS.findIndex((b) => b.id === id);

/** Whether the player's band (Bronze when unranked) is below a tournament's minimum. */
export function belowMinimum(minLeague: string | null, ownRating: number | null): boolean {
  if (!minLeague) return false;
  const need = bandIndex(minLeague);
  if (need < 0) return false;
  const own = ownRating === null ? 0 : bandIndex(bandOf(ownRating).id);
  return own < need;
}

export type Zone = 'promo' | 'releg' | 'stable';
export function zoneSizes(n: number) {
  if (n <= 0) return { promo: 0, releg: 0 };
  return { promo: Math.max(1, Math.floor(0.1 * n)), releg: Math.max(1, Math.floor(0.2 * n)) };
}
/** Zone of the row at index i (0-based) in a list of n rows; promotion wins a tie. */
export function zoneOf(i: number, n: number): Zone {
  const { promo, releg } = zoneSizes(n);
  if (i < promo) return 'promo';
  if (i >= n - releg) return 'releg';
  return 'stable';
}

export const LEAGUE_GAMES = ['cs2', 'valorant', 'apex', 'rocketl', 'lol'] as const;
export type LeagueGame = (typeof LEAGUE_GAMES)[number];

/** The league game a game group's slug and name stand for, or null for a game without leagues. */
export function leagueGameFor(slug: string, name = ''): LeagueGame | null {
  const s = `${slug} ${name}`.toLowerCase();
  if (/cs2|counter-strike-2|counterstrike2|counter-strike/.test(s)) return 'cs2';
  if (s.includes('valorant')) return 'valorant';
  if (s.includes('apex')) return 'apex';
  if (s.includes('rocket')) return 'rocketl';
  if (/league-of-legends|league of legends|\blol\b/.test(s)) return 'lol';
  return null;
}

export const SEASON_ELAPSED_MS = 1_900_800_000;
export const SEASON_LENGTH_MS = 90 * 86_400_000;
/** The seasons' French names, by key (the dictionaries hold the other languages). */
export const SEASON_FR = { winter: 'Hiver', spring: 'Printemps', summer: 'Été', autumn: 'Automne' } as const;
export function season(now: number) {
  const d = new Date(now);
  const m = d.getMonth();
  const key: keyof typeof SEASON_FR = m === 11 || m <= 1 ? 'winter' : m <= 4 ? 'spring' : m <= 7 ? 'summer' : 'autumn';
  const name = SEASON_FR[key];
  const start = now - SEASON_ELAPSED_MS;
  const end = start + SEASON_LENGTH_MS;
  const daysLeft = Math.max(0, Math.ceil((end - now) / 86_400_000));
  const pct = Math.min(100, Math.round(((now - start) / SEASON_LENGTH_MS) * 100));
  return { id: 'season_1', name: `Saison 1 — ${name} ${d.getFullYear()}`, key, year: d.getFullYear(), start, end, daysLeft, pct };
}

/** Relative day of a start: 0 today, 1 tomorrow, -1 yesterday, by local calendar days. */
export function dayOffset(at: number, now: number) {
  const a = new Date(at), b = new Date(now);
  const da = Date.UTC(a.getFullYear(), a.getMonth(), a.getDate());
  const db = Date.UTC(b.getFullYear(), b.getMonth(), b.getDate());
  return Math.round((da - db) / 86_400_000);
}

// ---- group tournaments ----
export const UPCOMING = ['registration', 'check_in', 'draft'];
export function sections(list: GroupTournament[]) {
  return {
    upcoming: list.filter((t) => UPCOMING.includes(t.state)),
    running: list.filter((t) => t.state === 'running'),
    past: list.filter((t) => t.state === 'finished' || t.state === 'cancelled'),
  };
}

const HOME_ORDER = ['running', 'check_in', 'registration', 'draft'];
/** The group home's tournament block: running first, then check-in, registration, draft, others; then by start. */
export function homeTournaments(list: GroupTournament[], max = 4) {
  const rank = (s: string) => (HOME_ORDER.includes(s) ? HOME_ORDER.indexOf(s) : HOME_ORDER.length);
  return [...list]
    .sort((a, b) => rank(a.state) - rank(b.state) || (a.startsAt ?? '').localeCompare(b.startsAt ?? ''))
    .slice(0, max);
}

export interface MatchGroup { key: string; bracket: string; round: number; matches: GroupMatch[] }
export function groupMatches(matches: GroupMatch[]): MatchGroup[] {
  const m = new Map<string, MatchGroup>();
  for (const x of matches) {
    const key = `${x.bracket}-R${x.round}`;
    const g = m.get(key) ?? { key, bracket: x.bracket, round: x.round, matches: [] };
    g.matches.push(x);
    m.set(key, g);
  }
  const out = [...m.values()].sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
  for (const g of out) g.matches.sort((a, b) => a.position - b.position);
  return out;
}
export function groupTitle(g: MatchGroup) {
  const G = fr.groupTournaments;
  if (g.bracket.startsWith('grand_final')) return tr('groupTournaments.grandFinal', G.grandFinal);
  return g.bracket === 'losers' ? tr('groupTournaments.lbRound', G.lbRound, { n: g.round }) : tr('groupTournaments.wbRound', G.wbRound, { n: g.round });
}

export interface RRRow { partyId: string; title: string; played: number; wins: number; losses: number; points: number }
export function roundRobinStandings(matches: GroupMatch[], participants: Participant[]): RRRow[] {
  const rows = new Map<string, RRRow>();
  const row = (id: string) => {
    let r = rows.get(id);
    if (!r) {
      r = { partyId: id, title: participants.find((p) => p.partyId === id)?.partyTitle || `#${id}`, played: 0, wins: 0, losses: 0, points: 0 };
      rows.set(id, r);
    }
    return r;
  };
  for (const p of participants) row(p.partyId);
  for (const m of matches) {
    if (m.state !== 'finished' || !m.winnerPartyId || !m.slot1PartyId || !m.slot2PartyId) continue;
    const loser = m.winnerPartyId === m.slot1PartyId ? m.slot2PartyId : m.slot1PartyId;
    const w = row(m.winnerPartyId), l = row(loser);
    w.wins += 1; w.points += 3; w.played += 1;
    l.losses += 1; l.played += 1;
  }
  return [...rows.values()].sort((a, b) => b.points - a.points || b.wins - a.wins || a.losses - b.losses);
}

/** Parties of the caller that may enter: hosted by the caller, same game ignoring case, enough members. */
export interface PartyLite { id: string; hostId: number; gameSlug: string; memberCount: number; title: string }
export const eligibleParties = (parties: PartyLite[], t: GroupTournament, me: number) =>
  parties.filter((p) => p.hostId === me && p.gameSlug.toLowerCase() === t.game.toLowerCase() && p.memberCount >= t.teamSize);

const pad = (n: number) => String(n).padStart(2, '0');
/** A local date and time chosen in the form, sent as the UTC "YYYY-MM-DD HH:MM:00" the back end stores. */
export function startsAtUtc(local: Date): string {
  return `${local.getUTCFullYear()}-${pad(local.getUTCMonth() + 1)}-${pad(local.getUTCDate())} ${pad(local.getUTCHours())}:${pad(local.getUTCMinutes())}:00`;
}
/** A UTC time from the back end ("YYYY-MM-DD HH:MM:SS" or ISO) as a Date, or null. */
export function parseUtc(s: string | null): Date | null {
  if (!s) return null;
  const iso = /[zZ]|[+-]\d\d:?\d\d$/.test(s) ? s.replace(' ', 'T') : `${s.replace(' ', 'T')}Z`;
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? null : d;
}
/** The default start: 24 hours from now with the minutes set to 00. */
export function defaultStart(now: number) {
  const d = new Date(now + 86_400_000);
  d.setMinutes(0, 0, 0);
  return d;
}
/** Minutes and seconds left, two digits each. */
export function countdown(ms: number) {
  const s = Math.max(0, Math.floor(ms / 1000));
  return `${pad(Math.floor(s / 60))}:${pad(s % 60)}`;
}

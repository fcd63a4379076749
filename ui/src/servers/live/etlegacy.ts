// The live ETLegacy match: what `status` says of the map and the players, and
// what the game log (games_mp.log) says of kills, teams and chat. Pure logic:
// the section feeds it the answers it polls.
import { tr } from '../../shell/i18n/tr';
import { divisionOf, defaultThresholds, type GradeDivision } from '../../parties';
import { minecraftRating } from '../stats/minecraft';
import { ETL_STATUS_ROW, stripColourCodes } from '../tools/gameText';
import type { TailChunk } from '../tools/types';

/** ETLegacy colour codes: a caret and the character after it. */
export const stripColors = stripColourCodes;

export interface StatusPlayer { slot: number; name: string; score: number; ping: number }
export interface MatchStatus { map: string; players: StatusPlayer[] }

/** The map and the player rows of a `status` answer. */
export function parseStatus(text: string): MatchStatus {
  let map = '';
  const players: StatusPlayer[] = [];
  for (const line of text.split(/\r?\n/)) {
    const mapMatch = /^\s*map\s*:\s*(\S+)/i.exec(line);
    if (mapMatch) { map = mapMatch[1]; continue; }
    const row = ETL_STATUS_ROW.exec(line);
    if (row) players.push({ slot: Number(row[1]), score: Number(row[2]), ping: Number(row[3]), name: stripColors(row[4]).trim() });
  }
  return { map, players };
}

// ---- game log ---------------------------------------------------------------------------

/** The slot the game uses for the world (falls, drowning, …). */
export const WORLD_SLOT = 1022;

export type LogEvent =
  | { kind: 'kill'; attacker: number; victim: number; weapon: string; attackerName: string; victimName: string; suicide: boolean }
  | { kind: 'userinfo'; slot: number; name: string | null; team: number | null }
  | { kind: 'disconnect'; slot: number }
  | { kind: 'chat'; team: boolean; name: string; text: string }
  | { kind: 'init' }
  | { kind: 'exit' | 'restart' | 'warmup'; text: string };

/** "MOD_PANZERFAUST" → "Panzerfaust", "MOD_MP40" → "Mp40". */
export function weaponLabel(mod: string): string {
  return mod.replace(/^MOD_/, '').split('_').filter(Boolean).map((w) => w.charAt(0).toUpperCase() + w.slice(1).toLowerCase()).join(' ');
}

const LEADING_TIME = /^\s*\d+:\d{2}(?::\d{2})?(?:\.\d+)?\s+/;
const KILL = /^Kill:\s*(\d+)\s+(\d+)\s+(\d+):\s*(.*) killed (.*) by (MOD_\w+)\s*$/;

/** One complete log line (its optional leading time dropped); null when it
 *  says nothing the match view uses. */
export function parseLogLine(raw: string): LogEvent | null {
  const line = raw.replace(/\r$/, '').replace(LEADING_TIME, '');
  const kill = KILL.exec(line);
  if (kill) {
    const attacker = Number(kill[1]);
    const victim = Number(kill[2]);
    return {
      kind: 'kill', attacker, victim, weapon: weaponLabel(kill[6]),
      attackerName: stripColors(kill[4]).trim(), victimName: stripColors(kill[5]).trim(),
      suicide: attacker === victim || attacker === WORLD_SLOT,
    };
  }
  const info = /^ClientUserinfoChanged:\s*(\d+)\s+(.*)$/.exec(line);
  if (info) {
    const parts = info[2].replace(/^\\/, '').split('\\');
    let name: string | null = null;
    let team: number | null = null;
    for (let i = 0; i + 1 < parts.length; i += 2) {
      if (parts[i] === 'n') name = stripColors(parts[i + 1]).trim();
      if (parts[i] === 't' && /^\d+$/.test(parts[i + 1])) team = Number(parts[i + 1]);
    }
    return { kind: 'userinfo', slot: Number(info[1]), name, team };
  }
  const gone = /^ClientDisconnect:\s*(\d+)/.exec(line);
  if (gone) return { kind: 'disconnect', slot: Number(gone[1]) };
  const chat = /^(say|sayteam):\s*(.*?):\s(.*)$/.exec(line);
  if (chat) return { kind: 'chat', team: chat[1] === 'sayteam', name: stripColors(chat[2]).trim(), text: chat[3] };
  if (/^InitGame:/.test(line)) return { kind: 'init' };
  const other = /^(Exit|Restart|Warmup):?\s*(.*)$/.exec(line);
  if (other) return { kind: other[1].toLowerCase() as 'exit' | 'restart' | 'warmup', text: other[2] };
  return null;
}

/** Team numbers of ClientUserinfoChanged. */
export function teamName(team: number | null | undefined): string {
  if (team === 1) return 'Axis';
  if (team === 2) return 'Allies';
  if (team === 3) return tr('srvLive.spectator', 'Spectateur');
  return '';
}

// ---- log follower -----------------------------------------------------------------------

/** Where the follower stands in the log between two reads. */
export interface TailState { offset: number; carry: string; skipFirst: boolean }

export const tailStart = (): TailState => ({ offset: -1, carry: '', skipFirst: true });

/** Takes one `party_sftp_tail_file` answer: gives the complete lines it
 *  finished and the next state. A reset (the file shrank) drops the carried
 *  partial line; the first line after a start is skipped, since it may begin
 *  in the middle. */
export function takeChunk(state: TailState, chunk: TailChunk): { lines: string[]; state: TailState } {
  const text = (chunk.reset ? '' : state.carry) + chunk.content;
  const parts = text.split('\n');
  const carry = parts.pop() ?? '';
  let lines = parts.map((l) => l.replace(/\r$/, ''));
  let skipFirst = state.skipFirst;
  if (skipFirst && lines.length > 0) { lines = lines.slice(1); skipFirst = false; }
  return { lines, state: { offset: chunk.nextOffset, carry, skipFirst } };
}

// ---- match state ------------------------------------------------------------------------

export const FEED_LIMIT = 60;

export interface FeedKill { attackerName: string; victimName: string; weapon: string; suicide: boolean }
export interface PlayerMatchStats { key: string; name: string; kills: number; deaths: number; suicides: number; weapons: Record<string, number> }
export interface ChatLine { name: string; text: string; team: boolean }

export interface MatchLog {
  /** Newest first, at most FEED_LIMIT. */
  feed: FeedKill[];
  stats: Record<string, PlayerMatchStats>;
  teams: Record<number, number>;
  names: Record<number, string>;
  chat: ChatLine[];
  phase: string;
}

export const emptyMatch = (): MatchLog => ({ feed: [], stats: {}, teams: {}, names: {}, chat: [], phase: '' });

/** The statistics key of a name: without colour codes, lower case. */
export const playerKey = (name: string) => stripColors(name).trim().toLowerCase();

function statsOf(stats: Record<string, PlayerMatchStats>, name: string): PlayerMatchStats {
  const key = playerKey(name);
  const found = stats[key];
  if (found) return found;
  const fresh = { key, name: stripColors(name).trim(), kills: 0, deaths: 0, suicides: 0, weapons: {} };
  stats[key] = fresh;
  return fresh;
}

const CHAT_LIMIT = 30;

/** The match after one log event (the given one is left as it was). */
export function applyEvent(match: MatchLog, event: LogEvent): MatchLog {
  switch (event.kind) {
    case 'init':
      return { ...emptyMatch(), teams: match.teams, names: match.names, phase: '' };
    case 'kill': {
      const stats = { ...match.stats };
      const victim = { ...statsOf(stats, event.victimName) };
      victim.deaths += 1;
      if (event.suicide) victim.suicides += 1;
      stats[victim.key] = victim;
      if (!event.suicide) {
        const attacker = { ...statsOf(stats, event.attackerName) };
        attacker.kills += 1;
        attacker.weapons = { ...attacker.weapons, [event.weapon]: (attacker.weapons[event.weapon] ?? 0) + 1 };
        stats[attacker.key] = attacker;
      }
      const kill = { attackerName: event.attackerName, victimName: event.victimName, weapon: event.weapon, suicide: event.suicide };
      return { ...match, stats, feed: [kill, ...match.feed].slice(0, FEED_LIMIT) };
    }
    case 'userinfo': {
      const teams = { ...match.teams };
      const names = { ...match.names };
      if (event.team !== null) teams[event.slot] = event.team;
      if (event.name !== null) names[event.slot] = event.name;
      return { ...match, teams, names };
    }
    case 'disconnect': {
      const teams = { ...match.teams };
      const names = { ...match.names };
      delete teams[event.slot];
      delete names[event.slot];
      return { ...match, teams, names };
    }
    case 'chat':
      return { ...match, chat: [...match.chat, { name: event.name, text: event.text, team: event.team }].slice(-CHAT_LIMIT) };
    default:
      return { ...match, phase: event.kind };
  }
}

/** Every complete line of a chunk applied in order. */
export function applyLines(match: MatchLog, lines: readonly string[]): MatchLog {
  return lines.reduce((m, line) => {
    const event = parseLogLine(line);
    return event ? applyEvent(m, event) : m;
  }, match);
}

// ---- scoring ----------------------------------------------------------------------------

/** 3 a kill, −1 a death by someone else, −2 a suicide. */
export const matchPoints = (s: Pick<PlayerMatchStats, 'kills' | 'deaths' | 'suicides'>) => 3 * s.kills - (s.deaths - s.suicides) - 2 * s.suicides;

/** Kills per death (the kills when there is no death). */
export const killRatio = (kills: number, deaths: number) => (deaths > 0 ? kills / deaths : kills);

export interface MatchRow extends PlayerMatchStats { points: number; kd: number; division: GradeDivision }

const LADDER = defaultThresholds('points');

/** The table: points, then kills, highest first. */
export function matchTable(stats: Record<string, PlayerMatchStats>): MatchRow[] {
  return Object.values(stats)
    .map((s) => ({
      ...s,
      points: matchPoints(s),
      kd: killRatio(s.kills, s.deaths),
      division: divisionOf(minecraftRating({ pvpKills: s.kills, pvpDeaths: s.deaths, mobKills: 0, advancements: 0, otherDeaths: 0 }).rating, LADDER),
    }))
    .sort((a, b) => b.points - a.points || b.kills - a.kills || a.name.localeCompare(b.name));
}

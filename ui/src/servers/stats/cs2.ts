// The Counter-Strike 2 scoreboard, built from the server's match logs (the
// lines a script on the server prints from every .log file of the game-log
// folder, oldest first).
import type { Cs2Weights as Cs2WeightsRecord } from '../../generated/competition.records';
import { divisionOf, type GradeDivision, type GradesConfig } from '../../parties';
import { normalizeSteamId, shellQuote } from '../tools/gameText';

export interface Cs2Weights { kill: number; assist: number; death: number }
export const DEFAULT_CS2_WEIGHTS: Cs2Weights = { kill: 2, assist: 0.5, death: 1 };

/** The weights of `cs2_stats_for_party`, the defaults for what it lacks. */
export function readCs2Weights(w: Cs2WeightsRecord): Cs2Weights {
  return { kill: w.wKill ?? DEFAULT_CS2_WEIGHTS.kill, assist: w.wAssist ?? DEFAULT_CS2_WEIGHTS.assist, death: w.wDeath ?? DEFAULT_CS2_WEIGHTS.death };
}

/** The lines the server-side script keeps. */
export const CS2_LOG_PATTERN = 'killed|assisted|attacked|scored|Loading map|Started map|Match_Start|Changelevel|entered the game|disconnected|switched from team|STEAM USERID';

/** The script printing the kept lines of every .log file in `dir`, oldest
 *  file first. The folder travels as one quoted argument. */
export function cs2LogScript(dir: string): string {
  return `cd ${shellQuote(dir)} 2>/dev/null || exit 3; ls -tr -- *.log 2>/dev/null | while IFS= read -r f; do grep -hE '${CS2_LOG_PATTERN}' -- "$f"; done`;
}

interface Actor { name: string; userid: string; auth: string; team: string }

// "Name<12><[U:1:123]><CT>"
const ACTOR = String.raw`"(.*?)<(\d+)><([^>]*)><([^>]*)>"`;
const POS = String.raw`(?:\s*\[(-?\d+) (-?\d+) (-?\d+)\])?`;
const KILL = new RegExp(`${ACTOR}${POS} killed ${ACTOR}${POS} with "([^"]+)"(.*)$`);
const ASSIST = new RegExp(`${ACTOR} assisted killing ${ACTOR}`);
const ATTACK = new RegExp(`${ACTOR}${POS} attacked ${ACTOR}${POS} with "[^"]*".*\\(hitgroup "([^"]+)"\\)`);
const ENTER = new RegExp(`${ACTOR} (?:entered the game|connected|disconnected|switched from team)`);
const TEAM_SCORED = /Team "(CT|TERRORIST)" scored "(\d+)"/;
const MAP = /(?:Loading map|Started map|Changelevel to) "?([\w-]+)"?|World triggered "Match_Start" on "([\w-]+)"/;

const actor = (m: RegExpExecArray, at: number): Actor => ({ name: m[at], userid: m[at + 1], auth: m[at + 2], team: m[at + 3] });

/** The SteamID64 of a log id ("[U:1:n]" or "STEAM_x:y:z"), null for bots and others. */
export const steamId64 = (auth: string): string | null => normalizeSteamId(auth);

export interface Cs2Player {
  id: string;
  name: string;
  steamId: string | null;
  team: string;
  online: boolean;
  kills: number;
  assists: number;
  deaths: number;
  headshots: number;
  weapons: Record<string, number>;
  maps: Record<string, number>;
  victims: Record<string, number>;
  hitgroups: { head: number; body: number; other: number };
  positions: Record<string, [number, number, number][]>;
}

export interface Cs2Board {
  map: string;
  score: { ct: number; t: number };
  players: Record<string, Cs2Player>;
  weapons: Record<string, number>;
  maps: Record<string, { kills: number; ct: number; t: number }>;
  duels: Record<string, number>;
}

export const POSITION_LIMIT = 600;
const isBot = (a: Actor) => a.auth === 'BOT';
const bump = (m: Record<string, number>, k: string, by = 1) => { m[k] = (m[k] ?? 0) + by; };

/** Builds the board from the script's lines. A player is known by SteamID64,
 *  also learned from another line of the same userid; else a bot by name,
 *  else by userid. Kills involving a bot are not counted. */
export function buildCs2Board(text: string): Cs2Board {
  const board: Cs2Board = { map: '', score: { ct: 0, t: 0 }, players: {}, weapons: {}, maps: {}, duels: {} };
  const steamByUserid: Record<string, string> = {};
  const lines = text.split('\n');
  for (const line of lines) {
    for (const m of line.matchAll(new RegExp(ACTOR, 'g'))) {
      const sid = steamId64(m[3]);
      if (sid) steamByUserid[m[2]] = sid;
    }
  }
  const idOf = (a: Actor) => {
    const sid = steamId64(a.auth) ?? steamByUserid[a.userid] ?? null;
    return sid ? `s:${sid}` : isBot(a) ? `b:${a.name}` : `u:${a.userid}`;
  };
  const player = (a: Actor): Cs2Player => {
    const id = idOf(a);
    const p = (board.players[id] ??= {
      id, name: a.name, steamId: steamId64(a.auth) ?? steamByUserid[a.userid] ?? null, team: '', online: true,
      kills: 0, assists: 0, deaths: 0, headshots: 0, weapons: {}, maps: {}, victims: {}, hitgroups: { head: 0, body: 0, other: 0 }, positions: {},
    });
    p.name = a.name;
    if (a.team === 'CT' || a.team === 'TERRORIST') p.team = a.team;
    return p;
  };
  const mapRow = () => (board.maps[board.map || '?'] ??= { kills: 0, ct: 0, t: 0 });
  for (const line of lines) {
    const map = MAP.exec(line);
    if (map) { board.map = map[1] ?? map[2]; board.score = { ct: 0, t: 0 }; continue; }
    const scored = TEAM_SCORED.exec(line);
    if (scored) {
      if (scored[1] === 'CT') board.score.ct = Number(scored[2]); else board.score.t = Number(scored[2]);
      const row = mapRow();
      row.ct = board.score.ct;
      row.t = board.score.t;
      continue;
    }
    const kill = KILL.exec(line);
    if (kill) {
      const attackerActor = actor(kill, 1);
      const victimActor = actor(kill, 8);
      if (isBot(attackerActor) || isBot(victimActor)) continue;
      const attacker = player(attackerActor);
      const victim = player(victimActor);
      const weapon = kill[15];
      attacker.kills += 1;
      victim.deaths += 1;
      if (/\(headshot/.test(kill[16])) attacker.headshots += 1;
      bump(attacker.weapons, weapon);
      bump(board.weapons, weapon);
      bump(attacker.maps, board.map || '?');
      bump(attacker.victims, victim.name);
      bump(board.duels, `${attacker.id}>${victim.id}`);
      mapRow().kills += 1;
      if (kill[5] !== undefined) {
        const list = (attacker.positions[board.map || '?'] ??= []);
        if (list.length < POSITION_LIMIT) list.push([Number(kill[5]), Number(kill[6]), Number(kill[7])]);
      }
      continue;
    }
    const assist = ASSIST.exec(line);
    if (assist) {
      const a = actor(assist, 1);
      if (!isBot(a) && !isBot(actor(assist, 5))) player(a).assists += 1;
      continue;
    }
    const attack = ATTACK.exec(line);
    if (attack) {
      const a = actor(attack, 1);
      if (isBot(a) || isBot(actor(attack, 8))) continue;
      const group = attack[15];
      const p = player(a);
      if (group === 'head') p.hitgroups.head += 1;
      else if (group === 'chest' || group === 'stomach') p.hitgroups.body += 1;
      else p.hitgroups.other += 1;
      continue;
    }
    const enter = ENTER.exec(line);
    if (enter) {
      const a = actor(enter, 1);
      const p = player(a);
      p.online = !/ disconnected/.test(line);
    }
  }
  return board;
}

export interface Cs2Row extends Cs2Player { points: number; kd: number; division: GradeDivision }

/** Points, K/D and division of each player, sorted by points (or K/D on a
 *  ratio grading), then kills, then name. */
export function cs2Table(board: Cs2Board, weights: Cs2Weights, grades: GradesConfig): Cs2Row[] {
  const byRatio = grades.basis === 'ratio';
  return Object.values(board.players)
    .map((p) => {
      const points = p.kills * weights.kill + p.assists * weights.assist - p.deaths * weights.death;
      const kd = p.deaths > 0 ? p.kills / p.deaths : p.kills;
      return { ...p, points, kd, division: divisionOf(byRatio ? kd : points, grades.thresholds) };
    })
    .sort((a, b) => (byRatio ? b.kd - a.kd : b.points - a.points) || b.kills - a.kills || a.name.localeCompare(b.name));
}

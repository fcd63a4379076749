// Counter-Strike server logs read as events and a roster, and the shell
// commands that fetch container and game logs.
import { tr } from '../../shell/i18n/tr';
import { shellQuote } from '../tools/gameText';

export type LogKind = 'kill' | 'damage' | 'bomb' | 'map' | 'round' | 'chat' | 'connect' | 'info';

export interface LogEvent { time: string | null; kind: LogKind; text: string }

export interface RosterPlayer {
  userid: string;
  name: string;
  steamId: string | null;
  team: string;
  bot: boolean;
  online: boolean;
}

export interface ParsedLog { events: LogEvent[]; roster: Map<string, RosterPlayer> }

interface Who { name: string; userid: string; steamId: string | null; team: string; bot: boolean }

const LINE = /^L (\d{2}\/\d{2}\/\d{4}) - (\d{2}:\d{2}:\d{2}): (.*)$/;
const PLAYER = /"(.*?)<(-?\d+)><([^>]*)><([^>]*)>"/;
const PLAYER_G = /"(.*?)<(-?\d+)><([^>]*)><([^>]*)>"/g;

export const HIT_GROUPS: Record<string, string> = {
  head: 'tête',
  chest: 'torse',
  stomach: 'ventre',
  'left arm': 'bras gauche',
  'right arm': 'bras droit',
  'left leg': 'jambe gauche',
  'right leg': 'jambe droite',
  neck: 'cou',
  gear: 'équipement',
  generic: 'corps',
};

const BOMB: Record<string, string> = {
  Planted_The_Bomb: 'a planté la bombe',
  Defused_The_Bomb: 'a désamorcé la bombe',
  Got_The_Bomb: 'a récupéré la bombe',
  Dropped_The_Bomb: 'a lâché la bombe',
  Begin_Bomb_Defuse_With_Kit: 'commence à désamorcer',
  Begin_Bomb_Defuse_Without_Kit: 'commence à désamorcer',
};

/** A body part a hit landed on, in the interface's language. */
export const hitGroupLabel = (group: string) => (Object.hasOwn(HIT_GROUPS, group) ? tr(`srvLogs.hitGroups.${group.replace(' ', '_')}`, HIT_GROUPS[group]) : group);

/** A 17-digit id, a [U:n:n] id or a STEAM_ id; nothing for bots and others. */
export function steamIdOf(text: string): string | null {
  const t = text.trim();
  if (/^\d{17}$/.test(t) || /^\[U:\d+:\d+\]$/.test(t) || /^STEAM_\d+:\d+:\d+$/.test(t)) return t;
  return null;
}

function who(m: RegExpMatchArray | RegExpExecArray): Who {
  const id = m[3];
  return { name: m[1], userid: m[2], steamId: steamIdOf(id), team: m[4], bot: id.toUpperCase() === 'BOT' };
}

const quoted = (text: string, key: string) => text.match(new RegExp(`\\(${key} "([^"]*)"\\)`))?.[1] ?? null;

/** One line's event, and the players it names with what it says of them. */
export function parseLogLine(line: string): { event: LogEvent; players: { who: Who; online?: boolean; team?: string }[] } | null {
  const trimmed = line.replace(/\r$/, '');
  if (!trimmed.trim()) return null;
  const head = trimmed.match(LINE);
  const time = head ? head[2] : null;
  const body = head ? head[3] : trimmed;
  const ev = (kind: LogKind, text: string) => ({ time, kind, text });
  const all = [...body.matchAll(PLAYER_G)].map(who);
  const first = all[0];
  const one = first ? [{ who: first }] : [];

  const kill = body.match(/^"[^"]*" (?:\[[^\]]*\] )?killed "[^"]*" (?:\[[^\]]*\] )?with "([^"]*)"(.*)$/);
  if (kill && all.length >= 2) {
    const hs = /headshot/.test(kill[2]) ? ' · headshot' : '';
    return { event: ev('kill', `${all[0].name} ☠ ${all[1].name} · ${kill[1]}${hs}`), players: all.map((w) => ({ who: w })) };
  }
  const hit = body.match(/^"[^"]*" (?:\[[^\]]*\] )?attacked "[^"]*" (?:\[[^\]]*\] )?with "([^"]*)"/);
  if (hit && all.length >= 2) {
    const dmg = quoted(body, 'damage') ?? '0';
    const group = quoted(body, 'hitgroup') ?? 'generic';
    return {
      event: ev('damage', `${all[0].name} → ${all[1].name} · ${hitGroupLabel(group)} · ${tr('srvLogs.damage', '{{n}} dmg', { n: dmg })} · ${hit[1]}`),
      players: all.map((w) => ({ who: w })),
    };
  }
  if (first && / committed suicide with /.test(body)) return { event: ev('kill', tr('srvLogs.suicide', "{{name}} s'est suicidé", { name: first.name })), players: one };
  const trig = body.match(/^"[^"]*" triggered "([^"]*)"/);
  if (first && trig && BOMB[trig[1]]) return { event: ev('bomb', tr(`srvLogs.bomb.${trig[1]}`, `{{name}} ${BOMB[trig[1]]}`, { name: first.name })), players: one };
  const map = body.match(/^(?:Loading|Started) map "([^"]*)"/);
  if (map) return { event: ev('map', tr('srvLogs.map', 'Map : {{map}}', { map: map[1] })), players: [] };
  if (/^World triggered "Round_Start"/.test(body)) return { event: ev('round', tr('srvLogs.roundStart', '— Début de manche —')), players: [] };
  if (/^World triggered "Round_End"/.test(body)) return { event: ev('round', tr('srvLogs.roundEnd', '— Fin de manche —')), players: [] };
  const won = body.match(/^Team "([^"]*)" triggered "[^"]*"/);
  if (won) {
    const ct = quoted(body, 'CT');
    const t = quoted(body, 'T');
    const score = ct !== null && t !== null ? ` (CT ${ct} – T ${t})` : '';
    return { event: ev('round', tr('srvLogs.roundWon', 'Manche gagnée : {{team}}', { team: won[1] }) + score), players: [] };
  }
  const say = body.match(/^"[^"]*" (say|say_team) "(.*)"\s*(\(dead\))?$/);
  if (first && say) return { event: ev('chat', `${say[1] === 'say_team' ? tr('srvLogs.teamChat', '{{name}} (équipe)', { name: first.name }) : first.name} : ${say[2]}`), players: one };
  if (first && / connected, address /.test(body)) return { event: ev('connect', tr('srvLogs.connected', "{{name}} s'est connecté", { name: first.name })), players: [{ who: first, online: true }] };
  if (first && / entered the game/.test(body)) return { event: ev('connect', tr('srvLogs.entered', '{{name}} est entré en jeu', { name: first.name })), players: [{ who: first, online: true }] };
  if (first && / STEAM USERID validated/.test(body)) return { event: ev('connect', tr('srvLogs.validated', '{{name}} · SteamID validé', { name: first.name })), players: [{ who: first, online: true }] };
  const gone = body.match(/ disconnected(?: \(reason "([^"]*)"\))?/);
  if (first && gone) {
    const reason = gone[1] ?? '';
    return { event: ev('connect', reason ? tr('srvLogs.leftBecause', "{{name}} s'est déconnecté ({{reason}})", { name: first.name, reason }) : tr('srvLogs.left', "{{name}} s'est déconnecté", { name: first.name })), players: [{ who: first, online: reason ? false : undefined }] };
  }
  const team = body.match(/ switched from team <[^>]*> to <([^>]*)>/);
  if (first && team) return { event: ev('connect', tr('srvLogs.switched', '{{name}} → équipe {{team}}', { name: first.name, team: team[1] })), players: [{ who: first, online: true, team: team[1] }] };
  return { event: ev('info', body), players: one };
}

/** Events of every line, and per user id the latest name, id, team, bot flag
 *  and whether the player is online. */
export function parseGameLog(text: string): ParsedLog {
  const events: LogEvent[] = [];
  const roster = new Map<string, RosterPlayer>();
  for (const line of text.split('\n')) {
    const parsed = parseLogLine(line);
    if (!parsed) continue;
    events.push(parsed.event);
    for (const seen of parsed.players) {
      const w = seen.who;
      if (w.userid === '0' && !w.steamId && !w.bot && w.name === 'Console') continue;
      const before = roster.get(w.userid);
      const team = seen.team ?? (w.team || before?.team || '');
      roster.set(w.userid, {
        userid: w.userid,
        name: w.name || before?.name || '',
        steamId: w.steamId ?? before?.steamId ?? null,
        team,
        bot: w.bot || (before?.bot ?? false),
        online: seen.online ?? before?.online ?? false,
      });
    }
  }
  return { events, roster };
}

const TEAM_ORDER = ['CT', 'TERRORIST', 'Spectator'];
const teamRank = (team: string) => {
  const at = TEAM_ORDER.indexOf(team);
  return at < 0 ? TEAM_ORDER.length : at;
};

/** Online players by team (CT, TERRORIST, Spectator, others), then name. */
export function onlinePlayers(roster: Map<string, RosterPlayer>): RosterPlayer[] {
  return [...roster.values()]
    .filter((p) => p.online)
    .sort((a, b) => teamRank(a.team) - teamRank(b.team) || a.name.localeCompare(b.name, 'fr', { sensitivity: 'base' }));
}

// ----- Commands -------------------------------------------------------------

export const TAIL_SIZES = [100, 300, 800] as const;
export const LOG_EXEC_TIMEOUT = 20;
export const CONTAINER_TEXT = "Nom de conteneur invalide ou introuvable dans l'état d'install.";
export const GAME_LOG_DIR_TEXT = "Répertoire de logs de jeu introuvable dans l'état d'install.";
export const EMPTY_OUTPUT_TEXT = '(aucune sortie — le conteneur n\'a rien écrit)';

/** The game-log folder of a preset, relative to its data folder. */
export const GAME_LOG_DIRS: Record<string, string> = { cs2: 'game/csgo/logs', css: 'cstrike/logs' };

export const isContainerName = (name: string | null | undefined): name is string => !!name && /^[A-Za-z0-9_.-]+$/.test(name);

export { shellQuote };

/** `docker logs` of a container with stderr merged; on Linux, `sudo docker`
 *  when plain docker is refused. */
export function dockerLogsCommand(container: string, lines: number, linux: boolean): string {
  if (!isContainerName(container)) throw new Error(CONTAINER_TEXT);
  const n = Math.max(1, Math.floor(lines));
  const plain = `docker logs --tail ${n} ${container} 2>&1`;
  return linux ? `${plain} || sudo -n docker logs --tail ${n} ${container} 2>&1` : plain;
}

/** The data folder joined with the preset's log folder; a relative data
 *  folder is taken under the base path. */
export function gameLogFolder(preset: string, dataFolder: string | null | undefined, basePath: string): string | null {
  const rel = GAME_LOG_DIRS[preset];
  if (!rel || !dataFolder) return null;
  const root = dataFolder.startsWith('/') ? dataFolder : `${basePath.replace(/\/+$/, '')}/${dataFolder}`;
  return `${root.replace(/\/+$/, '')}/${rel}`;
}

/** Lists the folder's .log files newest first, prints a short header and
 *  tails the newest one. */
export function gameLogScript(folder: string, lines: number): string {
  const dir = shellQuote(folder);
  const n = Math.max(1, Math.floor(lines));
  return [
    `d=${dir}`,
    'if [ ! -d "$d" ]; then echo "# dossier absent: $d"; exit 3; fi',
    'f=$(ls -1t "$d"/*.log 2>/dev/null | head -n 1)',
    'echo "# dossier: $d"',
    'echo "# fichiers: $(ls -1 "$d"/*.log 2>/dev/null | wc -l)"',
    'if [ -z "$f" ]; then echo "# aucun fichier .log"; exit 0; fi',
    'echo "# fichier: $f"',
    `tail -n ${n} "$f"`,
  ].join('\n');
}

// The console's pure logic: the configuration form's defaults, checks and
// local cache, the console lines' classes, the quick commands of each game
// and the player names read from a player-list reply.
import { tr } from '../../shell/i18n/tr';
import { defaultPort } from './games';
import { stripColourCodes } from '../tools/gameText';
import { decodePwb64 } from '../tools/legacyPassword';

export { decodePwb64 };

// ---- configuration form -------------------------------------------------------

/** A party's connection text split at its last colon; a text without a
 *  usable port gives the host alone. */
export function splitConnection(info: string | null | undefined): { host: string; port: number | null } {
  const text = (info ?? '').trim();
  if (!text) return { host: '', port: null };
  const at = text.lastIndexOf(':');
  if (at < 0) return { host: text, port: null };
  const host = text.slice(0, at).trim();
  const portText = text.slice(at + 1).trim();
  const port = /^\d{1,5}$/.test(portText) ? Number(portText) : NaN;
  if (!host) return { host: text, port: null };
  return { host, port: port >= 1 && port <= 65535 ? port : null };
}

/** The port field after the game changed: the new game's default when the
 *  field was empty or still held the old game's default. */
export function portAfterGameChange(oldGame: string, newGame: string, portText: string): string {
  const t = portText.trim();
  if (t === '' || t === String(defaultPort(oldGame))) return String(defaultPort(newGame));
  return portText;
}

export const parsePort = (text: string): number | null => {
  const t = text.trim();
  if (!/^\d{1,5}$/.test(t)) return null;
  const n = Number(t);
  return n >= 1 && n <= 65535 ? n : null;
};

/** The first failed check of the form, or null. */
export function rconFormError(f: { host: string; port: string; password: string; hasStored: boolean }): string | null {
  const host = f.host.trim();
  if (!host) return tr('srvRcon.config.hostRequired', 'Adresse host requise.');
  if (host.length > 120) return tr('srvRcon.config.hostTooLong', 'Adresse host trop longue.');
  if (parsePort(f.port) === null) return tr('srvRcon.config.badPort', 'Port invalide (1–65535).');
  if (!f.hasStored && f.password === '') return tr('srvRcon.config.passwordFirst', 'Mot de passe RCON requis pour la première configuration.');
  return null;
}

// ---- local cache ----------------------------------------------------------------

export interface RconCache { game: string; host: string; port: number | null }

export const rconCacheKey = (partyId: number) => `qu3nzo:rconCfg:${partyId}`;

/** The cached form values and, from an earlier version's entry, its password. */
export function readRconCache(partyId: number): { cache: RconCache | null; legacyPassword: string | null } {
  let raw: unknown = null;
  try {
    const text = localStorage.getItem(rconCacheKey(partyId));
    raw = text ? JSON.parse(text) : null;
  } catch {
    raw = null;
  }
  if (!raw || typeof raw !== 'object') return { cache: null, legacyPassword: null };
  const r = raw as Record<string, unknown>;
  const port = typeof r.port === 'number' && Number.isInteger(r.port) ? r.port : typeof r.port === 'string' ? parsePort(r.port) : null;
  return {
    cache: { game: typeof r.game === 'string' ? r.game : '', host: typeof r.host === 'string' ? r.host : '', port },
    legacyPassword: decodePwb64(r.pwb64),
  };
}

/** Writes game, host and port; never a password (an old `pwb64` goes away). */
export function writeRconCache(partyId: number, c: RconCache) {
  try {
    localStorage.setItem(rconCacheKey(partyId), JSON.stringify({ game: c.game, host: c.host, port: c.port }));
  } catch {
    /* a full storage only loses the cache */
  }
}

export function removeRconCache(partyId: number) {
  try {
    localStorage.removeItem(rconCacheKey(partyId));
  } catch {
    /* nothing to remove */
  }
}

// ---- console lines ----------------------------------------------------------------

export type LineClass = 'cmd' | 'chat' | 'event' | 'error' | 'warn' | 'info';

export const LINE_CLASSES: readonly LineClass[] = ['cmd', 'chat', 'event', 'error', 'warn', 'info'];
/** The tag of the console line a failed command writes, in the interface's
 *  language (the French one is still read as an error in any language). */
export const errorTag = () => tr('srvRcon.console.errorTag', '[erreur]');
export const LINE_CLASS_LABEL: Record<LineClass, string> = { cmd: 'Commande', chat: 'Chat', event: 'Join/Leave', error: 'Erreur', warn: 'Warning', info: 'Info' };

const EVENT_WORDS = [
  'joined the game', 'left the game', 'joined the server', 'disconnected', 'connected from', 'client connected', 'player connecting',
  'spawned in', 'spawned at', 'teleported',
];

export function lineClass(line: string): LineClass {
  if (line.startsWith('> ')) return 'cmd';
  const lower = line.toLowerCase();
  if (lower.includes('[erreur]') || lower.includes(errorTag().toLowerCase()) || /\b(error|fatal|exception)\b/.test(lower) || lower.includes('failed to')) return 'error';
  if (/\b(warn|warning)\b/.test(lower)) return 'warn';
  if (/<[^<>\s][^<>]*> /.test(line) || /\[(chat|all|team|adm|discord)\]/.test(lower) || /^\[?\d{1,2}:\d{2}(:\d{2})?\]?\s*<[^<>]+>/.test(line)) return 'chat';
  if (EVENT_WORDS.some((w) => lower.includes(w))) return 'event';
  return 'info';
}

/** The lines a reply appends: its non-empty lines, or "(réponse vide)". */
export function replyLines(reply: string): string[] {
  const lines = reply.split(/\r?\n/).filter((l) => l.trim() !== '');
  return lines.length ? lines : [tr('srvRcon.console.emptyReply', '(réponse vide)')];
}

export const VIEW_LIMITS = [100, 300, 800] as const;
export type ViewLimit = (typeof VIEW_LIMITS)[number];

/** The lines the view shows: the last `limit`, then the class and text filters. */
export function visibleLines(lines: string[], limit: number, classes: ReadonlySet<LineClass>, text: string): { shown: string[]; hidden: number } {
  const last = lines.slice(-limit);
  const needle = text.trim().toLowerCase();
  const shown = last.filter((l) => classes.has(lineClass(l)) && (!needle || l.toLowerCase().includes(needle)));
  return { shown, hidden: last.length - shown.length };
}

// ---- quick commands -------------------------------------------------------------

export interface QuickCommand { label: string; text: string; danger?: boolean }

const q = (label: string, text = label, danger = false): QuickCommand => (danger ? { label, text, danger } : { label, text });

export const QUICK_COMMANDS: Record<string, QuickCommand[]> = {
  cs2: [q('status'), q('kick', 'kick ', true), q('ban 60min', 'banid 60 ', true), q('mute', 'sm_mute '), q('sv_cheats 0'), q('mp_restartgame', 'mp_restartgame 1', true)],
  minecraft: [q('list'), q('kick', 'kick ', true), q('ban', 'ban ', true), q('op', 'op '), q('deop', 'deop '), q('say', 'say '), q('time set day')],
  rust: [q('playerlist'), q('kick', 'kick ', true), q('ban', 'ban ', true), q('say', 'say '), q('server.save')],
  etlegacy: [
    q('status'), q('kick', 'kick ', true), q('clientkick', 'clientkick ', true), q('ban', 'ban ', true), q('mute', 'mute '), q('unmute', 'unmute '),
    q('say', 'say '), q('cp (popup)', 'cp '), q('map', 'map '), q('map_restart', 'map_restart', true), q('g_gametype', 'g_gametype '),
    q('shuffleteamsxp'), q('reset_match', 'reset_match', true), q('serverinfo'),
  ],
  palworld: [
    q('ShowPlayers'), q('Info'), q('KickPlayer', 'KickPlayer ', true), q('BanPlayer', 'BanPlayer ', true), q('Broadcast', 'Broadcast '), q('Save'),
    q('Shutdown 30', 'Shutdown 30 ', true),
  ],
  other: [q('status'), q('kick', 'kick ', true), q('ban', 'ban ', true)],
};

export const quickCommands = (game: string): QuickCommand[] => QUICK_COMMANDS[game] ?? (game === 'source' ? QUICK_COMMANDS.cs2 : QUICK_COMMANDS.other);

// ---- player names -----------------------------------------------------------------

/** The player names of a player-list reply, as each game prints them. */
export function extractPlayerNames(game: string, reply: string): string[] {
  const lines = reply.split(/\r?\n/);
  const names: string[] = [];
  const push = (n: string) => {
    const t = n.trim();
    if (t && !names.includes(t)) names.push(t);
  };
  switch (game) {
    case 'minecraft': {
      const m = /players online:(.*)$/im.exec(reply);
      if (m) m[1].split(',').forEach(push);
      break;
    }
    case 'rust':
      for (const l of lines) {
        const m = /"([^"]+)"/.exec(l);
        if (m) push(m[1]);
      }
      break;
    case 'etlegacy':
      for (const l of lines) {
        const tokens = l.trim().split(/\s+/);
        // num score ping name… lastmsg address qport rate
        if (tokens.length >= 8 && /^\d+$/.test(tokens[0]) && /^-?\d+$/.test(tokens[1])) push(stripColourCodes(tokens.slice(3, -4).join(' ')));
      }
      break;
    case 'palworld':
      for (const l of lines) {
        const t = l.trim();
        if (!t || /^name,playeruid/i.test(t)) continue;
        const fields = t.split(',');
        if (fields.length >= 3) push(fields.slice(0, -2).join(','));
      }
      break;
    default:
      for (const l of lines) {
        const m = /^#\s*\d+\s+"(.+?)"(?=\s|$)/.exec(l.trim());
        if (m) push(m[1]);
      }
  }
  return names;
}

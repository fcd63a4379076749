// Who is on the server: the reply of each game's player-list command read
// into one row shape, with SteamIDs and Palworld UIDs written one way.

import { formatAgo } from '../../shell/i18n/time';
import { tr } from '../../shell/i18n/tr';
import { RCON_GAMES, type RconGame } from '../rcon/games';
import { ETL_STATUS_ROW, isSteamId64, normalizeSteamId, stripColourCodes } from '../tools/gameText';

export { isSteamId64, normalizeSteamId, stripColourCodes };

export type PlayerGame = RconGame;

export interface PlayerRow {
  name: string;
  /** The game's own id: the userid for Source games, the slot for ETLegacy,
   *  the SteamID or UID for Palworld, the name for Minecraft. */
  identifier: string;
  steamId: string | null;
  playerUid: string | null;
  ping: number | null;
  sessionSeconds: number | null;
  address: string | null;
  team: string | null;
}

/** The configured console game, `other` for anything unknown. */
export function playerGame(game: string | null | undefined): PlayerGame {
  const g = (game ?? '').trim().toLowerCase();
  return RCON_GAMES.find((x) => x.value === g)?.value ?? 'other';
}

export const isSourceGame = (game: PlayerGame) => game === 'cs2' || game === 'source';

/** A Palworld player UID as 8 upper-case hexadecimal digits: a short hex
 *  text is padded, a decimal number is read as a 32-bit unsigned value. */
export function normalizePalworldUid(raw: string | null | undefined): string | null {
  const text = (raw ?? '').trim();
  if (!text) return null;
  if (/^[0-9a-f]{1,8}$/i.test(text) && /[a-f]/i.test(text)) return text.toUpperCase().padStart(8, '0');
  if (/^\d+$/.test(text)) return (BigInt(text) & 0xffffffffn).toString(16).toUpperCase().padStart(8, '0');
  return text.toUpperCase();
}

/** "m:ss" or "h:mm:ss" as seconds. */
export function clockSeconds(text: string): number | null {
  const parts = text.split(':');
  if (parts.length < 2 || parts.length > 3 || parts.some((p) => !/^\d+$/.test(p))) return null;
  return parts.reduce((total, p) => total * 60 + Number(p), 0);
}


const IPV4_PORT = /\b(\d{1,3}(?:\.\d{1,3}){3}:\d{1,5})\b/;

const row = (r: Partial<PlayerRow> & Pick<PlayerRow, 'name' | 'identifier'>): PlayerRow => ({
  steamId: null, playerUid: null, ping: null, sessionSeconds: null, address: null, team: null, ...r,
});

/** Source `status`: `# userid [slot] "name" uniqueid connected ping loss …`. */
export function parseSourceStatus(text: string): PlayerRow[] {
  const out: PlayerRow[] = [];
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (!line.startsWith('#') || /^#\s*userid\b/i.test(line)) continue;
    const m = /^#\s*(\d+)\s+(?:\d+\s+)?"(.*)"\s+(\S+)(.*)$/.exec(line);
    if (!m) continue;
    const rest = m[4];
    const timing = /^\s+(\d+:\d{2}(?::\d{2})?)\s+(\d+)\s+(\d+)/.exec(rest);
    out.push(row({
      name: m[2],
      identifier: m[1],
      steamId: /^BOT$/i.test(m[3]) ? null : normalizeSteamId(m[3]),
      sessionSeconds: timing ? clockSeconds(timing[1]) : null,
      ping: timing ? Number(timing[2]) : null,
      address: IPV4_PORT.exec(rest)?.[1] ?? null,
    }));
  }
  return out;
}

/** Minecraft `list`: the names after the first colon. */
export function parseMinecraftList(text: string): PlayerRow[] {
  const colon = text.indexOf(':');
  if (colon < 0) return [];
  return text.slice(colon + 1).split(',').map((n) => n.trim()).filter(Boolean).map((name) => row({ name, identifier: name }));
}

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : typeof v === 'string' && v.trim() !== '' && Number.isFinite(Number(v)) ? Number(v) : null);
const str = (v: unknown): string => (typeof v === 'string' ? v.trim() : typeof v === 'number' ? String(v) : '');

/** Rust `playerlist`: the JSON array somewhere in the reply. */
export function parseRustPlayerlist(text: string): PlayerRow[] {
  const start = text.indexOf('[');
  const end = text.lastIndexOf(']');
  if (start < 0 || end <= start) return [];
  let list: unknown;
  try {
    list = JSON.parse(text.slice(start, end + 1));
  } catch {
    return [];
  }
  if (!Array.isArray(list)) return [];
  const out: PlayerRow[] = [];
  for (const entry of list) {
    if (!entry || typeof entry !== 'object') continue;
    const e = entry as Record<string, unknown>;
    const id = str(e.SteamID) || str(e.OwnerSteamID);
    if (!id) continue;
    out.push(row({
      name: str(e.DisplayName) || str(e.UserName) || '???',
      identifier: id,
      steamId: normalizeSteamId(id),
      ping: num(e.Ping),
      sessionSeconds: num(e.ConnectedSeconds),
      address: str(e.Address) || null,
    }));
  }
  return out;
}

/** Palworld `ShowPlayers`: `name,playeruid,steamid` lines, the name may hold commas. */
export function parsePalworldPlayers(text: string): PlayerRow[] {
  const out: PlayerRow[] = [];
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (!line || /^name,playeruid/i.test(line)) continue;
    const fields = line.split(',');
    if (fields.length < 3) continue;
    const last = fields[fields.length - 1].trim();
    const hasSteam = /^\d{5,}$/.test(last);
    const uidField = fields[fields.length - 2];
    const nameFields = fields.slice(0, -2);
    const steamId = hasSteam ? last : null;
    const playerUid = normalizePalworldUid(uidField);
    out.push(row({ name: nameFields.join(',').trim() || '-', identifier: steamId ?? playerUid ?? '', steamId, playerUid }));
  }
  return out;
}

/** ETLegacy (ioquake3) `status`: `slot score ping name lastmsg address qport rate`. */
export function parseEtlegacyStatus(text: string): PlayerRow[] {
  const out: PlayerRow[] = [];
  for (const line of text.split(/\r?\n/)) {
    const m = ETL_STATUS_ROW.exec(line);
    if (!m) continue;
    out.push(row({ name: stripColourCodes(m[4]).trim(), identifier: m[1], ping: Number(m[3]), address: m[6] }));
  }
  return out;
}

export function parsePlayers(game: PlayerGame, text: string): PlayerRow[] {
  switch (game) {
    case 'minecraft': return parseMinecraftList(text);
    case 'rust': return parseRustPlayerlist(text);
    case 'palworld': return parsePalworldPlayers(text);
    case 'etlegacy': return parseEtlegacyStatus(text);
    default: return parseSourceStatus(text);
  }
}

/** The SteamIDs worth asking the platform about: valid, sorted, once each. */
export function steamIdsToResolve(rows: readonly PlayerRow[]): string[] {
  return [...new Set(rows.map((r) => r.steamId).filter((s): s is string => isSteamId64(s)))].sort();
}

export function filterPlayers(rows: readonly PlayerRow[], query: string): PlayerRow[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...rows];
  if (/^#\d+$/.test(q)) return rows.filter((r) => r.identifier === q.slice(1));
  const bare = q;
  return rows.filter((r) =>
    r.name.toLowerCase().includes(q) || (r.steamId ?? '').includes(bare) || r.identifier.toLowerCase().includes(bare) || (r.playerUid ?? '').toLowerCase().includes(bare));
}

/** The filter's hint, in the interface language; Source games add their #userid. */
export const filterPlaceholder = (game: PlayerGame) =>
  isSourceGame(game) ? tr('srvPlayers.online.filterSource', 'Filtrer (pseudo, SteamID, ID #userid…') : tr('srvPlayers.online.filter', 'Filtrer (pseudo, SteamID, ID…');

/** "màj" freshness of the list, in the interface language. */
export function freshnessText(ageMs: number): string {
  const seconds = Math.max(0, Math.floor(ageMs / 1000));
  if (seconds < 5) return tr('time.justNow', 'à l’instant');
  if (seconds < 60) return formatAgo(seconds, 'second');
  return formatAgo(Math.floor(seconds / 60), 'minute');
}

export function sessionText(seconds: number | null): string {
  if (seconds === null) return '—';
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = Math.floor(seconds % 60);
  return h > 0 ? `${h}h${String(m).padStart(2, '0')}` : `${m}:${String(s).padStart(2, '0')}`;
}

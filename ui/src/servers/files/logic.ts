// Pure helpers of the server file tools: paths under a base folder, sizes,
// the file-access settings form and its local cache, pinned files, and the
// configuration files a game usually has.
import { tr } from '../../shell/i18n/tr';
import { decodePwb64 } from '../tools/legacyPassword';
import type { SftpEntry } from '../tools/types';

/** What one read may bring to the editor: 2 MiB. */
export const EDITOR_LIMIT = 2 * 1024 * 1024;
export const BINARY_PLACEHOLDER = "[Fichier binaire — pas d'aperçu texte.]";
export const NO_ACCESS_TEXT = 'Accès serveur indisponible : les logs nécessitent un serveur local ou une configuration SFTP valide.';

// ----- Sizes and text -------------------------------------------------------

/** Bytes as o, Kio, Mio (one decimal) or Gio (two decimals). */
export function formatSize(bytes: number): string {
  const n = Math.max(0, Math.floor(Number.isFinite(bytes) ? bytes : 0));
  if (n < 1024) return tr('srvBrowser.sizes.b', '{{n}} o', { n });
  if (n < 1024 ** 2) return tr('srvBrowser.sizes.kib', '{{n}} Kio', { n: (n / 1024).toFixed(1) });
  if (n < 1024 ** 3) return tr('srvBrowser.sizes.mib', '{{n}} Mio', { n: (n / 1024 ** 2).toFixed(1) });
  return tr('srvBrowser.sizes.gib', '{{n}} Gio', { n: (n / 1024 ** 3).toFixed(2) });
}

export const normaliseLf = (text: string) => text.replace(/\r\n?/g, '\n');

export const utf8Length = (text: string) => new TextEncoder().encode(text).length;

/** True for the errors a text read gives on bytes that are not UTF-8. */
export const isDecodeFailure = (message: string) => /utf-8|invalid encoding|stream did not contain valid/i.test(message);

// ----- Paths ----------------------------------------------------------------

export type Sep = '/' | '\\';

/** Backslash when the (local) base path holds one, else slash. */
export const separatorOf = (basePath: string): Sep => (basePath.includes('\\') ? '\\' : '/');

const trimEnd = (path: string, sep: Sep) => (path.length > 1 && path.endsWith(sep) && !/^[A-Za-z]:\\$/.test(path) ? path.slice(0, -1) : path);

export function joinPath(dir: string, name: string, sep: Sep = '/'): string {
  const base = trimEnd(dir, sep);
  return base.endsWith(sep) ? `${base}${name}` : `${base}${sep}${name}`;
}

/** True when `path` is `base` or lies below it, whole components only. */
export function isUnder(path: string, base: string, sep: Sep = '/'): boolean {
  const b = trimEnd(base, sep);
  const p = trimEnd(path, sep);
  if (p === b) return true;
  return p.startsWith(b.endsWith(sep) ? b : `${b}${sep}`);
}

/** The folder above `path`, never above `base`. */
export function parentPath(path: string, base: string, sep: Sep = '/'): string {
  const p = trimEnd(path, sep);
  if (!isUnder(p, base, sep) || p === trimEnd(base, sep)) return base;
  const cut = p.lastIndexOf(sep);
  const up = cut <= 0 ? sep : p.slice(0, cut);
  return isUnder(up, base, sep) ? up : base;
}

export interface Crumb { label: string; path: string }

/** The base folder, then one crumb per component below it. */
export function breadcrumbs(path: string, base: string, sep: Sep = '/'): Crumb[] {
  const b = trimEnd(base, sep);
  const crumbs: Crumb[] = [{ label: b, path: b }];
  if (!isUnder(path, b, sep)) return crumbs;
  const rest = trimEnd(path, sep).slice(b.length).split(sep).filter(Boolean);
  let at = b;
  for (const part of rest) {
    at = joinPath(at, part, sep);
    crumbs.push({ label: part, path: at });
  }
  return crumbs;
}

export const baseName = (path: string) => path.split(/[\\/]/).filter(Boolean).pop() ?? path;

export function extensionOf(path: string): string {
  const name = baseName(path).toLowerCase();
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1) : '';
}

// ----- Entries --------------------------------------------------------------

/** Folders first, then names compared without case. */
export function sortEntries<T extends { name: string; isDir: boolean }>(entries: readonly T[]): T[] {
  return [...entries].sort((a, b) => {
    if (a.isDir !== b.isDir) return a.isDir ? -1 : 1;
    const x = a.name.toLowerCase();
    const y = b.name.toLowerCase();
    return x < y ? -1 : x > y ? 1 : 0;
  });
}

// ----- File-access settings -------------------------------------------------

export type FileProtocol = 'sftp' | 'ftp' | 'ftps';

export const PROTOCOLS: readonly { value: FileProtocol; label: string; port: number }[] = [
  { value: 'sftp', label: 'SFTP (SSH)', port: 22 },
  { value: 'ftp', label: 'FTP (clair)', port: 21 },
  { value: 'ftps', label: 'FTPS (TLS)', port: 990 },
];

export const defaultPort = (protocol: FileProtocol) => PROTOCOLS.find((p) => p.value === protocol)?.port ?? 22;

export const asProtocol = (v: unknown): FileProtocol => (v === 'ftp' || v === 'ftps' ? v : 'sftp');

/** The form's fields, as typed (the port stays text while typed). */
export interface SftpForm {
  protocol: FileProtocol;
  host: string;
  port: string;
  username: string;
  basePath: string;
  password: string;
}

/** The port after a protocol change: the new default when the field was
 *  empty or still held the old default. */
export function portAfterProtocolChange(port: string, from: FileProtocol, to: FileProtocol): string {
  const typed = port.trim();
  return typed === '' || typed === String(defaultPort(from)) ? String(defaultPort(to)) : port;
}

/** The host part of a party's connection text: what comes before its last colon. */
export function hostOfConnection(info: string | null | undefined): string {
  const text = (info ?? '').trim();
  const colon = text.lastIndexOf(':');
  return colon > 0 ? text.slice(0, colon) : text;
}

export const DOTDOT_TEXT = "Le chemin ne peut pas contenir '..'.";

/** The first problem of the form, in the order the panel checks them. */
export function validateSftpForm(form: SftpForm, hasStoredConfig: boolean): string | null {
  const host = form.host.trim();
  if (!host) return tr('srvSftp.hostRequired', 'Adresse host requise.');
  if (host.length > 120) return tr('srvSftp.hostTooLong', 'Adresse host trop longue.');
  const port = Number(form.port.trim());
  if (!/^\d+$/.test(form.port.trim()) || port < 1 || port > 65535) return tr('srvSftp.portInvalid', 'Port invalide (1–65535).');
  const user = form.username.trim();
  if (!user) return tr('srvSftp.userRequired', "Nom d'utilisateur requis.");
  if (user.length > 64) return tr('srvSftp.userTooLong', "Nom d'utilisateur trop long.");
  if (form.basePath.includes('..')) return tr('srvSftp.dotdot', DOTDOT_TEXT);
  if (!hasStoredConfig && !form.password) return tr('srvSftp.passwordRequired', 'Mot de passe requis pour la première configuration.');
  return null;
}

/** The values a save sends: trimmed, an empty base path as "/". */
export function sftpSaveValues(form: SftpForm) {
  const basePath = form.basePath.trim();
  return {
    protocol: form.protocol,
    host: form.host.trim(),
    port: Number(form.port.trim()),
    username: form.username.trim(),
    basePath: basePath || '/',
    password: form.password ? form.password : null,
  };
}

export interface SftpCache { protocol: FileProtocol; host: string; port: number; username: string; basePath: string }

export const sftpCacheKey = (partyId: number) => `qu3nzo:sftpCfg:${partyId}`;

function store(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

/** The cached settings of a party, and the password an earlier version left
 *  there (`pwb64`), if any. */
export function readSftpCache(partyId: number): { cache: SftpCache | null; legacyPassword: string | null } {
  let raw: unknown = null;
  try {
    raw = JSON.parse(store()?.getItem(sftpCacheKey(partyId)) ?? 'null');
  } catch {
    raw = null;
  }
  if (!raw || typeof raw !== 'object') return { cache: null, legacyPassword: null };
  const r = raw as Record<string, unknown>;
  const protocol = asProtocol(r.protocol);
  const port = typeof r.port === 'number' && Number.isInteger(r.port) ? r.port : defaultPort(protocol);
  const cache: SftpCache = {
    protocol,
    host: typeof r.host === 'string' ? r.host : '',
    port,
    username: typeof r.username === 'string' ? r.username : '',
    basePath: typeof r.basePath === 'string' && r.basePath ? r.basePath : '/',
  };
  const legacyPassword = decodePwb64(r.pwb64);
  return { cache, legacyPassword };
}

/** Writes the non-secret settings (never a password). */
export function writeSftpCache(partyId: number, cache: SftpCache) {
  const { protocol, host, port, username, basePath } = cache;
  try {
    store()?.setItem(sftpCacheKey(partyId), JSON.stringify({ protocol, host, port, username, basePath }));
  } catch {
    /* a full or missing storage only loses the cache */
  }
}

export function removeSftpCache(partyId: number) {
  try {
    store()?.removeItem(sftpCacheKey(partyId));
  } catch {
    /* nothing to remove */
  }
}

// ----- Pinned configuration files --------------------------------------------

export const pinnedKey = (partyId: number) => `qu3nzo:configFiles:${partyId}`;

export function readPinned(partyId: number): string[] {
  try {
    const raw: unknown = JSON.parse(store()?.getItem(pinnedKey(partyId)) ?? '[]');
    if (!Array.isArray(raw)) return [];
    const out: string[] = [];
    for (const p of raw) if (typeof p === 'string' && p.trim() && !out.includes(p)) out.push(p);
    return out;
  } catch {
    return [];
  }
}

/** Pins `path` once; answers the list as stored. */
export function addPinned(partyId: number, path: string): string[] {
  const list = readPinned(partyId);
  if (!path.trim() || list.includes(path)) return list;
  const next = [...list, path];
  try {
    store()?.setItem(pinnedKey(partyId), JSON.stringify(next));
  } catch {
    return list;
  }
  return next;
}

// ----- Configuration files per game -----------------------------------------

const has = (slug: string, words: readonly string[]) => words.some((w) => slug.includes(w));

export const isCounterStrike = (slug: string | null | undefined) => has((slug ?? '').toLowerCase(), ['cs2', 'csgo', 'counter']);

/** The file names the configuration section opens by itself for a game. */
export function autoOpenNames(gameSlug: string | null | undefined): string[] {
  const slug = (gameSlug ?? '').trim().toLowerCase();
  if (has(slug, ['minecraft', 'spigot', 'paper', 'forge', 'fabric'])) return ['server.properties'];
  if (isCounterStrike(slug)) return ['gamemode_competitive_server.cfg', 'server.cfg'];
  if (has(slug, ['source', 'gmod', 'garry', 'tf2', 'rust', 'valve'])) return ['server.cfg'];
  if (slug === 'ark' || slug.startsWith('ark-') || slug.startsWith('ark_')) return ['GameUserSettings.ini', 'Game.ini'];
  if (slug.includes('factorio')) return ['server-settings.json'];
  if (slug.includes('valheim')) return ['start_server.txt', 'server.cfg'];
  if (slug.includes('terraria')) return ['serverconfig.txt'];
  return ['server.properties', 'server.cfg', 'config.cfg', 'settings.cfg', 'config.ini'];
}

/** The configuration section's list: pinned paths first, then the game's
 *  usual files found in the base folder, each once. */
export function configFileList(pinned: readonly string[], autoNames: readonly string[], baseEntries: readonly SftpEntry[], base: string, sep: Sep = '/'): string[] {
  const out: string[] = [];
  for (const p of pinned) if (p && !out.includes(p)) out.push(p);
  for (const name of autoNames) {
    const found = baseEntries.find((e) => !e.isDir && e.name === name);
    const path = found?.path || joinPath(base, name, sep);
    if (found && !out.includes(path)) out.push(path);
  }
  return out;
}

// Shared types of the game-server tools of a party: the context every server
// section receives, the console and file-access configurations, and what the
// file commands answer.
import type { LocalExecResult, SshExecResult } from '../../generated/servers.records';
import type { Party } from '../../parties/logic';
import type { PartyChannel } from '../../parties/chat/logic';
import type { SectionId } from './sections';

type Row = Record<string, unknown>;

/** A party's console configuration; the password itself never comes back. */
export interface PartyRconConfig {
  id: number;
  partyId: number;
  game: string;
  host: string;
  port: number;
  /** Where the back end keeps the password: the server id of every RCON command. */
  passwordKeychainKey: string;
  hasPassword: boolean;
  createdAt: string | null;
  updatedAt: string | null;
}

/** A party's file-access configuration (SFTP). */
export interface PartySftpConfig {
  id: number;
  partyId: number;
  protocol: string;
  host: string;
  port: number;
  username: string;
  basePath: string;
  passwordKeychainKey: string;
  hasPassword: boolean;
  createdAt: string | null;
  updatedAt: string | null;
}

/** One entry of a remote or local folder listing. */
export interface SftpEntry {
  name: string;
  path: string;
  isDir: boolean;
  isSymlink: boolean;
  sizeBytes: number;
  permissions: string | null;
  mtimeUnix: number | null;
}

/** A file read for the viewer or the editor (2 MiB at most). */
export interface FileReadResult {
  path: string;
  content: string;
  sizeBytes: number;
  isBinary: boolean;
  truncated: boolean;
}

/** What a growing file gained since an offset. */
export interface TailChunk {
  content: string;
  nextOffset: number;
  reset: boolean;
}

/** One shell command's outcome (over SSH, or on this machine for a local server). */
export interface ExecResult {
  stdout: string;
  stderr: string;
  exitCode: number | null;
  truncated: boolean;
}

/** How the server's files are reached: SFTP/SSH for a public server, this
 *  machine's files and shell for a server hosted here. */
export interface FileAccess {
  kind: 'sftp' | 'local';
  /** The folder paths are shown relative to. */
  basePath: string;
  list(path: string): Promise<SftpEntry[]>;
  read(path: string): Promise<FileReadResult>;
  write(path: string, content: string): Promise<void>;
  exec(command: string, timeoutSecs?: number): Promise<ExecResult>;
  tail(path: string, fromOffset: number): Promise<TailChunk>;
}

/** What every server section of a dedicated channel receives. */
export interface ServerCtx {
  party: Party;
  channel: PartyChannel;
  mask: number;
  token: string | null;
  /** The host or a listed party admin. */
  isAdmin: boolean;
  isHost: boolean;
  /** The console configuration read by the RCON tab's panels; null until then
   *  (and always for viewers who are not party admins). */
  rconConfig: PartyRconConfig | null;
  setRconConfig: (c: PartyRconConfig | null) => void;
  /** The file-access configuration, read on open for a `dedicated` party. */
  sftpConfig: PartySftpConfig | null;
  setSftpConfig: (c: PartySftpConfig | null) => void;
  access: FileAccess | null;
  /** Opens another section (the pointer of "Connexion RCON requise" to the RCON tab). */
  openSection?: (section: SectionId) => void;
}

// ---- readers of the back end's rows -------------------------------------------------

const num = (v: unknown, fallback = 0): number => (typeof v === 'number' && Number.isFinite(v) ? v : typeof v === 'string' && v.trim() !== '' && Number.isFinite(Number(v)) ? Number(v) : fallback);
const numOrNull = (v: unknown): number | null => (v === null || v === undefined ? null : Number.isFinite(num(v, NaN)) ? num(v) : null);
const text = (v: unknown): string => (typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v));
const textOrNull = (v: unknown): string | null => (typeof v === 'string' ? v : null);

export function rconConfigFromRow(raw: unknown): PartyRconConfig | null {
  if (!raw || typeof raw !== 'object') return null;
  const r = raw as Row;
  return {
    id: num(r.id),
    partyId: num(r.party_id),
    game: text(r.game),
    host: text(r.host),
    port: num(r.port),
    passwordKeychainKey: text(r.password_keychain_key),
    hasPassword: r.has_password === true,
    createdAt: textOrNull(r.created_at),
    updatedAt: textOrNull(r.updated_at),
  };
}

export function sftpConfigFromRow(raw: unknown): PartySftpConfig | null {
  if (!raw || typeof raw !== 'object') return null;
  const r = raw as Row;
  return {
    id: num(r.id),
    partyId: num(r.party_id),
    protocol: text(r.protocol) || 'sftp',
    host: text(r.host),
    port: num(r.port, 22),
    username: text(r.username),
    basePath: text(r.base_path) || '/',
    passwordKeychainKey: text(r.password_keychain_key),
    hasPassword: r.has_password === true,
    createdAt: textOrNull(r.created_at),
    updatedAt: textOrNull(r.updated_at),
  };
}

export function sftpEntryFromRow(raw: unknown): SftpEntry {
  const r = (raw && typeof raw === 'object' ? raw : {}) as Row;
  return {
    name: text(r.name),
    path: text(r.path),
    isDir: r.is_dir === true,
    isSymlink: r.is_symlink === true,
    sizeBytes: num(r.size_bytes),
    permissions: textOrNull(r.permissions),
    mtimeUnix: numOrNull(r.mtime_unix),
  };
}

export function fileReadFromRow(raw: unknown): FileReadResult {
  const r = (raw && typeof raw === 'object' ? raw : {}) as Row;
  return { path: text(r.path), content: text(r.content), sizeBytes: num(r.size_bytes), isBinary: r.is_binary === true, truncated: r.truncated === true };
}

export function tailChunkFromRow(raw: unknown): TailChunk {
  const r = (raw && typeof raw === 'object' ? raw : {}) as Row;
  return { content: text(r.content), nextOffset: num(r.next_offset), reset: r.reset === true };
}

/** The screens' shape of a shell command's outcome (over SSH or on this machine). */
export function execResultFromRow(r: SshExecResult | LocalExecResult): ExecResult {
  return { stdout: r.stdout, stderr: r.stderr, exitCode: r.exit_code, truncated: r.truncated };
}

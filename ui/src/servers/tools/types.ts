// Shared types of the game-server tools of a party: the context every server
// section receives, the console and file-access configurations, and what the
// file commands answer.
import type {
  LocalExecResult,
  PartyRconConfig as RconConfigRecord,
  PartySftpConfig as SftpConfigRecord,
  SftpEntry as SftpEntryRecord,
  SftpFileContent,
  SftpTailChunk,
  SshExecResult,
} from '../../generated/servers.records';
import type { Party, PartyChannel } from '../../parties';
import type { SectionId } from './sections';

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

// ---- the screens' shapes of the back end's records ------------------------------------

export const rconConfigFromRow = (r: RconConfigRecord): PartyRconConfig => ({
  id: r.id,
  partyId: r.party_id,
  game: r.game,
  host: r.host,
  port: r.port,
  passwordKeychainKey: r.password_keychain_key,
  hasPassword: r.has_password,
  createdAt: r.created_at,
  updatedAt: r.updated_at,
});

export const sftpConfigFromRow = (r: SftpConfigRecord): PartySftpConfig => ({
  id: r.id,
  partyId: r.party_id,
  protocol: r.protocol,
  host: r.host,
  port: r.port,
  username: r.username,
  basePath: r.base_path,
  passwordKeychainKey: r.password_keychain_key,
  hasPassword: r.has_password,
  createdAt: r.created_at,
  updatedAt: r.updated_at,
});

export const sftpEntryFromRow = (r: SftpEntryRecord): SftpEntry => ({
  name: r.name,
  path: r.path,
  isDir: r.is_dir,
  isSymlink: r.is_symlink,
  sizeBytes: r.size_bytes,
  permissions: r.permissions,
  mtimeUnix: r.mtime_unix,
});

export const fileReadFromRow = (r: SftpFileContent): FileReadResult => ({ path: r.path, content: r.content, sizeBytes: r.size_bytes, isBinary: r.is_binary, truncated: r.truncated });

export const tailChunkFromRow = (r: SftpTailChunk): TailChunk => ({ content: r.content, nextOffset: r.next_offset, reset: r.reset });

/** The screens' shape of a shell command's outcome (over SSH or on this machine). */
export function execResultFromRow(r: SshExecResult | LocalExecResult): ExecResult {
  return { stdout: r.stdout, stderr: r.stderr, exitCode: r.exit_code, truncated: r.truncated };
}

// Commands of the game-server tools: the console configuration and sessions,
// the file access over SFTP/SSH or on this machine, log following, mod
// installs and the live figures. Replies come back as the back end sends
// them; the readers of ./types turn rows into the screens' shapes.
import { tr } from '../../shell/i18n/tr';
import type { ServersCommand } from '../../generated/servers';
import type { SocialCommand } from '../../generated/social';
import { SERVERS_REPLY_DECODERS, type ServersCommandTypes } from '../../generated/servers.records';
import { commandsOf, typedCommandsOf } from '../../shell/bridge/calls';
import {
  execResultFromRow,
  fileReadFromRow,
  rconConfigFromRow,
  sftpConfigFromRow,
  sftpEntryFromRow,
  tailChunkFromRow,
  type ExecResult,
  type FileReadResult,
  type PartyRconConfig,
  type PartySftpConfig,
  type SftpEntry,
  type TailChunk,
} from './types';

const servers = commandsOf<ServersCommand>();
const typed = typedCommandsOf<ServersCommandTypes>(SERVERS_REPLY_DECODERS);
const social = commandsOf<SocialCommand>();
type Row = Record<string, unknown>;

export interface RconConnectResult { connected: boolean; pingMs: number | null }
export interface LiveStats { kind: string; online: boolean; playerCount: number | null; maxPlayers: number | null; map: string | null; hostname: string | null }

const n = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const rows = (v: unknown): Row[] => (Array.isArray(v) ? (v as Row[]) : []);
const s = (v: unknown): string | null => (typeof v === 'string' ? v : null);

export const serverToolsApi = {
  // ---- console configuration (the password goes to the OS credential store) ----
  rconConfigGet: async (partyId: number): Promise<PartyRconConfig | null> => rconConfigFromRow(await servers.withToken<unknown>('party_rcon_config_get', { partyId })),
  /** `password` null keeps the stored one. */
  rconConfigSet: async (partyId: number, game: string, host: string, port: number, password: string | null): Promise<PartyRconConfig> => {
    const row = rconConfigFromRow(await servers.withToken<unknown>('party_rcon_config_set', { partyId, game, host, port, password }));
    if (!row) throw new Error(tr('srvInstall.badReply', 'Réponse invalide du serveur.'));
    return row;
  },
  rconConfigDelete: (partyId: number) => typed.withToken('party_rcon_config_delete', { partyId }),
  rconSavePassword: (serverId: string, password: string) => typed.call('rcon_save_password', { serverId, password }),
  rconHasPassword: (serverId: string) => typed.call('rcon_has_password', { serverId }),
  rconDeletePassword: (serverId: string) => typed.call('rcon_delete_password', { serverId }),

  // ---- console sessions ----
  rconConnect: async (serverId: string, host: string, port: number, game: string): Promise<RconConnectResult> => {
    const r = (await servers.call<Row>('rcon_connect', { serverId, host, port, game })) ?? {};
    return { connected: r.connected === true, pingMs: n(r.ping_ms) };
  },
  rconSend: async (serverId: string, command: string): Promise<string> => {
    const r = await servers.call<unknown>('rcon_send', { serverId, command });
    return typeof r === 'string' ? r : r === null || r === undefined ? '' : String(r);
  },
  rconDisconnect: (serverId: string) => typed.call('rcon_disconnect', { serverId }),
  rconIsConnected: (serverId: string) => typed.call('rcon_is_connected', { serverId }),

  liveStats: async (partyId: number): Promise<LiveStats> => {
    const r = await typed.withToken('party_live_stats', { partyId });
    return { kind: r.kind, online: r.online, playerCount: r.player_count, maxPlayers: r.max_players, map: r.map, hostname: r.hostname };
  },

  // ---- file access configuration ----
  sftpConfigGet: async (partyId: number): Promise<PartySftpConfig | null> => sftpConfigFromRow(await servers.withToken<unknown>('party_sftp_config_get', { partyId })),
  /** `password` null keeps the stored one. */
  sftpConfigSet: async (partyId: number, c: { protocol: string; host: string; port: number; username: string; basePath: string; password: string | null }): Promise<PartySftpConfig> => {
    const row = sftpConfigFromRow(await servers.withToken<unknown>('party_sftp_config_set', { partyId, ...c }));
    if (!row) throw new Error(tr('srvInstall.badReply', 'Réponse invalide du serveur.'));
    return row;
  },
  sftpConfigDelete: (partyId: number) => typed.withToken('party_sftp_config_delete', { partyId }),

  // ---- remote files and shell ----
  sftpListDir: async (partyId: number, path: string): Promise<SftpEntry[]> => {
    const r = await servers.withToken<unknown>('party_sftp_list_dir', { partyId, path });
    return Array.isArray(r) ? r.map(sftpEntryFromRow) : [];
  },
  sftpReadFile: async (partyId: number, path: string): Promise<FileReadResult> => fileReadFromRow(await servers.withToken<unknown>('party_sftp_read_file', { partyId, path })),
  /** Answers the number of bytes written. */
  sftpWriteFile: (partyId: number, path: string, content: string): Promise<number> => typed.withToken('party_sftp_write_file', { partyId, path, content }),
  /** `fromOffset` −1 reads only the end of the file. */
  sftpTailFile: async (partyId: number, path: string, fromOffset: number): Promise<TailChunk> => tailChunkFromRow(await servers.withToken<unknown>('party_sftp_tail_file', { partyId, path, fromOffset })),
  sshExec: async (partyId: number, command: string, timeoutSecs?: number): Promise<ExecResult> =>
    execResultFromRow(await typed.withToken('party_ssh_exec', { partyId, command, ...(timeoutSecs !== undefined ? { timeoutSecs } : {}) })),
  sshDetectOs: async (partyId: number): Promise<{ family: string; uname: string; distro: string | null; arch: string | null; hasDocker: boolean }> => {
    const r = await typed.withToken('party_ssh_detect_os', { partyId });
    return { family: r.family, uname: r.uname, distro: r.distro, arch: r.arch, hasDocker: r.has_docker };
  },
  /** A shell command in a locally hosted party server's folder (host only). */
  localServerExec: async (partyId: number, command: string, timeoutSecs?: number): Promise<ExecResult> =>
    execResultFromRow(await typed.withToken('local_server_exec', { partyId, command, ...(timeoutSecs !== undefined ? { timeoutSecs } : {}) })),

  // ---- log following ("log-line" events) ----
  logsTailStart: (a: { serverId: string; host: string; user: string; keyPath: string; logFile: string }) => typed.call('logs_tail_start', a),
  logsTailStop: (serverId: string) => typed.call('logs_tail_stop', { serverId }),

  // ---- mods ----
  installModrinth: async (partyId: number, jarUrl: string, filename: string, loader: string): Promise<{ installedPath: string; sizeBytes: number }> => {
    const r = await typed.withToken('party_sftp_install_modrinth', { partyId, jarUrl, filename, loader });
    return { installedPath: r.installed_path, sizeBytes: r.size_bytes };
  },
  palworldWorldStatsSftp: (partyId: number) => typed.withToken('palworld_world_stats_sftp', { partyId }),

  // ---- player cards ----
  findUsersBySteamIds: async (steamIds: string[]): Promise<Row[]> => rows(await social.call<unknown>('find_users_by_steam_ids', { steamIds })),
  findUsersByNames: async (names: string[]): Promise<Row[]> => rows(await social.call<unknown>('find_users_by_names', { names })),
};

// Commands of the game-server tools: the console configuration and sessions,
// the file access over SFTP/SSH or on this machine, log following, mod
// installs and the live figures. The replies are read by the generated
// decoders; the readers of ./types turn records into the screens' shapes.
import { SERVERS_REPLY_DECODERS, type ServersCommandTypes } from '../../generated/servers.records';
import { SOCIAL_REPLY_DECODERS, type SocialCommandTypes, type SteamUserMatch, type UserMatch } from '../../generated/social.records';
import { typedCommandsOf } from '../../shell/bridge/calls';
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

const typed = typedCommandsOf<ServersCommandTypes>(SERVERS_REPLY_DECODERS);
const social = typedCommandsOf<SocialCommandTypes>(SOCIAL_REPLY_DECODERS);

export interface RconConnectResult { connected: boolean; pingMs: number | null }
export interface LiveStats { kind: string; online: boolean; playerCount: number | null; maxPlayers: number | null; map: string | null; hostname: string | null }

export const serverToolsApi = {
  // ---- console configuration (the password goes to the OS credential store) ----
  rconConfigGet: async (partyId: number): Promise<PartyRconConfig | null> => {
    const r = await typed.withToken('party_rcon_config_get', { partyId });
    return r && rconConfigFromRow(r);
  },
  /** `password` null keeps the stored one. */
  rconConfigSet: async (partyId: number, game: string, host: string, port: number, password: string | null): Promise<PartyRconConfig> =>
    rconConfigFromRow(await typed.withToken('party_rcon_config_set', { partyId, game, host, port, password })),
  rconConfigDelete: (partyId: number) => typed.withToken('party_rcon_config_delete', { partyId }),
  rconSavePassword: (serverId: string, password: string) => typed.call('rcon_save_password', { serverId, password }),
  rconHasPassword: (serverId: string) => typed.call('rcon_has_password', { serverId }),
  rconDeletePassword: (serverId: string) => typed.call('rcon_delete_password', { serverId }),

  // ---- console sessions ----
  rconConnect: async (serverId: string, host: string, port: number, game: string): Promise<RconConnectResult> => {
    const r = await typed.call('rcon_connect', { serverId, host, port, game });
    return { connected: r.connected, pingMs: r.ping_ms };
  },
  /** The server's answer as it printed it. */
  rconSend: (serverId: string, command: string): Promise<string> => typed.call('rcon_send', { serverId, command }),
  rconDisconnect: (serverId: string) => typed.call('rcon_disconnect', { serverId }),
  rconIsConnected: (serverId: string) => typed.call('rcon_is_connected', { serverId }),

  liveStats: async (partyId: number): Promise<LiveStats> => {
    const r = await typed.withToken('party_live_stats', { partyId });
    return { kind: r.kind, online: r.online, playerCount: r.player_count, maxPlayers: r.max_players, map: r.map, hostname: r.hostname };
  },

  // ---- file access configuration ----
  sftpConfigGet: async (partyId: number): Promise<PartySftpConfig | null> => {
    const r = await typed.withToken('party_sftp_config_get', { partyId });
    return r && sftpConfigFromRow(r);
  },
  /** `password` null keeps the stored one. */
  sftpConfigSet: async (partyId: number, c: { protocol: string; host: string; port: number; username: string; basePath: string; password: string | null }): Promise<PartySftpConfig> =>
    sftpConfigFromRow(await typed.withToken('party_sftp_config_set', { partyId, ...c })),
  sftpConfigDelete: (partyId: number) => typed.withToken('party_sftp_config_delete', { partyId }),

  // ---- remote files and shell ----
  sftpListDir: async (partyId: number, path: string): Promise<SftpEntry[]> => (await typed.withToken('party_sftp_list_dir', { partyId, path })).map(sftpEntryFromRow),
  sftpReadFile: async (partyId: number, path: string): Promise<FileReadResult> => fileReadFromRow(await typed.withToken('party_sftp_read_file', { partyId, path })),
  /** Answers the number of bytes written. */
  sftpWriteFile: (partyId: number, path: string, content: string): Promise<number> => typed.withToken('party_sftp_write_file', { partyId, path, content }),
  /** `fromOffset` −1 reads only the end of the file. */
  sftpTailFile: async (partyId: number, path: string, fromOffset: number): Promise<TailChunk> => tailChunkFromRow(await typed.withToken('party_sftp_tail_file', { partyId, path, fromOffset })),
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
  findUsersBySteamIds: (steamIds: string[]): Promise<SteamUserMatch[]> => social.call('find_users_by_steam_ids', { steamIds }),
  findUsersByNames: (names: string[]): Promise<UserMatch[]> => social.call('find_users_by_names', { names }),
};

// Records of the server tools' commands as the back end answers them, for the
// tests: every field present, the given ones over neutral values.
import type { PartyRconConfig, PartySftpConfig, RconStatus, SftpEntry } from '../generated/servers.records';

export const rconConfigRecord = (o: Partial<PartyRconConfig> = {}): PartyRconConfig => ({
  id: 1, party_id: 1, game: 'other', host: '127.0.0.1', port: 27015, password_keychain_key: `party-rcon-${o.party_id ?? 1}`, has_password: false,
  created_at: '2026-01-01 10:00:00', updated_at: '2026-01-01 10:00:00', ...o,
});

export const sftpConfigRecord = (o: Partial<PartySftpConfig> = {}): PartySftpConfig => ({
  id: 1, party_id: 1, protocol: 'sftp', host: '127.0.0.1', port: 22, username: '', base_path: '/', password_keychain_key: `party-sftp-${o.party_id ?? 1}`,
  has_password: false, created_at: '2026-01-01 10:00:00', updated_at: '2026-01-01 10:00:00', ...o,
});

export const sftpEntryRecord = (o: Partial<SftpEntry> & Pick<SftpEntry, 'name'>): SftpEntry => ({
  path: '', is_dir: false, is_symlink: false, size_bytes: 0, permissions: null, mtime_unix: null, ...o,
});

/** What `rcon_connect` answers once the console is open. */
export const rconOpened = (ping_ms = 1): RconStatus => ({ connected: true, ping_ms });

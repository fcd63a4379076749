// How a server party's files are reached: over SFTP/SSH for a public server,
// on this machine for a server hosted here.
import type { Party } from '../../parties/logic';
import type { FileAccess, PartySftpConfig } from '../tools/types';

export interface FileAccessArgs { party: Party; sftpConfig: PartySftpConfig | null; isHost: boolean; isAdmin: boolean }

export function useFileAccess(args: FileAccessArgs): FileAccess | null {
  void args;
  return null;
}

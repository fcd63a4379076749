// How a server party's files are reached: over SFTP/SSH for a public server,
// on this machine for a server hosted here. Both ways answer the same
// operations, so the panels never ask which one they have.
import { useEffect, useMemo, useState } from 'react';
import type { Party } from '../../parties';
import { serverToolsApi } from '../tools/api';
import type { ExecResult, FileAccess, FileReadResult, PartySftpConfig, SftpEntry, TailChunk } from '../tools/types';
import { localFilesApi } from './api';
import { tr } from '../../shell/i18n/tr';
import { BINARY_PLACEHOLDER, EDITOR_LIMIT, isDecodeFailure, joinPath, separatorOf, sortEntries, utf8Length } from './logic';

export interface FileAccessArgs { party: Party; sftpConfig: PartySftpConfig | null; isHost: boolean; isAdmin: boolean }

/** A public server is reached only with a saved SFTP configuration whose
 *  password is kept on this machine. */
export const sftpUsable = (c: PartySftpConfig | null): c is PartySftpConfig => !!c && c.protocol === 'sftp' && c.hasPassword;

export function remoteAccess(partyId: number, basePath: string): FileAccess {
  return {
    kind: 'sftp',
    basePath: basePath || '/',
    list: (path) => serverToolsApi.sftpListDir(partyId, path),
    read: (path) => serverToolsApi.sftpReadFile(partyId, path),
    write: async (path, content) => {
      await serverToolsApi.sftpWriteFile(partyId, path, content);
    },
    exec: (command, timeoutSecs) => serverToolsApi.sshExec(partyId, command, timeoutSecs),
    tail: (path, fromOffset) => serverToolsApi.sftpTailFile(partyId, path, fromOffset),
  };
}

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));

// The last part of a local file a first tail shows, as over SFTP.
const TAIL_WINDOW = 65536;

/** This machine's files in the party's server folder (the app's data folder,
 *  which the page's file commands admit) and its shell through the back end. */
export function localAccess(partyId: number, basePath: string): FileAccess {
  const sep = separatorOf(basePath);
  const readText = async (path: string): Promise<FileReadResult> => {
    let text: string;
    try {
      text = String(await localFilesApi.readText(path));
    } catch (e) {
      if (isDecodeFailure(message(e))) return { path, content: tr('srvBrowser.binaryPlaceholder', BINARY_PLACEHOLDER), sizeBytes: 0, isBinary: true, truncated: false };
      throw e;
    }
    const sizeBytes = utf8Length(text);
    const truncated = text.length > EDITOR_LIMIT;
    return { path, content: truncated ? text.slice(0, EDITOR_LIMIT) : text, sizeBytes, isBinary: false, truncated };
  };
  return {
    kind: 'local',
    basePath,
    list: async (path): Promise<SftpEntry[]> => {
      const rows = await localFilesApi.readDir(path);
      const entries = (Array.isArray(rows) ? rows : []).map((r): SftpEntry => {
        const name = String(r.name ?? '');
        return { name, path: joinPath(path, name, sep), isDir: r.isDirectory === true, isSymlink: r.isSymlink === true, sizeBytes: 0, permissions: null, mtimeUnix: null };
      });
      return sortEntries(entries);
    },
    read: readText,
    write: async (path, content) => {
      await localFilesApi.writeText(path, content);
    },
    exec: (command, timeoutSecs): Promise<ExecResult> => serverToolsApi.localServerExec(partyId, command, timeoutSecs),
    tail: async (path, fromOffset): Promise<TailChunk> => {
      const read = await readText(path);
      const bytes = new TextEncoder().encode(read.content);
      const size = bytes.length;
      const reset = fromOffset > size;
      const start = fromOffset < 0 ? Math.max(0, size - TAIL_WINDOW) : reset ? 0 : fromOffset;
      return { content: new TextDecoder().decode(bytes.slice(start)), nextOffset: size, reset };
    },
  };
}

/** The party's file access, or null when there is none: a local server is
 *  reached by its host only (its folder is on the host's machine); a public
 *  one through a usable SFTP configuration. */
export function useFileAccess(args: FileAccessArgs): FileAccess | null {
  const { party, sftpConfig, isHost } = args;
  const local = party.partyType === 'dedicated_local' && isHost;
  const [localBase, setLocalBase] = useState<string | null>(null);

  // The server folder is where the back end runs local commands; asking the
  // shell where it stands gives its path as this machine writes it.
  useEffect(() => {
    if (!local) return;
    let live = true;
    serverToolsApi.localServerExec(party.id, 'pwd', 10).then(
      (r) => {
        const folder = r.stdout.trim().split('\n').pop()?.trim() ?? '';
        if (live && folder) setLocalBase(folder);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [local, party.id]);

  // The back end checks the caller's right on every call.
  const remote = sftpUsable(sftpConfig) && party.partyType === 'dedicated';
  // A new access (and so a new listing) only when the account itself changes.
  const account = remote ? `${sftpConfig.id}|${sftpConfig.host}|${sftpConfig.port}|${sftpConfig.username}` : null;
  const remoteBase = remote ? sftpConfig.basePath : null;
  return useMemo(() => {
    if (local) return localBase ? localAccess(party.id, localBase) : null;
    if (account !== null && remoteBase !== null) return remoteAccess(party.id, remoteBase);
    return null;
  }, [local, localBase, party.id, account, remoteBase]);
}

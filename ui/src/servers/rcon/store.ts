// The console store: saved servers, open sessions and the console lines of
// each server id (a party console uses its configuration's
// `password_keychain_key`). Only `servers` and `sftpConfigByServer` are kept
// in local storage; the lines live as long as the page.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from '../../shell/stores/persist';

export interface RconServerEntry { id: string; name: string; host: string; port: number; game: string }
export interface RconSessionInfo { connected: boolean; pingMs: number | null }
export interface SftpServerConfig { host: string; port: number; username: string; basePath: string }

/** Lines kept in memory per server (the view shows at most 800). */
export const CONSOLE_LINES_KEPT = 2000;

interface RconServersState {
  servers: RconServerEntry[];
  sessionsByServer: Record<string, RconSessionInfo>;
  consoleByServer: Record<string, string[]>;
  sftpConfigByServer: Record<string, SftpServerConfig>;
  actions: {
    addServer: (s: Omit<RconServerEntry, 'id'>) => string;
    removeServer: (id: string) => void;
    setServers: (servers: RconServerEntry[]) => void;
    setSession: (serverId: string, session: RconSessionInfo | null) => void;
    appendConsoleLine: (serverId: string, line: string) => void;
    clearConsole: (serverId: string) => void;
    setSftpConfig: (serverId: string, config: SftpServerConfig | null) => void;
    reset: () => void;
  };
}

const uuid = () =>
  typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function'
    ? crypto.randomUUID()
    : 'xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx'.replace(/[xy]/g, (c) => {
        const r = Math.floor(Math.random() * 16);
        return (c === 'x' ? r : (r & 0x3) | 0x8).toString(16);
      });

const without = <T,>(map: Record<string, T>, key: string): Record<string, T> => {
  const { [key]: _dropped, ...rest } = map;
  return rest;
};

export const useRconServersStore = create<RconServersState>()(
  persist(
    (set) => ({
      servers: [],
      sessionsByServer: {},
      consoleByServer: {},
      sftpConfigByServer: {},
      actions: {
        addServer: (s) => {
          const id = uuid();
          set((st) => ({ servers: [...st.servers, { ...s, id }] }));
          return id;
        },
        removeServer: (id) => set((st) => ({ servers: st.servers.filter((s) => s.id !== id), sessionsByServer: without(st.sessionsByServer, id), consoleByServer: without(st.consoleByServer, id), sftpConfigByServer: without(st.sftpConfigByServer, id) })),
        setServers: (servers) => set({ servers }),
        setSession: (serverId, session) => set((st) => ({ sessionsByServer: session ? { ...st.sessionsByServer, [serverId]: session } : without(st.sessionsByServer, serverId) })),
        appendConsoleLine: (serverId, line) =>
          set((st) => {
            const lines = [...(st.consoleByServer[serverId] ?? []), line];
            return { consoleByServer: { ...st.consoleByServer, [serverId]: lines.length > CONSOLE_LINES_KEPT ? lines.slice(-CONSOLE_LINES_KEPT) : lines } };
          }),
        clearConsole: (serverId) => set((st) => ({ consoleByServer: { ...st.consoleByServer, [serverId]: [] } })),
        setSftpConfig: (serverId, config) => set((st) => ({ sftpConfigByServer: config ? { ...st.sftpConfigByServer, [serverId]: config } : without(st.sftpConfigByServer, serverId) })),
        reset: () => set({ servers: [], sessionsByServer: {}, consoleByServer: {}, sftpConfigByServer: {} }),
      },
    }),
    persisted('quenzo-rcon-servers', 0, (s) => ({ servers: s.servers, sftpConfigByServer: s.sftpConfigByServer })),
  ),
);

const NO_LINES: string[] = [];
export const useConsoleLines = (serverId: string) => useRconServersStore((s) => s.consoleByServer[serverId] ?? NO_LINES);
export const rconActions = () => useRconServersStore.getState().actions;

// The console's two machine-local stores: the chosen section, and the log of
// the staff member's own actions (distinct from the server's audit trail).
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from '../../shell/stores/persist';
import { sectionOrFirst, type SectionId } from './sectionMap';

interface ConsoleState {
  activeSection: SectionId;
  actions: { setActiveSection(id: SectionId): void };
}

export const useConsoleStore = create<ConsoleState>()(
  persist(
    (set) => ({
      activeSection: 'users',
      actions: { setActiveSection: (activeSection) => set({ activeSection }) },
    }),
    persisted('qu3nzo.admin.v1', 1, (s) => ({ activeSection: s.activeSection })),
  ),
);

export interface LogEntry {
  id: string;
  ts: number;
  kind: string;
  actor: string;
  target: string | null;
  summary: string;
}

export const LOG_BUFFER_SIZE = 500;
export const SUMMARY_MAX = 200;

const base36 = '0123456789abcdefghijklmnopqrstuvwxyz';
export function logEntryId(now = Date.now(), random = Math.random): string {
  let tail = '';
  for (let i = 0; i < 4; i += 1) tail += base36[Math.floor(random() * 36) % 36];
  return `au-${now.toString(36)}-${tail}`;
}

interface LogState {
  entries: LogEntry[];
  bufferSize: number;
  actions: {
    record(kind: string, summary: string, target?: string | null, actor?: string): LogEntry;
    clear(): void;
  };
}

export const useActionLog = create<LogState>()(
  persist(
    (set, get) => ({
      entries: [],
      bufferSize: LOG_BUFFER_SIZE,
      actions: {
        record: (kind, summary, target = null, actor = 'self') => {
          const entry: LogEntry = { id: logEntryId(), ts: Date.now(), kind, actor, target, summary: [...summary].slice(0, SUMMARY_MAX).join('') };
          const { entries, bufferSize } = get();
          set({ entries: [entry, ...entries].slice(0, Math.max(1, bufferSize)) });
          return entry;
        },
        clear: () => set({ entries: [] }),
      },
    }),
    persisted('qu3nzo.admin-audit.v1', 1, (s) => ({ entries: s.entries, bufferSize: s.bufferSize })),
  ),
);

/** For the sections: record one of the staff member's actions. */
export const recordAction = (kind: string, summary: string, target: string | null = null, actor = 'self') =>
  useActionLog.getState().actions.record(kind, summary, target, actor);

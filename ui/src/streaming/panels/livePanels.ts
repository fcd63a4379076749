// The panels shown under the live (title, formatted body, one picture) and
// their grid; the broadcast sends both to every viewer when they change.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from '../../shell/stores/persist';
import { localId } from '../studio/scene';
import type { Panel } from '../broadcast/session';

export type GridCols = 1 | 2 | 4;
export const PANELS_KEY = 'qu3nzo.stream-panels.v1';

interface LivePanelsState {
  panels: Panel[];
  gridCols: GridCols;
  actions: {
    add(): string;
    update(id: string, patch: Partial<Omit<Panel, 'id'>>): void;
    remove(id: string): void;
    clear(): void;
    setGridCols(n: GridCols): void;
  };
}

/** Cells of the grid: a full square of the columns, or more when panels overflow it. */
export const cellCount = (cols: number, panels: number) => Math.max(cols * cols, panels);

export const useLivePanelsStore = create<LivePanelsState>()(
  persist(
    (set) => ({
      panels: [],
      gridCols: 2,
      actions: {
        add: () => {
          const id = localId('panel');
          set((s) => ({ panels: [...s.panels, { id, title: '', body: '', image: null }] }));
          return id;
        },
        update: (id, patch) => set((s) => ({ panels: s.panels.map((p) => (p.id === id ? { ...p, ...patch } : p)) })),
        remove: (id) => set((s) => ({ panels: s.panels.filter((p) => p.id !== id) })),
        clear: () => set({ panels: [] }),
        setGridCols: (gridCols) => set({ gridCols }),
      },
    }),
    persisted<LivePanelsState, Pick<LivePanelsState, 'panels' | 'gridCols'>>(PANELS_KEY, 0, (s) => ({ panels: s.panels, gridCols: s.gridCols })),
  ),
);

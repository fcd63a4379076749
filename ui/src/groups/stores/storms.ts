// Live-event banners of the classic globe: sample events counted from the
// moment the view opens; only the dismissed ids are kept across runs.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from '../../shell/stores/persist';

export interface Storm { id: string; kind: 'tournament' | 'drop' | 'raid' | 'announce'; title: string; subtitle: string; tone: 'acid' | 'magenta' | 'amber' | 'danger'; expiresAt: number }

interface StormsState {
  storms: Storm[];
  dismissed: string[];
  hydrate(): void;
  dismiss(id: string): void;
  restore(id: string): void;
  clearAllDismissed(): void;
}

const HOUR = 3_600_000;

export const useStormsStore = create<StormsState>()(
  persist(
    (set, get) => ({
      storms: [],
      dismissed: [],
      hydrate: () => {
        const now = Date.now();
        const storms: Storm[] = [
          { id: 'storm-final', kind: 'tournament', title: 'Finale du tournoi', subtitle: 'Suis la finale en direct', tone: 'acid', expiresAt: now + 6 * HOUR },
          { id: 'storm-drop', kind: 'drop', title: 'Drop de jeu', subtitle: 'Récompenses pour les joueurs actifs', tone: 'magenta', expiresAt: now + 24 * HOUR },
        ].filter((s) => s.expiresAt > now) as Storm[];
        const ids = new Set(storms.map((s) => s.id));
        set({ storms, dismissed: get().dismissed.filter((id) => ids.has(id)) });
      },
      dismiss: (id) => set({ dismissed: [...new Set([...get().dismissed, id])] }),
      restore: (id) => set({ dismissed: get().dismissed.filter((x) => x !== id) }),
      clearAllDismissed: () => set({ dismissed: [] }),
    }),
    persisted('qu3nzo:globe-storm:v1', 0, (s) => ({ dismissed: s.dismissed })),
  ),
);

export const stormsActive = (s: Pick<StormsState, 'storms' | 'dismissed'>, now: number) => s.storms.filter((x) => !s.dismissed.includes(x.id) && x.expiresAt > now);

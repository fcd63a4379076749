// The gallery of game snaps: the files stay on disk, their captions, tags
// and favourites live here and survive restarts (only the list is kept).
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import type { GameSnap } from '../../generated/shell.records';
import { persisted } from '../stores/persist';

export const MAX_SNAPS = 60;
export const MAX_TAGS = 8;
export const MAX_CAPTION = 140;

export const SNAP_GAMES: Record<string, { label: string; icon: string; color: string }> = {
  cs2: { label: 'CS2', icon: '🎯', color: '#f59e0b' },
  minecraft: { label: 'Minecraft', icon: '⛏️', color: '#22c55e' },
  'rocket-league': { label: 'Rocket League', icon: '🚗', color: '#3b82f6' },
};

export interface Snap {
  id: string; path: string; thumbnail: string; game: string | null; capturedAt: string;
  caption: string; tags: string[]; favorite: boolean; width: number; height: number;
}

/** The capture's answer as a new gallery entry: the capture time (Unix
 *  milliseconds) as an ISO date, no caption, tag nor favourite yet. */
export function snapFromCapture(r: GameSnap): Snap {
  const capturedAt = new Date(r.capturedAt).toISOString();
  return { id: r.id, path: r.path, thumbnail: r.thumbnailDataUrl, game: r.game, capturedAt, caption: '', tags: [], favorite: false, width: r.width, height: r.height };
}

/** A tag added as typed: trimmed and lower-cased, refused when empty, already
 *  there or past the limit. */
export function withTag(tags: string[], typed: string): string[] {
  const tag = typed.trim().toLowerCase();
  if (!tag || tags.includes(tag) || tags.length >= MAX_TAGS) return tags;
  return [...tags, tag];
}

export const cutCaption = (text: string) => Array.from(text).slice(0, MAX_CAPTION).join('');

interface SnapState {
  snaps: Snap[];
  capturing: boolean;
  lastError: string | null;
  actions: {
    add(s: Snap): void;
    setCapturing(v: boolean): void;
    setError(e: string | null): void;
    setCaption(id: string, caption: string): void;
    setTags(id: string, tags: string[]): void;
    toggleFavorite(id: string): void;
    remove(id: string): void;
    clear(): void;
  };
}

export const useSnapStore = create<SnapState>()(
  persist(
    (set) => {
      const edit = (id: string, f: (s: Snap) => Snap) => set((st) => ({ snaps: st.snaps.map((s) => (s.id === id ? f(s) : s)) }));
      return {
        snaps: [],
        capturing: false,
        lastError: null,
        actions: {
          add: (s) => set((st) => ({ snaps: [s, ...st.snaps.filter((x) => x.id !== s.id)].slice(0, MAX_SNAPS) })),
          setCapturing: (capturing) => set({ capturing }),
          setError: (lastError) => set({ lastError }),
          setCaption: (id, caption) => edit(id, (s) => ({ ...s, caption: cutCaption(caption) })),
          setTags: (id, tags) => edit(id, (s) => ({ ...s, tags: tags.reduce<string[]>(withTag, []) })),
          toggleFavorite: (id) => edit(id, (s) => ({ ...s, favorite: !s.favorite })),
          remove: (id) => set((st) => ({ snaps: st.snaps.filter((s) => s.id !== id) })),
          clear: () => set({ snaps: [] }),
        },
      };
    },
    persisted('qu3nzo:game-snap:v1', 0, (s) => ({ snaps: s.snaps })),
  ),
);

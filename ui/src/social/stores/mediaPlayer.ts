// The floating player: one video, embed or audio track kept playing in a
// corner while the user moves through the app. The corner is remembered.
import { create } from 'zustand';

export type Corner = 'tl' | 'tr' | 'bl' | 'br';
export interface FloatingMedia { id: string; kind: 'embed' | 'video' | 'audio'; src: string; title: string; poster?: string; author?: string }
const CORNER_KEY = 'qu3nzo.feed-media.pip-corner';

function storedCorner(): Corner {
  try {
    const v = localStorage.getItem(CORNER_KEY);
    return v === 'tl' || v === 'tr' || v === 'bl' || v === 'br' ? v : 'br';
  } catch {
    return 'br';
  }
}

interface PlayerState {
  current: FloatingMedia | null;
  pipCorner: Corner;
  actions: { play(m: FloatingMedia): void; close(): void; setPipCorner(c: Corner): void };
}

export const useMediaPlayerStore = create<PlayerState>()((set, get) => ({
  current: null,
  pipCorner: storedCorner(),
  actions: {
    play: (m) => {
      if (get().current?.id !== m.id) set({ current: m });
    },
    close: () => set({ current: null }),
    setPipCorner: (pipCorner) => {
      try {
        localStorage.setItem(CORNER_KEY, pipCorner);
      } catch {
        // Storage may be full or blocked: the corner holds for this session only.
      }
      set({ pipCorner });
    },
  },
}));

/** The corner nearest to a point, by halves of the window. */
export const nearestCorner = (x: number, y: number, width: number, height: number): Corner =>
  `${y < height / 2 ? 't' : 'b'}${x < width / 2 ? 'l' : 'r'}` as Corner;

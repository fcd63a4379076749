// The multi-channel viewer: up to four channels watched side by side, kept
// in local storage with their layout and the focused one.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from '../../shell/stores/persist';
import { normaliseChannel } from './logic';

export const MAX_VIEWER_STREAMS = 4;
export type ViewerLayout = 'grid' | 'focus-main' | 'pip';
export interface ViewerStream {
  id: string;
  platform: 'qu3nzo';
  channel: string;
  volume: number;
  muted: boolean;
}

/** Why a channel was not added. */
export type AddRefusal = 'empty' | 'full' | 'duplicate';

interface ViewerState {
  streams: ViewerStream[];
  layout: ViewerLayout;
  focusedStreamId: string | null;
  actions: {
    /** Adds a channel (normalised); answers the refusal, or null when added. */
    add(raw: string): AddRefusal | null;
    remove(id: string): void;
    clear(): void;
    setLayout(layout: ViewerLayout): void;
    focus(id: string): void;
    setVolume(id: string, volume: number): void;
    toggleMute(id: string): void;
  };
}

/** A local id: the prefix, the time in base 36 and four random characters. */
const localId = (prefix: string) => `${prefix}-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 6).padEnd(4, '0')}`;

export const useStreamViewerStore = create<ViewerState>()(
  persist(
    (set, get) => ({
      streams: [],
      layout: 'grid',
      focusedStreamId: null,
      actions: {
        add: (raw) => {
          const channel = normaliseChannel(raw);
          if (!channel) return 'empty';
          const { streams, focusedStreamId } = get();
          if (streams.length >= MAX_VIEWER_STREAMS) return 'full';
          if (streams.some((s) => s.channel === channel)) return 'duplicate';
          const s: ViewerStream = { id: localId('vs'), platform: 'qu3nzo', channel, volume: 0.5, muted: true };
          set({ streams: [...streams, s], focusedStreamId: focusedStreamId ?? s.id });
          return null;
        },
        remove: (id) => {
          const { streams, focusedStreamId } = get();
          const rest = streams.filter((s) => s.id !== id);
          set({ streams: rest, focusedStreamId: focusedStreamId === id || !rest.length ? rest[0]?.id ?? null : focusedStreamId });
        },
        clear: () => set({ streams: [], focusedStreamId: null }),
        setLayout: (layout) => set({ layout }),
        focus: (id) => {
          if (get().streams.some((s) => s.id === id)) set({ focusedStreamId: id });
        },
        setVolume: (id, volume) => {
          const v = Math.min(1, Math.max(0, Number.isFinite(volume) ? volume : 0));
          set({ streams: get().streams.map((s) => (s.id === id ? { ...s, volume: v, muted: v === 0 ? true : s.muted } : s)) });
        },
        toggleMute: (id) => set({ streams: get().streams.map((s) => (s.id === id ? { ...s, muted: !s.muted } : s)) }),
      },
    }),
    persisted<ViewerState, Pick<ViewerState, 'streams' | 'layout' | 'focusedStreamId'>>('qu3nzo.stream-viewer.v1', 1, (s) => ({
      streams: s.streams,
      layout: s.layout,
      focusedStreamId: s.focusedStreamId,
    })),
  ),
);

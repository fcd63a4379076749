// What the screen in front of the user is about, published by the screens
// for the companion: a brief, a selection, the last messages. A context is
// fresh for a minute.
import { create } from 'zustand';

export const FRESH_MS = 60_000;
export const BRIEF_MAX = 200;
export const SELECTION_MAX = 2000;
export const RECENT_MAX = 10;
export const RECENT_ITEM_MAX = 200;

/** Text cut to `n`: n − 1 characters and an ellipsis when longer. */
export function cut(text: string, n: number): string {
  const chars = [...text];
  return chars.length > n ? `${chars.slice(0, n - 1).join('')}…` : text;
}

export interface ScreenContext { source: string; brief: string; selection: string; recentMessages: string[]; hint: string; updatedAt: number }
export interface ContextInput { source: string; brief?: string; selection?: string; recentMessages?: string[]; hint?: string }

interface ContextState {
  context: ScreenContext | null;
  publish(input: ContextInput, now?: number): void;
  /** Clears the context; with a source, only when that source published it. */
  clear(source?: string): void;
}

export const useAIContextStore = create<ContextState>()((set, get) => ({
  context: null,
  publish: (input, now = Date.now()) =>
    set({
      context: {
        source: input.source,
        brief: cut(input.brief ?? '', BRIEF_MAX),
        selection: cut(input.selection ?? '', SELECTION_MAX),
        recentMessages: (input.recentMessages ?? []).slice(-RECENT_MAX).map((m) => cut(m, RECENT_ITEM_MAX)),
        hint: input.hint ?? '',
        updatedAt: now,
      },
    }),
  clear: (source) => {
    if (!source || get().context?.source === source) set({ context: null });
  },
}));

export const isFresh = (c: ScreenContext | null, now = Date.now()): c is ScreenContext => !!c && now - c.updatedAt <= FRESH_MS;

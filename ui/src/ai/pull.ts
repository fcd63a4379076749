// One local model download at a time, shared by the local model screen and
// the settings: progress from the back end's events, cleared when it ends.
import { create } from 'zustand';
import { errorText, listen } from '../shell/bridge';
import { aiApi, type PullProgress } from './api';

interface PullState {
  model: string | null;
  progress: PullProgress | null;
  error: string | null;
  /** Starts a download; a second one while one runs is ignored (false). */
  pull(name: string, onDone?: () => void): Promise<boolean>;
}

export const usePullStore = create<PullState>()((set, get) => ({
  model: null,
  progress: null,
  error: null,
  pull: async (raw, onDone) => {
    const name = raw.trim();
    if (!name || get().model) return false;
    set({ model: name, progress: null, error: null });
    const offProgress = listen<PullProgress>('ollama-pull-progress', (p) => {
      if (p && p.model === name) set({ progress: p });
    });
    const offDone = listen('ollama-pull-done', () => undefined);
    try {
      await aiApi.ollamaPull(name);
      set({ model: null, progress: null });
      onDone?.();
      return true;
    } catch (e) {
      set({ model: null, progress: null, error: errorText(e) });
      return false;
    } finally {
      offProgress();
      offDone();
    }
  },
}));

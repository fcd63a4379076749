// The AI companion panel toggled from the header: its prompt, the running
// request and the last exchanges.
import { create } from 'zustand';

export const COMPANION_HISTORY_MAX = 5;
export interface CompanionExchange { prompt: string; answer: string; action: string; at: number }

interface CompanionState {
  open: boolean;
  prompt: string;
  loading: boolean;
  error: string | null;
  action: string;
  /** Newest first. */
  history: CompanionExchange[];
  mode: 'cloud' | 'local';
  customTemplate: string | null;
  actions: {
    toggle(): void;
    setOpen(open: boolean): void;
    setPrompt(prompt: string): void;
    setLoading(loading: boolean): void;
    setError(error: string | null): void;
    setAction(action: string): void;
    setMode(mode: 'cloud' | 'local'): void;
    setCustomTemplate(template: string | null): void;
    pushExchange(exchange: Omit<CompanionExchange, 'at'> & { at?: number }): void;
    clearHistory(): void;
    reset(): void;
  };
}

const defaults = () => ({
  open: false,
  prompt: '',
  loading: false,
  error: null as string | null,
  action: 'free',
  history: [] as CompanionExchange[],
  mode: 'cloud' as const,
  customTemplate: null as string | null,
});

export const useCompanionStore = create<CompanionState>()((set) => ({
  ...defaults(),
  actions: {
    toggle: () => set((s) => ({ open: !s.open })),
    setOpen: (open) => set({ open }),
    setPrompt: (prompt) => set({ prompt }),
    setLoading: (loading) => set({ loading }),
    setError: (error) => set({ error }),
    setAction: (action) => set({ action }),
    setMode: (mode) => set({ mode }),
    setCustomTemplate: (customTemplate) => set({ customTemplate }),
    pushExchange: (e) => set((s) => ({ history: [{ ...e, at: e.at ?? Date.now() }, ...s.history].slice(0, COMPANION_HISTORY_MAX) })),
    clearHistory: () => set({ history: [] }),
    reset: () => set(defaults()),
  },
}));

// The AI companion panel toggled from the header.
import { create } from 'zustand';

export interface CompanionExchange { id: string; prompt: string; response: string; action: string; at: number }
export interface CompanionTemplate { id: string; title: string; systemPrompt: string }

const HISTORY_MAX = 5;
const defaults = () => ({
  open: false,
  prompt: '',
  loading: false,
  error: null as string | null,
  action: 'free',
  history: [] as CompanionExchange[],
  mode: 'cloud' as 'cloud' | 'local',
  customTemplate: null as CompanionTemplate | null,
});

interface CompanionState extends ReturnType<typeof defaults> {
  toggle(): void;
  setOpen(open: boolean): void;
  setPrompt(prompt: string): void;
  setLoading(loading: boolean): void;
  setError(error: string | null): void;
  setAction(action: string): void;
  setMode(mode: 'cloud' | 'local'): void;
  setCustomTemplate(template: CompanionTemplate | null): void;
  /** Newest first, at most five kept. */
  pushExchange(e: CompanionExchange): void;
  clearHistory(): void;
  reset(): void;
}

export const useCompanionStore = create<CompanionState>()((set, get) => ({
  ...defaults(),
  toggle: () => set({ open: !get().open }),
  setOpen: (open) => set({ open }),
  setPrompt: (prompt) => set({ prompt }),
  setLoading: (loading) => set({ loading }),
  setError: (error) => set({ error }),
  setAction: (action) => set({ action }),
  setMode: (mode) => set({ mode }),
  setCustomTemplate: (customTemplate) => set({ customTemplate }),
  pushExchange: (e) => set({ history: [e, ...get().history].slice(0, HISTORY_MAX) }),
  clearHistory: () => set({ history: [] }),
  reset: () => set(defaults()),
}));

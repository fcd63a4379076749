// The recorder's kept state: the highlights cut from recordings and the
// auto-trigger's rules and journal (the signed-in account's: the next account
// on this computer never sees them), and the avatar's look (this computer's).
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { keepPerAccount } from '../../shell/stores/accountScope';
import { persisted, persistedForAccount } from '../../shell/stores/persist';
import { clampCooldown, clampGain, clampThreshold, DEFAULT_RULES, isTemplate, localId, type AvatarTemplate, type TriggerGame, type TriggerKind, type TriggerRule, type TriggerStatus } from './logic';

export const MAX_HIGHLIGHTS = 50;
export const MAX_EVENTS = 60;

export interface Highlight { id: string; label: string; path: string; durationSec: number; sourcePath: string; sizeBytes: number; createdAt: number }

interface HighlightsState {
  highlights: Highlight[];
  defaultWindowSec: number;
  /** Trending highlights of the server; not kept. */
  bddHighlights: unknown[];
  actions: {
    add(h: Highlight): void;
    remove(id: string): void;
    setSize(id: string, sizeBytes: number): void;
    setDefaultWindow(sec: number): void;
    setTrending(list: unknown[]): void;
  };
}

export const useHighlightsStore = keepPerAccount(create<HighlightsState>()(
  persist(
    (set) => ({
      highlights: [],
      defaultWindowSec: 30,
      bddHighlights: [],
      actions: {
        // Newest first; past fifty the oldest goes (its file stays on disk).
        add: (h) => set((s) => ({ highlights: [h, ...s.highlights.filter((x) => x.id !== h.id)].slice(0, MAX_HIGHLIGHTS) })),
        remove: (id) => set((s) => ({ highlights: s.highlights.filter((h) => h.id !== id) })),
        setSize: (id, sizeBytes) => set((s) => ({ highlights: s.highlights.map((h) => (h.id === id && h.sizeBytes !== sizeBytes ? { ...h, sizeBytes } : h)) })),
        setDefaultWindow: (defaultWindowSec) => set({ defaultWindowSec }),
        setTrending: (bddHighlights) => set({ bddHighlights }),
      },
    }),
    persistedForAccount<HighlightsState>('qu3nzo:highlights:v1', 1, (s) => ({ highlights: s.highlights, defaultWindowSec: s.defaultWindowSec })),
  ),
));

export const newHighlightId = () => localId('hl', 5);

export interface TriggerEvent { id: string; at: number; game: TriggerGame; kind: TriggerKind; label: string; ruleId: string; status: TriggerStatus; highlightId?: string }

interface AutoHighlightState {
  enabled: boolean;
  rules: TriggerRule[];
  events: TriggerEvent[];
  lastTriggerAt: number | null;
  cooldownSec: number;
  actions: {
    setEnabled(on: boolean): void;
    updateRule(id: string, patch: Partial<Omit<TriggerRule, 'id' | 'game' | 'kind'>>): void;
    setCooldown(sec: number): void;
    addEvent(e: Omit<TriggerEvent, 'id'>): void;
    markTriggered(at: number | null): void;
    clearEvents(): void;
  };
}

export const useAutoHighlightStore = keepPerAccount(create<AutoHighlightState>()(
  persist(
    (set) => ({
      enabled: false,
      rules: DEFAULT_RULES,
      events: [],
      lastTriggerAt: null,
      cooldownSec: 20,
      actions: {
        setEnabled: (enabled) => set({ enabled }),
        updateRule: (id, patch) =>
          set((s) => ({
            rules: s.rules.map((r) => (r.id === id ? { ...r, ...patch, threshold: clampThreshold(patch.threshold ?? r.threshold) } : r)),
          })),
        setCooldown: (sec) => set({ cooldownSec: clampCooldown(sec) }),
        addEvent: (e) => set((s) => ({ events: [{ id: localId('ev'), ...e }, ...s.events].slice(0, MAX_EVENTS) })),
        markTriggered: (lastTriggerAt) => set({ lastTriggerAt }),
        clearEvents: () => set({ events: [] }),
      },
    }),
    persistedForAccount<AutoHighlightState>('qu3nzo:auto-highlight:v1', 1, (s) => ({ enabled: s.enabled, rules: s.rules, events: s.events, lastTriggerAt: s.lastTriggerAt, cooldownSec: s.cooldownSec })),
  ),
));

interface PuppetAvatarState {
  /** Not kept: the avatar starts off at every launch. */
  enabled: boolean;
  template: AvatarTemplate;
  gain: number;
  actions: {
    setEnabled(on: boolean): void;
    setTemplate(t: AvatarTemplate): void;
    setGain(g: number): void;
  };
}

export const usePuppetAvatarStore = create<PuppetAvatarState>()(
  persist(
    (set) => ({
      enabled: false,
      template: 'simpson',
      gain: 1,
      actions: {
        setEnabled: (enabled) => set({ enabled }),
        setTemplate: (template) => set({ template: isTemplate(template) ? template : 'simpson' }),
        setGain: (g) => set({ gain: clampGain(g) }),
      },
    }),
    persisted<PuppetAvatarState>('qu3nzo.puppet-avatar.v1', 1, (s) => ({ template: s.template, gain: s.gain })),
  ),
);

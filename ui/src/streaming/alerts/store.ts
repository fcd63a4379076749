// The stream alert queue: follows, subscriptions, raids and tips shown one at
// a time over the studio stage and drawn on the broadcast canvas. The queue
// lives for the session; the on/off switch and the streamer's per-kind
// customisations are kept for the signed-in account.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { keepPerAccount } from '../../shell/stores/accountScope';
import { persistedForAccount } from '../../shell/stores/persist';
import { localId } from '../recorder/logic';
import type { OverlayAlert } from '../studio/compositor';
import { KIND_DEFAULTS, mergeOverride, renderAlert, type AlertKind, type AlertOverride, type AlertPayload } from './render';

export interface StreamAlert {
  id: string;
  kind: AlertKind;
  payload: AlertPayload;
  /** When it went on show (set again when it leaves the queue). */
  ts: number;
  ttlMs: number;
  /** The kind's customisation as it was when the alert was pushed. */
  override: AlertOverride | null;
}

export type OverridePatch = Partial<Record<keyof AlertOverride, string | null | undefined>>;

interface StreamAlertsState {
  queue: StreamAlert[];
  current: StreamAlert | null;
  enabled: boolean;
  overrides: Partial<Record<AlertKind, AlertOverride>>;
  actions: {
    push(kind: AlertKind, payload: AlertPayload, ttlMs?: number): string;
    advance(): void;
    clear(): void;
    setEnabled(on: boolean): void;
    setOverride(kind: AlertKind, patch: OverridePatch): void;
    resetOverride(kind: AlertKind): void;
    simulateRandom(): string;
  };
}

export const SIMULATED_NAMES = ['gh0st_r1der', 'nyx_crew', 'kaibo', 'quenzo_fan_42', 'zenith', 'lumix', 'rikku', 'orbital'] as const;
export const SIMULATED_TIP_MESSAGE = 'GG la stream !';

const between = (lo: number, hi: number) => lo + Math.floor(Math.random() * (hi - lo + 1));
const pick = <T>(list: readonly T[]): T => list[Math.floor(Math.random() * list.length)]!;

/** The payload of a simulated alert; the ranges are the caller's (the alerts
 *  menu and the store's random draw use different ones). */
export function simulatedPayload(kind: AlertKind, ranges: Record<'sub' | 'raid' | 'tip', [number, number]>): AlertPayload {
  const user = pick(SIMULATED_NAMES);
  if (kind === 'follow') return { user };
  if (kind === 'tip') return { user, amount: between(...ranges.tip), message: SIMULATED_TIP_MESSAGE };
  return { user, amount: between(...ranges[kind]) };
}

const RANDOM_RANGES: Record<'sub' | 'raid' | 'tip', [number, number]> = { sub: [1, 24], raid: [10, 249], tip: [5, 99] };

let advanceTimer: ReturnType<typeof setTimeout> | null = null;

export const useStreamAlertsStore = keepPerAccount(
  create<StreamAlertsState>()(
    persist(
      (set, get) => ({
        queue: [],
        current: null,
        enabled: true,
        overrides: {},
        actions: {
          push: (kind, payload, ttlMs) => {
            const s = get();
            const ttl = typeof ttlMs === 'number' && Number.isFinite(ttlMs) && ttlMs > 0 ? ttlMs : KIND_DEFAULTS[kind].ttlMs;
            const alert: StreamAlert = { id: localId('al'), kind, payload, ts: Date.now(), ttlMs: ttl, override: s.overrides[kind] ?? null };
            if (!s.current && s.enabled) set({ current: alert });
            else set({ queue: [...s.queue, alert] });
            return alert.id;
          },
          // The next alert's time to live counts from when it is shown, not
          // from when it was queued.
          advance: () => {
            const [next, ...rest] = get().queue;
            set({ current: next ? { ...next, ts: Date.now() } : null, queue: rest });
          },
          clear: () => set({ queue: [], current: null }),
          setEnabled: (enabled) => {
            set({ enabled });
            // Switched back on with alerts waiting: the first one shows.
            if (enabled && !get().current && get().queue.length) get().actions.advance();
          },
          setOverride: (kind, patch) =>
            set((s) => {
              const merged = mergeOverride(s.overrides[kind], patch);
              const overrides = { ...s.overrides };
              if (merged) overrides[kind] = merged;
              else delete overrides[kind];
              return { overrides };
            }),
          resetOverride: (kind) =>
            set((s) => {
              const overrides = { ...s.overrides };
              delete overrides[kind];
              return { overrides };
            }),
          simulateRandom: () => {
            const kind = pick(['follow', 'sub', 'raid', 'tip'] as const);
            return get().actions.push(kind, simulatedPayload(kind, RANDOM_RANGES));
          },
        },
      }),
      persistedForAccount<StreamAlertsState>('qu3nzo.stream-alerts.v1', 1, (s) => ({ enabled: s.enabled, overrides: s.overrides }) as Partial<StreamAlertsState>),
    ),
  ),
);

// The alert on show leaves at the end of its time to live, whether or not a
// stage is open to show it.
useStreamAlertsStore.subscribe((s, prev) => {
  if (s.current === prev.current) return;
  if (advanceTimer) clearTimeout(advanceTimer);
  advanceTimer = null;
  const shown = s.current;
  if (!shown) return;
  const left = Math.max(0, shown.ts + shown.ttlMs - Date.now());
  advanceTimer = setTimeout(() => {
    advanceTimer = null;
    const now = useStreamAlertsStore.getState();
    if (now.current?.id !== shown.id) return;
    // Switched off: the waiting alerts stay queued until it is back on.
    if (now.enabled) now.actions.advance();
    else useStreamAlertsStore.setState({ current: null });
  }, left);
});

/** The alert the broadcast canvas draws: the one on show while alerts are on. */
export function currentAlertIfEnabled(): OverlayAlert | null {
  const { current, enabled } = useStreamAlertsStore.getState();
  if (!current || !enabled) return null;
  const r = renderAlert(current.kind, current.payload, current.override);
  return { timestamp: current.ts, ttl: current.ttlMs, title: r.title, subtitle: r.subtitle, label: r.label, emoji: r.emoji, accent: r.accent, emojiImage: r.emojiSrc };
}

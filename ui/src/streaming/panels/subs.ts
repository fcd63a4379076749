// Local subscriptions to a channel: a simulated month of 720 hours, no gems
// taken (the paid subscription lives in the viewer's dialogs).
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from '../../shell/stores/persist';

export interface LocalSub { channel: string; tier: 1 | 2 | 3; monthsTotal: number; startedAt: number; expiresAt: number }
export interface SubTier { tier: 1 | 2 | 3; label: string; gems: number; accent: string; offered: boolean }

export const SUBS_KEY = 'qu3nzo.subs.v1';
export const MONTH_MS = 720 * 3600 * 1000;
export const SUB_TIERS: readonly SubTier[] = [
  { tier: 1, label: 'Abonnement', gems: 1000, accent: '#a855f7', offered: true },
  { tier: 2, label: 'Abonnement', gems: 1000, accent: '#f472b6', offered: false },
  { tier: 3, label: 'Abonnement', gems: 1000, accent: '#facc15', offered: false },
];

interface SubsState {
  subs: Record<string, LocalSub>;
  actions: {
    /** Subscribes or adds a month: expiry = max(expiry, now) + 720 h. */
    subscribe(channel: string, tier?: 1 | 2 | 3, now?: number): LocalSub;
    unsubscribe(channel: string): void;
    pruneExpired(now?: number): void;
  };
}

export const useSubsStore = create<SubsState>()(
  persist(
    (set, get) => ({
      subs: {},
      actions: {
        subscribe: (channel, tier = 1, now = Date.now()) => {
          const key = channel.trim().toLowerCase();
          const cur = get().subs[key];
          const sub: LocalSub = cur
            ? { ...cur, monthsTotal: cur.monthsTotal + 1, expiresAt: Math.max(cur.expiresAt, now) + MONTH_MS }
            : { channel: key, tier, monthsTotal: 1, startedAt: now, expiresAt: now + MONTH_MS };
          set((s) => ({ subs: { ...s.subs, [key]: sub } }));
          return sub;
        },
        unsubscribe: (channel) =>
          set((s) => {
            const subs = { ...s.subs };
            delete subs[channel.trim().toLowerCase()];
            return { subs };
          }),
        pruneExpired: (now = Date.now()) => set((s) => ({ subs: Object.fromEntries(Object.entries(s.subs).filter(([, v]) => v.expiresAt > now)) })),
      },
    }),
    persisted<SubsState, Pick<SubsState, 'subs'>>(SUBS_KEY, 0, (s) => ({ subs: s.subs })),
  ),
);

// Channel points: earned while the streamer's chat is open (10 a minute) and
// spent on rewards. Kept on this machine only.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from '../../shell/stores/persist';

export interface Wallet { balance: number; totalEarned: number; lastTickAt: number }
export interface Reward { id: string; label: string; cost: number; description: string }
export interface Redemption { id: string; channel: string; rewardId: string; rewardLabel: string; cost: number; ts: number; note: string }

export const POINTS_KEY = 'qu3nzo.channel-points.v1';
export const POINTS_PER_TICK = 10;
export const TICK_MS = 60_000;
/** A tick closer than this to the previous one adds nothing. */
export const MIN_TICK_GAP_MS = 59_500;

export const REWARDS: readonly Reward[] = [
  { id: 'rw-highlight', label: 'Highlight mon message', cost: 100, description: 'Mon prochain message est mis en avant.' },
  { id: 'rw-choose', label: 'Choisir le prochain jeu', cost: 500, description: 'Je propose le prochain jeu de la session.' },
  { id: 'rw-emote', label: 'Débloquer un emote 24h', cost: 250, description: 'Accès à un emote spécial pendant 24h.' },
  { id: 'rw-shoutout', label: 'Shoutout chaîne', cost: 1000, description: 'Le streamer mentionne ma chaîne en live.' },
  { id: 'rw-pause', label: 'Pause de 60 secondes', cost: 750, description: "Le streamer prend une pause d'une minute." },
];

const emptyWallet = (): Wallet => ({ balance: 0, totalEarned: 0, lastTickAt: 0 });

interface PointsState {
  wallets: Record<string, Wallet>;
  redemptions: Redemption[];
  rewards: Reward[];
  earnEnabled: boolean;
  actions: {
    /** Adds a tick's points unless the last tick is too recent; true when added. */
    tick(channel: string, now?: number): boolean;
    /** Spends a reward's cost; null when the balance is short. */
    redeem(channel: string, rewardId: string, note?: string, now?: number): Redemption | null;
    setEarnEnabled(on: boolean): void;
  };
}

export const walletOf = (s: Pick<PointsState, 'wallets'>, channel: string): Wallet => s.wallets[channel.toLowerCase()] ?? emptyWallet();

export const usePointsStore = create<PointsState>()(
  persist(
    (set, get) => ({
      wallets: {},
      redemptions: [],
      rewards: REWARDS.map((r) => ({ ...r })),
      earnEnabled: true,
      actions: {
        tick: (channel, now = Date.now()) => {
          const key = channel.toLowerCase();
          const w = walletOf(get(), key);
          if (w.lastTickAt && now - w.lastTickAt < MIN_TICK_GAP_MS) return false;
          set((s) => ({ wallets: { ...s.wallets, [key]: { balance: w.balance + POINTS_PER_TICK, totalEarned: w.totalEarned + POINTS_PER_TICK, lastTickAt: now } } }));
          return true;
        },
        redeem: (channel, rewardId, note = '', now = Date.now()) => {
          const key = channel.toLowerCase();
          const reward = get().rewards.find((r) => r.id === rewardId);
          const w = walletOf(get(), key);
          if (!reward || w.balance < reward.cost) return null;
          const r: Redemption = { id: `rd-${now.toString(36)}-${Math.random().toString(36).slice(2, 6)}`, channel: key, rewardId, rewardLabel: reward.label, cost: reward.cost, ts: now, note };
          set((s) => ({ wallets: { ...s.wallets, [key]: { ...w, balance: w.balance - reward.cost } }, redemptions: [r, ...s.redemptions].slice(0, 200) }));
          return r;
        },
        setEarnEnabled: (earnEnabled) => set({ earnEnabled }),
      },
    }),
    persisted<PointsState, Pick<PointsState, 'wallets' | 'redemptions' | 'rewards' | 'earnEnabled'>>(POINTS_KEY, 0, (s) => ({
      wallets: s.wallets,
      redemptions: s.redemptions,
      rewards: s.rewards,
      earnEnabled: s.earnEnabled,
    })),
  ),
);

import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { clamp, persisted } from './persist';

export type Tier = 'normal' | 'contributor' | 'official' | 'owner';
export type StaffRole = 'moderation' | 'admin' | 'super_admin' | 'owner';
export const TIERS: Tier[] = ['normal', 'contributor', 'official', 'owner'];
export const STAFF_ROLES: StaffRole[] = ['moderation', 'admin', 'super_admin', 'owner'];

export function normaliseTier(v: unknown): Tier {
  return TIERS.includes(v as Tier) ? (v as Tier) : 'normal';
}
export function normaliseStaffRole(v: unknown): StaffRole | null {
  return STAFF_ROLES.includes(v as StaffRole) ? (v as StaffRole) : null;
}
export const clampTrust = (n: number) => clamp(Math.round(n), 0, 100);

interface PermissionsState {
  tier: Tier;
  staffRole: StaffRole | null;
  overrides: Record<string, boolean>;
  trustScore: number;
  lastPromotionAt: number | null;
  subscriptionActive: boolean;
  actions: {
    setTier(t: Tier): void;
    setStaffRole(r: StaffRole | null): void;
    promoteTo(t: Tier): void;
    setTrustScore(n: number): void;
    setSubscriptionActive(v: boolean): void;
    setFeatureOverride(feature: string, value: boolean | null): void;
    clearOverrides(): void;
  };
}

export const usePermissionsStore = create<PermissionsState>()(
  persist(
    (set, get) => ({
      tier: 'normal',
      staffRole: null,
      overrides: {},
      trustScore: 50,
      lastPromotionAt: null,
      subscriptionActive: false,
      actions: {
        setTier: (tier) => set({ tier }),
        setStaffRole: (staffRole) => set({ staffRole }),
        promoteTo: (tier) => {
          if (get().tier === tier) return;
          set({ tier, lastPromotionAt: Date.now() });
        },
        setTrustScore: (n) => set({ trustScore: clampTrust(n) }),
        setSubscriptionActive: (subscriptionActive) => set({ subscriptionActive }),
        setFeatureOverride: (feature, value) => {
          const overrides = { ...get().overrides };
          if (value === null) delete overrides[feature];
          else overrides[feature] = value;
          set({ overrides });
        },
        clearOverrides: () => set({ overrides: {} }),
      },
    }),
    persisted('qu3nzo.permissions.v2', 0, ({ actions: _a, ...rest }) => rest),
  ),
);

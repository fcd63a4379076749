import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { onSessionOpened, type Session } from '../../shell/stores/auth';
import { keepPerAccount } from '../../shell/stores/accountScope';
import { clamp, persistedForAccount } from '../../shell/stores/persist';
import { normaliseTier, type Tier } from '../../shell/kit/tiers';

export { normaliseTier, TIERS, type Tier } from '../../shell/kit/tiers';

export type StaffRole = 'moderation' | 'admin' | 'super_admin' | 'owner';
export const STAFF_ROLES: StaffRole[] = ['moderation', 'admin', 'super_admin', 'owner'];

export function normaliseStaffRole(v: unknown): StaffRole | null {
  return STAFF_ROLES.includes(v as StaffRole) ? (v as StaffRole) : null;
}
export const TIER_RANK: Record<Tier, number> = { normal: 0, contributor: 1, official: 2, owner: 3 };
export const tierAtLeast = (tier: Tier, minimum: Tier) => TIER_RANK[normaliseTier(tier)] >= TIER_RANK[minimum];

/** Tier each feature needs; unknown features need nothing. */
export const FEATURE_TIERS: Record<string, Tier> = {
  canMonetizeStream: 'contributor',
  canCreateOfficialGroup: 'official',
  canUseAdvancedStudio: 'contributor',
};

export function featureEnabled(feature: string, tier: Tier, overrides: Record<string, boolean>): boolean {
  if (Object.prototype.hasOwnProperty.call(overrides, feature)) return overrides[feature];
  return tierAtLeast(tier, FEATURE_TIERS[feature] ?? 'normal');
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
    /** A selector telling whether the feature is on for the stored tier and overrides. */
    hasFeatureSelector(feature: string): (s: Pick<PermissionsState, 'tier' | 'overrides'>) => boolean;
  };
}

export const usePermissionsStore = keepPerAccount(create<PermissionsState>()(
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
        hasFeatureSelector: (feature) => (s) => featureEnabled(feature, s.tier, s.overrides),
      },
    }),
    persistedForAccount('qu3nzo.permissions.v2', 0, ({ actions: _a, ...rest }) => rest),
  ),
));

/** A session opened (signed in or restored) carries the tier and trust it was
 *  given; they apply at once, before the screens see the session. */
export function applySessionTier(session: Pick<Session, 'tier' | 'trustScore'>) {
  const { actions } = usePermissionsStore.getState();
  actions.setTier(normaliseTier(session.tier));
  actions.setTrustScore(clampTrust(session.trustScore));
}
onSessionOpened(applySessionTier);

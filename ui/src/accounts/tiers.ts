import { featureEnabled, normaliseStaffRole, usePermissionsStore, type StaffRole, type Tier } from './stores/permissions';

export { applySessionTier, FEATURE_TIERS, featureEnabled, TIER_RANK, tierAtLeast } from './stores/permissions';
export { TIER_INFO, TIER_MARK_TITLES, TRUST_LEVELS, trustLevel, type TrustLevel } from '../shell/kit/tiers';

export const STAFF_RANK: Record<StaffRole, number> = { moderation: 1, admin: 2, super_admin: 3, owner: 4 };
export const STAFF_LABEL: Record<StaffRole, string> = { moderation: 'Modération', admin: 'Admin', super_admin: 'Super Admin', owner: 'Owner' };
export const STAFF_EMOJI: Record<StaffRole, string> = { moderation: '🛡️', admin: '⚙️', super_admin: '🧰', owner: '👑' };

export const staffRank = (role: StaffRole | null | undefined) => (role ? STAFF_RANK[role] ?? 0 : 0);
export const hasStaffRole = (role: StaffRole | null | undefined, minimum: StaffRole) => !!role && staffRank(role) >= STAFF_RANK[minimum];
export const outranks = (a: StaffRole | null, b: StaffRole | null) => staffRank(a) > staffRank(b);

export const useTier = () => usePermissionsStore((s) => s.tier);
export const useStaffRole = () => usePermissionsStore((s) => s.staffRole);
export const useIsStaff = () => usePermissionsStore((s) => s.staffRole !== null);
export const useHasStaffRole = (minimum: StaffRole) => usePermissionsStore((s) => hasStaffRole(s.staffRole, minimum));
export const useFeature = (feature: string) => usePermissionsStore((s) => featureEnabled(feature, s.tier, s.overrides));

export { normaliseStaffRole };

/** Stable demonstration score 10..90 for an id without a known score. */
export function pseudoTrustScore(id: string): number {
  let h = 2166136261;
  for (let i = 0; i < id.length; i++) {
    h ^= id.charCodeAt(i);
    h = Math.imul(h, 16777619) >>> 0;
  }
  const x = Math.abs(h % 100);
  return Math.round(10 + (x * 80) / 100);
}

export const ACTIVITY_WEIGHTS: Record<string, number> = { post: 10, repost: 4, like: 1, follow: 2, badge: 8, group_join: 5 };
const WEEK_MS = 7 * 24 * 3600_000;

export function activityScore(entries: { kind: string; createdAt: number }[], now = Date.now()): number {
  return entries.filter((e) => now - e.createdAt < WEEK_MS).reduce((sum, e) => sum + (ACTIVITY_WEIGHTS[e.kind] ?? 0), 0);
}

/** The client-side promotion rule; returns the action to take, if any. */
export function promotionDecision(input: {
  tier: Tier;
  trust: number;
  activity: number;
  subscriptionActive: boolean;
  lastPromotionAt: number | null;
  now?: number;
}): 'promote' | 'demote' | null {
  const now = input.now ?? Date.now();
  if (input.subscriptionActive) return null;
  if (input.tier === 'owner' || input.tier === 'official') return null;
  if (input.tier === 'normal') return input.activity >= 25 && input.trust >= 40 ? 'promote' : null;
  if (input.activity < 10 || input.trust < 30) {
    if (input.lastPromotionAt !== null && now - input.lastPromotionAt < WEEK_MS) return null;
    return 'demote';
  }
  return null;
}

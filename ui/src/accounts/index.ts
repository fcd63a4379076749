// The accounts area as the shell sees it: its settings screen and the tier hub.
import { defineArea, lazyScreen } from '../shell/areas/define';
import { onProfanityBlocked } from '../shell/stores/profanityBlocks';
import { usePermissionsStore } from './stores/permissions';

export const accounts = defineArea({
  name: 'accounts',
  screens: {
    Settings: lazyScreen(() => import('./screens/Settings'), 'Settings'),
    TierHub: lazyScreen(() => import('./tierhub/TierHub'), 'TierHub'),
  },
  views: {
    tierhub: { title: 'Tier Hub', screen: 'TierHub' },
  },
});

// A text the profanity filter refused (outside its preview) costs a point of trust.
onProfanityBlocked(() => {
  const perms = usePermissionsStore.getState();
  perms.actions.setTrustScore(perms.trustScore - 1);
});

// What the other areas read of this one.

// Stores
export { normaliseStaffRole, normaliseTier, usePermissionsStore } from './stores/permissions';
export { resetTrustForTests, useTrustStore } from './stores/trust';

// Helpers
export { onGroupJoined } from './groupJoins';
export { registerAccountLinker } from './linkers';
export { registerProfileGames } from './profileGames';
export { registerPlatformSubscription } from './subscription';
export { useTierHydration, useTrustLevelToast } from './tierHooks';
export { STAFF_LABEL, STAFF_RANK, TIER_INFO, TIER_MARK_TITLES, TRUST_LEVELS, activityScore, featureEnabled, hasStaffRole, promotionDecision, pseudoTrustScore, tierAtLeast, trustLevel, useIsStaff, useStaffRole, useTier } from './tiers';

// Types
export type { StaffRole } from './stores/permissions';

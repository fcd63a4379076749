// Tier, trust and staff role come from the back end whenever the token
// changes; the client-side promotion rule runs on top of them.
import { useEffect } from 'react';
import { create } from 'zustand';
import { invoke } from './bridge';
import { payments } from './payments';
import { useAuthStore } from './stores/auth';
import { normaliseStaffRole, TIERS, usePermissionsStore, type Tier } from './stores/permissions';
import { activityScore, promotionDecision } from './tiers';

export interface ActivityEntry { id: string; kind: string; userId: string; createdAt: number; [k: string]: unknown }

export const useActivityStore = create<{ byUser: Record<string, ActivityEntry[]>; add(e: ActivityEntry): void; reset(): void }>()((set) => ({
  byUser: {},
  add: (e) => set((s) => ({ byUser: { ...s.byUser, [e.userId]: [e, ...(s.byUser[e.userId] ?? [])] } })),
  reset: () => set({ byUser: {} }),
}));

export async function hydrateTiers(token: string | null) {
  const perms = usePermissionsStore.getState().actions;
  if (!token) {
    perms.setStaffRole(null);
    return;
  }
  const tierPart = (async () => {
    try {
      perms.setSubscriptionActive((await payments.subscriptionStatus(token)).active);
    } catch {
      perms.setSubscriptionActive(false);
    }
    try {
      const answer = await invoke<[unknown, unknown]>('me_tier', { token });
      if (Array.isArray(answer)) {
        if (TIERS.includes(answer[0] as Tier)) perms.setTier(answer[0] as Tier);
        if (Number.isFinite(Number(answer[1]))) perms.setTrustScore(Number(answer[1]));
      }
    } catch {
      /* the stored tier stays */
    }
  })();
  const rolePart = invoke('me_staff_role', { token }).then(
    (r) => perms.setStaffRole(normaliseStaffRole(r)),
    () => undefined,
  );
  await Promise.all([tierPart, rolePart]);
}

export function runPromotion(userId: string | null) {
  if (!userId) return;
  const p = usePermissionsStore.getState();
  const activity = activityScore(useActivityStore.getState().byUser[userId] ?? []);
  const decision = promotionDecision({ tier: p.tier, trust: p.trustScore, activity, subscriptionActive: p.subscriptionActive, lastPromotionAt: p.lastPromotionAt });
  if (decision === 'promote') p.actions.promoteTo('contributor');
  else if (decision === 'demote') p.actions.setTier('normal');
}

export function useTierHydration() {
  const token = useAuthStore((s) => s.token);
  const userId = useAuthStore((s) => s.user?.id ?? null);
  useEffect(() => {
    void hydrateTiers(token);
  }, [token]);
  useEffect(() => {
    if (!userId) return;
    runPromotion(userId);
    const timer = setInterval(() => runPromotion(userId), 60_000);
    const offA = useActivityStore.subscribe(() => runPromotion(userId));
    const offP = usePermissionsStore.subscribe((s, prev) => {
      if (s.tier !== prev.tier || s.trustScore !== prev.trustScore || s.subscriptionActive !== prev.subscriptionActive) runPromotion(userId);
    });
    return () => {
      clearInterval(timer);
      offA();
      offP();
    };
  }, [userId]);
}

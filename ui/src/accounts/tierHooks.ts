// Tier, trust and staff role come from the back end whenever the token
// changes; the client-side promotion rule runs on top of them.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { create } from 'zustand';
import { accountsApi } from './api';
import { platformSubscription } from './subscription';
import { useAuthStore } from '../shell/stores/auth';
import { normaliseStaffRole, TIERS, usePermissionsStore, type Tier } from './stores/permissions';
import { useTrustStore, levelRank } from './stores/trust';
import { showToast } from '../shell/toasts';
import { activityScore, promotionDecision, TRUST_LEVELS, trustLevel } from './tiers';
import { onAccountSwitch } from '../shell/stores/accountScope';

export type ActivityKind = 'post' | 'repost' | 'like' | 'follow' | 'badge' | 'group_join';

export interface ActivityEntry {
  id: string;
  kind: ActivityKind;
  userId: string;
  actorName: string;
  actorAvatarUrl: string | null;
  targetTitle: string | null;
  targetSnippet: string | null;
  createdAt: number;
}

interface ActivityState {
  byUser: Record<string, ActivityEntry[]>;
  add(e: ActivityEntry): void;
  seedDemoFor(userId: string, name: string): void;
  reset(): void;
}

const DEMO: [ActivityKind, string | null, string | null][] = [
  ['post', 'Nouvelle session ce soir', 'Qui est chaud pour quelques parties classées ?'],
  ['like', 'Clip de la semaine', null],
  ['group_join', 'Les Noctambules', null],
  ['follow', 'Orbit', null],
  ['repost', 'Guide des réglages réseau', 'Les bons réglages pour jouer sans latence.'],
  ['badge', 'Premier tournoi', null],
  ['post', 'Recherche duo', 'Niveau or, micro obligatoire, bonne humeur exigée.'],
  ['like', 'Stream du vendredi', null],
  ['follow', 'Pixelle', null],
  ['group_join', 'Speedrun FR', null],
];
const DEMO_STEP_MS = 9 * 3600_000;

export const useActivityStore = create<ActivityState>()((set, get) => ({
  byUser: {},
  add: (e) => set((s) => ({ byUser: { ...s.byUser, [e.userId]: [e, ...(s.byUser[e.userId] ?? [])] } })),
  // Demonstration entries for a profile that has none yet, newest first.
  seedDemoFor: (userId, name) => {
    if ((get().byUser[userId] ?? []).length > 0) return;
    const now = Date.now();
    const entries = DEMO.map(([kind, targetTitle, targetSnippet], i): ActivityEntry => ({
      id: `demo-${userId}-${i}`,
      kind,
      userId,
      actorName: name,
      actorAvatarUrl: null,
      targetTitle,
      targetSnippet,
      createdAt: now - i * DEMO_STEP_MS,
    }));
    set((s) => ({ byUser: { ...s.byUser, [userId]: entries } }));
  },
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
      perms.setSubscriptionActive((await platformSubscription().status(token)).active);
    } catch {
      perms.setSubscriptionActive(false);
    }
    try {
      const [tier, trust] = await accountsApi.tier();
      if (TIERS.includes(tier as Tier)) perms.setTier(tier as Tier);
      perms.setTrustScore(trust);
    } catch {
      /* the stored tier stays */
    }
  })();
  const rolePart = accountsApi.staffRole().then(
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

/** Toasts a reached trust level once per transition; the transition is
 *  remembered so a reload does not toast it again. */
export function useTrustLevelToast() {
  const { t } = useTranslation();
  const score = usePermissionsStore((s) => s.trustScore);
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const handled = useRef<string | null>(null);
  useEffect(() => {
    useTrustStore.getState().actions.setSelfUserId(userId);
  }, [userId]);
  useEffect(() => {
    const level = trustLevel(score);
    if (level === handled.current) return;
    handled.current = level;
    const change = useTrustStore.getState().actions.noteLevel(level);
    if (!change || levelRank(change.to) <= levelRank(change.from)) return;
    const info = TRUST_LEVELS[level];
    const label = t(`kit.trust.${level}.label`, info.label);
    showToast({
      variant: 'success',
      title: `${info.emoji} ${t('kit.trust.reached', 'Palier atteint : {{label}}', { label })}`,
      description: t(`kit.trust.${level}.description`, info.description),
    });
    // The translation function changes with the language; only a new score is a new event.
  }, [score]);
}

const banRemaining = (until: number | null) => (until === null ? 0 : Math.max(0, until - Date.now()));

/** Milliseconds left on the local ban, refreshed every second while it runs. */
export function useBanRemainingMs(): number {
  const until = useTrustStore((s) => s.bannedUntil);
  const [left, setLeft] = useState(() => banRemaining(until));
  useEffect(() => {
    setLeft(banRemaining(until));
    if (banRemaining(until) <= 0) return;
    const timer = setInterval(() => {
      const l = banRemaining(until);
      setLeft(l);
      if (l <= 0) clearInterval(timer);
    }, 1000);
    return () => clearInterval(timer);
  }, [until]);
  return left;
}

export const useIsBanned = () => useBanRemainingMs() > 0;

onAccountSwitch(() => useActivityStore.getState().reset());

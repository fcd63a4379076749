// Subscriber badges: rules "from n months, this emoji and label", kept by
// the streamer and shown beside a subscriber's name in every chat of the app.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from '../../shell/stores/persist';

export interface BadgeRule {
  id: string;
  minMonths: number;
  /** A character, or an image address (text starting "http", "data:" or "/"). */
  emoji: string;
  label: string;
}

export const SUB_BADGES_KEY = 'qu3nzo.sub-badges.v1';

export const DEFAULT_BADGE_RULES: readonly BadgeRule[] = [
  { id: 'badge_default_1', minMonths: 1, emoji: '🌱', label: '1 mois' },
  { id: 'badge_default_3', minMonths: 3, emoji: '⭐', label: '3 mois' },
  { id: 'badge_default_6', minMonths: 6, emoji: '🔥', label: '6 mois' },
  { id: 'badge_default_12', minMonths: 12, emoji: '💎', label: '12 mois' },
];

/** True when the badge is drawn as an image rather than as text. */
export function isBadgeImage(emoji: string): boolean {
  return emoji.startsWith('http') || emoji.startsWith('data:') || emoji.startsWith('/');
}

function badgeId(now = Date.now()): string {
  let tail = '';
  for (let i = 0; i < 5; i++) tail += Math.floor(Math.random() * 36).toString(36);
  return `badge_${now.toString(36)}_${tail}`;
}

const sorted = (rules: BadgeRule[]) => [...rules].sort((x, y) => x.minMonths - y.minMonths);

/** The rule with the largest minMonths not above `months`, or null. */
export function badgeFor(months: number | null | undefined, rules: readonly BadgeRule[] = useSubBadgesStore.getState().rules): BadgeRule | null {
  if (months == null || !Number.isFinite(months)) return null;
  let best: BadgeRule | null = null;
  for (const rule of rules) if (rule.minMonths <= months && (!best || rule.minMonths > best.minMonths)) best = rule;
  return best;
}

/** Reads a months field typed by the streamer: a non-negative whole number, else null. */
export function parseMonths(text: string): number | null {
  const t = text.trim();
  return /^\d{1,4}$/.test(t) ? Number(t) : null;
}

interface SubBadgesState {
  rules: BadgeRule[];
  actions: {
    /** Adds a rule; emoji defaults to ⭐ and the label to "{n} mois". Returns its id, or null for a bad month count. */
    addRule(minMonths: number, emoji?: string, label?: string): string | null;
    removeRule(id: string): void;
    restoreDefaults(): void;
  };
}

export const useSubBadgesStore = create<SubBadgesState>()(
  persist(
    (set) => ({
      rules: DEFAULT_BADGE_RULES.map((r) => ({ ...r })),
      actions: {
        addRule: (minMonths, emoji, label) => {
          if (!Number.isInteger(minMonths) || minMonths < 0) return null;
          const rule: BadgeRule = { id: badgeId(), minMonths, emoji: emoji?.trim() || '⭐', label: label?.trim() || `${minMonths} mois` };
          set((s) => ({ rules: sorted([...s.rules, rule]) }));
          return rule.id;
        },
        removeRule: (id) => set((s) => ({ rules: s.rules.filter((r) => r.id !== id) })),
        restoreDefaults: () => set({ rules: DEFAULT_BADGE_RULES.map((r) => ({ ...r })) }),
      },
    }),
    persisted<SubBadgesState, { rules: BadgeRule[] }>(SUB_BADGES_KEY, 0, (s) => ({ rules: s.rules })),
  ),
);

/** The badge for a months count, following the streamer's edits. */
export function useSubBadge(months: number | null | undefined): BadgeRule | null {
  const rules = useSubBadgesStore((s) => s.rules);
  return badgeFor(months, rules);
}

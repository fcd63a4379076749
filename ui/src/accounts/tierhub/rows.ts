// What the tier hub computes: the rows of the features-by-tier table, the
// tier a debug demotion lands on, the remaining time of a local ban, the
// labels of trust impacts and the decided entries of the verification log.
import { tr } from '../../shell/i18n/tr';
import { FEATURE_TIERS, tierAtLeast, type Tier } from '../stores/permissions';

/** The three tiers the table shows; the owner stands outside the ladder. */
export const HUB_TIERS: Tier[] = ['normal', 'contributor', 'official'];

export const FEATURE_LABELS: Record<string, { key: string; text: string }> = {
  canMonetizeStream: { key: 'tierhub.featMonetizeStream', text: 'Monétiser ses streams' },
  canCreateOfficialGroup: { key: 'tierhub.featOfficialGroup', text: 'Créer un groupe officiel' },
  canUseAdvancedStudio: { key: 'tierhub.featAdvancedStudio', text: 'Studio de stream avancé' },
};

export interface FeatureRow { feature: string; label: { key: string; text: string }; minimum: Tier; cells: { tier: Tier; ok: boolean }[] }

/** One row per capability: a check for each tier that reaches its minimum. */
export function featureRows(table: Record<string, Tier> = FEATURE_TIERS): FeatureRow[] {
  return Object.entries(table).map(([feature, minimum]) => ({
    feature,
    label: FEATURE_LABELS[feature] ?? { key: '', text: feature },
    minimum,
    cells: HUB_TIERS.map((tier) => ({ tier, ok: tierAtLeast(tier, minimum) })),
  }));
}

/** The tier one debug step down, or null where the button is not offered. */
export function demotionOf(tier: Tier): Tier | null {
  if (tier === 'normal' || tier === 'owner') return null;
  return tier === 'official' ? 'contributor' : 'normal';
}

export type BanLeft = { key: 'days'; days: number; hours: number } | { key: 'hours'; hours: number; mins: number };

/** The time left of a ban ending at `until`, or null when none is active. */
export function banLeft(until: number | null, now: number): BanLeft | null {
  if (until === null || !Number.isFinite(until) || until <= now) return null;
  const mins = Math.floor((until - now) / 60_000);
  const days = Math.floor(mins / (24 * 60));
  const hours = Math.floor((mins % (24 * 60)) / 60);
  if (days >= 1) return { key: 'days', days, hours };
  return { key: 'hours', hours, mins: mins % 60 };
}

export const IMPACT_REASONS: Record<string, string> = {
  anticheat_signature: 'Signature anti-cheat',
  anticheat_behavior: 'Comportement anti-cheat',
  anticheat_stats: 'Statistiques anormales',
  validated_report: 'Signalement validé',
  active_sanction: 'Sanction active',
  spam_confirmed: 'Spam confirmé',
  toxic_repeated: 'Comportement toxique',
  clean_tournament_bonus: 'Tournoi clean',
  vouch_received: 'Vouching reçu',
  manual_admin: 'Décision admin',
};
export const impactLabel = (reason: string) => IMPACT_REASONS[reason] ?? reason;

export interface Decision { id: string; pseudo: string; status: 'approved' | 'rejected'; decidedAt: string; decidedBy: string; rejectionReason: string }

/** The device's verification log as saved ({state: {requests}}), decided
 *  entries only, latest decision first. Anything unreadable gives nothing. */
export function decisionsOf(saved: string | null): Decision[] {
  let requests: unknown;
  try {
    requests = saved ? (JSON.parse(saved) as { state?: { requests?: unknown } })?.state?.requests : [];
  } catch {
    return [];
  }
  if (!Array.isArray(requests)) return [];
  const out: Decision[] = [];
  for (const r of requests) {
    if (!r || typeof r !== 'object') continue;
    const x = r as Record<string, unknown>;
    if (x.status !== 'approved' && x.status !== 'rejected') continue;
    out.push({
      id: String(x.id ?? ''),
      pseudo: String(x.pseudo ?? ''),
      status: x.status,
      decidedAt: String(x.decidedAt ?? ''),
      decidedBy: String(x.decidedBy ?? ''),
      rejectionReason: typeof x.rejectionReason === 'string' && x.rejectionReason ? x.rejectionReason : tr('tierhubData.unspecified', 'Non précisé'),
    });
  }
  return out.sort((a, b) => (Date.parse(b.decidedAt) || 0) - (Date.parse(a.decidedAt) || 0));
}
export const DECISIONS_KEY = 'qu3nzo.verifications.v1';

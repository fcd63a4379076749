// The account tiers and trust levels as the kit shows them (badges, their
// texts): names, marks and colours, with no store behind them. The accounts
// area keeps what a tier allows and the signed-in user's own tier and trust.

export type Tier = 'normal' | 'contributor' | 'official' | 'owner';
export const TIERS: Tier[] = ['normal', 'contributor', 'official', 'owner'];

export function normaliseTier(v: unknown): Tier {
  return TIERS.includes(v as Tier) ? (v as Tier) : 'normal';
}

export const TIER_INFO: Record<Tier, { label: string; emoji: string; colour: string; glow: string; description: string }> = {
  normal: { label: 'Normal', emoji: '🌱', colour: 'var(--color-text-muted)', glow: 'rgba(148, 163, 184, 0.25)', description: 'Membre standard. Toutes les bases sont là.' },
  contributor: { label: 'Contributeur', emoji: '⚡', colour: 'var(--color-acid)', glow: 'rgba(0, 255, 157, 0.35)', description: 'Activité régulière + trust ≥ 40. Accès aux features avancées.' },
  official: { label: 'Officiel', emoji: '🛡️', colour: 'var(--color-magenta, #d946ef)', glow: 'rgba(217, 70, 239, 0.4)', description: 'Compte vérifié par l’équipe Qu3nzo. Modération + features pro.' },
  owner: { label: 'Owner', emoji: '👑', colour: 'var(--color-gold, #fbbf24)', glow: 'rgba(251, 191, 36, 0.45)', description: 'Créateur de Qu3nzo. Accès complet, hors du système de promotion.' },
};

/** Accessible titles of the tier mark shown after a name; none for normal accounts. */
export const TIER_MARK_TITLES: Record<Tier, string | null> = {
  normal: null,
  contributor: 'Contributeur Qu3nzo',
  official: 'Compte officiel',
  owner: 'Compte Qu3nzo officiel',
};

export type TrustLevel = 'new' | 'standard' | 'fiable' | 'confirme' | 'pillier';
export const TRUST_LEVELS: Record<TrustLevel, { min: number; label: string; emoji: string; description: string }> = {
  new: { min: 0, label: 'Nouveau', emoji: '🆕', description: 'Compte récent — encore en construction de réputation.' },
  standard: { min: 20, label: 'Standard', emoji: '👤', description: 'Membre standard sans signal négatif notable.' },
  fiable: { min: 40, label: 'Fiable', emoji: '🌱', description: 'Activité saine et constructive depuis un moment.' },
  confirme: { min: 60, label: 'Confirmé', emoji: '⭐', description: 'Réputation solide — historique propre et contributions.' },
  pillier: { min: 80, label: 'Pillier', emoji: '💎', description: 'Membre de référence — pilier de la communauté.' },
};

export function trustLevel(score: number): TrustLevel {
  if (score >= 80) return 'pillier';
  if (score >= 60) return 'confirme';
  if (score >= 40) return 'fiable';
  if (score >= 20) return 'standard';
  return 'new';
}

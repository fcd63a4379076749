// Tier and trust badges shown next to user names.
import { normaliseTier, type Tier } from '../stores/permissions';
import { useTrustStore } from '../stores/trust';
import { TIER_INFO, TRUST_LEVELS, trustLevel } from '../tiers';
import { Tooltip } from './controls';

export const TIER_MARK_TITLES: Record<Tier, string | null> = {
  normal: null,
  contributor: 'Contributeur Qu3nzo',
  official: 'Compte officiel',
  owner: 'Compte Qu3nzo officiel',
};

/** The small mark after a name; nothing for normal accounts. */
export function TierMark({ tier, size = 14 }: { tier: string | null | undefined; size?: number }) {
  const t = normaliseTier(tier);
  const title = TIER_MARK_TITLES[t];
  if (!title) return null;
  const info = TIER_INFO[t];
  return (
    <span className={`qzn-tier-mark qzn-tier-${t}`} role="img" aria-label={title} title={title} style={{ color: info.colour, fontSize: size }}>
      {info.emoji}
    </span>
  );
}

export function TierChip({ tier, showLabel = true }: { tier: string | null | undefined; showLabel?: boolean }) {
  const t = normaliseTier(tier);
  const info = TIER_INFO[t];
  return (
    <Tooltip label={info.description} side="top">
      <span className={`qzn-tier-chip qzn-tier-${t}`} tabIndex={0} aria-label={info.label} style={{ color: info.colour, boxShadow: `0 0 12px ${info.glow}`, borderColor: info.colour }}>
        <span aria-hidden="true">{info.emoji}</span>
        {showLabel && <span>{info.label}</span>}
      </span>
    </Tooltip>
  );
}

const GLOW_AFTER_LEVEL_UP_MS = 24 * 3600_000;

export interface TrustChipView {
  score: number;
  isSelf?: boolean;
  viewerIsFriend?: boolean;
  viewerIsAdmin?: boolean;
  hideFromNonFriends?: boolean;
  lastUpgradeAt?: number | null;
  now?: number;
}

/** What a trust chip shows, or null when it stays hidden. */
export function trustChipView(v: TrustChipView) {
  if (v.isSelf && v.hideFromNonFriends && !v.viewerIsFriend && !v.viewerIsAdmin) return null;
  const score = Math.round(Math.min(100, Math.max(0, Number.isFinite(v.score) ? v.score : 0)));
  const level = trustLevel(score);
  const info = TRUST_LEVELS[level];
  const now = v.now ?? Date.now();
  return {
    level,
    score,
    label: info.label,
    emoji: info.emoji,
    tooltip: v.isSelf ? `${info.label} · ${score}/100 — ${info.description}` : `${info.label} · ${info.description}`,
    ariaLabel: `Trust ${info.label}${v.isSelf ? ` (${score}/100)` : ''}`,
    strongGlow: !!v.isSelf && v.lastUpgradeAt != null && now - v.lastUpgradeAt < GLOW_AFTER_LEVEL_UP_MS,
  };
}

export function TrustChip({ score, isSelf = false, viewerIsFriend = false, viewerIsAdmin = false, size = 'md', showLabel, showScore = false }: {
  score: number; isSelf?: boolean; viewerIsFriend?: boolean; viewerIsAdmin?: boolean; size?: 'sm' | 'md' | 'lg'; showLabel?: boolean; showScore?: boolean;
}) {
  const hideFromNonFriends = useTrustStore((s) => s.hideFromNonFriends);
  const lastUpgradeAt = useTrustStore((s) => s.lastUpgradeAt);
  const view = trustChipView({ score, isSelf, viewerIsFriend, viewerIsAdmin, hideFromNonFriends, lastUpgradeAt });
  if (!view) return null;
  const labelShown = showLabel ?? size !== 'sm';
  return (
    <Tooltip label={view.tooltip} side="top">
      <span className={`qzn-trust-chip qzn-trust-${view.level} qzn-trust-${size} ${view.strongGlow ? 'glow-strong' : ''}`} tabIndex={0} aria-label={view.ariaLabel} data-testid="trust-chip">
        <span aria-hidden="true">{view.emoji}</span>
        {labelShown && <span>{view.label}</span>}
        {showScore && <span className="qzn-trust-score">· {view.score}</span>}
      </span>
    </Tooltip>
  );
}

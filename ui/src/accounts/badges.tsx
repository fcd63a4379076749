// The trust badge shown next to user names; the tier badges are the kit's.
import { useTranslation } from 'react-i18next';
import { useTrustStore } from './stores/trust';
import { TRUST_LEVELS, trustLevel, type TrustLevel } from './tiers';
import { Tooltip } from '../shell/kit/controls';

type Translate = (key: string, fallback: string) => string;

export const trustLevelNames = (level: TrustLevel, t: Translate) => ({
  label: t(`kit.trust.${level}.label`, TRUST_LEVELS[level].label),
  description: t(`kit.trust.${level}.description`, TRUST_LEVELS[level].description),
});

const GLOW_AFTER_LEVEL_UP_MS = 24 * 3600_000;

export interface TrustChipView {
  score: number;
  isSelf?: boolean;
  viewerIsFriend?: boolean;
  viewerIsAdmin?: boolean;
  hideFromNonFriends?: boolean;
  lastUpgradeAt?: number | null;
  now?: number;
  /** Label and description of a level in the interface language. */
  names?: (level: TrustLevel) => { label: string; description: string };
}

/** What a trust chip shows, or null when it stays hidden. */
export function trustChipView(v: TrustChipView) {
  if (v.isSelf && v.hideFromNonFriends && !v.viewerIsFriend && !v.viewerIsAdmin) return null;
  const score = Math.round(Math.min(100, Math.max(0, Number.isFinite(v.score) ? v.score : 0)));
  const level = trustLevel(score);
  const info = { ...TRUST_LEVELS[level], ...(v.names?.(level) ?? {}) };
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
  const { t } = useTranslation();
  const hideFromNonFriends = useTrustStore((s) => s.hideFromNonFriends);
  const lastUpgradeAt = useTrustStore((s) => s.lastUpgradeAt);
  const names = (level: TrustLevel) => trustLevelNames(level, t);
  const view = trustChipView({ score, isSelf, viewerIsFriend, viewerIsAdmin, hideFromNonFriends, lastUpgradeAt, names });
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

// Tier badges shown next to user names.
import { useTranslation } from 'react-i18next';
import { Tooltip } from './controls';
import { normaliseTier, TIER_INFO, TIER_MARK_TITLES } from './tiers';

export { TIER_MARK_TITLES };

/** The small mark after a name; nothing for normal accounts. */
export function TierMark({ tier, size = 14 }: { tier: string | null | undefined; size?: number }) {
  const { t: tr } = useTranslation();
  const t = normaliseTier(tier);
  const french = TIER_MARK_TITLES[t];
  if (!french) return null;
  const title = tr(`kit.tierMark.${t}`, french);
  const info = TIER_INFO[t];
  return (
    <span className={`qzn-tier-mark qzn-tier-${t}`} role="img" aria-label={title} title={title} style={{ color: info.colour, fontSize: size }}>
      {info.emoji}
    </span>
  );
}

export function TierChip({ tier, showLabel = true }: { tier: string | null | undefined; showLabel?: boolean }) {
  const { t: tr } = useTranslation();
  const t = normaliseTier(tier);
  const info = TIER_INFO[t];
  const label = tr(`kit.tiers.${t}.label`, info.label);
  return (
    <Tooltip label={tr(`kit.tiers.${t}.description`, info.description)} side="top">
      <span className={`qzn-tier-chip qzn-tier-${t}`} tabIndex={0} aria-label={label} style={{ color: info.colour, boxShadow: `0 0 12px ${info.glow}`, borderColor: info.colour }}>
        <span aria-hidden="true">{info.emoji}</span>
        {showLabel && <span>{label}</span>}
      </span>
    </Tooltip>
  );
}

// Amounts, rates and the A/B variant rules of the advertising screens. Money
// travels in integer cents and rates in basis points (1/100 of a percent).
import { formatDate, formatNumber } from '../../shell/i18n/time';

export const AD_FORMATS = ['banner', 'sponsor_card', 'preroll', 'midroll', 'sponsored_post', 'sponsored_journal'] as const;
export const FORMAT_LABELS: Record<string, string> = {
  banner: 'Banner overlay', sponsor_card: 'Sponsor card', preroll: 'Pre-roll', midroll: 'Mid-roll', sponsored_post: 'Sponsored post', sponsored_journal: 'Sponsored journal',
};
/** Formats an Official account alone may accept. */
export const OFFICIAL_FORMATS = ['midroll', 'sponsored_post', 'sponsored_journal'];

export const formatLabel = (format: string) => FORMAT_LABELS[format] ?? format;

/** A typed euro amount in cents, rounded to the nearest cent. The decimal
 *  shift goes through the text so 12.345 gives 1235 (12.345 × 100 is
 *  1234.4999… in binary floating point). Empty or unreadable text is 0. */
export function eurosToCents(value: string | number): number {
  const text = String(value).trim().replace(',', '.');
  if (text === '') return 0;
  const n = Number(text);
  if (!Number.isFinite(n)) return 0;
  const shifted = Number(`${n}e2`);
  return Number.isFinite(shifted) ? Math.round(shifted) : Math.round(n * 100);
}

/** Cents shown as euros in the interface language's currency format
 *  ("12,50 €" in French, "€12.50" in English). */
export const formatEuros = (cents: number) => formatNumber((Number(cents) || 0) / 100, { style: 'currency', currency: 'EUR' });

/** A basis-point rate shown as a percentage with two decimals ("7500" → "75.00 %"). */
export const formatBps = (bps: number) => `${((Number(bps) || 0) / 100).toFixed(2)} %`;

// ------------------------------------------------------------ A/B variants

export const AB_TOTAL_BPS = 10000;
export const AB_MAX_VARIANTS = 8;

export interface VariantDraft { label: string; creativeId: number; weightBps: number }

/** The letter of the variant at `index` (A, B, C …). */
export const variantLetter = (index: number) => String.fromCharCode(65 + index);

/** The starting variants: A and B at half each on the first two creatives,
 *  A alone at 100 % on a single one, none without creatives. */
export function initialVariants(creativeIds: number[]): VariantDraft[] {
  if (creativeIds.length >= 2) return [{ label: 'A', creativeId: creativeIds[0], weightBps: 5000 }, { label: 'B', creativeId: creativeIds[1], weightBps: 5000 }];
  if (creativeIds.length === 1) return [{ label: 'A', creativeId: creativeIds[0], weightBps: AB_TOTAL_BPS }];
  return [];
}

/** One more variant on the first creative at weight 0; unchanged at eight. */
export function addVariant(variants: VariantDraft[], creativeIds: number[]): VariantDraft[] {
  if (variants.length >= AB_MAX_VARIANTS || creativeIds.length === 0) return variants;
  return [...variants, { label: variantLetter(variants.length), creativeId: creativeIds[0], weightBps: 0 }];
}

export const variantsTotal = (variants: VariantDraft[]) => variants.reduce((s, v) => s + (Number(v.weightBps) || 0), 0);

/** Saving needs at least one variant and weights adding up to exactly 10000. */
export const canSaveVariants = (variants: VariantDraft[]) => variants.length > 0 && variants.length <= AB_MAX_VARIANTS && variantsTotal(variants) === AB_TOTAL_BPS;

// ------------------------------------------------------------ payouts

/** The next day a payout may be asked for: this month's payout day while it
 *  has not passed, else next month's. */
export function nextPayoutWindow(today: Date, day: number): Date {
  const y = today.getFullYear();
  const m = today.getMonth();
  return today.getDate() <= day ? new Date(y, m, day) : new Date(y, m + 1, day);
}

export const formatDay = (d: Date) => formatDate(d, { day: 'numeric', month: 'long', year: 'numeric' });

// What the sponsorship-offer blocks decide on their own: the labels of an
// offer's minimum tier and placement formats, the daily cap and the editable
// copy of a placement.
import type { PlacementFormat, PlacementInput, PlacementSummary } from '../api';

export const PLACEMENT_FORMATS: { id: PlacementFormat; label: string; hint: string }[] = [
  { id: 'banner', label: 'Bandeau', hint: 'Overlay permanent, payé au visionnage' },
  { id: 'sequence', label: 'Séquence', hint: 'Coupure publicitaire, payée au passage' },
  { id: 'manual', label: 'Manuel', hint: 'Chaque passage est déclenché à la main' },
];

/** "Contributeur+" or "Officiel+"; any other minimum shows as it comes. */
export function minTierLabel(minTier: string): { key: string; text: string } {
  if (minTier === 'contributor') return { key: 'market.offers.minContributor', text: 'Contributeur+' };
  if (minTier === 'official') return { key: 'market.offers.minOfficial', text: 'Officiel+' };
  return { key: '', text: minTier };
}

/** An offer caps its passes per day only when the cap is above 0. */
export const hasDailyCap = (cap: number) => cap > 0;

/** Today's passes have reached the offer's daily cap. */
export const capReached = (p: Pick<PlacementSummary, 'dailyCapPerStreamer' | 'passesToday'>) =>
  hasDailyCap(p.dailyCapPerStreamer) && p.passesToday >= p.dailyCapPerStreamer;

export type PlacementDraft = Omit<PlacementInput, 'offerId'>;

const isFormat = (v: unknown): v is PlacementFormat => PLACEMENT_FORMATS.some((f) => f.id === v);

/** The editable copy of a stored placement; an unknown stored format edits as a banner. */
export const draftOf = (p: PlacementSummary): PlacementDraft => ({
  format: isFormat(p.format) ? p.format : 'banner',
  onStream: p.onStream,
  onVod: p.onVod,
  dailyTarget: p.dailyTarget,
});

/** The typed daily target as a whole number; empty or unreadable text is 0
 *  (automatic). A negative number is kept so the back end can refuse it. */
export function targetOf(text: string): number {
  const n = Math.trunc(Number(text.trim()));
  return Number.isFinite(n) ? n : 0;
}

// The sponsorship offer form of the "Offres publicitaires" section: its
// checks, in the order staff meet them, and the record sent to the server.
import type { AdminOffer, OfferCreateInput, OfferUpdateInput } from '../../generated/market.records';

export const OFFER_FIELDS = [
  'title', 'advertiser_name', 'category', 'creative_url', 'landing_url', 'rate_view', 'rate_pass', 'share_pct',
  'min_tier', 'daily_cap', 'starts_at', 'ends_at',
] as const;
export type OfferField = (typeof OFFER_FIELDS)[number];
export type OfferForm = Record<OfferField, string>;

export const OFFER_CATEGORIES = [
  'saas', 'video_games', 'sports_brands', 'esports_events', 'food_compliant', 'gaming_hardware', 'online_training',
  'family_products', 'lifestyle_neutral',
] as const;
export const OFFER_STATUSES = ['active', 'paused', 'ended'] as const;

export const emptyOfferForm = (): OfferForm => ({
  title: '', advertiser_name: '', category: '', creative_url: '', landing_url: '', rate_view: '', rate_pass: '',
  share_pct: '30', min_tier: 'contributor', daily_cap: '0', starts_at: '', ends_at: '',
});

/** A euro amount typed with a decimal point or comma, as whole cents;
 *  anything unreadable counts as 0. */
export function euroCents(input: string): number {
  const n = Number.parseFloat(input.trim().replace(',', '.'));
  return Number.isFinite(n) ? Math.round(n * 100) : 0;
}

const shareOf = (input: string): number => {
  const s = input.trim().replace(',', '.');
  return s === '' ? Number.NaN : Number(s);
};

/** The first broken rule as its French message key, or null. */
export function offerFormError(f: OfferForm): string | null {
  if (!f.title.trim()) return 'titleRequired';
  if (!f.advertiser_name.trim()) return 'advertiserRequired';
  if (!f.category.trim()) return 'categoryRequired';
  const view = euroCents(f.rate_view);
  const pass = euroCents(f.rate_pass);
  if (view < 0 || pass < 0) return 'negativeRate';
  if (view <= 0 && pass <= 0) return 'positiveRate';
  const share = shareOf(f.share_pct);
  if (!Number.isFinite(share) || share < 0 || share > 100) return 'shareRange';
  if (!f.starts_at.trim() || !f.ends_at.trim()) return 'datesRequired';
  const start = Date.parse(f.starts_at);
  const end = Date.parse(f.ends_at);
  if (!(end > start)) return 'endAfterStart';
  return null;
}

/** A local date-time input as the ISO text the server stores. */
const isoOf = (local: string): string => {
  const d = new Date(local);
  return Number.isNaN(d.getTime()) ? local : d.toISOString();
};
const urlOrNull = (v: string) => (v.trim() === '' ? null : v.trim());

/** The record sent to create an offer, or with its id to update it. */
export function offerInput(f: OfferForm): OfferCreateInput;
export function offerInput(f: OfferForm, id: number): OfferUpdateInput;
export function offerInput(f: OfferForm, id?: number): OfferCreateInput | OfferUpdateInput {
  const cap = Math.round(Number(f.daily_cap.trim().replace(',', '.')));
  return {
    ...(id !== undefined ? { id } : {}),
    title: f.title.trim(),
    advertiser_name: f.advertiser_name.trim(),
    category: f.category,
    creative_url: urlOrNull(f.creative_url),
    landing_url: urlOrNull(f.landing_url),
    rate_view_cents: euroCents(f.rate_view),
    rate_pass_cents: euroCents(f.rate_pass),
    share_pct: Math.round(shareOf(f.share_pct)),
    min_tier: f.min_tier,
    daily_cap_per_streamer: Number.isFinite(cap) ? Math.max(0, cap) : 0,
    starts_at: isoOf(f.starts_at),
    ends_at: isoOf(f.ends_at),
  };
}

export type { AdminOffer };

const pad = (n: number) => String(n).padStart(2, '0');
/** A stored "…Z" time back into a local date-time input. */
export function localInputOf(iso: string): string {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return '';
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

export function formOfOffer(o: AdminOffer): OfferForm {
  return {
    title: o.title, advertiser_name: o.advertiser_name, category: o.category, creative_url: o.creative_url ?? '',
    landing_url: o.landing_url ?? '', rate_view: (o.rate_view_cents / 100).toString(), rate_pass: (o.rate_pass_cents / 100).toString(),
    share_pct: String(o.share_pct), min_tier: o.min_tier, daily_cap: String(o.daily_cap_per_streamer),
    starts_at: localInputOf(o.starts_at), ends_at: localInputOf(o.ends_at),
  };
}

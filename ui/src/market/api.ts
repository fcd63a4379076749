// Wrappers of the monetisation commands: advertising, streamer revenue,
// payouts, tax reports and the staff revenue readers. The back end answers
// snake_case records; the screens read their camelCase twins, so every typed
// record is renamed key by key (and nothing else is changed).
import {
  MARKET_REPLY_DECODERS,
  type AdCategoryCatalog,
  type AdvertiserDashboard as AdvertiserDashboardRecord,
  type AdvertiserProfile,
  type AdvertiserRegisterInput,
  type AvailableOffer as AvailableOfferRecord,
  type CampaignCreateInput,
  type CampaignLiveMetrics,
  type CampaignRow,
  type CreativeRow,
  type CreativeSubmitInput,
  type MarketCommandTypes,
  type MonthRevenue as MonthRevenueRecord,
  type OfferEarnings as OfferEarningsRecord,
  type PayoutRow,
  type PlacementSummary as PlacementSummaryRecord,
  type PlatformMonth as PlatformMonthRecord,
  type PlatformTaxReport as PlatformTaxReportRecord,
  type RevenueOverview as RevenueOverviewRecord,
  type RevenueSummary as RevenueSummaryRecord,
  type StreamerAdPrefs,
  type StreamerTaxReport as StreamerTaxReportRecord,
  type SubscriberSummary as SubscriberSummaryRecord,
  type TaxMonth as TaxMonthRecord,
  type YearlyTaxSummary as YearlyTaxSummaryRecord,
} from '../generated/market.records';
import { invoke } from '../shell/bridge';
import { typedCommandsOf } from '../shell/bridge/calls';

const typed = typedCommandsOf<MarketCommandTypes>(MARKET_REPLY_DECODERS);

type CamelKey<S extends string> = S extends `${infer Head}_${infer C}${infer Rest}` ? `${Head}${Uppercase<C>}${CamelKey<Rest>}` : S;
/** A record with every key renamed from snake_case to camelCase, lists and nested records included. */
export type Camel<T> = T extends (infer U)[]
  ? Camel<U>[]
  : T extends object
    ? { [K in keyof T as K extends string ? CamelKey<K> : K]: Camel<T[K]> }
    : T;

const camel = (key: string) => key.replace(/_([a-z0-9])/g, (_, c: string) => c.toUpperCase());

/** The record with every object key renamed from snake_case to camelCase,
 *  arrays and nested objects included. */
export function camelize<T>(value: T): Camel<T> {
  if (Array.isArray(value)) return value.map((v: unknown) => camelize(v)) as Camel<T>;
  if (value && typeof value === 'object') {
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(value as Record<string, unknown>)) out[camel(k)] = camelize(v);
    return out as Camel<T>;
  }
  return value as Camel<T>;
}

export type AdFormat = 'banner' | 'sponsor_card' | 'preroll' | 'midroll' | 'sponsored_post' | 'sponsored_journal';

export type Advertiser = Camel<AdvertiserProfile>;
export type Campaign = Camel<CampaignRow>;
export type Creative = Camel<CreativeRow>;
export type CategoryCatalog = Camel<AdCategoryCatalog>;
export type AdvertiserDashboard = Camel<AdvertiserDashboardRecord>;
export type TopStreamer = AdvertiserDashboard['topStreamers30d'][number];
export type LiveMetrics = Camel<CampaignLiveMetrics>;
export interface AbVariantInput { label: string; creativeId: number; weightBps: number }
export type StreamerPrefs = Camel<StreamerAdPrefs>;
export type RevenueSummary = Camel<RevenueSummaryRecord>;
export type MonthRevenue = Camel<MonthRevenueRecord>;
export type Payout = Camel<PayoutRow>;
export type YearlyTaxSummary = Camel<YearlyTaxSummaryRecord>;
export type TaxMonth = Camel<TaxMonthRecord>;
export type StreamerTaxReport = Camel<StreamerTaxReportRecord>;
export type RevenueOverview = Camel<RevenueOverviewRecord>;
export type PlatformMonth = Camel<PlatformMonthRecord>;
export type SubscriberSummary = Camel<SubscriberSummaryRecord>;
export type PlatformTaxReport = Camel<PlatformTaxReportRecord>;

/** A sponsorship offer of the maker, as the catalogue and opt-in lists answer it. */
export type AvailableOffer = Camel<AvailableOfferRecord>;
/** One offer the streamer carries, with how it is shown and what it earned. */
export type PlacementSummary = Camel<PlacementSummaryRecord>;
export type OfferEarnings = Camel<OfferEarningsRecord>;
export type PlacementFormat = 'banner' | 'sequence' | 'manual';
export interface PlacementInput { offerId: number; format: PlacementFormat; onStream: boolean; onVod: boolean; dailyTarget: number }

export type { AdvertiserRegisterInput, CampaignCreateInput, CreativeSubmitInput };

const list = <T>(rows: Promise<T[]>) => rows.then((r) => r.map((x) => camelize(x)));

export const adsApi = {
  registerAdvertiser: (input: AdvertiserRegisterInput) => typed.withToken('ad_advertiser_register', { input }),
  listAdvertisers: (status: string | null = null) => list(typed.withToken('ad_advertiser_list', { status })),
  reviewAdvertiser: (advertiserId: number, approve: boolean, notes: string | null = null) => typed.withToken('ad_advertiser_review', { advertiserId, approve, notes }),
  createCampaign: (input: CampaignCreateInput) => typed.withToken('ad_campaign_create', { input }),
  listCampaigns: (advertiserId: number | null = null) => list(typed.withToken('ad_campaign_list', { advertiserId, status: null })),
  categoryCatalog: async () => camelize(await typed.call('ad_category_catalog')),
  submitCreative: (input: CreativeSubmitInput) => typed.withToken('ad_creative_submit', { input }),
  listCreatives: (advertiserId: number | null = null) => list(typed.withToken('ad_creative_list', { advertiserId, status: null })),
  pauseCampaign: (campaignId: number) => typed.withToken('ad_campaign_pause', { campaignId }),
  resumeCampaign: (campaignId: number) => typed.withToken('ad_campaign_resume', { campaignId }),
  stopCampaign: (campaignId: number) => typed.withToken('ad_campaign_stop', { campaignId }),
  liveMetrics: async (campaignId: number) => camelize(await typed.withToken('ad_campaign_metrics_live', { campaignId })),
  dashboard: async (advertiserId: number) => camelize(await typed.withToken('ad_advertiser_dashboard', { advertiserId })),
  saveAbVariants: (campaignId: number, variants: AbVariantInput[]) =>
    list(typed.withToken('ad_campaign_ab_create', { campaignId, variants: variants.map((v) => ({ label: v.label, creative_id: v.creativeId, weight_bps: v.weightBps })) })),
  streamerPrefs: async () => camelize(await typed.withToken('ad_streamer_get_prefs')),
  setStreamerPrefs: (prefs: { enabled: boolean; blockedCategories: string[]; formatsEnabled: string[] }) =>
    typed.withToken('ad_streamer_set_prefs', { prefs: { enabled: prefs.enabled, blocked_categories: prefs.blockedCategories, formats_enabled: prefs.formatsEnabled } }),
  availableOffers: () => list(typed.withToken('ad_offer_list_available')),
  setOfferOptin: (offerId: number, enabled: boolean) => typed.withToken('ad_offer_set_optin', { offerId, enabled }),
  myPlacements: () => list(typed.withToken('ad_offer_my_placements')),
  setPlacement: (p: PlacementInput) =>
    typed.withToken('ad_offer_set_placement', { input: { offer_id: p.offerId, format: p.format, on_stream: p.onStream, on_vod: p.onVod, daily_target: p.dailyTarget } }),
  /** A pass aired by hand; answers the new event's id. */
  triggerPass: (offerId: number) => typed.withToken('ad_offer_record_event', { offerId, kind: 'pass', placement: 'manual', viewerFpHash: null }),
  offerEarnings: () => typed.withToken('ad_offer_earnings'),
  revenueSummary: async () => camelize(await typed.withToken('ad_streamer_revenue_summary')),
  revenueMonthly: (year: number) => list(typed.withToken('ad_revenue_monthly', { year })),
  requestPayout: (amountCents: number, method: string) => typed.withToken('ad_payout_request', { amountCents, method }),
  payoutHistory: () => list(typed.withToken('ad_payout_history')),
  yearlyTaxSummary: async (year: number) => camelize(await typed.withToken('ad_yearly_tax_summary', { year })),
  streamerTaxReport: async (year: number) => camelize(await typed.withToken('streamer_tax_report', { year })),
  revenueOverview: async () => camelize(await typed.withToken('admin_revenue_overview')),
  platformMonthly: (year: number) => list(typed.withToken('admin_revenue_monthly', { year })),
  subscribers: async () => camelize(await typed.withToken('admin_list_subscribers')),
  platformTaxReport: async (year: number) => camelize(await typed.withToken('admin_tax_report', { year })),
};

/** Writes bytes (the yearly statement) to a path the user picked in the save
 *  dialog, through the file-system plug-in. */
export const writeFileBytes = (path: string, bytes: Uint8Array) => invoke<null>('plugin:fs|write_file', { path, data: Array.from(bytes) });

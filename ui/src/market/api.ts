// Wrappers of the monetisation commands: advertising, streamer revenue,
// payouts, tax reports and the staff revenue readers. The back end answers
// snake_case fields; the screens read the camelCase twins, so every answer is
// renamed key by key (and nothing else is changed).
import type { MarketCommand } from '../generated/market';
import { invoke } from '../shell/bridge';
import { commandsOf } from '../shell/bridge/calls';

const market = commandsOf<MarketCommand>();

const camel = (key: string) => key.replace(/_([a-z0-9])/g, (_, c: string) => c.toUpperCase());

/** The answer with every object key renamed from snake_case to camelCase,
 *  arrays and nested objects included. */
export function camelize<T = unknown>(value: unknown): T {
  if (Array.isArray(value)) return value.map((v) => camelize(v)) as T;
  if (value && typeof value === 'object') {
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(value as Record<string, unknown>)) out[camel(k)] = camelize(v);
    return out as T;
  }
  return value as T;
}

const ask = async <T>(cmd: MarketCommand, args?: Record<string, unknown>): Promise<T> => camelize<T>(await market.withToken(cmd, args));
const asList = async <T>(cmd: MarketCommand, args?: Record<string, unknown>): Promise<T[]> => {
  const v = await ask<T[]>(cmd, args);
  return Array.isArray(v) ? v : [];
};

export type AdFormat = 'banner' | 'sponsor_card' | 'preroll' | 'midroll' | 'sponsored_post' | 'sponsored_journal';

export interface Advertiser {
  id: number; companyName: string; contactEmail: string; siret: string | null; sector: string | null; kycStatus: string; status: string;
  createdAt: string | null; reviewedAt: string | null; reviewNotes: string | null;
}
export interface Campaign {
  id: number; advertiserId: number; name: string; format: string; category: string; targetAudience: string | null; budgetTotalCents: number;
  dailyCapCents: number; cpmCents: number; cpcCents: number; startsAt: string | null; endsAt: string | null; creativeUrl: string | null; status: string; createdAt: string | null;
}
export interface Creative {
  id: number; advertiserId: number; name: string; format: string; assetUrl: string | null; copyText: string | null; status: string; reviewNotes: string | null; createdAt: string | null;
}
export interface CategoryCatalog { allowed: { code: string; label: string }[]; formats: string[] }
export interface TopStreamer { streamerId: number; impressions: number; revenueGrossCents: number }
export interface AdvertiserDashboard {
  advertiser: Advertiser; campaignsTotal: number; campaignsActive: number; campaignsPaused: number; campaignsPending: number; spend30dCents: number;
  impressions30d: number; clicks30d: number; ctr30dBps: number; topStreamers30d: TopStreamer[];
}
export interface LiveMetrics {
  campaignId: number; status: string; impressions: number; clicks: number; ctrBps: number; spendCents: number; budgetTotalCents: number; budgetUsedBps: number; topStreamers: TopStreamer[];
}
export interface AbVariantInput { label: string; creativeId: number; weightBps: number }
export interface AbVariant extends AbVariantInput { id: number; campaignId: number; createdAt: string | null }
export interface StreamerPrefs { enabled: boolean; blockedCategories: string[]; formatsEnabled: string[]; lastAdAt: string | null; secondsUntilNextEligible: number }
export interface RevenueSummary {
  revshareBps: number; tier: string; dayCents: number; weekCents: number; monthCents: number; totalCents: number; donationCents: number; subscriptionCents: number;
  balanceCents: number; balanceGems: number; payoutThresholdCents: number; payoutDayOfMonth: number; payoutOpenToday: boolean;
  topCampaigns30d: { campaignId: number; name: string; revenueStreamerCents: number }[];
  formatBreakdown30d: { format: string; impressions: number; clicks: number; revenueStreamerCents: number }[];
}
export interface MonthRevenue { month: number; grossCents: number; stripeFeeCents: number; netCents: number }
export interface Payout { id: number; amountCents: number; method: string; status: string; requestedAt: string | null; processedAt: string | null; notes: string | null }
export interface YearlyTaxSummary { year: number; grossRevenueCents: number; streamerShareCents: number; payoutsPaidCents: number; impressions: number; clicks: number }
export interface TaxMonth {
  month: number; adNetCents: number; donationGrossCents: number; donationFeeCents: number; donationQuenzoCents: number; donationNetCents: number;
  subGrossCents: number; subFeeCents: number; subQuenzoCents: number; subNetCents: number; totalNetCents: number;
}
export interface StreamerTaxReport {
  year: number; pseudo: string; tier: string | null; months: TaxMonth[]; adNetCents: number; donationNetCents: number; subNetCents: number; totalNetCents: number; payoutsPaidCents: number;
}
export interface RevenueOverview {
  totals: { totalStreamers: number; grossTotalCents: number; grossMonthCents: number; donationTotalCents: number; subscriptionTotalCents: number; paidOutCents: number; balanceCents: number };
  rows: { userId: number; pseudo: string; tier: string; revshareBps: number; monthCents: number; totalCents: number; donationCents: number; subscriptionCents: number; paidOutCents: number; balanceCents: number }[];
}
export interface PlatformMonth { month: number; grossCents: number; creatorCents: number; stripeFeeCents: number }
export interface SubscriberSummary {
  activeCount: number; contributorCount: number; officialCount: number; mrrCents: number;
  rows: { userId: number; pseudo: string; email: string; tier: string; status: string; startedAt: string | null; expiresAt: string | null; stripeSubId: string | null }[];
}
export interface PlatformTaxReport {
  year: number; sources: { source: string; grossCents: number; stripeFeeCents: number; quenzoCents: number; creatorCents: number }[];
  totals: { grossCents: number; stripeFeeCents: number; quenzoCents: number; creatorCents: number };
}

/** A sponsorship offer of the maker, as the catalogue and opt-in lists answer it. */
export interface AvailableOffer {
  id: number; title: string; advertiserName: string; category: string; creativeUrl: string | null; landingUrl: string | null; rateViewCents: number;
  ratePassCents: number; sharePct: number; minTier: string; dailyCapPerStreamer: number; startsAt: string; endsAt: string; optedIn: boolean;
}
/** One offer the streamer carries, with how it is shown and what it earned. */
export interface PlacementSummary {
  offerId: number; title: string; advertiserName: string; category: string; rateViewCents: number; ratePassCents: number; dailyCapPerStreamer: number;
  minTier: string; status: string; format: string; onStream: boolean; onVod: boolean; dailyTarget: number; passesToday: number; earnedTotalCents: number;
}
export interface OfferEarnings { todayCents: number; weekCents: number; monthCents: number; totalCents: number; viewsTotal: number; passesTotal: number }
export type PlacementFormat = 'banner' | 'sequence' | 'manual';
export interface PlacementInput { offerId: number; format: PlacementFormat; onStream: boolean; onVod: boolean; dailyTarget: number }

export interface AdvertiserRegisterInput { company_name: string; contact_email: string; siret: string | null; sector: string; kyc_payload: string | null }
export interface CampaignCreateInput {
  advertiser_id: number; name: string; format: string; category: string; target_audience: string; budget_total_cents: number; daily_cap_cents: number;
  cpm_cents: number; cpc_cents: number; starts_at: string; ends_at: string; creative_url: string;
}
export interface CreativeSubmitInput { advertiser_id: number; name: string; format: string; asset_url: string; copy_text: string }

export const adsApi = {
  registerAdvertiser: (input: AdvertiserRegisterInput) => ask<number>('ad_advertiser_register', { input }),
  listAdvertisers: (status: string | null = null) => asList<Advertiser>('ad_advertiser_list', { status }),
  reviewAdvertiser: (advertiserId: number, approve: boolean, notes: string | null = null) => ask<null>('ad_advertiser_review', { advertiserId, approve, notes }),
  createCampaign: (input: CampaignCreateInput) => ask<number>('ad_campaign_create', { input }),
  listCampaigns: (advertiserId: number | null = null) => asList<Campaign>('ad_campaign_list', { advertiserId, status: null }),
  categoryCatalog: async () => camelize<CategoryCatalog>(await market.call('ad_category_catalog')),
  submitCreative: (input: CreativeSubmitInput) => ask<number>('ad_creative_submit', { input }),
  listCreatives: (advertiserId: number | null = null) => asList<Creative>('ad_creative_list', { advertiserId, status: null }),
  pauseCampaign: (campaignId: number) => ask<null>('ad_campaign_pause', { campaignId }),
  resumeCampaign: (campaignId: number) => ask<null>('ad_campaign_resume', { campaignId }),
  stopCampaign: (campaignId: number) => ask<null>('ad_campaign_stop', { campaignId }),
  liveMetrics: (campaignId: number) => ask<LiveMetrics>('ad_campaign_metrics_live', { campaignId }),
  dashboard: (advertiserId: number) => ask<AdvertiserDashboard>('ad_advertiser_dashboard', { advertiserId }),
  saveAbVariants: (campaignId: number, variants: AbVariantInput[]) =>
    asList<AbVariant>('ad_campaign_ab_create', { campaignId, variants: variants.map((v) => ({ label: v.label, creative_id: v.creativeId, weight_bps: v.weightBps })) }),
  streamerPrefs: () => ask<StreamerPrefs>('ad_streamer_get_prefs'),
  setStreamerPrefs: (prefs: { enabled: boolean; blockedCategories: string[]; formatsEnabled: string[] }) =>
    ask<null>('ad_streamer_set_prefs', { prefs: { enabled: prefs.enabled, blocked_categories: prefs.blockedCategories, formats_enabled: prefs.formatsEnabled } }),
  availableOffers: () => asList<AvailableOffer>('ad_offer_list_available'),
  setOfferOptin: (offerId: number, enabled: boolean) => ask<null>('ad_offer_set_optin', { offerId, enabled }),
  myPlacements: () => asList<PlacementSummary>('ad_offer_my_placements'),
  setPlacement: (p: PlacementInput) =>
    ask<null>('ad_offer_set_placement', { input: { offer_id: p.offerId, format: p.format, on_stream: p.onStream, on_vod: p.onVod, daily_target: p.dailyTarget } }),
  /** A pass aired by hand; answers the new event's id. */
  triggerPass: (offerId: number) => ask<number>('ad_offer_record_event', { offerId, kind: 'pass', placement: 'manual', viewerFpHash: null }),
  offerEarnings: () => ask<OfferEarnings>('ad_offer_earnings'),
  revenueSummary: () => ask<RevenueSummary>('ad_streamer_revenue_summary'),
  revenueMonthly: (year: number) => asList<MonthRevenue>('ad_revenue_monthly', { year }),
  requestPayout: (amountCents: number, method: string) => ask<unknown>('ad_payout_request', { amountCents, method }),
  payoutHistory: () => asList<Payout>('ad_payout_history'),
  yearlyTaxSummary: (year: number) => ask<YearlyTaxSummary>('ad_yearly_tax_summary', { year }),
  streamerTaxReport: (year: number) => ask<StreamerTaxReport>('streamer_tax_report', { year }),
  revenueOverview: () => ask<RevenueOverview>('admin_revenue_overview'),
  platformMonthly: (year: number) => asList<PlatformMonth>('admin_revenue_monthly', { year }),
  subscribers: () => ask<SubscriberSummary>('admin_list_subscribers'),
  platformTaxReport: (year: number) => ask<PlatformTaxReport>('admin_tax_report', { year }),
};

/** Writes bytes (the yearly statement) to a path the user picked in the save
 *  dialog, through the file-system plug-in. */
export const writeFileBytes = (path: string, bytes: Uint8Array) => invoke<null>('plugin:fs|write_file', { path, data: Array.from(bytes) });

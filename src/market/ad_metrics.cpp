/*
 * Computes the figures an advertiser sees: one campaign's totals since it began, and a dashboard
 * over all his campaigns. Each command checks ownership, then reads one main row whose failure
 * ends the command, then gathers counts and sums with separate statements that fall back to zero
 * or an empty list. Flagged events are left out of every event figure. Rates are worked out here
 * from those numbers, in basis points. The campaign count is also open to other modules.
 */
#include "market/ad_metrics.hpp"

#include <algorithm>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "market/ad_store.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"ads"};

// The main row of the live view: the status and the budget that the spending is measured against.
constexpr std::string_view kCampaignFigures =
    "SELECT status, budget_total_cents FROM ad_campaigns WHERE id = ? LIMIT 1";
// Flagged events are stored beside the paid ones, so the filter is needed here and in each event
// query below.
constexpr std::string_view kCampaignImpressions =
    "SELECT COUNT(*) FROM ad_impressions WHERE campaign_id = ? AND fraud_flag = 0";
constexpr std::string_view kCampaignClicks = "SELECT COUNT(*) FROM ad_clicks WHERE campaign_id = ? AND fraud_flag = 0";
// The sum over no rows is NULL, which COALESCE makes 0; the cast turns the decimal sum into an
// integer for i64.
constexpr std::string_view kCampaignImpressionGross =
    "SELECT CAST(COALESCE(SUM(revenue_gross_cents), 0) AS SIGNED) FROM ad_impressions "
    "WHERE campaign_id = ? AND fraud_flag = 0";
constexpr std::string_view kCampaignClickGross =
    "SELECT CAST(COALESCE(SUM(revenue_gross_cents), 0) AS SIGNED) FROM ad_clicks "
    "WHERE campaign_id = ? AND fraud_flag = 0";
// Ranked by number of impressions, not by revenue, and the gross covers impressions alone. The
// five amounts therefore need not add up to the campaign's spending, which includes clicks.
// Streamers with equal counts come in no fixed order.
constexpr std::string_view kCampaignTopStreamers =
    "SELECT streamer_id, COUNT(*) AS imps, CAST(COALESCE(SUM(revenue_gross_cents), 0) AS SIGNED) AS gross "
    "FROM ad_impressions WHERE campaign_id = ? AND fraud_flag = 0 "
    "GROUP BY streamer_id ORDER BY imps DESC LIMIT 5";

constexpr std::string_view kCountCampaigns = "SELECT COUNT(*) FROM ad_campaigns WHERE advertiser_id = ?";
// Takes the status as a second bound value, which is why the caller picks between two statements
// instead of passing an empty one.
constexpr std::string_view kCountCampaignsOfStatus =
    "SELECT COUNT(*) FROM ad_campaigns WHERE advertiser_id = ? AND status = ?";

// The thirty-day window over every campaign of the advertiser, whatever its
// status, on the database's clock.
constexpr std::string_view kWindowImpressionGross =
    "SELECT CAST(COALESCE(SUM(i.revenue_gross_cents), 0) AS SIGNED) FROM ad_impressions i "
    "JOIN ad_campaigns c ON c.id = i.campaign_id WHERE c.advertiser_id = ? AND i.fraud_flag = 0 "
    "AND i.recorded_at >= DATE_SUB(NOW(), INTERVAL 30 DAY)";
// Events carry no advertiser id, so each window query reaches it through the campaign. The window
// is a rolling thirty days back from the present moment, not a calendar month.
constexpr std::string_view kWindowClickGross =
    "SELECT CAST(COALESCE(SUM(k.revenue_gross_cents), 0) AS SIGNED) FROM ad_clicks k "
    "JOIN ad_campaigns c ON c.id = k.campaign_id WHERE c.advertiser_id = ? AND k.fraud_flag = 0 "
    "AND k.recorded_at >= DATE_SUB(NOW(), INTERVAL 30 DAY)";
constexpr std::string_view kWindowImpressions =
    "SELECT COUNT(*) FROM ad_impressions i JOIN ad_campaigns c ON c.id = i.campaign_id "
    "WHERE c.advertiser_id = ? AND i.fraud_flag = 0 AND i.recorded_at >= DATE_SUB(NOW(), INTERVAL 30 DAY)";
constexpr std::string_view kWindowClicks =
    "SELECT COUNT(*) FROM ad_clicks k JOIN ad_campaigns c ON c.id = k.campaign_id "
    "WHERE c.advertiser_id = ? AND k.fraud_flag = 0 AND k.recorded_at >= DATE_SUB(NOW(), INTERVAL 30 DAY)";
// The same ranking as for one campaign, with a streamer's impressions added up across all
// campaigns of the advertiser.
constexpr std::string_view kWindowTopStreamers =
    "SELECT i.streamer_id, COUNT(*) AS imps, CAST(COALESCE(SUM(i.revenue_gross_cents), 0) AS SIGNED) AS gross "
    "FROM ad_impressions i JOIN ad_campaigns c ON c.id = i.campaign_id "
    "WHERE c.advertiser_id = ? AND i.fraud_flag = 0 AND i.recorded_at >= DATE_SUB(NOW(), INTERVAL 30 DAY) "
    "GROUP BY i.streamer_id ORDER BY imps DESC LIMIT 5";

// A secondary figure whose statement fails reads as 0; the reply goes on.
std::int64_t figure(Ctx& ctx, std::string_view label, std::string_view sql, std::int64_t id) {
    // The label identifies the failed statement in the log, which is the only trace of it: in the
    // reply the 0 looks like a true one.
    auto value = best_effort(kLog, label, [&] {
        auto row = ctx.db().query_one(sql, id);
        return row ? row->i64(0) : std::int64_t{0};
    });
    return value.value_or(0);
}

// One line of a ranking. Its members stand in the order of the query's columns, because
// top_streamers fills them by position.
struct TopStreamer {
    std::int32_t streamer_id = 0;
    std::int64_t impressions = 0;
    std::int64_t revenue_gross_cents = 0;
};
constexpr std::string_view record_name(const TopStreamer*) {
    return "AdTopStreamer";
}
template <typename V, typename R>
requires same_record<R, TopStreamer>
void visit(V& v, R& r) {
    v.field("streamer_id", r.streamer_id);
    v.field("impressions", r.impressions);
    v.field("revenue_gross_cents", r.revenue_gross_cents);
}

// Serves both ranking queries, which must therefore select the streamer, the count and the gross
// in that order. A failed query gives an empty list, the same as a campaign nobody has seen.
std::vector<TopStreamer> top_streamers(Ctx& ctx, std::string_view label, std::string_view sql, std::int64_t id) {
    std::vector<TopStreamer> out;
    auto rows = best_effort(kLog, label, [&] { return ctx.db().query(sql, id); });
    if (!rows) return out;
    for (const auto& row : *rows) out.push_back(TopStreamer{row.i32(0), row.i64(1), row.i64(2)});
    return out;
}

// A share in basis points, rounded down: 3 clicks on 200 impressions give 150, that is 1.5%. A
// whole of 0 gives 0 instead of a division by zero. The result has no upper limit: 3 clicks on 2
// impressions give 15000.
std::int64_t rate_bps(std::int64_t part, std::int64_t whole) {
    return whole >= 1 ? part * 10000 / whole : 0;
}

// The reply for one campaign. Amounts are in cents and both rates in basis points; the counts and
// the spending cover the campaign's whole life, not a window.
struct LiveMetrics {
    std::int64_t campaign_id = 0;
    std::string status;
    std::int64_t impressions = 0;
    std::int64_t clicks = 0;
    std::int32_t ctr_bps = 0;
    std::int64_t spend_cents = 0;
    std::int64_t budget_total_cents = 0;
    std::int32_t budget_used_bps = 0;
    std::vector<TopStreamer> top_streamers;
};
constexpr std::string_view record_name(const LiveMetrics*) {
    return "CampaignLiveMetrics";
}
template <typename V, typename R>
requires same_record<R, LiveMetrics>
void visit(V& v, R& r) {
    v.field("campaign_id", r.campaign_id);
    v.field("status", r.status);
    v.field("impressions", r.impressions);
    v.field("clicks", r.clicks);
    v.field("ctr_bps", r.ctr_bps);
    v.field("spend_cents", r.spend_cents);
    v.field("budget_total_cents", r.budget_total_cents);
    v.field("budget_used_bps", r.budget_used_bps);
    v.field("top_streamers", r.top_streamers);
}

// Holds no session token: the handler learns who is asking from its Caller parameter.
struct MetricsArgs {
    std::int64_t campaign_id = 0;
};
constexpr std::string_view record_name(const MetricsArgs*) {
    return "CampaignMetricsArgs";
}
template <typename V, typename R>
requires same_record<R, MetricsArgs>
void visit(V& v, R& r) {
    v.field("campaignId", r.campaign_id);
}

// The figures come from separate statements without a shared transaction, so an event recorded
// meanwhile may appear in one and not yet in another.
LiveMetrics ad_campaign_metrics_live(Ctx& ctx, const Caller& me, const MetricsArgs& a) {
    const auto uid = me.user_id;
    const auto campaign_id = a.campaign_id;
    ctx.require_db();
    ensure_ads_tables(ctx);
    // Stays ahead of the queries, as none of them filters by user: they would answer for any
    // campaign id.
    require_campaign_owner(ctx, campaign_id, uid);
    // Unlike the figures below, this read has no fallback, since a reply without status and budget
    // would be meaningless.
    auto campaign = db_step("campaign lookup", [&] { return ctx.db().query_one(kCampaignFigures, campaign_id); });
    if (!campaign) fail("Campagne introuvable.");
    const auto budget = campaign->i64("budget_total_cents");
    const auto impressions = figure(ctx, "metrics impressions", kCampaignImpressions, campaign_id);
    const auto clicks = figure(ctx, "metrics clicks", kCampaignClicks, campaign_id);
    // Impressions and clicks both cost money, so the spending is the sum of two tables. If one of
    // the statements fails, the total holds the other part alone.
    const auto spend = figure(ctx, "metrics impression gross", kCampaignImpressionGross, campaign_id) +
                       figure(ctx, "metrics click gross", kCampaignClickGross, campaign_id);
    // Held at 10000, so a bar drawn from it cannot pass 100%: 1250 spent of 5000 gives 2500, and
    // 5100 of 5000 gives 10000. A budget of 0 reads as unused. The template argument is spelled
    // out because the two operands may differ in type.
    const auto used = budget >= 1 ? std::min<std::int64_t>(spend * 10000 / budget, 10000) : 0;
    return LiveMetrics{
        .campaign_id = campaign_id,
        .status = campaign->str("status"),
        .impressions = impressions,
        .clicks = clicks,
        .ctr_bps = static_cast<std::int32_t>(rate_bps(clicks, impressions)),
        .spend_cents = spend,
        .budget_total_cents = budget,
        .budget_used_bps = static_cast<std::int32_t>(used),
        .top_streamers = top_streamers(ctx, "metrics top streamers", kCampaignTopStreamers, campaign_id),
    };
}

// Mixes two spans of time: the campaign counts have no time limit, while the members with 30d in
// their names cover the window. The total counts every status, so it can exceed the sum of the
// active, paused and pending ones.
struct Dashboard {
    AdvertiserProfile advertiser;
    std::int64_t campaigns_total = 0;
    std::int64_t campaigns_active = 0;
    std::int64_t campaigns_paused = 0;
    std::int64_t campaigns_pending = 0;
    std::int64_t spend_30d_cents = 0;
    std::int64_t impressions_30d = 0;
    std::int64_t clicks_30d = 0;
    std::int32_t ctr_30d_bps = 0;
    std::vector<TopStreamer> top_streamers_30d;
};
constexpr std::string_view record_name(const Dashboard*) {
    return "AdvertiserDashboard";
}
template <typename V, typename R>
requires same_record<R, Dashboard>
void visit(V& v, R& r) {
    v.field("advertiser", r.advertiser);
    v.field("campaigns_total", r.campaigns_total);
    v.field("campaigns_active", r.campaigns_active);
    v.field("campaigns_paused", r.campaigns_paused);
    v.field("campaigns_pending", r.campaigns_pending);
    v.field("spend_30d_cents", r.spend_30d_cents);
    v.field("impressions_30d", r.impressions_30d);
    v.field("clicks_30d", r.clicks_30d);
    v.field("ctr_30d_bps", r.ctr_30d_bps);
    v.field("top_streamers_30d", r.top_streamers_30d);
}

struct DashboardArgs {
    std::int64_t advertiser_id = 0;
};
constexpr std::string_view record_name(const DashboardArgs*) {
    return "AdvertiserDashboardArgs";
}
template <typename V, typename R>
requires same_record<R, DashboardArgs>
void visit(V& v, R& r) {
    v.field("advertiserId", r.advertiser_id);
}

// Ownership is checked once, for the advertiser; the campaigns are then found through his id. Only
// the profile is indispensable, so a failed count or sum still leaves a usable page.
Dashboard ad_advertiser_dashboard(Ctx& ctx, const Caller& me, const DashboardArgs& a) {
    const auto uid = me.user_id;
    const auto advertiser_id = a.advertiser_id;
    ctx.require_db();
    ensure_ads_tables(ctx);
    require_advertiser_owner(ctx, advertiser_id, uid);
    // Built on the first call and reused, as the column list does not change. The initialisation
    // of a local static is thread-safe in C++, so concurrent first calls need no lock. Sharing the
    // list keeps the query in step with advertiser_profile_of.
    static const std::string profile_sql =
        fmt::format("SELECT {} FROM ad_advertisers WHERE id = ? LIMIT 1", kAdvertiserProfileColumns);
    auto profile = db_step("advertiser fetch", [&] { return ctx.db().query_one(profile_sql, advertiser_id); });
    if (!profile) fail("Annonceur introuvable.");
    auto advertiser = advertiser_profile_of(*profile);
    const auto total = count_advertiser_campaigns(ctx, advertiser_id, std::nullopt);
    // What the dashboard calls active is the stored status "approved", the same one an event needs
    // in order to be recorded.
    const auto active = count_advertiser_campaigns(ctx, advertiser_id, "approved");
    const auto paused = count_advertiser_campaigns(ctx, advertiser_id, "paused");
    const auto pending = count_advertiser_campaigns(ctx, advertiser_id, "pending_review");
    // Uses the same window as the impression and click counts below; otherwise the spending and
    // the rate would describe different periods.
    const auto spend = figure(ctx, "dashboard impression gross", kWindowImpressionGross, advertiser_id) +
                       figure(ctx, "dashboard click gross", kWindowClickGross, advertiser_id);
    const auto impressions = figure(ctx, "dashboard impressions", kWindowImpressions, advertiser_id);
    const auto clicks = figure(ctx, "dashboard clicks", kWindowClicks, advertiser_id);
    // The profile is moved because it is not needed again; the rate is derived from the two counts
    // already read, so it agrees with the numbers shown beside it.
    return Dashboard{
        .advertiser = std::move(advertiser),
        .campaigns_total = total,
        .campaigns_active = active,
        .campaigns_paused = paused,
        .campaigns_pending = pending,
        .spend_30d_cents = spend,
        .impressions_30d = impressions,
        .clicks_30d = clicks,
        .ctr_30d_bps = static_cast<std::int32_t>(rate_bps(clicks, impressions)),
        .top_streamers_30d = top_streamers(ctx, "dashboard top streamers", kWindowTopStreamers, advertiser_id),
    };
}

}  // namespace

// Defined outside the unnamed namespace so that other modules can link to it. No status counts all
// campaigns; a given one must match the stored text. A failed query is logged and returns 0, so a
// caller cannot tell it from an advertiser without campaigns.
std::int64_t count_advertiser_campaigns(Ctx& ctx, std::int64_t advertiser_id,
                                        const std::optional<std::string>& status) {
    auto value = best_effort(kLog, "campaign count", [&] {
        auto row = status ? ctx.db().query_one(kCountCampaignsOfStatus, advertiser_id, *status)
                          : ctx.db().query_one(kCountCampaigns, advertiser_id);
        return row ? row->i64(0) : std::int64_t{0};
    });
    return value.value_or(0);
}

// Both commands need a session, since their ownership checks start from the caller's user id. The
// statics keep the returned descriptor and its table alive for the whole run.
const ModuleDescriptor& ad_metrics_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "ad_campaign_metrics_live", .fn = bind<ad_campaign_metrics_live>(), .needs = Needs::Session},
        {.name = "ad_advertiser_dashboard", .fn = bind<ad_advertiser_dashboard>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"ad_metrics", kCommands};
    return kModule;
}

}  // namespace qzn

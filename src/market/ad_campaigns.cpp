#include "market/ad_campaigns.hpp"

#include <fmt/format.h>

#include "core/args.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "market/ad_catalog.hpp"
#include "market/ad_store.hpp"

namespace qzn {

namespace {

constexpr std::string_view kAdvertiserStatus = "SELECT status FROM ad_advertisers WHERE id = ?";
constexpr std::string_view kInsertCampaign =
    "INSERT INTO ad_campaigns (advertiser_id, name, format, category, target_audience, budget_total_cents, "
    "daily_cap_cents, cpm_cents, cpc_cents, starts_at, ends_at, creative_url, status) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'pending_review')";

// Staff list every campaign; anyone else only those of the advertisers he
// owns. Each form reads through the advertiser or the status index.
const AdListingQueries kListings = ad_listing_queries(kCampaignRowColumns, "ad_campaigns");

// The staff approval records who approved and when; the owner's own resume
// only restarts a campaign that was approved before and is paused now.
constexpr std::string_view kStaffApprove =
    "UPDATE ad_campaigns SET status = 'approved', reviewed_at = NOW(), reviewed_by = ? WHERE id = ?";
constexpr std::string_view kOwnerResume =
    "UPDATE ad_campaigns SET status = 'approved' WHERE id = ? AND status IN ('paused', 'approved') "
    "AND reviewed_at IS NOT NULL";

constexpr std::string_view kRunningApproved =
    "SELECT 1 FROM ad_campaigns WHERE id = ? AND status = 'approved' AND reviewed_at IS NOT NULL";

struct CampaignInput {
    std::int64_t advertiser_id = 0;
    std::string name;
    std::string format_as_sent;
    std::string category_as_sent;
    std::optional<std::string> target_audience;
    std::int64_t budget_total_cents = 0;
    std::int64_t daily_cap_cents = 0;
    std::int32_t cpm_cents = 0;
    std::int32_t cpc_cents = 0;
    std::string starts_at;
    std::string ends_at;
    std::optional<std::string> creative_url;
};

CampaignInput read_campaign(const Args& a) {
    const auto in = a.object("input", "CampaignCreateInput",
                             {"advertiser_id", "name", "format", "category", "target_audience", "budget_total_cents",
                              "daily_cap_cents", "cpm_cents", "cpc_cents", "starts_at", "ends_at", "creative_url"});
    CampaignInput c;
    c.advertiser_id = in.i64("advertiser_id");
    c.name = in.str("name");
    c.format_as_sent = in.str("format");
    c.category_as_sent = in.str("category");
    c.target_audience = in.opt_str("target_audience");
    c.budget_total_cents = in.i64("budget_total_cents");
    c.daily_cap_cents = in.i64("daily_cap_cents");
    c.cpm_cents = in.i32("cpm_cents");
    c.cpc_cents = in.i32("cpc_cents");
    c.starts_at = in.str("starts_at");
    c.ends_at = in.str("ends_at");
    c.creative_url = in.opt_str("creative_url");
    return c;
}

void check_category(std::string_view category) {
    if (is_blocked_ad_category(category)) fail("Catégorie non autorisée par politique Qu3nzo.");
    if (!is_allowed_ad_category(category)) fail("Catégorie inconnue. Voir ad_category_catalog.");
}

void require_approved_advertiser(Ctx& ctx, std::int64_t advertiser_id) {
    auto row = db_step("advertiser lookup", [&] { return ctx.db().query_one(kAdvertiserStatus, advertiser_id); });
    if (!row) fail("Annonceur introuvable.");
    if (row->opt_str(0) != std::optional<std::string>("approved"))
        fail("Annonceur en attente de validation. Campagne refusée.");
}

json ad_campaign_create(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto c = read_campaign(a);
    const auto uid = require_session(ctx, token);
    ensure_ads_tables(ctx);
    require_advertiser_owner(ctx, c.advertiser_id, uid);
    const auto format = trim_ws(c.format_as_sent);
    if (!is_ad_format(format)) fail("Format inconnu : {}. Voir ad_category_catalog.", c.format_as_sent);
    const auto category = trim_ws(c.category_as_sent);
    check_category(category);
    require_approved_advertiser(ctx, c.advertiser_id);
    if (c.budget_total_cents <= 0) fail("Budget total doit être positif.");
    if (!(c.starts_at < c.ends_at)) fail("La date de fin doit être postérieure à la date de début.");
    check_creative_url(ctx, c.creative_url);
    auto r = db_step("campaign insert", [&] {
        return ctx.db().exec(kInsertCampaign, c.advertiser_id, trim_ws(c.name), format, category, c.target_audience,
                             c.budget_total_cents, c.daily_cap_cents, c.cpm_cents, c.cpc_cents, trim_ws(c.starts_at),
                             trim_ws(c.ends_at), c.creative_url);
    });
    return static_cast<std::int64_t>(r.last_insert_id);
}

json ad_campaign_list(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto advertiser = a.opt_i64("advertiserId");
    const auto status = a.opt_str("status");
    const auto uid = require_session(ctx, token);
    ensure_ads_tables(ctx);
    const std::string filter(status ? trim_ws(*status) : std::string_view());
    auto rows = db_step("campaign list", [&] { return run_ad_listing(ctx, kListings, uid, advertiser, filter); });
    json list = json::array();
    for (const auto& row : rows) list.push_back(campaign_row_json(row));
    return list;
}

json change_status(Ctx& ctx, const Args& a, std::string_view status) {
    const auto token = read_token(a);
    const auto campaign_id = a.i64("campaignId");
    const auto uid = require_session(ctx, token);
    ensure_ads_tables(ctx);
    require_campaign_owner(ctx, campaign_id, uid);
    set_campaign_status(ctx, status, campaign_id);
    return nullptr;
}

json ad_campaign_pause(Ctx& ctx, const Args& a) {
    return change_status(ctx, a, "paused");
}

json ad_campaign_stop(Ctx& ctx, const Args& a) {
    return change_status(ctx, a, "ended");
}

json ad_campaign_resume(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto campaign_id = a.i64("campaignId");
    const auto uid = require_session(ctx, token);
    ensure_ads_tables(ctx);
    require_campaign_owner(ctx, campaign_id, uid);
    if (is_ad_staff(ctx, uid)) {
        auto r = db_step("campaign status update", [&] { return ctx.db().exec(kStaffApprove, uid, campaign_id); });
        if (r.affected_rows == 0 && !campaign_exists(ctx, campaign_id)) fail("Campagne introuvable.");
        return nullptr;
    }
    // One conditional statement: a campaign never approved, or not paused,
    // stays as it is, whatever another client does meanwhile.
    auto r = db_step("campaign status update", [&] { return ctx.db().exec(kOwnerResume, campaign_id); });
    // Changed rows are counted: resuming a running approved campaign changes
    // nothing and succeeds.
    if (r.affected_rows == 0 &&
        !db_step("campaign status update", [&] { return ctx.db().query_one(kRunningApproved, campaign_id); }))
        fail("Accès refusé : staff Qu3nzo requis.");
    return nullptr;
}

}  // namespace

const ModuleDescriptor& ad_campaigns_module() {
    static constexpr CommandBinding kCommands[] = {
        {"ad_campaign_create", ad_campaign_create}, {"ad_campaign_list", ad_campaign_list},
        {"ad_campaign_pause", ad_campaign_pause},   {"ad_campaign_resume", ad_campaign_resume},
        {"ad_campaign_stop", ad_campaign_stop},
    };
    static constexpr ModuleDescriptor kModule{"ad_campaigns", kCommands};
    return kModule;
}

}  // namespace qzn

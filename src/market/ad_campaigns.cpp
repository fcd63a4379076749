/*
 * Takes an ad campaign from creation through pause and resume to its end, and lists campaigns.
 * Creation checks ownership, format, category, the account's approval, budget, dates and creative,
 * then inserts the row as waiting for review. Pause and stop share one helper, while resume does
 * two jobs: staff approve a campaign with it, an owner restarts one. The two jobs meet in
 * `reviewed_at`, which the staff approval sets and the owner's resume demands. The handlers make
 * sure of the tables first and check the caller's rights before they write.
 */
#include "market/ad_campaigns.hpp"

#include <fmt/format.h>

#include "core/args.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "market/ad_catalog.hpp"
#include "market/ad_store.hpp"

namespace qzn {

namespace {

constexpr std::string_view kAdvertiserStatus = "SELECT status FROM ad_advertisers WHERE id = ?";
// The status is a literal, so a new campaign waits for review whatever the client sends.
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
// A paused campaign with a NULL `reviewed_at` matches nothing here, so pausing and resuming does
// not carry an owner past the staff approval. The reviewer and review time stay as the approval
// left them.
constexpr std::string_view kOwnerResume =
    "UPDATE ad_campaigns SET status = 'approved' WHERE id = ? AND status IN ('paused', 'approved') "
    "AND reviewed_at IS NOT NULL";

// Read after an owner's resume changed no row, to tell a campaign that is already running from one
// he may not start.
constexpr std::string_view kRunningApproved =
    "SELECT 1 FROM ad_campaigns WHERE id = ? AND status = 'approved' AND reviewed_at IS NOT NULL";

// The two `_as_sent` members keep the client's text, blanks included. `ad_campaign_create` checks
// and stores their trimmed forms, and quotes the raw format when it refuses it.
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

constexpr std::string_view record_name(const CampaignInput*) {
    return "CampaignCreateInput";
}
constexpr bool positional_form(const CampaignInput*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, CampaignInput>
void visit(V& v, R& r) {
    v.field("advertiser_id", r.advertiser_id);
    v.field("name", r.name);
    v.field("format", r.format_as_sent);
    v.field("category", r.category_as_sent);
    v.field("target_audience", r.target_audience);
    v.field("budget_total_cents", r.budget_total_cents);
    v.field("daily_cap_cents", r.daily_cap_cents);
    v.field("cpm_cents", r.cpm_cents);
    v.field("cpc_cents", r.cpc_cents);
    v.field("starts_at", r.starts_at);
    v.field("ends_at", r.ends_at);
    v.field("creative_url", r.creative_url);
}

struct CreateArgs {
    SessionToken token;
    CampaignInput input;
};
constexpr std::string_view record_name(const CreateArgs*) {
    return "CampaignCreateArgs";
}
template <typename V, typename R>
requires same_record<R, CreateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("input", r.input);
}

struct CampaignListArgs {
    SessionToken token;
    std::optional<std::int64_t> advertiser_id;
    std::optional<std::string> status;
};
constexpr std::string_view record_name(const CampaignListArgs*) {
    return "CampaignListArgs";
}
template <typename V, typename R>
requires same_record<R, CampaignListArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("advertiserId", r.advertiser_id);
    v.field("status", r.status);
}

struct CampaignIdArgs {
    SessionToken token;
    std::int64_t campaign_id = 0;
};
constexpr std::string_view record_name(const CampaignIdArgs*) {
    return "CampaignIdArgs";
}
template <typename V, typename R>
requires same_record<R, CampaignIdArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("campaignId", r.campaign_id);
}

// Blocked codes are tested first, because the second test would refuse them too but with the wrong
// reason: "alcohol" gets the policy message, an unlisted "toys" the one for unknown categories.
// Expects text already trimmed.
void check_category(std::string_view category) {
    if (is_blocked_ad_category(category)) fail("Catégorie non autorisée par politique Qu3nzo.");
    if (!is_allowed_ad_category(category)) fail("Catégorie inconnue. Voir ad_category_catalog.");
}

void require_approved_advertiser(Ctx& ctx, std::int64_t advertiser_id) {
    auto row = db_step("advertiser lookup", [&] { return ctx.db().query_one(kAdvertiserStatus, advertiser_id); });
    if (!row) fail("Annonceur introuvable.");
    // Optionals are compared, so a NULL status is simply unequal to "approved" and is refused like
    // a pending or rejected account.
    if (row->opt_str(0) != std::optional<std::string>("approved"))
        fail("Annonceur en attente de validation. Campagne refusée.");
}

std::int64_t ad_campaign_create(Ctx& ctx, const Caller& me, const CreateArgs& a) {
    const auto& c = a.input;
    const auto uid = me.user_id;
    ensure_ads_tables(ctx);
    // Ownership is settled before the other checks, so a caller who fails it is turned away before
    // a later message can tell him whether the account is approved.
    require_advertiser_owner(ctx, c.advertiser_id, uid);
    // A view into `a.input`, as is `category` below; both stay good through the insert because the
    // arguments outlive it.
    const auto format = trim_ws(c.format_as_sent);
    if (!is_ad_format(format)) fail("Format inconnu : {}. Voir ad_category_catalog.", c.format_as_sent);
    const auto category = trim_ws(c.category_as_sent);
    check_category(category);
    require_approved_advertiser(ctx, c.advertiser_id);
    // Zero is refused along with negative amounts, so the smallest budget is 1 cent.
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

std::vector<CampaignRow> ad_campaign_list(Ctx& ctx, const Caller& me, const CampaignListArgs& a) {
    const auto& advertiser = a.advertiser_id;
    const auto& status = a.status;
    const auto uid = me.user_id;
    ensure_ads_tables(ctx);
    // A missing status and a blank one both become the empty string, which gives `run_ad_listing`
    // a single form for no filter.
    const std::string filter(status ? trim_ws(*status) : std::string_view());
    auto rows = db_step("campaign list", [&] { return run_ad_listing(ctx, kListings, uid, advertiser, filter); });
    std::vector<CampaignRow> list;
    list.reserve(rows.size());
    for (const auto& row : rows) list.push_back(campaign_row_of(row));
    return list;
}

// The owner check must stay ahead of the update: `set_campaign_status` is given no user id and
// cannot tell who asks. The status comes from pause or stop as a literal, never from client text.
Nothing change_status(Ctx& ctx, std::int32_t uid, std::int64_t campaign_id, std::string_view status) {
    ensure_ads_tables(ctx);
    require_campaign_owner(ctx, campaign_id, uid);
    set_campaign_status(ctx, status, campaign_id);
    return nullptr;
}

Nothing ad_campaign_pause(Ctx& ctx, const Caller& me, const CampaignIdArgs& a) {
    return change_status(ctx, me.user_id, a.campaign_id, "paused");
}

Nothing ad_campaign_stop(Ctx& ctx, const Caller& me, const CampaignIdArgs& a) {
    return change_status(ctx, me.user_id, a.campaign_id, "ended");
}

// For an owner, a paused campaign approved earlier changes one row and succeeds. One already
// running changes none, but `kRunningApproved` finds it and the call succeeds. One still in
// pending_review changes none, is not found, and gets the refusal that asks for staff.
Nothing ad_campaign_resume(Ctx& ctx, const Caller& me, const CampaignIdArgs& a) {
    const auto campaign_id = a.campaign_id;
    const auto uid = me.user_id;
    ensure_ads_tables(ctx);
    require_campaign_owner(ctx, campaign_id, uid);
    if (is_ad_staff(ctx, uid)) {
        auto r = db_step("campaign status update", [&] { return ctx.db().exec(kStaffApprove, uid, campaign_id); });
        // Approving twice within one second by the same person writes the same values, so zero
        // changed rows may still be a success; only a campaign that does not exist fails.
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
        {.name = "ad_campaign_create", .fn = bind<ad_campaign_create>(), .needs = Needs::Session},
        {.name = "ad_campaign_list", .fn = bind<ad_campaign_list>(), .needs = Needs::Session},
        {.name = "ad_campaign_pause", .fn = bind<ad_campaign_pause>(), .needs = Needs::Session},
        {.name = "ad_campaign_resume", .fn = bind<ad_campaign_resume>(), .needs = Needs::Session},
        {.name = "ad_campaign_stop", .fn = bind<ad_campaign_stop>(), .needs = Needs::Session},
    };
    // No schema step is bound here; the handlers rely on their own calls to `ensure_ads_tables`.
    static constexpr ModuleDescriptor kModule{"ad_campaigns", kCommands};
    return kModule;
}

}  // namespace qzn

/*
 * Creates the advertising tables on demand and gives the ads code its shared access checks, row
 * conversions, listings and revenue split. Schema work runs through ensure_ads_tables, which has
 * to come before statements on these tables. The owner checks and the listings both rest on
 * is_ad_staff: staff reach everything, other users only what their own advertiser accounts hold.
 * For money, a share tier is read first, then turned into basis points, then applied to an amount
 * in cents.
 */
#include "market/ad_store.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "accounts/staff_roles.hpp"
#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/log.hpp"
#include "core/network_settings.hpp"
#include "core/text.hpp"
#include "platform/net_guard.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"ads"};

// owner_user_id may be NULL; such an account belongs to no user, and only staff pass its owner
// check. kyc_status and status are separate columns with their own defaults, so one can change
// without the other.
constexpr std::string_view kCreateAdvertisers =
    "CREATE TABLE IF NOT EXISTS ad_advertisers ("
    "id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
    "owner_user_id INT NULL, "
    "company_name VARCHAR(160) NOT NULL, "
    "contact_email VARCHAR(255) NOT NULL, "
    "siret VARCHAR(32) NULL, "
    "sector VARCHAR(48) NOT NULL, "
    "kyc_status VARCHAR(24) NOT NULL DEFAULT 'submitted', "
    "kyc_payload TEXT NULL, "
    "status VARCHAR(24) NOT NULL DEFAULT 'pending_review', "
    "created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "reviewed_at DATETIME NULL, "
    "reviewed_by INT NULL, "
    "review_notes TEXT NULL, "
    "KEY idx_ad_adv_status (status, created_at), "
    "KEY idx_ad_adv_owner (owner_user_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// COUNT gives one row holding 0 or 1 here, and DATABASE() keeps a table of the same name in
// another schema from being counted.
constexpr std::string_view kOwnerColumnProbe =
    "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
    "TABLE_NAME = 'ad_advertisers' AND COLUMN_NAME = 'owner_user_id'";
// Column and index are added in one statement, so finding the column is enough to know that this
// step has run.
constexpr std::string_view kAddOwnerColumn =
    "ALTER TABLE ad_advertisers ADD COLUMN owner_user_id INT NULL, ADD INDEX idx_ad_adv_owner (owner_user_id)";

// A new campaign starts as 'pending_review' and is not served until its status becomes 'approved'.
// A daily_cap_cents of 0, the default, means no daily limit to the candidate query, while a
// budget_total_cents of 0 leaves nothing to spend and keeps the campaign out.
constexpr std::string_view kCreateCampaigns =
    "CREATE TABLE IF NOT EXISTS ad_campaigns ("
    "id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
    "advertiser_id BIGINT NOT NULL, "
    "name VARCHAR(160) NOT NULL, "
    "format VARCHAR(32) NOT NULL, "
    "category VARCHAR(48) NOT NULL, "
    "target_audience TEXT NULL, "
    "budget_total_cents BIGINT NOT NULL DEFAULT 0, "
    "daily_cap_cents BIGINT NOT NULL DEFAULT 0, "
    "cpm_cents INT NOT NULL DEFAULT 0, "
    "cpc_cents INT NOT NULL DEFAULT 0, "
    "starts_at DATETIME NOT NULL, "
    "ends_at DATETIME NOT NULL, "
    "creative_url VARCHAR(512) NULL, "
    "status VARCHAR(24) NOT NULL DEFAULT 'pending_review', "
    "created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "reviewed_at DATETIME NULL, "
    "reviewed_by INT NULL, "
    "review_notes TEXT NULL, "
    "KEY idx_ad_camp_status (status, created_at), "
    "KEY idx_ad_camp_adv (advertiser_id, created_at)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kStreamerTierProbe =
    "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
    "TABLE_NAME = 'users' AND COLUMN_NAME = 'streamer_tier'";
// The column stays NULL for existing users, and share_tier then falls back to the account tier.
constexpr std::string_view kAddStreamerTier = "ALTER TABLE users ADD COLUMN streamer_tier VARCHAR(16) NULL";

// Each row keeps the gross amount and the streamer's part side by side: budgets are summed from
// the gross. The dedupe index is not unique, so it speeds up the search for a repeated view but
// does not refuse one. Rows with fraud_flag set stay in the table and are left out of the budget
// sums.
constexpr std::string_view kCreateImpressions =
    "CREATE TABLE IF NOT EXISTS ad_impressions ("
    "id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
    "campaign_id BIGINT NOT NULL, "
    "streamer_id INT NOT NULL, "
    "viewer_country VARCHAR(8) NULL, "
    "viewer_fp_hash VARCHAR(64) NULL, "
    "revenue_gross_cents BIGINT NOT NULL DEFAULT 0, "
    "revenue_streamer_cents BIGINT NOT NULL DEFAULT 0, "
    "fraud_flag TINYINT NOT NULL DEFAULT 0, "
    "recorded_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "KEY idx_imp_streamer_recent (streamer_id, recorded_at), "
    "KEY idx_imp_campaign_recent (campaign_id, recorded_at), "
    "KEY idx_imp_dedupe (campaign_id, viewer_fp_hash, recorded_at)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// Clicks count against the same campaign budget as impressions, so a new money or fraud column
// usually has to be added to both tables.
constexpr std::string_view kCreateClicks =
    "CREATE TABLE IF NOT EXISTS ad_clicks ("
    "id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
    "campaign_id BIGINT NOT NULL, "
    "streamer_id INT NOT NULL, "
    "viewer_fp_hash VARCHAR(64) NULL, "
    "revenue_gross_cents BIGINT NOT NULL DEFAULT 0, "
    "revenue_streamer_cents BIGINT NOT NULL DEFAULT 0, "
    "fraud_flag TINYINT NOT NULL DEFAULT 0, "
    "recorded_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "KEY idx_clk_streamer_recent (streamer_id, recorded_at), "
    "KEY idx_clk_campaign_recent (campaign_id, recorded_at), "
    "KEY idx_clk_dedupe (campaign_id, viewer_fp_hash, recorded_at)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The default status 'pending' is one of those that hold money, so a new request lowers the
// available balance from the moment it is inserted.
constexpr std::string_view kCreatePayouts =
    "CREATE TABLE IF NOT EXISTS ad_payouts ("
    "id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
    "streamer_id INT NOT NULL, "
    "amount_cents BIGINT NOT NULL, "
    "method VARCHAR(16) NOT NULL, "
    "status VARCHAR(16) NOT NULL DEFAULT 'pending', "
    "requested_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "processed_at DATETIME NULL, "
    "notes TEXT NULL, "
    "KEY idx_payouts_streamer (streamer_id, requested_at)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The primary key on user_id is what turns a second save into an update in the upsert of the
// preferences. updated_at also moves when a serve stamps last_ad_at, so it does not tell when the
// user last edited the choices.
constexpr std::string_view kCreatePrefs =
    "CREATE TABLE IF NOT EXISTS streamer_ad_prefs ("
    "user_id INT NOT NULL PRIMARY KEY, "
    "enabled TINYINT NOT NULL DEFAULT 0, "
    "blocked_categories TEXT NULL, "
    "formats_enabled TEXT NULL, "
    "last_ad_at DATETIME NULL, "
    "last_ad_per_format TEXT NULL, "
    "updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The unique key allows one block per campaign and country, and its column order also suits the
// lookup by both values in the candidate query.
constexpr std::string_view kCreateGeoBlocks =
    "CREATE TABLE IF NOT EXISTS ad_geo_blocks ("
    "id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
    "campaign_id BIGINT NOT NULL, "
    "country_code VARCHAR(8) NOT NULL, "
    "reason VARCHAR(120) NULL, "
    "UNIQUE KEY uniq_camp_country (campaign_id, country_code)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// A creative belongs to an advertiser, not to a campaign; the link to a campaign goes through
// ab_test_variants.
constexpr std::string_view kCreateCreatives =
    "CREATE TABLE IF NOT EXISTS ad_creatives ("
    "id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
    "advertiser_id BIGINT NOT NULL, "
    "name VARCHAR(160) NOT NULL, "
    "format VARCHAR(32) NOT NULL, "
    "asset_url VARCHAR(512) NULL, "
    "copy_text TEXT NULL, "
    "status VARCHAR(24) NOT NULL DEFAULT 'pending_review', "
    "review_notes TEXT NULL, "
    "reviewed_at DATETIME NULL, "
    "reviewed_by INT NULL, "
    "created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "KEY idx_ad_crea_adv (advertiser_id, created_at), "
    "KEY idx_ad_crea_status (status, created_at)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The key on campaign_id is not unique, since a campaign can have several variants. The table
// itself does not refuse the same label twice within one campaign.
constexpr std::string_view kCreateVariants =
    "CREATE TABLE IF NOT EXISTS ab_test_variants ("
    "id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
    "campaign_id BIGINT NOT NULL, "
    "label VARCHAR(64) NOT NULL, "
    "creative_id BIGINT NOT NULL, "
    "weight_bps INT NOT NULL DEFAULT 5000, "
    "created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "KEY idx_ab_campaign (campaign_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The payment service writes these two; the ads step creates them with the
// columns the revenue reports read, so a fresh database answers zeros.
constexpr std::string_view kCreatePayments =
    "CREATE TABLE IF NOT EXISTS payments ("
    "id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
    "creator_id INT NOT NULL, "
    "payer_id INT NULL, "
    "kind VARCHAR(32) NOT NULL, "
    "gross_cents BIGINT NOT NULL DEFAULT 0, "
    "fee_cents BIGINT NOT NULL DEFAULT 0, "
    "direct_transfer TINYINT NOT NULL DEFAULT 0, "
    "status VARCHAR(24) NOT NULL DEFAULT 'succeeded', "
    "created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "KEY idx_payments_creator (creator_id, status, created_at), "
    "KEY idx_payments_status (status, created_at)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// With user_id as the primary key, a user has at most one payout account row.
constexpr std::string_view kCreateCreatorAccounts =
    "CREATE TABLE IF NOT EXISTS creator_accounts ("
    "user_id INT NOT NULL PRIMARY KEY, "
    "stripe_account_id VARCHAR(64) NULL, "
    "payouts_enabled TINYINT NOT NULL DEFAULT 0, "
    "updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// One table to create; the label names the step passed to db_step. The views point at constants,
// so nothing has to be kept alive for them.
struct CreateStep {
    std::string_view label;
    std::string_view sql;
};

// The tables that need no column probe. None of the statements declares a foreign key, so their
// order is free, and a further table only needs a line here.
constexpr CreateStep kLateTables[] = {
    {"ad_impressions create", kCreateImpressions},
    {"ad_clicks create", kCreateClicks},
    {"ad_payouts create", kCreatePayouts},
    {"streamer_ad_prefs create", kCreatePrefs},
    {"ad_geo_blocks create", kCreateGeoBlocks},
    {"ad_creatives create", kCreateCreatives},
    {"ab_test_variants create", kCreateVariants},
    {"payments create", kCreatePayments},
    {"creator_accounts create", kCreateCreatorAccounts},
};

// Adds a probed column; another client adding it between the probe and the
// ALTER counts as added.
void add_probed_column(db::Connection& conn, std::string_view probe_label, std::string_view probe,
                       std::string_view alter_label, std::string_view alter) {
    auto count = db_step(probe_label, [&] { return conn.query_one(probe); });
    // The probe selects a single COUNT, read by position. A count above 0 ends the step, so the
    // ALTER is not repeated on a database that has the column.
    if (count && count->i64(0) > 0) return;
    db_step(alter_label, [&] { exec_schema_change(conn, alter); });
}

constexpr std::string_view kAdvertiserOwner = "SELECT owner_user_id FROM ad_advertisers WHERE id = ? LIMIT 1";
// The inner join means a campaign whose advertiser row is gone gives no row, and is then reported
// as not found.
constexpr std::string_view kCampaignOwner =
    "SELECT a.owner_user_id FROM ad_campaigns c JOIN ad_advertisers a ON a.id = c.advertiser_id "
    "WHERE c.id = ? LIMIT 1";
constexpr std::string_view kSetCampaignStatus = "UPDATE ad_campaigns SET status = ? WHERE id = ?";
// Matches the VARCHAR(512) of creative_url. The column counts characters and this limit counts
// bytes, so a text that passes always fits.
constexpr std::size_t kMaxCreativeUrlBytes = 512;
constexpr std::string_view kCampaignExists = "SELECT 1 FROM ad_campaigns WHERE id = ? LIMIT 1";
// The column order matters: fetch_share_tier reads the two values by position and hands them to
// share_tier in this order.
constexpr std::string_view kShareTierRead = "SELECT streamer_tier, tier FROM users WHERE id = ? LIMIT 1";

// A NULL owner reads as an empty optional, which never equals one holding a user id. An account
// without an owner therefore matches nobody, and neither does a missing row.
bool owner_is(const std::optional<db::Row>& row, std::int32_t user_id) {
    return row && row->opt_i32(0) == std::optional<std::int32_t>(user_id);
}

}  // namespace

// Runs its steps under the "ads" key of ensure_once, on one connection. Each statement accepts a
// database that already has its table or column, so the sequence can be repeated from the start.
void ensure_ads_tables(Ctx& ctx) {
    ensure_once(ctx, "ads", [&] {
        auto conn = db_step("ads tables", [&] { return ctx.db().acquire(); });
        db_step("ad_advertisers create", [&] { return exec_schema_change(*conn, kCreateAdvertisers); });
        // The probe follows the CREATE because it needs the table. On a new database the CREATE
        // has already made the column and the probe ends there; on a table that lacks it, the
        // CREATE changes nothing and the ALTER adds it.
        add_probed_column(*conn, "owner_user_id introspect", kOwnerColumnProbe,
                          "ALTER ad_advertisers add owner_user_id", kAddOwnerColumn);
        db_step("ad_campaigns create", [&] { return exec_schema_change(*conn, kCreateCampaigns); });
        // This step changes the users table, which is not created here and must already exist.
        add_probed_column(*conn, "streamer_tier introspect", kStreamerTierProbe, "ALTER users add streamer_tier",
                          kAddStreamerTier);
        for (const auto& step : kLateTables) db_step(step.label, [&] { return exec_schema_change(*conn, step.sql); });
    });
}

// Reads columns by name, so a query feeding it must select every name used here. kyc_payload and
// reviewed_by are left out of the profile.
AdvertiserProfile advertiser_profile_of(const db::Row& row) {
    return AdvertiserProfile{
        .id = row.i64("id"),
        .company_name = row.str("company_name"),
        .contact_email = row.str("contact_email"),
        .siret = opt_str_or_none(row, "siret"),
        .sector = row.str("sector"),
        .kyc_status = row.str("kyc_status"),
        .status = row.str("status"),
        .created_at = row.str("created_at"),
        .reviewed_at = opt_str_or_none(row, "reviewed_at"),
        .review_notes = opt_str_or_none(row, "review_notes"),
    };
}

// The widths follow the table: amounts in BIGINT columns are read as 64 bits, the two INT prices
// as 32. Review notes and reviewer are not carried, so a streamer who is served this row does not
// receive them.
CampaignRow campaign_row_of(const db::Row& row) {
    return CampaignRow{
        .id = row.i64("id"),
        .advertiser_id = row.i64("advertiser_id"),
        .name = row.str("name"),
        .format = row.str("format"),
        .category = row.str("category"),
        .target_audience = opt_str_or_none(row, "target_audience"),
        .budget_total_cents = row.i64("budget_total_cents"),
        .daily_cap_cents = row.i64("daily_cap_cents"),
        .cpm_cents = row.i32("cpm_cents"),
        .cpc_cents = row.i32("cpc_cents"),
        .starts_at = row.str("starts_at"),
        .ends_at = row.str("ends_at"),
        .creative_url = opt_str_or_none(row, "creative_url"),
        .status = row.str("status"),
        .created_at = row.str("created_at"),
    };
}

bool is_ad_staff(Ctx& ctx, std::int32_t user_id) {
    // Only the four known roles count; an empty or unknown text is no role,
    // and a failed read reads as no role.
    auto role = fetch_staff_role(ctx, user_id);
    return role && parse_staff_role(*role).has_value();
}

// Returns only for staff; the refusal is raised as an error, so callers need no result to test.
void require_staff(Ctx& ctx, std::int32_t user_id) {
    if (!is_ad_staff(ctx, user_id)) fail("Accès refusé : staff Qu3nzo requis.");
}

// The session is checked first because the role lookup needs its user id. That id is returned so
// the caller can record who acted without resolving the token again.
std::int32_t require_staff_token(Ctx& ctx, const SessionToken& token) {
    const auto uid = require_session(ctx, token, SessionRefusal::Invalid);
    require_staff(ctx, uid);
    return uid;
}

// Passes for the owner and for staff. A missing account is reported before ownership is looked at,
// and the staff role is read only when the user is not the owner.
void require_advertiser_owner(Ctx& ctx, std::int64_t advertiser_id, std::int32_t user_id) {
    auto row = db_step("advertiser owner lookup", [&] { return ctx.db().query_one(kAdvertiserOwner, advertiser_id); });
    if (!row) fail("Annonceur introuvable.");
    if (owner_is(row, user_id)) return;
    if (!is_ad_staff(ctx, user_id)) fail("Accès refusé : ce compte annonceur ne t'appartient pas.");
}

// A campaign has no owner column of its own: its owner is the user of the advertiser it belongs
// to, found through the join.
void require_campaign_owner(Ctx& ctx, std::int64_t campaign_id, std::int32_t user_id) {
    auto row = db_step("campaign owner lookup", [&] { return ctx.db().query_one(kCampaignOwner, campaign_id); });
    if (!row) fail("Campagne introuvable.");
    if (owner_is(row, user_id)) return;
    if (!is_ad_staff(ctx, user_id)) fail("Accès refusé : cette campagne ne t'appartient pas.");
}

// The status text is written as given, so the caller must pass one of the values the other queries
// expect. The extra existence query runs only when no row changed.
void set_campaign_status(Ctx& ctx, std::string_view status, std::int64_t campaign_id) {
    auto r = db_step("campaign status update", [&] { return ctx.db().exec(kSetCampaignStatus, status, campaign_id); });
    // The connection counts changed rows: a status the campaign already has
    // changes nothing and still succeeds.
    if (r.affected_rows == 0 && !campaign_exists(ctx, campaign_id)) fail("Campagne introuvable.");
}

// Uses the step label of the update because it serves as that update's second half. The row's
// content is ignored; only its presence counts.
bool campaign_exists(Ctx& ctx, std::int64_t campaign_id) {
    return db_step("campaign status update", [&] { return ctx.db().query_one(kCampaignExists, campaign_id); })
        .has_value();
}

// Builds the eight statements of a listing: four for staff and four limited to the user's own
// advertisers. Columns and table are pasted into the SQL text, so they must be constants of the
// program; filter values go through placeholders.
AdListingQueries ad_listing_queries(std::string_view columns, std::string_view table) {
    // An empty condition leaves out the WHERE keyword too. With columns "id", table "ad_campaigns"
    // and "status = ?", the text is "SELECT id FROM ad_campaigns WHERE status = ? ORDER BY
    // created_at DESC LIMIT 200".
    const auto form = [&](std::string_view where) {
        return fmt::format("SELECT {} FROM {}{}{} ORDER BY created_at DESC LIMIT 200", columns, table,
                           where.empty() ? "" : " WHERE ", where);
    };
    // The ownership condition comes first, so the user id is the first value bound in each of
    // these forms.
    const auto own = [&](std::string_view more) { return form(fmt::format("{}{}", kOwnAdvertiserCondition, more)); };
    // The members are filled by position, so this order must stay the same as the declaration of
    // AdListingQueries.
    return AdListingQueries{
        form(""), form("advertiser_id = ?"),     form("status = ?"),     form("advertiser_id = ? AND status = ?"),
        own(""),  own(" AND advertiser_id = ?"), own(" AND status = ?"), own(" AND advertiser_id = ? AND status = ?"),
    };
}

// An empty status means no status filter, whereas an advertiser id that is present always filters,
// even when it is 0. The case with both filters is tested first, since either single test would
// also be true for it.
db::Rows run_ad_listing(Ctx& ctx, const AdListingQueries& q, std::int32_t user_id,
                        const std::optional<std::int64_t>& advertiser_id, const std::string& status) {
    auto& pool = ctx.db();
    if (is_ad_staff(ctx, user_id)) {
        if (advertiser_id && !status.empty()) return pool.query(q.by_advertiser_status, *advertiser_id, status);
        if (advertiser_id) return pool.query(q.by_advertiser, *advertiser_id);
        if (!status.empty()) return pool.query(q.by_status, status);
        return pool.query(q.all);
    }
    // For other users the filters are joined to the ownership condition with AND, so a given
    // advertiser id can only narrow the result, never widen it.
    if (advertiser_id && !status.empty())
        return pool.query(q.own_by_advertiser_status, user_id, *advertiser_id, status);
    if (advertiser_id) return pool.query(q.own_by_advertiser, user_id, *advertiser_id);
    if (!status.empty()) return pool.query(q.own_by_status, user_id, status);
    return pool.query(q.own, user_id);
}

void check_creative_url(Ctx& ctx, const std::optional<std::string>& url) {
    // A creative address is optional: absent and empty are both accepted without a check.
    if (!url || url->empty()) return;
    constexpr std::string_view kRefusal = "Adresse de créative invalide (https requis).";
    // Byte for byte: the stored text is what pages load, so no surrounding
    // blank or capitalised scheme is left for a browser to tidy up.
    if (url->size() > kMaxCreativeUrlBytes || !url->starts_with("https://")) fail(std::string(kRefusal));
    // The length and prefix tests above need no name lookup, so they run before the guard.
    try {
        const platform::HostResolver resolver(ctx.state<NetworkSettings>().preview_host_map);
        const auto guarded = platform::guard_outbound_url(*url, resolver);
        // This refusal is raised inside the try, caught below and raised again with the same text.
        if (guarded.url.scheme != "https") fail(std::string(kRefusal));
    } catch (const std::exception&) {
        // Any refusal of the guard (scheme, parse, internal or unknown host)
        // is the same answer for the advertiser.
        fail(std::string(kRefusal));
    }
}

// Reduces two stored tiers to "normal", "contributor" or "official", the names the share tables
// know.
std::string share_tier(const std::optional<std::string>& streamer_tier,
                       const std::optional<std::string>& account_tier) {
    // A streamer tier that is not blank decides alone, even when its value is unknown: "bronze"
    // beside an account tier of "owner" gives "normal", not "official". The account tier matters
    // only when the first is NULL or blank.
    if (streamer_tier && !trim_ws(*streamer_tier).empty()) {
        const auto t = *streamer_tier;
        return t == "contributor" || t == "official" ? t : std::string("normal");
    }
    if (!account_tier) return "normal";
    // "owner" exists only as an account tier and has no column in the share tables, so it is paid
    // as "official".
    if (*account_tier == "official" || *account_tier == "owner") return "official";
    if (*account_tier == "contributor") return "contributor";
    return "normal";
}

// For callers that already hold a connection. A missing user and a failed read both give "normal",
// the tier with the smallest streamer share, so a failure does not stop the caller but does change
// the split it computes.
std::string fetch_share_tier(db::Connection& conn, std::int32_t user_id) {
    try {
        auto row = conn.query_one(kShareTierRead, user_id);
        if (!row) return "normal";
        return share_tier(row->opt_str(0), row->opt_str(1));
    } catch (const db::DbError& e) {
        kLog.warn("share tier read: {}", e.what());
        return "normal";
    }
}

// The inner call handles its own read errors, so this catch is there for a connection that cannot
// be acquired.
std::string fetch_share_tier(Ctx& ctx, std::int32_t user_id) {
    try {
        auto conn = ctx.db().acquire();
        return fetch_share_tier(*conn, user_id);
    } catch (const db::DbError& e) {
        kLog.warn("share tier read: {}", e.what());
        return "normal";
    }
}

// The streamer's part of ad revenue in basis points, where 10000 is the whole. Each value is the
// complement of the kAd entry in platform_share_bps (7500 and 2500 for "contributor"), so the two
// must change together.
std::int32_t streamer_revshare_bps(std::string_view tier) {
    if (tier == "contributor") return 7500;
    if (tier == "official") return 10000;
    return 5000;
}

std::int32_t platform_share_bps(std::string_view tier, RevenueKind kind) {
    // Selects the column shared by the three tables: 0 for normal, 1 for contributor, 2 for
    // official. An unknown tier lands in column 0. A contributor's donation thus gives
    // kDonation[1], 1500, or 15 %.
    const int column = tier == "official" ? 2 : tier == "contributor" ? 1 : 0;
    static constexpr std::int32_t kDonation[] = {3000, 1500, 500};
    static constexpr std::int32_t kSubscription[] = {2500, 1500, 500};
    static constexpr std::int32_t kAd[] = {5000, 2500, 0};
    switch (kind) {
        case RevenueKind::Donation: return kDonation[column];
        case RevenueKind::Subscription: return kSubscription[column];
        case RevenueKind::Ad: return kAd[column];
    }
    // Reached only by a value outside the enumerators, which is charged as a donation of the
    // normal tier.
    return kDonation[0];
}

// The commission is taken on what remains after the fee. With gross 1000, fee 40 and 1500 basis
// points, the net is 960 and the result 144. The division drops fractions: a net of 333 gives
// 49.95, so 49, and the lost part stays with the creator.
std::int64_t platform_commission_cents(std::int64_t gross_cents, std::int64_t fee_cents, std::int32_t bps) {
    const std::int64_t gross = std::max<std::int64_t>(gross_cents, 0);
    // Gross is raised to at least 0 first, because std::clamp requires a lower bound no greater
    // than the upper. A fee above the gross is cut to it, so the net is never negative.
    const std::int64_t fee = std::clamp<std::int64_t>(fee_cents, 0, gross);
    // The product is formed in 128 bits: at 10000 basis points a net above about 9.2e14 cents
    // would overflow 64 bits. For rates from 0 to 10000 the quotient is no larger than the net, so
    // the cast back loses nothing.
    const __int128 net = gross - fee;
    return static_cast<std::int64_t>(net * bps / 10000);
}

}  // namespace qzn

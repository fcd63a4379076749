#pragma once
// Advertising: the nine tables and the late `users.streamer_tier` column,
// the records several commands answer (advertiser profile, campaign row),
// the access checks every advertising command runs, and the revenue tier
// and share rates the serving and revenue modules price with.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/guards.hpp"
#include "core/json.hpp"
#include "core/records.hpp"

namespace qzn {

// --- Tables -----------------------------------------------------------------

// Creates the advertising tables and adds `ad_advertisers.owner_user_id` and
// `users.streamer_tier` where missing, once per process and database. Throws
// CommandError "{step}: {e}" naming the first failing step.
void ensure_ads_tables(Ctx& ctx);

// The pause between two ads served into one streamer's slot, in seconds.
inline constexpr std::int64_t kAdSlotCooldownSecs = 300;

// Every time in an advertising reply, formatted by the database.
inline constexpr std::string_view kAdTimeFormat = "%Y-%m-%dT%H:%i:%sZ";

// --- Shared records ---------------------------------------------------------

// The select list of an advertiser profile over `ad_advertisers` (ten
// columns, times formatted); read back with `advertiser_profile_of`.
inline constexpr std::string_view kAdvertiserProfileColumns =
    "id, company_name, contact_email, siret, sector, kyc_status, status, "
    "DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at, "
    "DATE_FORMAT(reviewed_at, '%Y-%m-%dT%H:%i:%sZ') AS reviewed_at, review_notes";
struct AdvertiserProfile {
    std::int64_t id = 0;
    std::string company_name;
    std::string contact_email;
    std::optional<std::string> siret;
    std::string sector;
    std::string kyc_status;
    std::string status;
    std::string created_at;
    std::optional<std::string> reviewed_at;
    std::optional<std::string> review_notes;
};
constexpr std::string_view record_name(const AdvertiserProfile*) {
    return "AdvertiserProfile";
}
template <typename V, typename R>
requires same_record<R, AdvertiserProfile>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("company_name", r.company_name);
    v.field("contact_email", r.contact_email);
    v.field("siret", r.siret);
    v.field("sector", r.sector);
    v.field("kyc_status", r.kyc_status);
    v.field("status", r.status);
    v.field("created_at", r.created_at);
    v.field("reviewed_at", r.reviewed_at);
    v.field("review_notes", r.review_notes);
}
AdvertiserProfile advertiser_profile_of(const db::Row& row);

// The select list of a campaign row over `ad_campaigns` (fifteen columns,
// times formatted); read back with `campaign_row_of`. A query joining
// other tables names `ad_campaigns` as `c` and uses the prefixed form.
inline constexpr std::string_view kCampaignRowColumns =
    "id, advertiser_id, name, format, category, target_audience, budget_total_cents, daily_cap_cents, "
    "cpm_cents, cpc_cents, DATE_FORMAT(starts_at, '%Y-%m-%dT%H:%i:%sZ') AS starts_at, "
    "DATE_FORMAT(ends_at, '%Y-%m-%dT%H:%i:%sZ') AS ends_at, creative_url, status, "
    "DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at";
inline constexpr std::string_view kCampaignRowColumnsOfC =
    "c.id, c.advertiser_id, c.name, c.format, c.category, c.target_audience, c.budget_total_cents, "
    "c.daily_cap_cents, c.cpm_cents, c.cpc_cents, DATE_FORMAT(c.starts_at, '%Y-%m-%dT%H:%i:%sZ') AS starts_at, "
    "DATE_FORMAT(c.ends_at, '%Y-%m-%dT%H:%i:%sZ') AS ends_at, c.creative_url, c.status, "
    "DATE_FORMAT(c.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at";
struct CampaignRow {
    std::int64_t id = 0;
    std::int64_t advertiser_id = 0;
    std::string name;
    std::string format;
    std::string category;
    std::optional<std::string> target_audience;
    std::int64_t budget_total_cents = 0;
    std::int64_t daily_cap_cents = 0;
    std::int32_t cpm_cents = 0;
    std::int32_t cpc_cents = 0;
    std::string starts_at;
    std::string ends_at;
    std::optional<std::string> creative_url;
    std::string status;
    std::string created_at;
};
constexpr std::string_view record_name(const CampaignRow*) {
    return "CampaignRow";
}
template <typename V, typename R>
requires same_record<R, CampaignRow>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("advertiser_id", r.advertiser_id);
    v.field("name", r.name);
    v.field("format", r.format);
    v.field("category", r.category);
    v.field("target_audience", r.target_audience);
    v.field("budget_total_cents", r.budget_total_cents);
    v.field("daily_cap_cents", r.daily_cap_cents);
    v.field("cpm_cents", r.cpm_cents);
    v.field("cpc_cents", r.cpc_cents);
    v.field("starts_at", r.starts_at);
    v.field("ends_at", r.ends_at);
    v.field("creative_url", r.creative_url);
    v.field("status", r.status);
    v.field("created_at", r.created_at);
}
CampaignRow campaign_row_of(const db::Row& row);

// --- Access checks ----------------------------------------------------------
// Every check fails closed: a read that fails refuses.

// Whether the user holds one of the four staff roles; a failed read answers
// false, except a database server that is down or silent, whose failure
// passes on.
bool is_ad_staff(Ctx& ctx, std::int32_t user_id);

// Fails with "Accès refusé : staff Qu3nzo requis." unless the user is staff.
void require_staff(Ctx& ctx, std::int32_t user_id);

// The staff reports' opening: the trimmed token's user, who must be staff.
// Fails with "Session invalide." or "Accès refusé : staff Qu3nzo requis.".
std::int32_t require_staff_token(Ctx& ctx, const SessionToken& token);

// The owner of the advertiser, or staff, passes. Fails with
// "Annonceur introuvable.", "Accès refusé : ce compte annonceur ne
// t'appartient pas." or "advertiser owner lookup: {e}".
void require_advertiser_owner(Ctx& ctx, std::int64_t advertiser_id, std::int32_t user_id);

// The owner of the campaign's advertiser, or staff, passes. Fails with
// "Campagne introuvable.", "Accès refusé : cette campagne ne t'appartient
// pas." or "campaign owner lookup: {e}".
void require_campaign_owner(Ctx& ctx, std::int64_t campaign_id, std::int32_t user_id);

// Writes the campaign's status; fails with "Campagne introuvable." when no
// row matched, or "campaign status update: {e}".
void set_campaign_status(Ctx& ctx, std::string_view status, std::int64_t campaign_id);

// Whether the campaign has a row; fails with "campaign status update: {e}".
bool campaign_exists(Ctx& ctx, std::int64_t campaign_id);

// The advertiser ids a non-staff caller may read (his own), as the SQL
// condition used by the listings: "advertiser_id IN (SELECT id FROM
// ad_advertisers WHERE owner_user_id = ?)".
inline constexpr std::string_view kOwnAdvertiserCondition =
    "advertiser_id IN (SELECT id FROM ad_advertisers WHERE owner_user_id = ?)";

// The eight forms of a per-advertiser listing (campaigns, creatives): staff
// read every row, anyone else the rows of the advertisers he owns; each
// filtered or not by advertiser and by status, newest first, 200 at most.
// `columns` and `table` are the caller's constants.
struct AdListingQueries {
    std::string all, by_advertiser, by_status, by_advertiser_status;
    std::string own, own_by_advertiser, own_by_status, own_by_advertiser_status;
};
AdListingQueries ad_listing_queries(std::string_view columns, std::string_view table);

// Runs the form for the caller: `status` empty means no status filter.
// Database failures are left to the caller's step.
db::Rows run_ad_listing(Ctx& ctx, const AdListingQueries& queries, std::int32_t user_id,
                        const std::optional<std::int64_t>& advertiser_id, const std::string& status);

// --- Creative addresses ----------------------------------------------------

// Viewers' pages load a creative's address: it is empty, or https within 512
// bytes to a host the outbound guard does not judge internal. Fails with
// "Adresse de créative invalide (https requis).". Absent passes.
void check_creative_url(Ctx& ctx, const std::optional<std::string>& url);

// --- Revenue tier and shares ------------------------------------------------

// The tier every share and commission is priced with: `streamer_tier` when
// it is set (not NULL, not blank), else the account tier, the owner account
// counting as "official". Answers "normal", "contributor" or "official".
std::string share_tier(const std::optional<std::string>& streamer_tier, const std::optional<std::string>& account_tier);

// The same read from `users` on the caller's connection (inside its
// transaction when it has one); a missing row or a failed read answers
// "normal".
std::string fetch_share_tier(db::Connection& conn, std::int32_t user_id);
std::string fetch_share_tier(Ctx& ctx, std::int32_t user_id);

// The share tier as a select expression over `users u`, for grouped queries.
inline constexpr std::string_view kShareTierSql =
    "CASE WHEN u.streamer_tier IN ('normal', 'contributor', 'official') THEN u.streamer_tier "
    "WHEN TRIM(COALESCE(u.streamer_tier, '')) <> '' THEN 'normal' "
    "WHEN u.tier IN ('official', 'owner') THEN 'official' "
    "WHEN u.tier = 'contributor' THEN 'contributor' ELSE 'normal' END";

// The streamer's share of an ad event in basis points: normal 5000,
// contributor 7500, official 10000, anything else 5000.
std::int32_t streamer_revshare_bps(std::string_view tier);

enum class RevenueKind { Donation, Subscription, Ad };

// The platform's commission in basis points on creator revenue of `kind`
// for the tier (normal / contributor / official): donations 3000/1500/500,
// subscriptions 2500/1500/500, ads 5000/2500/0; any other tier as normal.
std::int32_t platform_share_bps(std::string_view tier, RevenueKind kind);

// The platform's commission on one amount: taken from the gross (floored at
// 0) less the fee (held between 0 and the gross), truncated. The creator
// keeps the rest of the net.
std::int64_t platform_commission_cents(std::int64_t gross_cents, std::int64_t fee_cents, std::int32_t bps);

}  // namespace qzn

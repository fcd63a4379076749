#pragma once
// Sponsorship offers: the three tables (offers, streamers' opt-ins with
// their placement settings, recorded events), the offer input records and
// their validation, the window dates staff type, and the records the offer
// listings answer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/json.hpp"
#include "core/records.hpp"

namespace qzn {

// --- Tables -----------------------------------------------------------------

// Creates `ad_offers`, `ad_offer_optins` (with its four placement columns)
// and `ad_offer_events`, once per process and database. Fails with
// "ad_offers create: {e}", "ad_offer_optins create: {e}",
// "ad_offer_optins migrate: {e}" or "ad_offer_events create: {e}".
void ensure_ad_offers_tables(Ctx& ctx);

// --- Window dates -----------------------------------------------------------

// A window bound as staff type it: ISO 8601, a date with an optional time
// ("T" or a blank between them, seconds, a fraction and a final "Z" each
// optional). The fraction is dropped, as the DATETIME column keeps whole
// seconds; no time zone is converted.
struct OfferDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

    // "YYYY-MM-DD HH:MM:SS", the form bound to the DATETIME column.
    std::string sql() const;
    auto operator<=>(const OfferDateTime&) const = default;
};

// The bound read from `text` (trimmed first), or nothing for an empty or
// unreadable text, or a date that does not exist.
std::optional<OfferDateTime> parse_offer_datetime(std::string_view text);

// --- Offer input ------------------------------------------------------------

// The fields of `OfferCreateInput` (and of `OfferUpdateInput`, which adds
// `id`), as the command bridge read them.
struct OfferInput {
    std::int64_t id = 0;  // only for an update
    std::string title;
    std::string advertiser_name;
    std::string category;
    std::optional<std::string> creative_url;
    std::optional<std::string> landing_url;
    std::int32_t rate_view_cents = 0;
    std::int32_t rate_pass_cents = 0;
    std::int32_t share_pct = 0;
    std::string min_tier;
    std::int32_t daily_cap_per_streamer = 0;
    std::string starts_at;
    std::string ends_at;
};

// The terms every offer record holds, in their order.
template <typename V, typename R>
void visit_offer_terms(V& v, R& r) {
    v.field("title", r.title);
    v.field("advertiser_name", r.advertiser_name);
    v.field("category", r.category);
    v.field("creative_url", r.creative_url);
    v.field("landing_url", r.landing_url);
    v.field("rate_view_cents", r.rate_view_cents);
    v.field("rate_pass_cents", r.rate_pass_cents);
    v.field("share_pct", r.share_pct);
    v.field("min_tier", r.min_tier);
    v.field("daily_cap_per_streamer", r.daily_cap_per_streamer);
    v.field("starts_at", r.starts_at);
    v.field("ends_at", r.ends_at);
}

// The `input` record of a creation and of an update (an object by its
// snake_case keys, or an array in field order).
struct OfferCreateInput : OfferInput {};
constexpr std::string_view record_name(const OfferCreateInput*) {
    return "OfferCreateInput";
}
constexpr bool positional_form(const OfferCreateInput*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, OfferCreateInput>
void visit(V& v, R& r) {
    visit_offer_terms(v, r);
}

struct OfferUpdateInput : OfferInput {};
constexpr std::string_view record_name(const OfferUpdateInput*) {
    return "OfferUpdateInput";
}
constexpr bool positional_form(const OfferUpdateInput*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, OfferUpdateInput>
void visit(V& v, R& r) {
    v.field("id", r.id);
    visit_offer_terms(v, r);
}

// The stored minimum tier: "contributor" for an empty text, "contributor" or
// "official" exactly; else fails with "Tier minimum invalide : '{v}'. Attendu
// 'contributor' ou 'official'.".
std::string normalize_min_tier(std::string_view min_tier);

// An offer input that passed every rule, in the forms the row takes.
struct ValidOffer {
    std::string title;
    std::string advertiser_name;
    std::string category;
    std::optional<std::string> creative_url;
    std::optional<std::string> landing_url;
    std::int32_t rate_view_cents = 0;
    std::int32_t rate_pass_cents = 0;
    std::int32_t share_pct = 0;
    std::string min_tier;
    std::int32_t daily_cap_per_streamer = 0;
    OfferDateTime starts_at;
    OfferDateTime ends_at;
};

// Trims the texts, normalises the tier, then checks the offer rules in their
// order and fails with the first broken rule's sentence; writes nothing.
ValidOffer validate_offer_input(const OfferInput& in);

// --- Listed records ---------------------------------------------------------

// The staff listing's select list over `ad_offers o` (sixteen columns, the
// opted-in streamers counted); read back with `admin_offer_of`.
inline constexpr std::string_view kAdminOfferColumns =
    "o.id, o.title, o.advertiser_name, o.category, o.creative_url, o.landing_url, o.rate_view_cents, "
    "o.rate_pass_cents, o.share_pct, o.min_tier, o.daily_cap_per_streamer, "
    "DATE_FORMAT(o.starts_at, '%Y-%m-%dT%H:%i:%sZ') AS starts_at, "
    "DATE_FORMAT(o.ends_at, '%Y-%m-%dT%H:%i:%sZ') AS ends_at, o.status, "
    "DATE_FORMAT(o.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at, "
    "(SELECT COUNT(*) FROM ad_offer_optins p WHERE p.offer_id = o.id AND p.enabled = 1) AS active_streamers";
struct OfferTerms {
    std::int64_t id = 0;
    std::string title;
    std::string advertiser_name;
    std::string category;
    std::optional<std::string> creative_url;
    std::optional<std::string> landing_url;
    std::int32_t rate_view_cents = 0;
    std::int32_t rate_pass_cents = 0;
    std::int32_t share_pct = 0;
    std::string min_tier;
    std::int32_t daily_cap_per_streamer = 0;
    std::string starts_at;
    std::string ends_at;
};
constexpr std::string_view record_name(const OfferTerms*) {
    return "OfferTerms";
}
template <typename V, typename R>
requires same_record<R, OfferTerms>
void visit(V& v, R& r) {
    v.field("id", r.id);
    visit_offer_terms(v, r);
}

// A staff listing's offer: its terms, then its state.
struct AdminOffer {
    OfferTerms terms;
    std::string status;
    std::string created_at;
    std::int64_t active_streamers = 0;
};
constexpr std::string_view record_name(const AdminOffer*) {
    return "AdminOffer";
}
template <typename V, typename R>
requires same_record<R, AdminOffer>
void visit(V& v, R& r) {
    visit(v, r.terms);
    v.field("status", r.status);
    v.field("created_at", r.created_at);
    v.field("active_streamers", r.active_streamers);
}
AdminOffer admin_offer_of(const db::Row& row);

// The streamer lists' select list over `ad_offers o` without the last
// column, `opted_in`, which each list computes; read back with
// `available_offer_of`.
inline constexpr std::string_view kAvailableOfferColumns =
    "o.id, o.title, o.advertiser_name, o.category, o.creative_url, o.landing_url, o.rate_view_cents, "
    "o.rate_pass_cents, o.share_pct, o.min_tier, o.daily_cap_per_streamer, "
    "DATE_FORMAT(o.starts_at, '%Y-%m-%dT%H:%i:%sZ') AS starts_at, "
    "DATE_FORMAT(o.ends_at, '%Y-%m-%dT%H:%i:%sZ') AS ends_at";
// A streamer list's offer: its terms and whether the caller carries it.
struct AvailableOffer {
    OfferTerms terms;
    bool opted_in = false;
};
constexpr std::string_view record_name(const AvailableOffer*) {
    return "AvailableOffer";
}
template <typename V, typename R>
requires same_record<R, AvailableOffer>
void visit(V& v, R& r) {
    visit(v, r.terms);
    v.field("opted_in", r.opted_in);
}
AvailableOffer available_offer_of(const db::Row& row);

// One opt-in of the placement report, with today's passes and the total
// earned on the offer.
struct PlacementSummary {
    std::int64_t offer_id = 0;
    std::string title;
    std::string advertiser_name;
    std::string category;
    std::int32_t rate_view_cents = 0;
    std::int32_t rate_pass_cents = 0;
    std::int32_t daily_cap_per_streamer = 0;
    std::string min_tier;
    std::string status;
    std::string format;
    bool on_stream = false;
    bool on_vod = false;
    std::int32_t daily_target = 0;
    std::int64_t passes_today = 0;
    std::int64_t earned_total_cents = 0;
};
constexpr std::string_view record_name(const PlacementSummary*) {
    return "PlacementSummary";
}
template <typename V, typename R>
requires same_record<R, PlacementSummary>
void visit(V& v, R& r) {
    v.field("offer_id", r.offer_id);
    v.field("title", r.title);
    v.field("advertiser_name", r.advertiser_name);
    v.field("category", r.category);
    v.field("rate_view_cents", r.rate_view_cents);
    v.field("rate_pass_cents", r.rate_pass_cents);
    v.field("daily_cap_per_streamer", r.daily_cap_per_streamer);
    v.field("min_tier", r.min_tier);
    v.field("status", r.status);
    v.field("format", r.format);
    v.field("on_stream", r.on_stream);
    v.field("on_vod", r.on_vod);
    v.field("daily_target", r.daily_target);
    v.field("passes_today", r.passes_today);
    v.field("earned_total_cents", r.earned_total_cents);
}

PlacementSummary placement_summary_of(const db::Row& row);

// The caller's earnings over today, 7 and 30 days and all time, with the
// numbers of views and passes.
struct OfferEarnings {
    std::int64_t today_cents = 0;
    std::int64_t week_cents = 0;
    std::int64_t month_cents = 0;
    std::int64_t total_cents = 0;
    std::int64_t views_total = 0;
    std::int64_t passes_total = 0;
};
constexpr std::string_view record_name(const OfferEarnings*) {
    return "OfferEarnings";
}
template <typename V, typename R>
requires same_record<R, OfferEarnings>
void visit(V& v, R& r) {
    v.field("todayCents", r.today_cents);
    v.field("weekCents", r.week_cents);
    v.field("monthCents", r.month_cents);
    v.field("totalCents", r.total_cents);
    v.field("viewsTotal", r.views_total);
    v.field("passesTotal", r.passes_total);
}

OfferEarnings offer_earnings_of(const db::Row& row);

}  // namespace qzn

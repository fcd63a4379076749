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

enum class OfferInputKind { Create, Update };

// Reads the `input` record (an object by its snake_case keys, or an array in
// field order); a bad record is the bridge's argument error.
OfferInput read_offer_input(const Args& a, OfferInputKind kind);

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
// opted-in streamers counted); read back with `admin_offer_json`.
inline constexpr std::string_view kAdminOfferColumns =
    "o.id, o.title, o.advertiser_name, o.category, o.creative_url, o.landing_url, o.rate_view_cents, "
    "o.rate_pass_cents, o.share_pct, o.min_tier, o.daily_cap_per_streamer, "
    "DATE_FORMAT(o.starts_at, '%Y-%m-%dT%H:%i:%sZ') AS starts_at, "
    "DATE_FORMAT(o.ends_at, '%Y-%m-%dT%H:%i:%sZ') AS ends_at, o.status, "
    "DATE_FORMAT(o.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at, "
    "(SELECT COUNT(*) FROM ad_offer_optins p WHERE p.offer_id = o.id AND p.enabled = 1) AS active_streamers";
json admin_offer_json(const db::Row& row);

// The streamer lists' select list over `ad_offers o` without the last
// column, `opted_in`, which each list computes; read back with
// `available_offer_json`.
inline constexpr std::string_view kAvailableOfferColumns =
    "o.id, o.title, o.advertiser_name, o.category, o.creative_url, o.landing_url, o.rate_view_cents, "
    "o.rate_pass_cents, o.share_pct, o.min_tier, o.daily_cap_per_streamer, "
    "DATE_FORMAT(o.starts_at, '%Y-%m-%dT%H:%i:%sZ') AS starts_at, "
    "DATE_FORMAT(o.ends_at, '%Y-%m-%dT%H:%i:%sZ') AS ends_at";
json available_offer_json(const db::Row& row);

// One opt-in of the placement report, with today's passes and the total
// earned on the offer.
json placement_summary_json(const db::Row& row);

// The caller's earnings over today, 7 and 30 days and all time, with the
// numbers of views and passes.
json offer_earnings_json(const db::Row& row);

}  // namespace qzn

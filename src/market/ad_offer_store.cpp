/*
 * Creates and upgrades the three sponsorship tables, checks the offer terms staff send, and turns
 * result rows into the records the listings answer. Offer input goes one way: validate_offer_input
 * trims it, normalises the tier, reads both window bounds through parse_offer_datetime and hands
 * back a ValidOffer, whose bounds OfferDateTime::sql later renders for the row. Rows come back
 * through the `*_of` readers, which look columns up by name, except the earnings reader, which
 * goes by position. Checks and readers never touch the database themselves, while
 * ensure_ad_offers_tables has to run before any statement on these tables.
 */
#include "market/ad_offer_store.hpp"

#include <fmt/format.h>

#include <cctype>

#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "market/ad_catalog.hpp"

namespace qzn {

namespace {

// The catalogue reads running offers newest first, the staff listing every
// offer or one status newest first: both walk (status, created_at) or
// (created_at) backwards and stop at their limit.
constexpr std::string_view kCreateOffers =
    "CREATE TABLE IF NOT EXISTS ad_offers ("
    "id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
    "title VARCHAR(160) NOT NULL, "
    "advertiser_name VARCHAR(160) NOT NULL, "
    "category VARCHAR(48) NOT NULL, "
    "creative_url VARCHAR(512) NULL, "
    "landing_url VARCHAR(512) NULL, "
    "rate_view_cents INT NOT NULL DEFAULT 1, "
    "rate_pass_cents INT NOT NULL DEFAULT 2, "
    "share_pct INT NOT NULL DEFAULT 50, "
    "min_tier VARCHAR(16) NOT NULL DEFAULT 'contributor', "
    "daily_cap_per_streamer INT NOT NULL DEFAULT 0, "
    "starts_at DATETIME NOT NULL, "
    "ends_at DATETIME NOT NULL, "
    "status VARCHAR(16) NOT NULL DEFAULT 'active', "
    "created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "created_by INT NULL, "
    "updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, "
    "INDEX idx_offer_status (status, ends_at), "
    "INDEX idx_offer_window (starts_at, ends_at), "
    "INDEX idx_offer_status_created (status, created_at), "
    "INDEX idx_offer_created (created_at)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kCreateOptins =
    "CREATE TABLE IF NOT EXISTS ad_offer_optins ("
    "id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
    "offer_id BIGINT NOT NULL, "
    "user_id INT NOT NULL, "
    "enabled TINYINT NOT NULL DEFAULT 1, "
    "created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, "
    "UNIQUE KEY uniq_offer_user (offer_id, user_id), "
    "INDEX idx_optin_user (user_id, enabled)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The placement columns came after the first opt-ins; older tables get them
// with their defaults, in this order.
constexpr std::string_view kMigrateOptins[] = {
    "ALTER TABLE ad_offer_optins ADD COLUMN IF NOT EXISTS format VARCHAR(16) NOT NULL DEFAULT 'banner'",
    "ALTER TABLE ad_offer_optins ADD COLUMN IF NOT EXISTS on_stream TINYINT NOT NULL DEFAULT 1",
    "ALTER TABLE ad_offer_optins ADD COLUMN IF NOT EXISTS on_vod TINYINT NOT NULL DEFAULT 0",
    "ALTER TABLE ad_offer_optins ADD COLUMN IF NOT EXISTS daily_target INT NOT NULL DEFAULT 0",
};

// `idx_evt_fp` finds a viewer's earlier view of the day on one streamer's
// offer, so a repeated fingerprint is told apart without reading the day.
constexpr std::string_view kCreateEvents =
    "CREATE TABLE IF NOT EXISTS ad_offer_events ("
    "id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
    "offer_id BIGINT NOT NULL, "
    "streamer_id INT NOT NULL, "
    "kind VARCHAR(8) NOT NULL, "
    "amount_cents INT NOT NULL DEFAULT 0, "
    "viewer_fp_hash VARCHAR(64) NULL, "
    "placement VARCHAR(16) NULL, "
    "recorded_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "INDEX idx_evt_streamer_recent (streamer_id, recorded_at), "
    "INDEX idx_evt_offer_recent (offer_id, recorded_at), "
    "INDEX idx_evt_daily_cap (offer_id, streamer_id, kind, recorded_at), "
    "INDEX idx_evt_fp (offer_id, streamer_id, viewer_fp_hash, recorded_at)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// Tables created by an earlier build lack the listing and fingerprint
// indexes.
constexpr std::string_view kMigrateOffers[] = {
    "ALTER TABLE ad_offers ADD INDEX IF NOT EXISTS idx_offer_status_created (status, created_at)",
    "ALTER TABLE ad_offers ADD INDEX IF NOT EXISTS idx_offer_created (created_at)",
};
// IF NOT EXISTS on ADD INDEX is MariaDB syntax; it makes this step do nothing when kCreateEvents
// has just built the index.
constexpr std::string_view kMigrateEvents =
    "ALTER TABLE ad_offer_events ADD INDEX IF NOT EXISTS idx_evt_fp (offer_id, streamer_id, viewer_fp_hash, "
    "recorded_at)";

// One sentence serves a bound that is empty, unreadable or not a real date, as
// parse_offer_datetime answers nothing for all three.
constexpr const char* kDatesRequired = "Les dates de début et de fin sont requises.";

// Reads exactly `width` ASCII digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t width) {
    // Tested before any character is read, so a text that is too short answers nothing instead of
    // being read past its end.
    if (pos + width > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        // std::isdigit is defined only for unsigned char values and EOF; a byte above 127 could be
        // negative as a plain char, hence the cast.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isdigit(c)) return std::nullopt;
        // "09" gives 0 * 10 + 0 = 0, then 0 * 10 + 9 = 9. Callers ask for two or four digits, so
        // the value stays at or below 9999.
        value = value * 10 + (c - '0');
    }
    return value;
}

// The Gregorian rule: 2024 is a leap year, 1900 is not (divisible by 100 but not by 400), 2000 is.
bool is_leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must already be 1 to 12, as it indexes the table. in_range tests the month first and
// relies on && stopping before this call.
int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// digits() yields nothing negative, so the hour, minute and second need only an upper bound, and
// four digits cannot exceed 9999. 2024-02-29 passes, while 2023-02-29 and a second of 60 are
// refused.
bool in_range(const OfferDateTime& t) {
    // DATETIME holds the years 1000 to 9999.
    return t.year >= 1000 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= days_in_month(t.year, t.month) &&
           t.hour <= 23 && t.minute <= 59 && t.second <= 59;
}

// Reads "HH:MM", then ":SS" and ".fraction" when present; answers the
// position after what it read.
std::optional<std::size_t> read_time(std::string_view s, std::size_t pos, OfferDateTime& t) {
    // Offsets count from `pos`: the hour at 0, the colon at 2, the minute at 3, five characters in
    // all. For "2024-05-01T18:30" it starts at 11 and answers 16, the length of the text.
    auto hour = digits(s, pos, 2);
    if (!hour || pos + 2 >= s.size() || s[pos + 2] != ':') return std::nullopt;
    auto minute = digits(s, pos + 3, 2);
    if (!minute) return std::nullopt;
    t.hour = *hour;
    t.minute = *minute;
    pos += 5;
    // A fraction is looked for only after seconds: "18:30.5" stops at the dot, and the caller
    // refuses the text because something is left over.
    if (pos < s.size() && s[pos] == ':') {
        auto second = digits(s, pos + 1, 2);
        if (!second) return std::nullopt;
        t.second = *second;
        pos += 3;
        if (pos < s.size() && s[pos] == '.') {
            // At least one digit must follow the dot, so "18:30:05." is refused; the digits
            // themselves are stepped over and stored nowhere.
            const auto start = ++pos;
            while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
            if (pos == start) return std::nullopt;
        }
    }
    return pos;
}

// An absent address and a blank one come out alike, as nothing, so a row does not mix empty texts
// with missing ones.
std::optional<std::string> trimmed_address(const std::optional<std::string>& url) {
    if (!url) return std::nullopt;
    auto t = trim_ws(*url);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

}  // namespace

// Each table is created before its own ALTER statements run. Every statement carries IF NOT
// EXISTS, so a run that failed halfway can start again from the top.
void ensure_ad_offers_tables(Ctx& ctx) {
    ensure_once(ctx, "ad_offers", [&] {
        auto conn = db_step("ad_offers create", [&] { return ctx.db().acquire(); });
        db_step("ad_offers create", [&] { return exec_schema_change(*conn, kCreateOffers); });
        for (auto sql : kMigrateOffers) db_step("ad_offers migrate", [&] { return exec_schema_change(*conn, sql); });
        db_step("ad_offer_optins create", [&] { return exec_schema_change(*conn, kCreateOptins); });
        // Unlike the indexes, these columns are not listed in kCreateOptins, so a brand-new table
        // needs this loop as well; the placement statements would fail without it.
        for (auto sql : kMigrateOptins)
            db_step("ad_offer_optins migrate", [&] { return exec_schema_change(*conn, sql); });
        db_step("ad_offer_events create", [&] { return exec_schema_change(*conn, kCreateEvents); });
        db_step("ad_offer_events migrate", [&] { return exec_schema_change(*conn, kMigrateEvents); });
    });
}

// Zero padding keeps each part at its fixed width: 5 March 2024 at 9 o'clock becomes "2024-03-05
// 09:00:00".
std::string OfferDateTime::sql() const {
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", year, month, day, hour, minute, second);
}

std::optional<OfferDateTime> parse_offer_datetime(std::string_view text) {
    const auto s = trim_ws(text);
    OfferDateTime t;
    // The date sits at fixed places: year at 0, month at 5, day at 8. `day` has a value only when
    // the text holds at least ten characters, so s[4] and s[7] are read only once they are known
    // to exist.
    auto year = digits(s, 0, 4);
    auto month = digits(s, 5, 2);
    auto day = digits(s, 8, 2);
    if (!year || !month || !day || s[4] != '-' || s[7] != '-') return std::nullopt;
    t.year = *year;
    t.month = *month;
    t.day = *day;
    // A date alone ends here, with the time left at midnight. That holds for an end bound too:
    // "2024-05-01" closes the window as that day begins.
    std::size_t pos = 10;
    if (pos < s.size()) {
        if (s[pos] != 'T' && s[pos] != ' ') return std::nullopt;
        auto after = read_time(s, pos + 1, t);
        if (!after) return std::nullopt;
        pos = *after;
        // Only a "Z" is stepped over. An offset such as "+02:00" stays unread, so the length test
        // below refuses the whole text rather than storing an hour that ignores it.
        if (pos < s.size() && s[pos] == 'Z') ++pos;
    }
    if (pos != s.size() || !in_range(t)) return std::nullopt;
    return t;
}

// The match is case-sensitive once trimmed: " official " passes, "Official" does not. Nothing is
// returned after `fail`, so the function counts on it never coming back.
std::string normalize_min_tier(std::string_view min_tier) {
    const auto t = trim_ws(min_tier);
    if (t.empty() || t == "contributor") return "contributor";
    if (t == "official") return "official";
    fail("Tier minimum invalide : '{}'. Attendu 'contributor' ou 'official'.", t);
}

// Texts are trimmed into the result before they are checked, so a title made of blanks counts as
// empty. Numbers are checked on the input and copied at the end, once every rule has passed.
ValidOffer validate_offer_input(const OfferInput& in) {
    ValidOffer v;
    v.title = trim_ws(in.title);
    v.advertiser_name = trim_ws(in.advertiser_name);
    v.category = trim_ws(in.category);
    // The tier is reported before every other rule.
    v.min_tier = normalize_min_tier(in.min_tier);
    if (v.title.empty() || v.advertiser_name.empty()) fail("Titre et nom de l'annonceur requis.");
    if (!is_allowed_ad_category(v.category))
        fail("Catégorie non autorisée par politique Qu3nzo. Voir ad_category_catalog.");
    if (in.rate_view_cents < 0 || in.rate_pass_cents < 0) fail("Les tarifs forfaitaires ne peuvent pas être négatifs.");
    // One of the two rates may be zero, so an offer can pay for passes only: 0 and 2 are accepted,
    // 0 and 0 are not.
    if (in.rate_view_cents == 0 && in.rate_pass_cents == 0)
        fail("Au moins un tarif (visionnage ou passage) doit être positif.");
    if (in.share_pct < 0 || in.share_pct > 100) fail("La part (share_pct) doit être comprise entre 0 et 100.");
    if (in.daily_cap_per_streamer < 0) fail("Le quota journalier ne peut pas être négatif (0 = illimité).");
    // The bounds are compared as instants, whatever form each was typed in.
    auto starts = parse_offer_datetime(in.starts_at);
    auto ends = parse_offer_datetime(in.ends_at);
    if (!starts || !ends) fail(kDatesRequired);
    // The fields compare in declaration order, from year down to second. Equal bounds are refused
    // too, as a window must end after it starts.
    if (!(*starts < *ends)) fail("La date de fin doit être postérieure à la date de début.");
    v.starts_at = *starts;
    v.ends_at = *ends;
    v.creative_url = trimmed_address(in.creative_url);
    v.landing_url = trimmed_address(in.landing_url);
    v.rate_view_cents = in.rate_view_cents;
    v.rate_pass_cents = in.rate_pass_cents;
    v.share_pct = in.share_pct;
    v.daily_cap_per_streamer = in.daily_cap_per_streamer;
    return v;
}

namespace {

// The terms both offer records start with, in their order.
OfferTerms offer_terms_of(const db::Row& row) {
    // Columns are found by name, so both select lists must offer these names; the formatted dates
    // have them only through their `AS starts_at` and `AS ends_at` aliases. The dates arrive as
    // text and are passed on unparsed.
    return OfferTerms{
        .id = row.i64("id"),
        .title = row.str("title"),
        .advertiser_name = row.str("advertiser_name"),
        .category = row.str("category"),
        .creative_url = opt_str_or_none(row, "creative_url"),
        .landing_url = opt_str_or_none(row, "landing_url"),
        .rate_view_cents = row.i32("rate_view_cents"),
        .rate_pass_cents = row.i32("rate_pass_cents"),
        .share_pct = row.i32("share_pct"),
        .min_tier = row.str("min_tier"),
        .daily_cap_per_streamer = row.i32("daily_cap_per_streamer"),
        .starts_at = row.str("starts_at"),
        .ends_at = row.str("ends_at"),
    };
}

}  // namespace

// active_streamers is no stored column: kAdminOfferColumns counts the enabled opt-ins per offer
// under that alias, so the figure is as fresh as the query.
AdminOffer admin_offer_of(const db::Row& row) {
    return AdminOffer{
        .terms = offer_terms_of(row),
        .status = row.str("status"),
        .created_at = row.str("created_at"),
        .active_streamers = row.i64("active_streamers"),
    };
}

// kListAvailable and kListMyOptins both append `opted_in` after the shared columns; another
// statement read through here must do the same.
AvailableOffer available_offer_of(const db::Row& row) {
    return AvailableOffer{.terms = offer_terms_of(row), .opted_in = row.boolean("opted_in")};
}

// The status is passed through as stored, so an opt-in to a paused or ended offer is reported with
// that status rather than left out.
PlacementSummary placement_summary_of(const db::Row& row) {
    return PlacementSummary{
        .offer_id = row.i64("offer_id"),
        .title = row.str("title"),
        .advertiser_name = row.str("advertiser_name"),
        .category = row.str("category"),
        .rate_view_cents = row.i32("rate_view_cents"),
        .rate_pass_cents = row.i32("rate_pass_cents"),
        .daily_cap_per_streamer = row.i32("daily_cap_per_streamer"),
        .min_tier = row.str("min_tier"),
        .status = row.str("status"),
        .format = row.str("format"),
        .on_stream = row.boolean("on_stream"),
        .on_vod = row.boolean("on_vod"),
        .daily_target = row.i32("daily_target"),
        .passes_today = row.i64("passes_today"),
        .earned_total_cents = row.i64("earned_total_cents"),
    };
}

// Read by position because the sums in kEarnings carry no aliases. Reordering that select list
// would swap figures without an error: exchanging columns 1 and 2 would report the month as the
// week.
OfferEarnings offer_earnings_of(const db::Row& row) {
    return OfferEarnings{
        .today_cents = row.i64(0),
        .week_cents = row.i64(1),
        .month_cents = row.i64(2),
        .total_cents = row.i64(3),
        .views_total = row.i64(4),
        .passes_total = row.i64(5),
    };
}

}  // namespace qzn

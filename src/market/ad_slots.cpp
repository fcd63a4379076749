/*
 * Reads and saves a streamer's advertising preferences and fills one ad slot on request. The three
 * commands share the user's single row in streamer_ad_prefs: the setter writes the switch and the
 * two lists, the getter returns them with the cooldown left, and a serve writes the time of the
 * ad. A serve goes through the format check, the preferences, the candidate query and the stamp in
 * that order, and after the format check each stage can end it with no ad. The lists are stored as
 * JSON text and parsed again on each read.
 */
#include "market/ad_slots.hpp"

#include <optional>
#include <string>
#include <vector>

#include "accounts/access.hpp"
#include "accounts/tiers.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "core/text_bounds.hpp"
#include "market/ad_catalog.hpp"
#include "market/ad_store.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"ads"};

// The cooldown left is computed by the database from its own clock, so
// every client agrees on it whatever its local time.
constexpr std::string_view kSelectPrefs =
    "SELECT enabled, blocked_categories, formats_enabled, "
    "DATE_FORMAT(last_ad_at, '%Y-%m-%dT%H:%i:%sZ') AS last_ad_at, "
    "CASE WHEN last_ad_at IS NULL THEN 0 ELSE GREATEST(0, ? - TIMESTAMPDIFF(SECOND, last_ad_at, NOW())) END "
    "AS cooldown_left FROM streamer_ad_prefs WHERE user_id = ? LIMIT 1";
// last_ad_at is in neither column list, so saving preferences during a cooldown does not shorten
// it. A row inserted here starts with a NULL stamp, which the select above reads as a cooldown of
// 0.
constexpr std::string_view kUpsertPrefs =
    "INSERT INTO streamer_ad_prefs (user_id, enabled, blocked_categories, formats_enabled) VALUES (?, ?, ?, ?) "
    "ON DUPLICATE KEY UPDATE enabled = VALUES(enabled), blocked_categories = VALUES(blocked_categories), "
    "formats_enabled = VALUES(formats_enabled)";
// The stamp only takes when the cooldown is still over, so of two serves of
// one slot that overlap, one fills it and the other answers nothing.
constexpr std::string_view kStampServe =
    "UPDATE streamer_ad_prefs SET last_ad_at = NOW() WHERE user_id = ? "
    "AND (last_ad_at IS NULL OR TIMESTAMPDIFF(SECOND, last_ad_at, NOW()) >= ?)";

// Running approved campaigns of the format, newest first. A campaign whose
// budget is spent, or whose daily cap is reached today, is left out: it
// could not earn the streamer anything. Both sums read the events through
// the (campaign, time) indexes.
constexpr std::string_view kCandidatesFrom =
    "FROM ad_campaigns c "
    "WHERE c.format = ? AND c.status = ? AND c.starts_at <= NOW() AND c.ends_at >= NOW() "
    "AND NOT EXISTS (SELECT 1 FROM ad_geo_blocks g WHERE g.campaign_id = c.id AND g.country_code = ?) "
    "AND c.budget_total_cents > "
    "(SELECT COALESCE(SUM(i.revenue_gross_cents), 0) FROM ad_impressions i "
    "WHERE i.campaign_id = c.id AND i.fraud_flag = 0) + "
    "(SELECT COALESCE(SUM(k.revenue_gross_cents), 0) FROM ad_clicks k "
    "WHERE k.campaign_id = c.id AND k.fraud_flag = 0) "
    "AND (c.daily_cap_cents <= 0 OR c.daily_cap_cents > "
    "(SELECT COALESCE(SUM(i.revenue_gross_cents), 0) FROM ad_impressions i "
    "WHERE i.campaign_id = c.id AND i.fraud_flag = 0 AND i.recorded_at >= CURDATE()) + "
    "(SELECT COALESCE(SUM(k.revenue_gross_cents), 0) FROM ad_clicks k "
    "WHERE k.campaign_id = c.id AND k.fraud_flag = 0 AND k.recorded_at >= CURDATE())) "
    "ORDER BY c.created_at DESC LIMIT 30";

// The text is assembled on the first call and reused, since both parts are constants. The
// reference stays valid for the life of the program.
const std::string& candidates_sql() {
    static const std::string sql = fmt::format("SELECT {} {}", kCampaignRowColumnsOfC, kCandidatesFrom);
    return sql;
}

// Bound to the status placeholder of the candidate query, so a campaign in another state is not a
// candidate even inside its dates.
constexpr std::string_view kServedStatus = "approved";

// Starting from an array value makes an empty list dump as "[]" rather than "null".
json string_list_json(const std::vector<std::string>& items) {
    json out = json::array();
    for (const auto& item : items) out.push_back(item);
    return out;
}

// The stored form of a list: a compact JSON array of strings.
std::string stored_list(const std::vector<std::string>& items) {
    try {
        return string_list_json(items).dump();
    } catch (const std::exception&) {
        // A failure replaces the whole list, not just the item that could not be written.
        return "[]";
    }
}

// Trims each name and drops the blank ones, keeping order, case and duplicates: {" games ", "  ",
// "news"} becomes {"games", "news"}.
std::vector<std::string> cleaned_categories(const std::vector<std::string>& categories) {
    std::vector<std::string> out;
    for (const auto& category : categories) {
        auto trimmed = trim_ws(category);
        if (!trimmed.empty()) out.emplace_back(trimmed);
    }
    return out;
}

// The comparison is exact, so a refused category blocks a campaign only when both are spelled with
// the same case.
bool contains(const std::vector<std::string>& items, std::string_view wanted) {
    for (const auto& item : items)
        if (item == wanted) return true;
    return false;
}

// What the getter answers. A seconds_until_next_eligible of 0 means only that the cooldown is
// over; with enabled false a serve still returns nothing.
struct StreamerAdPrefs {
    bool enabled = false;
    std::vector<std::string> blocked_categories;
    std::vector<std::string> formats_enabled;
    std::optional<std::string> last_ad_at;
    std::int64_t seconds_until_next_eligible = 0;
};
// The pointer only selects the overload by type and is not read.
constexpr std::string_view record_name(const StreamerAdPrefs*) {
    return "StreamerAdPrefs";
}
template <typename V, typename R>
requires same_record<R, StreamerAdPrefs>
void visit(V& v, R& r) {
    v.field("enabled", r.enabled);
    v.field("blocked_categories", r.blocked_categories);
    v.field("formats_enabled", r.formats_enabled);
    v.field("last_ad_at", r.last_ad_at);
    v.field("seconds_until_next_eligible", r.seconds_until_next_eligible);
}

StreamerAdPrefs ad_streamer_get_prefs(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto uid = me.user_id;
    ensure_ads_tables(ctx);
    // The cooldown is bound before the user id because its placeholder comes first in the text.
    // With a cooldown of 300, an ad shown 100 seconds ago would leave 200, and one shown 400
    // seconds ago would leave 0 through GREATEST.
    auto row =
        db_step("streamer prefs read", [&] { return ctx.db().query_one(kSelectPrefs, kAdSlotCooldownSecs, uid); });
    if (!row) {
        // A user who has saved nothing gets ads off with all the formats listed. The read does not
        // create the row.
        return StreamerAdPrefs{.enabled = false,
                               .blocked_categories = {},
                               .formats_enabled = std::vector<std::string>(kAdFormats.begin(), kAdFormats.end()),
                               .last_ad_at = std::nullopt,
                               .seconds_until_next_eligible = 0};
    }
    return StreamerAdPrefs{.enabled = row->boolean("enabled"),
                           .blocked_categories = parse_json_string_list(row->opt_str("blocked_categories")),
                           .formats_enabled = parse_json_string_list(row->opt_str("formats_enabled")),
                           .last_ad_at = row->opt_str("last_ad_at"),
                           .seconds_until_next_eligible = row->i64("cooldown_left")};
}

// Holds only what the user may choose; the time of the last ad and the cooldown cannot be set
// through it.
struct StreamerAdPrefsInput {
    bool enabled = false;
    std::vector<std::string> blocked_categories;
    std::vector<std::string> formats_enabled;
};
constexpr std::string_view record_name(const StreamerAdPrefsInput*) {
    return "StreamerAdPrefsInput";
}
constexpr bool positional_form(const StreamerAdPrefsInput*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, StreamerAdPrefsInput>
void visit(V& v, R& r) {
    v.field("enabled", r.enabled);
    v.field("blocked_categories", r.blocked_categories);
    v.field("formats_enabled", r.formats_enabled);
}

// Carries the token itself, because the command is bound without a session need and the handler
// resolves the user from it.
struct SetPrefsArgs {
    AsGivenToken token;
    StreamerAdPrefsInput prefs;
};
constexpr std::string_view record_name(const SetPrefsArgs*) {
    return "SetStreamerAdPrefsArgs";
}
template <typename V, typename R>
requires same_record<R, SetPrefsArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("prefs", r.prefs);
}

// Replaces the switch and both lists as a whole, so a caller that wants to keep an entry must send
// it again. The user id comes from the capability check on the token, not from the unnamed Caller.
Nothing ad_streamer_set_prefs(Ctx& ctx, const Caller&, const SetPrefsArgs& r) {
    const auto& prefs = r.prefs;
    ctx.require_db();
    ensure_ads_tables(ctx);
    const auto uid = require_capability(ctx, r.token, Capability::MonetizeStream);
    const auto tier = fetch_tier_trust(ctx, uid).tier;
    // Only these two tiers pass true to the format filter, so what is stored depends on the tier
    // at the moment of saving.
    const bool allow_restricted = tier == "official" || tier == "owner";
    const auto categories_text = stored_list(cleaned_categories(prefs.blocked_categories));
    const auto formats_text = stored_list(filter_ad_formats(prefs.formats_enabled, allow_restricted));
    // The list is stored as a JSON text in a TEXT column.
    require_bytes_within("blocked_categories", categories_text);
    db_step("streamer prefs upsert",
            [&] { return ctx.db().exec(kUpsertPrefs, uid, prefs.enabled, categories_text, formats_text); });
    return nullptr;
}

// The viewer's country as the geo blocks are keyed: trimmed, upper case,
// 1 to 8 bytes; the empty text when unknown.
std::string viewer_country(const std::optional<std::string>& given) {
    if (!given) return {};
    // Trimming and upper-casing come before the length filter, so " fr " is measured and looked up
    // as "FR".
    auto code = short_text_filter(to_upper_unicode(trim_ws(*given)));
    return code.value_or(std::string());
}

struct ServeArgs {
    std::string format;
    std::optional<std::string> viewer_country;
};
constexpr std::string_view record_name(const ServeArgs*) {
    return "AdServeArgs";
}
// The first argument is the external key and need not match the member name, as viewerCountry
// shows below.
template <typename V, typename R>
requires same_record<R, ServeArgs>
void visit(V& v, R& r) {
    v.field("format", r.format);
    v.field("viewerCountry", r.viewer_country);
}

// An unknown format is an error, while a slot that merely cannot be filled now gives an empty
// result.
std::optional<CampaignRow> ad_serve_for_slot(Ctx& ctx, const Caller& me, const ServeArgs& r) {
    const auto uid = me.user_id;
    const auto& format_arg = r.format;
    const auto country = viewer_country(r.viewer_country);
    ensure_ads_tables(ctx);
    const std::string format(trim_ws(format_arg));
    if (!is_ad_format(format)) fail("Format inconnu : {}.", format);
    auto prefs =
        db_step("serve prefs read", [&] { return ctx.db().query_one(kSelectPrefs, kAdSlotCooldownSecs, uid); });
    // A missing row counts as ads off, so a streamer has to save preferences once before an ad can
    // be served.
    if (!prefs || !prefs->boolean("enabled") || prefs->i64("cooldown_left") > 0) return std::nullopt;
    if (!contains(parse_json_string_list(prefs->opt_str("formats_enabled")), format)) return std::nullopt;
    const auto refused = parse_json_string_list(prefs->opt_str("blocked_categories"));
    // Arguments follow the placeholders: format, status, country. At most 30 rows come back, and
    // refused categories are skipped among those only.
    auto candidates =
        db_step("serve candidates", [&] { return ctx.db().query(candidates_sql(), format, kServedStatus, country); });
    for (const auto& candidate : candidates) {
        if (contains(refused, candidate.str("category"))) continue;
        // The row is converted before the stamp, so a conversion that throws does not use up the
        // cooldown.
        auto chosen = db_step("serve candidates", [&] { return campaign_row_of(candidate); });
        // A stamp that fails is no reason to hold the ad back.
        auto stamped =
            best_effort(kLog, "serve stamp", [&] { return ctx.db().exec(kStampServe, uid, kAdSlotCooldownSecs); });
        // An empty result means the stamp failed and the ad still goes out. A count of 0 means the
        // cooldown is running again, so this serve gives way instead of trying the next candidate.
        if (stamped && stamped->affected_rows == 0) return std::nullopt;
        return chosen;
    }
    // Nothing was stamped on this path, so the next request may try again at once.
    return std::nullopt;
}

}  // namespace

const ModuleDescriptor& ad_slots_module() {
    // Both objects are static because the descriptor refers to the command table and is returned
    // by reference.
    static constexpr CommandBinding kCommands[] = {
        {.name = "ad_streamer_get_prefs", .fn = bind<ad_streamer_get_prefs>(), .needs = Needs::Session},
        {.name = "ad_streamer_set_prefs", .fn = bind<ad_streamer_set_prefs>(), .needs = Needs::None},
        {.name = "ad_serve_for_slot", .fn = bind<ad_serve_for_slot>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"ad_slots", kCommands};
    return kModule;
}

}  // namespace qzn

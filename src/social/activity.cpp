#include "social/activity.hpp"

#include <algorithm>

#include "accounts/access.hpp"
#include "accounts/tiers.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"activity"};

constexpr std::size_t kLabelChars = 64;

constexpr std::string_view kInsertEvent = "INSERT INTO activity_stats (user_id, tier, page, feature) VALUES (?,?,?,?)";
// The views filter on the time window first; the creation time is indexed
// so that a window over a long history reads only its own rows, and the
// index carries the user so that counting a window's distinct users reads
// the index alone.
constexpr std::string_view kAddCreatedIndex =
    "ALTER TABLE activity_stats ADD INDEX IF NOT EXISTS idx_activity_stats_created_user (created_at, user_id)";

constexpr std::string_view kInWindow = "created_at > DATE_SUB(NOW(), INTERVAL ? HOUR)";

const std::string kActiveUsers = fmt::format(
    "SELECT a.user_id, COALESCE(NULLIF(TRIM(u.nickname), ''), u.username, CONCAT('#', a.user_id)) AS pseudo, "
    "MAX(a.tier) AS tier, COUNT(*) AS events, COUNT(DISTINCT a.page) AS pages, DATE_FORMAT(MAX(a.created_at), "
    "'%Y-%m-%d %H:%i') AS last_seen FROM activity_stats a LEFT JOIN users u ON u.id = a.user_id WHERE "
    "a.user_id IS NOT NULL AND a.{} GROUP BY a.user_id, u.nickname, u.username ORDER BY events DESC LIMIT 200",
    kInWindow);

const std::string kTotal = fmt::format("SELECT COUNT(*) FROM activity_stats WHERE {}", kInWindow);
const std::string kUniqueUsers =
    fmt::format("SELECT COUNT(DISTINCT user_id) FROM activity_stats WHERE user_id IS NOT NULL AND {}", kInWindow);
const std::string kByPage = fmt::format(
    "SELECT page, COUNT(*) AS events, COUNT(DISTINCT user_id) AS users FROM activity_stats WHERE {} GROUP BY page "
    "ORDER BY events DESC LIMIT 50",
    kInWindow);
const std::string kByFeature = fmt::format(
    "SELECT feature, COUNT(*) AS events, COUNT(DISTINCT user_id) AS users FROM activity_stats WHERE feature IS NOT "
    "NULL AND {} GROUP BY feature ORDER BY events DESC LIMIT 50",
    kInWindow);
const std::string kByTier = fmt::format(
    "SELECT tier, COUNT(*) AS events, COUNT(DISTINCT user_id) AS users FROM activity_stats WHERE {} GROUP BY tier "
    "ORDER BY events DESC",
    kInWindow);
const std::string kByPageFeature = fmt::format(
    "SELECT page, feature, COUNT(*) AS events, COUNT(DISTINCT user_id) AS users FROM activity_stats WHERE {} GROUP "
    "BY page, feature ORDER BY events DESC LIMIT 500",
    kInWindow);
// The bucket pattern is one of two fixed texts, chosen by the window.
std::string timeline_sql(std::string_view pattern) {
    return fmt::format(
        "SELECT DATE_FORMAT(created_at, '{0}') AS bucket, COUNT(*) AS events, COUNT(DISTINCT user_id) AS users FROM "
        "activity_stats WHERE {1} GROUP BY DATE_FORMAT(created_at, '{0}') ORDER BY bucket ASC",
        pattern, kInWindow);
}
const std::string kHourlyTimeline = timeline_sql("%Y-%m-%d %H:00");
const std::string kDailyTimeline = timeline_sql("%Y-%m-%d");
constexpr std::int32_t kHourlyUpTo = 48;

constexpr std::string_view kUserPseudo =
    "SELECT COALESCE(NULLIF(TRIM(nickname), ''), username) FROM `users` WHERE id = ?";
const std::string kUserTotal = fmt::format("SELECT COUNT(*) FROM activity_stats WHERE user_id = ? AND {}", kInWindow);
const std::string kUserByPage = fmt::format(
    "SELECT page, COUNT(*) AS events, COUNT(DISTINCT feature) AS users FROM activity_stats WHERE user_id = ? AND {} "
    "GROUP BY page ORDER BY events DESC LIMIT 100",
    kInWindow);
const std::string kUserByFeature = fmt::format(
    "SELECT feature, COUNT(*) AS events, 0 AS users FROM activity_stats WHERE user_id = ? AND feature IS NOT NULL "
    "AND {} GROUP BY feature ORDER BY events DESC LIMIT 100",
    kInWindow);
const std::string kUserRecent = fmt::format(
    "SELECT page, feature, DATE_FORMAT(created_at, '%Y-%m-%d %H:%i') AS at FROM activity_stats WHERE user_id = ? "
    "AND {} ORDER BY created_at DESC, id DESC LIMIT 200",
    kInWindow);

bool is_label_char(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
           c == '.' || c == '/' || c == ':' || c == '_';
}

json activity_track(Ctx& ctx, const Args& a) {
    const auto token = read_opt_token(a, TokenForm::AsGiven);
    const auto page = clean_activity_label(a.str("page"), kLabelChars);
    const auto feature_arg = a.opt_str("feature");
    if (page.empty()) fail("page requise");
    std::optional<std::string> feature;
    if (feature_arg) {
        feature = clean_activity_label(*feature_arg, kLabelChars);
        if (feature->empty()) feature.reset();
    }
    ctx.require_db();
    const auto uid = token ? session_user(ctx, *token) : std::nullopt;
    const auto tier = uid ? std::optional<std::string>(fetch_tier_trust(ctx, *uid).tier) : std::nullopt;
    db_step("activity_stats insert", [&] { ctx.db().exec(kInsertEvent, uid, tier, page, feature); });
    return nullptr;
}

// The window in hours: 24 by default, else within 1 to 2160 (90 days).
std::int32_t window_hours(const Args& a) {
    const auto asked = a.opt_i32("sinceHours");
    return asked ? std::clamp<std::int32_t>(*asked, 1, 2160) : 24;
}

// Every view opens the same way: the pool, then a staff member's token as
// sent (not trimmed), then the window.
std::int32_t open_view(Ctx& ctx, const SessionToken& token, const Args& a) {
    ctx.require_db();
    require_capability(ctx, token, Capability::ViewModerationLogs);
    ensure_activity_window_index(ctx);
    return window_hours(a);
}

enum class CountedBy { Page, Feature, Tier, PageFeature };

// One counted group; the columns the list is not grouped by keep their
// neutral value (page empty, feature and tier null).
json count_row(const db::Row& row, CountedBy by) {
    const bool has_page = by == CountedBy::Page || by == CountedBy::PageFeature;
    const bool has_feature = by == CountedBy::Feature || by == CountedBy::PageFeature;
    json out = json::object();
    out["page"] = has_page ? str_or(row, "page") : std::string();
    out["feature"] = has_feature ? text_or_null(row, "feature") : json(nullptr);
    out["tier"] = by == CountedBy::Tier ? text_or_null(row, "tier") : json(nullptr);
    out["events"] = i64_or(row, "events");
    out["users"] = i64_or(row, "users");
    return out;
}

template <typename Read>
json rows_json(const db::Rows& rows, Read read) {
    json out = json::array();
    for (const auto& row : rows) out.push_back(read(row));
    return out;
}

json counted(Ctx& ctx, std::string_view label, const std::string& sql, CountedBy by, auto... values) {
    const auto rows = db_step(label, [&] { return ctx.db().query(sql, values...); });
    return rows_json(rows, [by](const db::Row& row) { return count_row(row, by); });
}

std::int64_t count_one(Ctx& ctx, std::string_view label, const std::string& sql, auto... values) {
    const auto row = db_step(label, [&] { return ctx.db().query_one(sql, values...); });
    return row ? row->opt_i64(0).value_or(0) : 0;
}

json active_user_row(const db::Row& row) {
    json out = json::object();
    out["user_id"] = i32_or(row, "user_id");
    out["pseudo"] = str_or(row, "pseudo");
    out["tier"] = text_or_null(row, "tier");
    out["events"] = i64_or(row, "events");
    out["pages"] = i64_or(row, "pages");
    out["last_seen"] = str_or(row, "last_seen");
    return out;
}

json activity_users(Ctx& ctx, const Args& a) {
    const auto hours = open_view(ctx, read_token(a, TokenForm::AsGiven), a);
    const auto rows = db_step("activity_users", [&] { return ctx.db().query(kActiveUsers, hours); });
    return rows_json(rows, active_user_row);
}

json timeline_bucket(const db::Row& row) {
    json out = json::object();
    out["bucket"] = str_or(row, "bucket");
    out["events"] = i64_or(row, "events");
    out["users"] = i64_or(row, "users");
    return out;
}

json activity_breakdown(Ctx& ctx, const Args& a) {
    const auto hours = open_view(ctx, read_token(a, TokenForm::AsGiven), a);
    const bool hourly = hours <= kHourlyUpTo;
    json out = json::object();
    out["since_hours"] = hours;
    out["total_events"] = count_one(ctx, "activity total", kTotal, hours);
    out["unique_users"] = count_one(ctx, "activity unique_users", kUniqueUsers, hours);
    out["by_page"] = counted(ctx, "activity by_page", kByPage, CountedBy::Page, hours);
    out["by_feature"] = counted(ctx, "activity by_feature", kByFeature, CountedBy::Feature, hours);
    out["by_tier"] = counted(ctx, "activity by_tier", kByTier, CountedBy::Tier, hours);
    out["by_page_feature"] = counted(ctx, "activity by_page_feature", kByPageFeature, CountedBy::PageFeature, hours);
    const auto timeline =
        db_step("activity timeline", [&] { return ctx.db().query(hourly ? kHourlyTimeline : kDailyTimeline, hours); });
    out["timeline"] = rows_json(timeline, timeline_bucket);
    out["timeline_grain"] = hourly ? "hour" : "day";
    return out;
}

json recent_event(const db::Row& row) {
    json out = json::object();
    out["page"] = str_or(row, "page");
    out["feature"] = text_or_null(row, "feature");
    out["at"] = str_or(row, "at");
    return out;
}

json activity_user_detail(Ctx& ctx, const Args& a) {
    const auto token = read_token(a, TokenForm::AsGiven);
    const auto target = a.i32("targetUserId");
    const auto hours = open_view(ctx, token, a);
    const auto name = db_step("activity_user_detail pseudo", [&] { return ctx.db().query_one(kUserPseudo, target); });
    const auto pseudo = name ? name->opt_str(0) : std::nullopt;
    json out = json::object();
    out["user_id"] = target;
    out["pseudo"] = pseudo.value_or(fmt::format("#{}", target));
    out["since_hours"] = hours;
    out["total_events"] = count_one(ctx, "activity_user_detail total", kUserTotal, target, hours);
    out["by_page"] = counted(ctx, "activity_user_detail by_page", kUserByPage, CountedBy::Page, target, hours);
    out["by_feature"] =
        counted(ctx, "activity_user_detail by_feature", kUserByFeature, CountedBy::Feature, target, hours);
    const auto recent =
        db_step("activity_user_detail recent", [&] { return ctx.db().query(kUserRecent, target, hours); });
    out["recent"] = rows_json(recent, recent_event);
    return out;
}

}  // namespace

std::string clean_activity_label(std::string_view text, std::size_t max_chars) {
    std::string out;
    std::size_t kept = 0;
    for (const char c : trim_ws(text)) {
        if (kept >= max_chars) break;
        // Every kept character is ASCII, so the bytes of other characters
        // (all above 0x7F in UTF-8) are simply dropped.
        if (is_label_char(static_cast<unsigned char>(c))) {
            out += c;
            ++kept;
        }
    }
    return out;
}

void ensure_activity_window_index(Ctx& ctx) {
    best_effort(kLog, "activity_stats created index", [&] {
        ensure_once(ctx, "activity_stats created user index",
                    [&] { exec_schema_change(*ctx.db().acquire(), kAddCreatedIndex); });
    });
}

const ModuleDescriptor& activity_module() {
    static constexpr CommandBinding kCommands[] = {
        {"activity_track", activity_track},
        {"activity_users", activity_users},
        {"activity_breakdown", activity_breakdown},
        {"activity_user_detail", activity_user_detail},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_activity_window_index", ensure_activity_window_index}};
    static constexpr ModuleDescriptor kModule{"activity", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn

/*
 * Stores page and feature events in activity_stats and counts them back over a time window for
 * staff. Tracking cleans the labels, finds the user and tier when a token leads to one, and
 * inserts a single row. The views first pass through open_view, which checks the right and settles
 * the window, then run query texts that share one time condition. Result rows become reply records
 * through small readers that mostly pick columns by their SQL alias, so an alias and its reader
 * must change together.
 */
#include "social/activity.hpp"

#include <algorithm>
#include <type_traits>

#include "accounts/access.hpp"
#include "accounts/tiers.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"activity"};

// Applies to page and feature alike, and counts the characters kept, not those sent.
constexpr std::size_t kLabelChars = 64;

// The values are bound in this order: user, tier, page, feature. created_at is not listed, so the
// column's default supplies the time that the views filter on.
constexpr std::string_view kInsertEvent = "INSERT INTO activity_stats (user_id, tier, page, feature) VALUES (?,?,?,?)";
// The views filter on the time window first; the creation time is indexed
// so that a window over a long history reads only its own rows, and the
// index carries the user so that counting a window's distinct users reads
// the index alone.
constexpr std::string_view kAddCreatedIndex =
    "ALTER TABLE activity_stats ADD INDEX IF NOT EXISTS idx_activity_stats_created_user (created_at, user_id)";

// A rolling window on the database server's clock. Its placeholder is the last one in every query
// built from it, so the hours are always bound last. The text must begin with the column name,
// because kActiveUsers puts "a." directly in front of it.
constexpr std::string_view kInWindow = "created_at > DATE_SUB(NOW(), INTERVAL ? HOUR)";

// A blank nickname is trimmed to '', turned into null and passed over for the username; an id
// without a users row, kept by the LEFT JOIN, shows as "#" and the id. The tier is aggregated, not
// grouped, so a user whose tier changed within the window still gives one row.
const std::string kActiveUsers = fmt::format(
    "SELECT a.user_id, COALESCE(NULLIF(TRIM(u.nickname), ''), u.username, CONCAT('#', a.user_id)) AS pseudo, "
    "MAX(a.tier) AS tier, COUNT(*) AS events, COUNT(DISTINCT a.page) AS pages, DATE_FORMAT(MAX(a.created_at), "
    "'%Y-%m-%d %H:%i') AS last_seen FROM activity_stats a LEFT JOIN users u ON u.id = a.user_id WHERE "
    "a.user_id IS NOT NULL AND a.{} GROUP BY a.user_id, u.nickname, u.username ORDER BY events DESC LIMIT 200",
    kInWindow);

// Visitors' events, stored with a null user_id, are included here but not in kUniqueUsers.
const std::string kTotal = fmt::format("SELECT COUNT(*) FROM activity_stats WHERE {}", kInWindow);
const std::string kUniqueUsers =
    fmt::format("SELECT COUNT(DISTINCT user_id) FROM activity_stats WHERE user_id IS NOT NULL AND {}", kInWindow);
// COUNT(DISTINCT user_id) skips nulls, so a page seen only by visitors has events above 0 and
// users 0.
const std::string kByPage = fmt::format(
    "SELECT page, COUNT(*) AS events, COUNT(DISTINCT user_id) AS users FROM activity_stats WHERE {} GROUP BY page "
    "ORDER BY events DESC LIMIT 50",
    kInWindow);
// Events without a feature are left out, so these counts can add up to less than the total.
const std::string kByFeature = fmt::format(
    "SELECT feature, COUNT(*) AS events, COUNT(DISTINCT user_id) AS users FROM activity_stats WHERE feature IS NOT "
    "NULL AND {} GROUP BY feature ORDER BY events DESC LIMIT 50",
    kInWindow);
// GROUP BY gathers nulls into one group, so visitors' events form one line whose tier is null.
const std::string kByTier = fmt::format(
    "SELECT tier, COUNT(*) AS events, COUNT(DISTINCT user_id) AS users FROM activity_stats WHERE {} GROUP BY tier "
    "ORDER BY events DESC",
    kInWindow);
// Unlike kByFeature, this keeps events without a feature, as a pair of the page and null.
const std::string kByPageFeature = fmt::format(
    "SELECT page, feature, COUNT(*) AS events, COUNT(DISTINCT user_id) AS users FROM activity_stats WHERE {} GROUP "
    "BY page, feature ORDER BY events DESC LIMIT 500",
    kInWindow);
// The bucket pattern is one of two fixed texts, chosen by the window.
std::string timeline_sql(std::string_view pattern) {
    // The same pattern has to stand in the SELECT and the GROUP BY. Sorting the bucket as text is
    // also sorting by time, because both patterns run from year to hour or day with leading zeros.
    // An hour or day without events gives no row, so the timeline can have gaps.
    return fmt::format(
        "SELECT DATE_FORMAT(created_at, '{0}') AS bucket, COUNT(*) AS events, COUNT(DISTINCT user_id) AS users FROM "
        "activity_stats WHERE {1} GROUP BY DATE_FORMAT(created_at, '{0}') ORDER BY bucket ASC",
        pattern, kInWindow);
}
// The minutes are a literal "00", so an event at 14:37 is counted in the bucket that ends in
// "14:00".
const std::string kHourlyTimeline = timeline_sql("%Y-%m-%d %H:00");
const std::string kDailyTimeline = timeline_sql("%Y-%m-%d");
// Inclusive: 48 hours are shown by hour, 49 by day. A 48-hour window that starts at half past
// touches 49 clock hours, so up to 49 buckets can come back.
constexpr std::int32_t kHourlyUpTo = 48;

// Gives no row for an unknown id and null when both names are missing; activity_user_detail
// supplies the "#" form for both.
constexpr std::string_view kUserPseudo =
    "SELECT COALESCE(NULLIF(TRIM(nickname), ''), username) FROM `users` WHERE id = ?";
const std::string kUserTotal = fmt::format("SELECT COUNT(*) FROM activity_stats WHERE user_id = ? AND {}", kInWindow);
// The alias users holds the number of distinct features here, because count_row reads its second
// count under that name.
const std::string kUserByPage = fmt::format(
    "SELECT page, COUNT(*) AS events, COUNT(DISTINCT feature) AS users FROM activity_stats WHERE user_id = ? AND {} "
    "GROUP BY page ORDER BY events DESC LIMIT 100",
    kInWindow);
// The constant 0 fills the users column that count_row expects.
const std::string kUserByFeature = fmt::format(
    "SELECT feature, COUNT(*) AS events, 0 AS users FROM activity_stats WHERE user_id = ? AND feature IS NOT NULL "
    "AND {} GROUP BY feature ORDER BY events DESC LIMIT 100",
    kInWindow);
// The id settles the order of events that share one created_at, so the newest still comes first.
const std::string kUserRecent = fmt::format(
    "SELECT page, feature, DATE_FORMAT(created_at, '%Y-%m-%d %H:%i') AS at FROM activity_stats WHERE user_id = ? "
    "AND {} ORDER BY created_at DESC, id DESC LIMIT 200",
    kInWindow);

bool is_label_char(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
           c == '.' || c == '/' || c == ':' || c == '_';
}

// The page must keep at least one character after cleaning or the command fails; a feature that is
// missing or cleans to nothing is stored as null.
struct ActivityTrackArgs {
    std::optional<std::string> token;  // looked up as sent: a visitor's events count too
    std::string page;
    std::optional<std::string> feature;
};
constexpr std::string_view record_name(const ActivityTrackArgs*) {
    return "ActivityTrackArgs";
}
template <typename V, typename R>
requires same_record<R, ActivityTrackArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("page", r.page);
    v.field("feature", r.feature);
}

// A staff member's token as sent (not trimmed), then the window.
struct ActivityViewArgs {
    AsGivenToken token;
    std::optional<std::int32_t> since_hours;
};
constexpr std::string_view record_name(const ActivityViewArgs*) {
    return "ActivityViewArgs";
}
template <typename V, typename R>
requires same_record<R, ActivityViewArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    // Argument keys are in camel case while the reply keys of the views use underscores; both
    // spellings are what the caller sees.
    v.field("sinceHours", r.since_hours);
}

struct ActivityUserDetailArgs {
    AsGivenToken token;
    std::int32_t target_user_id = 0;
    std::optional<std::int32_t> since_hours;
};
constexpr std::string_view record_name(const ActivityUserDetailArgs*) {
    return "ActivityUserDetailArgs";
}
template <typename V, typename R>
requires same_record<R, ActivityUserDetailArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("targetUserId", r.target_user_id);
    v.field("sinceHours", r.since_hours);
}

// One counted group; the columns the list is not grouped by keep their
// neutral value (page empty, feature and tier null).
struct ActivityCount {
    std::string page;
    std::optional<std::string> feature;
    std::optional<std::string> tier;
    std::int64_t events = 0;
    // Its meaning follows the query: distinct users in the breakdown, distinct features in one
    // user's page list, and 0 in one user's feature list.
    std::int64_t users = 0;
};
constexpr std::string_view record_name(const ActivityCount*) {
    return "ActivityCount";
}
template <typename V, typename R>
requires same_record<R, ActivityCount>
void visit(V& v, R& r) {
    v.field("page", r.page);
    v.field("feature", r.feature);
    v.field("tier", r.tier);
    v.field("events", r.events);
    v.field("users", r.users);
}

// A user active within the window.
struct ActiveUser {
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> tier;
    std::int64_t events = 0;
    std::int64_t pages = 0;
    // Text formatted by the database, to the minute.
    std::string last_seen;
};
constexpr std::string_view record_name(const ActiveUser*) {
    return "ActiveUser";
}
template <typename V, typename R>
requires same_record<R, ActiveUser>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("tier", r.tier);
    v.field("events", r.events);
    v.field("pages", r.pages);
    v.field("last_seen", r.last_seen);
}

// One hour or day of the timeline.
struct TimelineBucket {
    std::string bucket;
    std::int64_t events = 0;
    std::int64_t users = 0;
};
constexpr std::string_view record_name(const TimelineBucket*) {
    return "TimelineBucket";
}
template <typename V, typename R>
requires same_record<R, TimelineBucket>
void visit(V& v, R& r) {
    v.field("bucket", r.bucket);
    v.field("events", r.events);
    v.field("users", r.users);
}

// The whole window counted every way the stats screen shows it.
struct ActivityBreakdown {
    // The window really used, after the default and the limits, which can differ from the one
    // asked for.
    std::int32_t since_hours = 0;
    std::int64_t total_events = 0;
    // Not the sum of the users in a list: someone who opened two pages counts once here and once
    // under each page.
    std::int64_t unique_users = 0;
    std::vector<ActivityCount> by_page;
    std::vector<ActivityCount> by_feature;
    std::vector<ActivityCount> by_tier;
    std::vector<ActivityCount> by_page_feature;
    std::vector<TimelineBucket> timeline;
    // "hour" or "day"; tells the reader which of the two bucket formats the timeline holds.
    std::string timeline_grain;
};
constexpr std::string_view record_name(const ActivityBreakdown*) {
    return "ActivityBreakdown";
}
template <typename V, typename R>
requires same_record<R, ActivityBreakdown>
void visit(V& v, R& r) {
    v.field("since_hours", r.since_hours);
    v.field("total_events", r.total_events);
    v.field("unique_users", r.unique_users);
    v.field("by_page", r.by_page);
    v.field("by_feature", r.by_feature);
    v.field("by_tier", r.by_tier);
    v.field("by_page_feature", r.by_page_feature);
    v.field("timeline", r.timeline);
    v.field("timeline_grain", r.timeline_grain);
}

struct RecentEvent {
    std::string page;
    std::optional<std::string> feature;
    std::string at;
};
constexpr std::string_view record_name(const RecentEvent*) {
    return "RecentEvent";
}
template <typename V, typename R>
requires same_record<R, RecentEvent>
void visit(V& v, R& r) {
    v.field("page", r.page);
    v.field("feature", r.feature);
    v.field("at", r.at);
}

// One user's events within the window.
struct ActivityUserDetail {
    std::int32_t user_id = 0;
    std::string pseudo;
    std::int32_t since_hours = 0;
    std::int64_t total_events = 0;
    std::vector<ActivityCount> by_page;
    std::vector<ActivityCount> by_feature;
    // Newest first and at most 200, so total_events can be larger than this list.
    std::vector<RecentEvent> recent;
};
constexpr std::string_view record_name(const ActivityUserDetail*) {
    return "ActivityUserDetail";
}
template <typename V, typename R>
requires same_record<R, ActivityUserDetail>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("since_hours", r.since_hours);
    v.field("total_events", r.total_events);
    v.field("by_page", r.by_page);
    v.field("by_feature", r.by_feature);
    v.field("recent", r.recent);
}

Nothing activity_track(Ctx& ctx, const Caller&, const ActivityTrackArgs& r) {
    const auto& token = r.token;
    // Labels are cleaned before the database is needed, so an unusable page fails without a query.
    const auto page = clean_activity_label(r.page, kLabelChars);
    const auto& feature_arg = r.feature;
    if (page.empty()) fail("page requise");
    std::optional<std::string> feature;
    if (feature_arg) {
        feature = clean_activity_label(*feature_arg, kLabelChars);
        // A feature such as "?!" loses every character; as null it stays out of the feature counts
        // instead of forming a group with an empty name.
        if (feature->empty()) feature.reset();
    }
    ctx.require_db();
    // Without a token, or when no user is found for it, uid stays empty and the event is stored as
    // a visitor's.
    const auto uid = token ? session_user(ctx, SessionToken{*token}) : std::nullopt;
    // The tier is stored with the event, so the tier counts show what users held at that time, not
    // what they hold now.
    const auto tier = uid ? std::optional<std::string>(fetch_tier_trust(ctx, *uid).tier) : std::nullopt;
    db_step("activity_stats insert", [&] { ctx.db().exec(kInsertEvent, uid, tier, page, feature); });
    return nullptr;
}

// The window in hours: 24 by default, else within 1 to 2160 (90 days).
std::int32_t window_hours(const std::optional<std::int32_t>& asked) {
    // For example, nothing asked gives 24, 0 gives 1 and 5000 gives 2160.
    return asked ? std::clamp<std::int32_t>(*asked, 1, 2160) : 24;
}

// Every view opens the same way: the pool, then the staff member's right,
// then the window.
std::int32_t open_view(Ctx& ctx, const SessionToken& token, const std::optional<std::int32_t>& since_hours) {
    ctx.require_db();
    // Comes before the index step and the activity queries, so a caller without the right sets off
    // neither.
    require_capability(ctx, token, Capability::ViewModerationLogs);
    ensure_activity_window_index(ctx);
    return window_hours(since_hours);
}

// Names the grouping columns that a query selected; it has to match the query text passed beside
// it, since count_row reads columns by it.
enum class CountedBy { Page, Feature, Tier, PageFeature };

ActivityCount count_row(const db::Row& row, CountedBy by) {
    // A column that the query did not select is not asked for, and its field keeps the neutral
    // value.
    const bool has_page = by == CountedBy::Page || by == CountedBy::PageFeature;
    const bool has_feature = by == CountedBy::Feature || by == CountedBy::PageFeature;
    ActivityCount out;
    out.page = has_page ? str_or(row, "page") : std::string();
    if (has_feature) out.feature = opt_str_or_none(row, "feature");
    if (by == CountedBy::Tier) out.tier = opt_str_or_none(row, "tier");
    out.events = i64_or(row, "events");
    out.users = i64_or(row, "users");
    return out;
}

template <typename Read>
auto activity_rows(const db::Rows& rows, Read read) {
    // The reader's return type becomes the element type, and the order set by the query's ORDER BY
    // is kept.
    std::vector<std::invoke_result_t<Read, const db::Row&>> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(read(row));
    return out;
}

// The values are bound to the placeholders in the order given: the hours alone, or the target user
// and then the hours.
std::vector<ActivityCount> counted(Ctx& ctx, std::string_view label, const std::string& sql, CountedBy by,
                                   auto... values) {
    const auto rows = db_step(label, [&] { return ctx.db().query(sql, values...); });
    return activity_rows(rows, [by](const db::Row& row) { return count_row(row, by); });
}

std::int64_t count_one(Ctx& ctx, std::string_view label, const std::string& sql, auto... values) {
    const auto row = db_step(label, [&] { return ctx.db().query_one(sql, values...); });
    // Read by position because the COUNT columns have no alias; a missing row or a null counts as
    // 0.
    return row ? row->opt_i64(0).value_or(0) : 0;
}

ActiveUser active_user_row(const db::Row& row) {
    // Filled by position, so the order must follow the fields of ActiveUser; events and pages have
    // the same type, and swapping them would still compile.
    return ActiveUser{i32_or(row, "user_id"), str_or(row, "pseudo"), opt_str_or_none(row, "tier"),
                      i64_or(row, "events"),  i64_or(row, "pages"),  str_or(row, "last_seen")};
}

std::vector<ActiveUser> activity_users(Ctx& ctx, const Caller&, const ActivityViewArgs& r) {
    const auto hours = open_view(ctx, r.token, r.since_hours);
    const auto rows = db_step("activity_users", [&] { return ctx.db().query(kActiveUsers, hours); });
    return activity_rows(rows, active_user_row);
}

TimelineBucket timeline_bucket(const db::Row& row) {
    return TimelineBucket{str_or(row, "bucket"), i64_or(row, "events"), i64_or(row, "users")};
}

ActivityBreakdown activity_breakdown(Ctx& ctx, const Caller&, const ActivityViewArgs& r) {
    const auto hours = open_view(ctx, r.token, r.since_hours);
    // Decided on the settled hours, so a request without a window (24) gets an hourly timeline.
    const bool hourly = hours <= kHourlyUpTo;
    ActivityBreakdown out;
    out.since_hours = hours;
    // The counts come from separate queries run one after another; an event stored in between can
    // appear in a later list and not in the total.
    out.total_events = count_one(ctx, "activity total", kTotal, hours);
    out.unique_users = count_one(ctx, "activity unique_users", kUniqueUsers, hours);
    out.by_page = counted(ctx, "activity by_page", kByPage, CountedBy::Page, hours);
    out.by_feature = counted(ctx, "activity by_feature", kByFeature, CountedBy::Feature, hours);
    out.by_tier = counted(ctx, "activity by_tier", kByTier, CountedBy::Tier, hours);
    out.by_page_feature = counted(ctx, "activity by_page_feature", kByPageFeature, CountedBy::PageFeature, hours);
    const auto timeline =
        db_step("activity timeline", [&] { return ctx.db().query(hourly ? kHourlyTimeline : kDailyTimeline, hours); });
    out.timeline = activity_rows(timeline, timeline_bucket);
    out.timeline_grain = hourly ? "hour" : "day";
    return out;
}

RecentEvent recent_event(const db::Row& row) {
    return RecentEvent{str_or(row, "page"), opt_str_or_none(row, "feature"), str_or(row, "at")};
}

// The target is not required to exist: an unknown id without events answers with zero counts and
// empty lists.
ActivityUserDetail activity_user_detail(Ctx& ctx, const Caller&, const ActivityUserDetailArgs& r) {
    const auto target = r.target_user_id;
    const auto hours = open_view(ctx, r.token, r.since_hours);
    const auto name = db_step("activity_user_detail pseudo", [&] { return ctx.db().query_one(kUserPseudo, target); });
    const auto pseudo = name ? name->opt_str(0) : std::nullopt;
    ActivityUserDetail out;
    out.user_id = target;
    // For target 42 without a usable name this gives "#42", the same form that kActiveUsers builds
    // in SQL.
    out.pseudo = pseudo.value_or(fmt::format("#{}", target));
    out.since_hours = hours;
    out.total_events = count_one(ctx, "activity_user_detail total", kUserTotal, target, hours);
    out.by_page = counted(ctx, "activity_user_detail by_page", kUserByPage, CountedBy::Page, target, hours);
    out.by_feature = counted(ctx, "activity_user_detail by_feature", kUserByFeature, CountedBy::Feature, target, hours);
    const auto recent =
        db_step("activity_user_detail recent", [&] { return ctx.db().query(kUserRecent, target, hours); });
    out.recent = activity_rows(recent, recent_event);
    return out;
}

}  // namespace

// With room for 64 characters, "  /shop?id=7 " is trimmed and loses "?" and "=", giving
// "/shopid7". Spaces between kept characters stay. A text without any kept character, or a limit
// of 0, gives an empty result, which activity_track refuses for a page.
std::string clean_activity_label(std::string_view text, std::size_t max_chars) {
    std::string out;
    std::size_t kept = 0;
    for (const char c : trim_ws(text)) {
        // Dropped characters do not use up the limit: with a limit of 3, "a?bcd" gives "abc".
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

// Runs both as the module's schema step and at the opening of each view. IF NOT EXISTS in the
// statement makes a repeat harmless when the index is already there.
void ensure_activity_window_index(Ctx& ctx) {
    best_effort(kLog, "activity_stats created index", [&] {
        ensure_once(ctx, "activity_stats created user index",
                    [&] { exec_schema_change(*ctx.db().acquire(), kAddCreatedIndex); });
    });
}

const ModuleDescriptor& activity_module() {
    // No needs are declared for these commands, so each one asks for the database itself, and the
    // three views check the staff right through open_view. A new view has to call open_view too,
    // or its counts would be open to callers without that right.
    static constexpr CommandBinding kCommands[] = {
        {.name = "activity_track", .fn = bind<activity_track>(), .needs = Needs::None},
        {.name = "activity_users", .fn = bind<activity_users>(), .needs = Needs::None},
        {.name = "activity_breakdown", .fn = bind<activity_breakdown>(), .needs = Needs::None},
        {.name = "activity_user_detail", .fn = bind<activity_user_detail>(), .needs = Needs::None},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_activity_window_index", ensure_activity_window_index}};
    static constexpr ModuleDescriptor kModule{"activity", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn

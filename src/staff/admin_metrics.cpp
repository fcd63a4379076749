/*
 * Counts users, posts, groups, live streams and active users with one query per figure, and times
 * a trivial query as a health probe. Both commands check the caller's capability before they
 * query, and every count goes through count_or_zero, so a 0 may mean a failed query as well as an
 * empty table. The health report is built by measure_system_health, which needs only a pool and so
 * can be called from elsewhere.
 */
#include "staff/admin_metrics.hpp"

#include <chrono>

#include "accounts/access.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "social/activity.hpp"
#include "staff/command_args.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"metrics"};

// A user counts as online while his last login or presence heartbeat is
// strictly within the last 150 seconds (the heartbeat refreshes it).
constexpr std::string_view kUsersOnline =
    "SELECT COUNT(*) FROM `users` WHERE last_login_at > (NOW() - INTERVAL 150 SECOND)";
constexpr std::string_view kUsersTotal = "SELECT COUNT(*) FROM `users`";
constexpr std::string_view kPostsTotal = "SELECT COUNT(*) FROM `posts`";
constexpr std::string_view kGroupsTotal = "SELECT COUNT(*) FROM `groups`";
constexpr std::string_view kStreamsLive = "SELECT COUNT(*) FROM `streams` WHERE status = 'live'";
// The three activity windows roll back from the present moment and overlap: a user with 40 events
// today adds 1 to the daily, weekly and monthly figure alike. Rows whose user_id is NULL are not
// counted.
constexpr std::string_view kDailyActive =
    "SELECT COUNT(DISTINCT user_id) FROM `activity_stats` WHERE created_at > (NOW() - INTERVAL 24 HOUR)";
constexpr std::string_view kWeeklyActive =
    "SELECT COUNT(DISTINCT user_id) FROM `activity_stats` WHERE created_at > (NOW() - INTERVAL 7 DAY)";
constexpr std::string_view kMonthlyActive =
    "SELECT COUNT(DISTINCT user_id) FROM `activity_stats` WHERE created_at > (NOW() - INTERVAL 30 DAY)";
constexpr std::string_view kProbe = "SELECT 1";

// One parameterless count; any failure (a table not created yet, a lost
// connection) reads as 0, so one figure never hides the others.
std::int64_t count_or_zero(db::Pool& pool, std::string_view sql) {
    auto value = best_effort(kLog, sql, [&] {
        auto row = pool.query_one(sql);
        return row ? row->opt_i64(0).value_or(0) : std::int64_t{0};
    });
    return value.value_or(0);
}

// Milliseconds of one probe, the wait for a connection included; -1 when it
// fails.
std::int64_t probe_latency_ms(db::Pool& pool) {
    // The steady clock does not follow changes of the system time, so a measured span is never
    // negative and cannot be mistaken for the -1 of a failure.
    const auto started = std::chrono::steady_clock::now();
    const bool answered = best_effort(kLog, "probe", [&] {
                              auto row = pool.query_one(kProbe);
                              return row && row->opt_i64(0) == 1;
                          }).value_or(false);
    if (!answered) return -1;
    // The cast drops the fraction: 12.7 ms gives 12 and 0.4 ms gives 0, so 0 is a successful
    // probe.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
}

// The dashboard's figures, each counted afresh.
struct MetricsSnapshot {
    std::int64_t users_online = 0;
    std::int64_t users_total = 0;
    std::int64_t posts_total = 0;
    std::int64_t groups_total = 0;
    std::int64_t streams_live = 0;
    std::int64_t dau = 0;
    std::int64_t wau = 0;
    std::int64_t mau = 0;
};
constexpr std::string_view record_name(const MetricsSnapshot*) {
    return "MetricsSnapshot";
}
template <typename V, typename R>
requires same_record<R, MetricsSnapshot>
void visit(V& v, R& r) {
    v.field("users_online", r.users_online);
    v.field("users_total", r.users_total);
    v.field("posts_total", r.posts_total);
    v.field("groups_total", r.groups_total);
    v.field("streams_live", r.streams_live);
    v.field("dau", r.dau);
    v.field("wau", r.wau);
    v.field("mau", r.mau);
}

MetricsSnapshot admin_metrics_snapshot(Ctx& ctx, const Caller&, const StaffExactTokenArgs& r) {
    auto& pool = ctx.db();
    require_capability(ctx, r.token, Capability::ViewModerationLogs);
    // The active-user windows read the events' time index.
    ensure_activity_window_index(ctx);
    // The values are matched to the members by position and all have the same type, so a swapped
    // pair would still compile; keep the order of the struct. The queries run one after another
    // from left to right, so the figures may be moments apart.
    return MetricsSnapshot{count_or_zero(pool, kUsersOnline),  count_or_zero(pool, kUsersTotal),
                           count_or_zero(pool, kPostsTotal),   count_or_zero(pool, kGroupsTotal),
                           count_or_zero(pool, kStreamsLive),  count_or_zero(pool, kDailyActive),
                           count_or_zero(pool, kWeeklyActive), count_or_zero(pool, kMonthlyActive)};
}

SystemHealth admin_system_health(Ctx& ctx, const Caller&, const StaffExactTokenArgs& r) {
    auto& pool = ctx.db();
    require_capability(ctx, r.token, Capability::ViewModerationLogs);
    return measure_system_health(pool);
}

}  // namespace

// Makes no capability check of its own; admin_system_health does that before calling it.
SystemHealth measure_system_health(db::Pool& pool) {
    SystemHealth health;
    health.db_latency_ms = probe_latency_ms(pool);
    health.users_online = count_or_zero(pool, kUsersOnline);
    health.posts_total = count_or_zero(pool, kPostsTotal);
    // Read after the probe and the counts, so both pool figures show the state those queries left
    // behind.
    health.db_pool_connections = pool.size();
    health.db_pool_idle = pool.idle_count();
    return health;
}

const ModuleDescriptor& admin_metrics_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "admin_metrics_snapshot", .fn = bind<admin_metrics_snapshot>(), .needs = Needs::None},
        {.name = "admin_system_health", .fn = bind<admin_system_health>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"admin_metrics", kCommands};
    return kModule;
}

}  // namespace qzn

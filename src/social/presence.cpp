#include "social/presence.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "platform/idle_time.hpp"
#include "social/friendships.hpp"
#include "social/privacy.hpp"
#include "social/profile_columns.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"presence"};

constexpr std::array<std::string_view, 8> kStatuses = {"online", "away",  "busy",      "brb",
                                                       "lunch",  "phone", "invisible", "offline"};

// Seen within the last 330 seconds (a login in the future, or none, is not
// "seen"); never NULL.
constexpr std::string_view kSeenLately =
    "(u.last_login_at IS NOT NULL AND u.last_login_at BETWEEN NOW() - INTERVAL 330 SECOND AND NOW() AND "
    "TIMESTAMPDIFF(SECOND, u.last_login_at, "
    "NOW()) BETWEEN 0 AND 330)";

// Built on first use: other modules build their statements from the rule
// while the program starts.
const std::string& hidden_from_viewer() {
    static const std::string sql = fmt::format("(COALESCE(up.last_status, 'offline') = 'invisible' OR {} OR {})",
                                               kOnlineStatusHidden, kBlockedWithViewer);
    return sql;
}

constexpr std::string_view kCountProfiles = "SELECT COUNT(*) FROM user_profiles WHERE user_id = ?";
constexpr std::string_view kSetStatus = "UPDATE user_profiles SET last_status = ? WHERE user_id = ?";
constexpr std::string_view kInsertStatus = "INSERT INTO user_profiles (user_id, last_status) VALUES (?, ?)";
constexpr std::string_view kTouchLogin = "UPDATE users SET last_login_at = NOW() WHERE id = ?";
// A chosen away-like status survives the heartbeat; anything else is online.
constexpr std::string_view kRefreshStatus =
    "UPDATE user_profiles SET last_status = CASE WHEN last_status IN "
    "('invisible','busy','away','brb','lunch','phone') THEN last_status ELSE 'online' END WHERE user_id = ?";
constexpr std::string_view kInsertOnline = "INSERT INTO user_profiles (user_id, last_status) VALUES (?, 'online')";

constexpr std::size_t kMaxQueriedIds = 500;

// The number of the caller's profile rows, or nothing when it cannot be
// read (the caller then writes a row of his own).
std::optional<std::int64_t> count_profiles(Ctx& ctx, std::int32_t uid) {
    const auto row = best_effort(kLog, "profile count", [&] { return ctx.db().query_one(kCountProfiles, uid); });
    if (!row || !*row) return std::nullopt;
    return (*row)->opt_i64(0);
}

struct PresenceSetArgs {
    SessionToken token;
    std::string status;
};
constexpr std::string_view record_name(const PresenceSetArgs*) {
    return "PresenceSetArgs";
}
template <typename V, typename R>
requires same_record<R, PresenceSetArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("status", r.status);
}

struct PresenceQueryArgs {
    SessionToken token;
    std::vector<std::int64_t> user_ids;
};
constexpr std::string_view record_name(const PresenceQueryArgs*) {
    return "PresenceQueryArgs";
}
template <typename V, typename R>
requires same_record<R, PresenceQueryArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("userIds", r.user_ids);
}

// One answered user; a column that cannot be read shows user 0 or offline.
struct PresenceEntry {
    std::int64_t user_id = 0;
    std::string status;
};
constexpr std::string_view record_name(const PresenceEntry*) {
    return "PresenceEntry";
}
template <typename V, typename R>
requires same_record<R, PresenceEntry>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("status", r.status);
}

Nothing presence_set(Ctx& ctx, const Caller& me, const PresenceSetArgs& r) {
    const auto status = to_lower_unicode(trim_ws(r.status));
    const auto uid = me.user_id;
    if (std::find(kStatuses.begin(), kStatuses.end(), status) == kStatuses.end()) {
        fail("status invalide : {}", status);
    }
    ctx.require_db();
    const auto rows = count_profiles(ctx, uid);
    if (rows && *rows > 0) {
        db_step("DB presence UPDATE ", [&] { ctx.db().exec(kSetStatus, status, uid); });
    } else {
        db_step("DB presence INSERT ", [&] { ctx.db().exec(kInsertStatus, uid, status); });
    }
    return nullptr;
}

Nothing presence_heartbeat(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto uid = me.user_id;
    ctx.require_db();
    // A missed write is made good by the next heartbeat, but a server that is
    // down or silent recorded nothing: the call fails with its sentence.
    check_read(kLog, "presence_heartbeat login", [&] { ctx.db().exec(kTouchLogin, uid); });
    const auto rows = count_profiles(ctx, uid);
    best_effort(kLog, "presence_heartbeat status", [&] {
        if (rows && *rows > 0) {
            ctx.db().exec(kRefreshStatus, uid);
        } else {
            ctx.db().exec(kInsertOnline, uid);
        }
    });
    return nullptr;
}

// SELECT of the presence of a list of users: one placeholder per id.
std::string presence_query_sql(std::size_t ids) {
    std::string marks;
    for (std::size_t i = 0; i < ids; ++i) marks += i == 0 ? "?" : ",?";
    return fmt::format("SELECT u.id AS user_id, {} FROM users u{} WHERE u.id IN ({})", shown_status_column(),
                       kNewestProfileJoin, marks);
}

std::vector<PresenceEntry> presence_query(Ctx& ctx, const Caller& me, const PresenceQueryArgs& r) {
    auto ids = r.user_ids;
    const auto viewer = me.user_id;
    if (ids.size() > kMaxQueriedIds) ids.resize(kMaxQueriedIds);
    if (ids.empty()) return {};
    ctx.require_db();
    ensure_presence_rule_tables(ctx);
    std::vector<db::Value> values = {std::int64_t{viewer}, std::int64_t{viewer}};
    for (const auto id : ids) values.emplace_back(id);
    const auto sql = presence_query_sql(ids.size());
    const auto rows = db_step("DB presence_query",
                              [&] { return ctx.db().acquire()->query(sql, std::span<const db::Value>(values)); });
    std::vector<PresenceEntry> out;
    out.reserve(rows.size());
    for (const auto& row : rows)
        out.push_back(PresenceEntry{i64_or(row, "user_id"), str_or(row, "shown_status", "offline")});
    return out;
}

std::uint64_t system_idle_seconds(Ctx&, const Caller&, const NoArgs&) {
    try {
        return input_idle_milliseconds() / 1000;
    } catch (const IdleTimeError& e) {
        fail("idle: {}", e.what());
    }
}

}  // namespace

// An account being deleted (or erased) shows offline from the deletion's
// first step, in every list and open conversation that reads its presence.
const std::string& shown_status_column() {
    static const std::string sql = fmt::format(
        "CASE WHEN NOT {} OR {} OR NOT {} THEN 'offline' WHEN COALESCE(up.last_status, 'offline') = 'offline' "
        "THEN 'online' ELSE up.last_status END AS shown_status",
        kSeenLately, hidden_from_viewer(), kAccountKept);
    return sql;
}

const std::string& shown_present_condition() {
    static const std::string sql =
        fmt::format("({} AND NOT {} AND {})", kSeenLately, hidden_from_viewer(), kAccountKept);
    return sql;
}

const std::string& shown_absent_condition() {
    static const std::string sql = fmt::format("(NOT {} OR {})", kSeenLately, hidden_from_viewer());
    return sql;
}

void ensure_presence_rule_tables(Ctx& ctx) {
    ensure_friendships_table(ctx);
    ensure_privacy_table(ctx);
}

const ModuleDescriptor& presence_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "presence_set", .fn = bind<presence_set>(), .needs = Needs::Session},
        {.name = "presence_heartbeat", .fn = bind<presence_heartbeat>(), .needs = Needs::Session},
        {.name = "presence_query", .fn = bind<presence_query>(), .needs = Needs::Session},
        {.name = "system_idle_seconds", .fn = bind<system_idle_seconds>()},
    };
    static constexpr ModuleDescriptor kModule{"presence", kCommands};
    return kModule;
}

}  // namespace qzn

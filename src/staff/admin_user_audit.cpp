#include "staff/admin_user_audit.hpp"

#include <utility>
#include <vector>

#include "accounts/access.hpp"
#include "accounts/audit_trail.hpp"
#include "accounts/signin_guards.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"user-audit"};

constexpr std::string_view kHeader =
    "SELECT id, username, nickname, email, tier, trust_score, "
    "DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at, "
    "DATE_FORMAT(last_login_at, '%Y-%m-%dT%H:%i:%sZ') AS last_login_at "
    "FROM users WHERE id = ? LIMIT 1";
// The account's sign-in attempts: the failures filed under its attempt key,
// the successes under its address, and those earlier versions filed under
// its user name. Each byte for byte: under the column's collation an
// account whose address or name only looks like this one's would lend it
// its attempts.
constexpr std::string_view kLogins =
    "SELECT success, device_fp, DATE_FORMAT(attempted_at, '%Y-%m-%dT%H:%i:%sZ') AS attempted_at "
    "FROM login_attempts WHERE username IN (?, ?, ?) AND BINARY username IN (?, ?, ?) ORDER BY attempted_at DESC "
    "LIMIT 50";
constexpr std::string_view kActions =
    "SELECT action_type, DATE_FORMAT(recorded_at, '%Y-%m-%dT%H:%i:%sZ') AS recorded_at "
    "FROM user_action_log WHERE user_id = ? ORDER BY recorded_at DESC LIMIT 100";
constexpr std::string_view kPosts =
    "SELECT id, content, DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at "
    "FROM posts WHERE user_id = ? ORDER BY created_at DESC LIMIT 50";

struct UserAuditArgs {
    AsGivenToken token;
    std::int32_t target_user_id = 0;
};
constexpr std::string_view record_name(const UserAuditArgs*) {
    return "UserAuditArgs";
}
template <typename V, typename R>
requires same_record<R, UserAuditArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("targetUserId", r.target_user_id);
}

struct UserAuditHeader {
    std::int32_t user_id = 0;
    std::string username;
    std::optional<std::string> nickname;
    std::optional<std::string> email;
    std::string tier;
    std::int32_t trust_score = 0;
    std::optional<std::string> created_at;
    std::optional<std::string> last_login_at;
};
constexpr std::string_view record_name(const UserAuditHeader*) {
    return "UserAuditHeader";
}
template <typename V, typename R>
requires same_record<R, UserAuditHeader>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("username", r.username);
    v.field("nickname", r.nickname);
    v.field("email", r.email);
    v.field("tier", r.tier);
    v.field("trust_score", r.trust_score);
    v.field("created_at", r.created_at);
    v.field("last_login_at", r.last_login_at);
}

struct AuditedLogin {
    bool success = false;
    std::optional<std::string> device_fp;
    std::string attempted_at;
};
constexpr std::string_view record_name(const AuditedLogin*) {
    return "AuditedLogin";
}
template <typename V, typename R>
requires same_record<R, AuditedLogin>
void visit(V& v, R& r) {
    v.field("success", r.success);
    v.field("device_fp", r.device_fp);
    v.field("attempted_at", r.attempted_at);
}

struct AuditedAction {
    std::string action_type;
    std::string recorded_at;
};
constexpr std::string_view record_name(const AuditedAction*) {
    return "AuditedAction";
}
template <typename V, typename R>
requires same_record<R, AuditedAction>
void visit(V& v, R& r) {
    v.field("action_type", r.action_type);
    v.field("recorded_at", r.recorded_at);
}

struct AuditedPost {
    std::int64_t id = 0;
    std::string content;
    std::string created_at;
};
constexpr std::string_view record_name(const AuditedPost*) {
    return "AuditedPost";
}
template <typename V, typename R>
requires same_record<R, AuditedPost>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("content", r.content);
    v.field("created_at", r.created_at);
}

struct UserAudit {
    UserAuditHeader header;
    std::vector<AuditedLogin> logins;
    std::vector<AuditedAction> actions;
    std::vector<AuditedPost> posts;
};
constexpr std::string_view record_name(const UserAudit*) {
    return "UserAudit";
}
template <typename V, typename R>
requires same_record<R, UserAudit>
void visit(V& v, R& r) {
    v.field("header", r.header);
    v.field("logins", r.logins);
    v.field("actions", r.actions);
    v.field("posts", r.posts);
}

UserAuditHeader audit_header_of(const db::Row& row, std::int32_t target) {
    return UserAuditHeader{i32_or(row, "id", target),          str_or(row, "username"),
                           opt_str_or_none(row, "nickname"),   opt_str_or_none(row, "email"),
                           str_or(row, "tier", "normal"),      i32_or(row, "trust_score"),
                           opt_str_or_none(row, "created_at"), opt_str_or_none(row, "last_login_at")};
}

AuditedLogin audited_login_of(const db::Row& row) {
    return AuditedLogin{i64_or(row, "success") != 0, opt_str_or_none(row, "device_fp"), str_or(row, "attempted_at")};
}

AuditedAction audited_action_of(const db::Row& row) {
    return AuditedAction{str_or(row, "action_type"), str_or(row, "recorded_at")};
}

AuditedPost audited_post_of(const db::Row& row) {
    return AuditedPost{i64_or(row, "id"), str_or(row, "content"), str_or(row, "created_at")};
}

// One section of the reply; a table that is missing or unreadable gives an
// empty list rather than failing the whole audit.
template <typename Map, typename... Keys>
auto section(Ctx& ctx, std::string_view label, std::string_view sql, Map&& map, const Keys&... keys) {
    std::vector<decltype(map(std::declval<const db::Row&>()))> out;
    auto rows = best_effort(kLog, label, [&] { return ctx.db().query(sql, keys...); });
    if (!rows) return out;
    for (const auto& row : *rows) out.push_back(map(row));
    return out;
}

UserAudit admin_user_audit(Ctx& ctx, const Caller&, const UserAuditArgs& r) {
    const auto target = r.target_user_id;
    ctx.require_db();
    const auto actor = require_capability(ctx, r.token, Capability::ViewModerationLogs);
    auto row = db_step("admin_user_audit user lookup", [&] { return ctx.db().query_one(kHeader, target); });
    if (!row) fail("Utilisateur introuvable.");
    const auto attempt_key = login_attempt_key(account_attempt_keys(target, "").key);
    const auto address = login_attempt_key(str_or(*row, "email"));
    const auto username = str_or(*row, "username");
    UserAudit out{
        audit_header_of(*row, target),
        section(ctx, "login_attempts", kLogins, audited_login_of, attempt_key, address, username, attempt_key, address,
                username),
        section(ctx, "user_action_log", kActions, audited_action_of, target),
        section(ctx, "posts", kPosts, audited_post_of, target),
    };
    // A consultation that cannot be journaled is not answered: staff reading
    // an account always leave a trace.
    ensure_admin_audit_table(ctx);
    write_audit_log(*ctx.db().acquire(), {actor, target, "view_user_audit", std::nullopt, std::nullopt, std::nullopt});
    return out;
}

}  // namespace

const ModuleDescriptor& admin_user_audit_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "admin_user_audit", .fn = bind<admin_user_audit>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"admin_user_audit", kCommands};
    return kModule;
}

}  // namespace qzn

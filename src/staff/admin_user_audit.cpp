#include "staff/admin_user_audit.hpp"

#include "accounts/access.hpp"
#include "accounts/audit_trail.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"user-audit"};

constexpr std::string_view kHeader =
    "SELECT id, username, nickname, email, tier, trust_score, "
    "DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at, "
    "DATE_FORMAT(last_login_at, '%Y-%m-%dT%H:%i:%sZ') AS last_login_at "
    "FROM users WHERE id = ? LIMIT 1";
// Login attempts are kept by the name typed, so they follow the account's
// current name.
constexpr std::string_view kLogins =
    "SELECT success, device_fp, DATE_FORMAT(attempted_at, '%Y-%m-%dT%H:%i:%sZ') AS attempted_at "
    "FROM login_attempts WHERE username = ? ORDER BY attempted_at DESC LIMIT 50";
constexpr std::string_view kActions =
    "SELECT action_type, DATE_FORMAT(recorded_at, '%Y-%m-%dT%H:%i:%sZ') AS recorded_at "
    "FROM user_action_log WHERE user_id = ? ORDER BY recorded_at DESC LIMIT 100";
constexpr std::string_view kPosts =
    "SELECT id, content, DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at "
    "FROM posts WHERE user_id = ? ORDER BY created_at DESC LIMIT 50";

json header_json(const db::Row& row, std::int32_t target) {
    return json{
        {"user_id", i32_or(row, "id", target)},          {"username", str_or(row, "username")},
        {"nickname", text_or_null(row, "nickname")},     {"email", text_or_null(row, "email")},
        {"tier", str_or(row, "tier", "normal")},         {"trust_score", i32_or(row, "trust_score")},
        {"created_at", text_or_null(row, "created_at")}, {"last_login_at", text_or_null(row, "last_login_at")},
    };
}

json login_json(const db::Row& row) {
    return json{
        {"success", i64_or(row, "success") != 0},
        {"device_fp", text_or_null(row, "device_fp")},
        {"attempted_at", str_or(row, "attempted_at")},
    };
}

json action_json(const db::Row& row) {
    return json{
        {"action_type", str_or(row, "action_type")},
        {"recorded_at", str_or(row, "recorded_at")},
    };
}

json audited_post_json(const db::Row& row) {
    return json{
        {"id", i64_or(row, "id")},
        {"content", str_or(row, "content")},
        {"created_at", str_or(row, "created_at")},
    };
}

// One section of the reply; a table that is missing or unreadable gives an
// empty list rather than failing the whole audit.
template <typename Map, typename Key>
json section(Ctx& ctx, std::string_view label, std::string_view sql, const Key& key, Map&& map) {
    json out = json::array();
    auto rows = best_effort(kLog, label, [&] { return ctx.db().query(sql, key); });
    if (!rows) return out;
    for (const auto& row : *rows) out.push_back(map(row));
    return out;
}

json admin_user_audit(Ctx& ctx, const Args& a) {
    const auto token = read_token(a, TokenForm::AsGiven);
    const auto target = a.i32("targetUserId");
    ctx.require_db();
    const auto actor = require_capability(ctx, token, Capability::ViewModerationLogs);
    auto row = db_step("admin_user_audit user lookup", [&] { return ctx.db().query_one(kHeader, target); });
    if (!row) fail("Utilisateur introuvable.");
    const auto username = str_or(*row, "username");
    json out{
        {"header", header_json(*row, target)},
        {"logins", section(ctx, "login_attempts", kLogins, username, login_json)},
        {"actions", section(ctx, "user_action_log", kActions, target, action_json)},
        {"posts", section(ctx, "posts", kPosts, target, audited_post_json)},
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
        {"admin_user_audit", admin_user_audit},
    };
    static constexpr ModuleDescriptor kModule{"admin_user_audit", kCommands};
    return kModule;
}

}  // namespace qzn

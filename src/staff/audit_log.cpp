#include "staff/audit_log.hpp"

#include <algorithm>

#include "accounts/access.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"

namespace qzn {

namespace {

// Each filter is bound twice: once to say whether it is given, once to match.
constexpr std::string_view kListAudit =
    "SELECT a.id, a.actor_id, u.username AS actor_pseudo, a.target_user, "
    "a.action, a.before_value, a.after_value, a.note, "
    "DATE_FORMAT(a.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at "
    "FROM `admin_audit_log` a LEFT JOIN `users` u ON u.id = a.actor_id "
    "WHERE (? IS NULL OR a.action = ?) AND (? IS NULL OR a.actor_id = ?) AND (? IS NULL OR a.target_user = ?) "
    "ORDER BY a.created_at DESC LIMIT ?";

constexpr std::uint32_t kDefaultAuditLimit = 100;
constexpr std::uint32_t kMaxAuditLimit = 500;

json audit_entry_json(const db::Row& row) {
    return json{
        {"id", row.i64("id")},
        {"actor_id", row.i32("actor_id")},
        {"actor_pseudo", row.str("actor_pseudo")},
        {"target_user", i32_or_null(row, "target_user")},
        {"action", row.str("action")},
        {"before_value", text_or_null(row, "before_value")},
        {"after_value", text_or_null(row, "after_value")},
        {"note", text_or_null(row, "note")},
        {"created_at", row.str("created_at")},
    };
}

json admin_audit_log_list(Ctx& ctx, const Args& a) {
    const auto token = read_token(a, TokenForm::AsGiven);
    const auto action = a.opt_str("action");
    const auto actor_id = a.opt_i32("actorId");
    const auto target_user = a.opt_i32("targetUser");
    const auto limit = std::clamp(a.opt_u32("limit").value_or(kDefaultAuditLimit), 1u, kMaxAuditLimit);
    ensure_admin_audit_table(ctx);
    require_capability(ctx, token, Capability::ViewModerationLogs);
    auto rows = db_step("admin_audit_log list", [&] {
        return ctx.db().query(kListAudit, action, action, actor_id, actor_id, target_user, target_user, limit);
    });
    json out = json::array();
    for (const auto& row : rows) out.push_back(audit_entry_json(row));
    return out;
}

}  // namespace

const ModuleDescriptor& audit_log_module() {
    static constexpr CommandBinding kCommands[] = {
        {"admin_audit_log_list", admin_audit_log_list},
    };
    static constexpr ModuleDescriptor kModule{"audit_log", kCommands};
    return kModule;
}

}  // namespace qzn

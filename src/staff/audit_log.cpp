#include "staff/audit_log.hpp"

#include <algorithm>
#include <vector>

#include "accounts/access.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"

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

// The filters of the journal; each one left out matches every row.
struct AuditListArgs {
    AsGivenToken token;
    std::optional<std::string> action;
    std::optional<std::int32_t> actor_id;
    std::optional<std::int32_t> target_user;
    std::optional<std::uint32_t> limit;
};
constexpr std::string_view record_name(const AuditListArgs*) {
    return "AuditListArgs";
}
template <typename V, typename R>
requires same_record<R, AuditListArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("action", r.action);
    v.field("actorId", r.actor_id);
    v.field("targetUser", r.target_user);
    v.field("limit", r.limit);
}

struct AuditEntry {
    std::int64_t id = 0;
    std::int32_t actor_id = 0;
    std::string actor_pseudo;
    std::optional<std::int32_t> target_user;
    std::string action;
    std::optional<std::string> before_value;
    std::optional<std::string> after_value;
    std::optional<std::string> note;
    std::string created_at;
};
constexpr std::string_view record_name(const AuditEntry*) {
    return "AuditEntry";
}
template <typename V, typename R>
requires same_record<R, AuditEntry>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("actor_id", r.actor_id);
    v.field("actor_pseudo", r.actor_pseudo);
    v.field("target_user", r.target_user);
    v.field("action", r.action);
    v.field("before_value", r.before_value);
    v.field("after_value", r.after_value);
    v.field("note", r.note);
    v.field("created_at", r.created_at);
}

AuditEntry audit_entry_of(const db::Row& row) {
    return AuditEntry{row.i64("id"),
                      row.i32("actor_id"),
                      row.str("actor_pseudo"),
                      opt_i32_or_none(row, "target_user"),
                      row.str("action"),
                      opt_str_or_none(row, "before_value"),
                      opt_str_or_none(row, "after_value"),
                      opt_str_or_none(row, "note"),
                      row.str("created_at")};
}

std::vector<AuditEntry> admin_audit_log_list(Ctx& ctx, const Caller&, const AuditListArgs& r) {
    const auto limit = std::clamp(r.limit.value_or(kDefaultAuditLimit), 1u, kMaxAuditLimit);
    ensure_admin_audit_table(ctx);
    require_capability(ctx, r.token, Capability::ViewModerationLogs);
    auto rows = db_step("admin_audit_log list", [&] {
        return ctx.db().query(kListAudit, r.action, r.action, r.actor_id, r.actor_id, r.target_user, r.target_user,
                              limit);
    });
    std::vector<AuditEntry> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(audit_entry_of(row));
    return out;
}

}  // namespace

const ModuleDescriptor& audit_log_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "admin_audit_log_list", .fn = bind<admin_audit_log_list>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"audit_log", kCommands};
    return kModule;
}

}  // namespace qzn

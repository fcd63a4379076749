#include "parties/party_role_assignments.hpp"

#include <optional>
#include <string>
#include <vector>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/sql_text.hpp"
#include "parties/party_access.hpp"
#include "parties/party_records.hpp"
#include "parties/party_roles.hpp"

namespace qzn {

namespace {

constexpr std::string_view kSelectAssignmentHost = "SELECT host_user_id FROM group_parties WHERE id = ? LIMIT 1";
constexpr std::string_view kInsertAssignment =
    "INSERT IGNORE INTO party_role_members (party_id, user_id, role_id) VALUES (?, ?, ?)";
constexpr std::string_view kDeleteAssignment =
    "DELETE FROM party_role_members WHERE party_id = ? AND user_id = ? AND role_id = ?";
// The caller's access facts of the party and its assignments in one read
// (polled with the member list): no row when the party does not exist, one
// row without assignment when it has none.
constexpr std::string_view kAssignmentsHead = "SELECT ";
constexpr std::string_view kSelectAssignmentsTail =
    ", m.party_id, m.user_id, m.role_id, u.username AS pseudo FROM group_parties p LEFT JOIN (party_role_members m "
    "JOIN users u ON u.id = m.user_id) ON m.party_id = p.id WHERE p.id = ? ORDER BY m.user_id ASC, m.role_id ASC";
constexpr std::string_view kSelectAssignments = sql_join<kAssignmentsHead, kPartyAccessColumns, kSelectAssignmentsTail>;

// The party's current host; nothing when the read fails or finds none. A
// lost server passes on.
std::optional<std::int32_t> party_host(Ctx& ctx, std::int64_t party_id) {
    try {
        const auto row = ctx.db().query_one(kSelectAssignmentHost, party_id);
        if (!row) return std::nullopt;
        return opt_i32_or_none(*row, "host_user_id");
    } catch (const db::DbError& e) {
        pass_on_lost_server(e);
        return std::nullopt;
    }
}

struct RoleAssignArgs {
    SessionToken token;
    std::int64_t role_id = 0;
    std::int32_t target_user_id = 0;
};
constexpr std::string_view record_name(const RoleAssignArgs*) {
    return "RoleAssignArgs";
}
template <typename V, typename R>
requires same_record<R, RoleAssignArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("roleId", r.role_id);
    v.field("targetUserId", r.target_user_id);
}

// What giving and taking check once the session is: pool, tables, the
// role, the caller's membership and MANAGE_ROLES.
struct RoleCall {
    std::int32_t caller;
    std::int64_t role_id;
    std::int32_t target;
    PartyRoleHead role;
};

RoleCall prepare_role_call(Ctx& ctx, const Caller& me, const RoleAssignArgs& r) {
    const auto role_id = r.role_id;
    const auto target = r.target_user_id;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_roles_tables(ctx);
    auto role = read_party_role_head(ctx, role_id);
    require_party_member(ctx, role.party_id, caller);
    require_party_permission(ctx, role.party_id, caller, party_permission::kManageRoles);
    return {caller, role_id, target, std::move(role)};
}

// Giving a role hands its bits on: only the host gives "owner", and a
// manager who is neither the host nor an ADMIN holder gives no role with a
// bit he lacks, so MANAGE_ROLES cannot be turned into more power.
void require_may_give(Ctx& ctx, const RoleCall& call) {
    const auto host = party_host(ctx, call.role.party_id);
    const bool is_host = host && *host == call.caller;
    if (is_host) return;
    if (call.role.name == kPartyOwnerRoleName) fail(kPermissionRefused);
    const auto held = party_permissions(ctx, call.role.party_id, call.caller);
    if ((call.role.permissions & ~held & party_permission::kAll) != 0) fail(kPermissionRefused);
}

Nothing party_role_assign(Ctx& ctx, const Caller& me, const RoleAssignArgs& r) {
    const auto call = prepare_role_call(ctx, me, r);
    require_may_give(ctx, call);
    require_target_account(ctx, call.target);
    try {
        require_party_member(ctx, call.role.party_id, call.target);
    } catch (const CommandError& e) {
        pass_on_lost_server(e);
        fail("Cible non membre de la partie.");
    }
    db_step("INSERT role member",
            [&] { ctx.db().exec(kInsertAssignment, call.role.party_id, call.target, call.role_id); });
    return nullptr;
}

Nothing party_role_unassign(Ctx& ctx, const Caller& me, const RoleAssignArgs& r) {
    const auto call = prepare_role_call(ctx, me, r);
    if (call.role.name == kPartyOwnerRoleName) {
        const auto host = party_host(ctx, call.role.party_id);
        if (host && *host == call.target) fail("Impossible de retirer le rôle host au créateur de la partie.");
    }
    db_step("DELETE role member",
            [&] { ctx.db().exec(kDeleteAssignment, call.role.party_id, call.target, call.role_id); });
    return nullptr;
}

std::vector<PartyRoleMember> party_role_members_list(Ctx& ctx, const Caller& me, const PartyIdArgs& r) {
    const auto party_id = r.party_id;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_roles_tables(ctx);
    const auto rows = db_step("SELECT party visibility", [&] {
        return ctx.db().query(kSelectAssignments, caller, caller, caller, caller, party_id);
    });
    require_party_access(rows.empty() ? PartyAccessFacts{} : party_access_from_row(rows.front()), caller);
    std::vector<PartyRoleMember> out;
    for (const auto& row : rows) {
        if (row.is_null("role_id")) continue;
        out.push_back(PartyRoleMember{i64_or(row, "party_id"), i32_or(row, "user_id"), i64_or(row, "role_id"),
                                      str_or(row, "pseudo")});
    }
    return out;
}

}  // namespace

const ModuleDescriptor& party_role_assignments_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "party_role_assign", .fn = bind<party_role_assign>(), .needs = Needs::Session},
        {.name = "party_role_unassign", .fn = bind<party_role_unassign>(), .needs = Needs::Session},
        {.name = "party_role_members_list", .fn = bind<party_role_members_list>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"party_role_assignments", kCommands};
    return kModule;
}

}  // namespace qzn

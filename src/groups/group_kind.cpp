/*
 * Reads a group's kind and lets staff switch it between "game" and "community". Both commands
 * start from the same select, so an unknown group gets the same refusal. A change passes the
 * capability check, then the check of the requested kind, then the look-up, and only a real
 * difference reaches the transaction that writes the row and its audit entry.
 */
#include "groups/group_kind.hpp"

#include "accounts/access.hpp"
#include "accounts/audit_trail.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "groups/group_authority.hpp"

namespace qzn {

namespace {

constexpr std::string_view kSelectKind = "SELECT kind FROM `groups` WHERE id = ?";
constexpr std::string_view kUpdateKind = "UPDATE `groups` SET kind = ?, updated_at = NOW() WHERE id = ?";
constexpr std::string_view kNoGroup = "Groupe introuvable.";

// The group id is used exactly as sent.
std::string group_get_kind(Ctx& ctx, const Caller&, const GroupArgs& r) {
    ctx.require_db();
    const auto row = db_step("group_get_kind", [&] { return ctx.db().query_one(kSelectKind, r.group_id); });
    if (!row) fail(std::string(kNoGroup));
    return row->str(0);
}

// The token is a field of its own here because the handler passes it to the capability check
// itself.
struct GroupSetKindArgs {
    AsGivenToken token;
    std::string group_id;
    std::string kind;
};
constexpr std::string_view record_name(const GroupSetKindArgs*) {
    return "GroupSetKindArgs";
}
template <typename V, typename R>
requires same_record<R, GroupSetKindArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("kind", r.kind);
}

// Staff of any level move a group between the two kinds; the change and its
// audit row commit together.
std::string group_set_kind(Ctx& ctx, const Caller&, const GroupSetKindArgs& r) {
    const auto& group_id = r.group_id;
    ctx.require_db();
    const auto uid = require_capability(ctx, r.token, Capability::ViewModerationLogs);
    // Case and outer spaces are forgiven: " Game " is stored, compared and returned as "game".
    const auto kind = to_lower_unicode(trim_ws(r.kind));
    if (kind != "game" && kind != "community") fail("kind doit valoir 'game' ou 'community'.");
    const auto row = db_step("group_set_kind lookup", [&] { return ctx.db().query_one(kSelectKind, group_id); });
    if (!row) fail(std::string(kNoGroup));
    const auto before = row->str(0);
    // Asking for the current kind succeeds without a write, so `updated_at` stays as it was and no
    // audit row appears.
    if (before == kind) return kind;
    // Must stay ahead of the transaction: in MySQL, creating a table commits whatever transaction
    // is open on that connection.
    ensure_admin_audit_table(ctx);
    db_step("group_set_kind update", [&] {
        auto tx = ctx.db().begin();
        tx->exec(kUpdateKind, kind, group_id);
        // Written through the same transaction as the update, with the old and the new kind, so
        // neither is committed without the other.
        write_audit_log(*tx, AuditEntry{uid, std::nullopt, "group_set_kind", before, kind, "group:" + group_id});
        tx.commit();
    });
    return kind;
}

}  // namespace

const ModuleDescriptor& group_kind_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_get_kind", .fn = bind<group_get_kind>(), .needs = Needs::Session},
        {.name = "group_set_kind", .fn = bind<group_set_kind>(), .needs = Needs::None},
    };
    // Static because the caller receives a reference that must outlive this call.
    static constexpr ModuleDescriptor kModule{"group_kind", kCommands};
    return kModule;
}

}  // namespace qzn

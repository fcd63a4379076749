#include "groups/group_kind.hpp"

#include "accounts/access.hpp"
#include "accounts/audit_trail.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr std::string_view kSelectKind = "SELECT kind FROM `groups` WHERE id = ?";
constexpr std::string_view kUpdateKind = "UPDATE `groups` SET kind = ?, updated_at = NOW() WHERE id = ?";
constexpr std::string_view kNoGroup = "Groupe introuvable.";

// The group id is used exactly as sent.
json group_get_kind(Ctx& ctx, const Args& a) {
    const auto group_id = a.str("groupId");
    require_session(ctx, a);
    ctx.require_db();
    const auto row = db_step("group_get_kind", [&] { return ctx.db().query_one(kSelectKind, group_id); });
    if (!row) fail(std::string(kNoGroup));
    return row->str(0);
}

// Staff of any level move a group between the two kinds; the change and its
// audit row commit together.
json group_set_kind(Ctx& ctx, const Args& a) {
    const auto token = read_token(a, TokenForm::AsGiven);
    const auto group_id = a.str("groupId");
    const auto requested = a.str("kind");
    ctx.require_db();
    const auto uid = require_capability(ctx, token, Capability::ViewModerationLogs);
    const auto kind = to_lower_unicode(trim_ws(requested));
    if (kind != "game" && kind != "community") fail("kind doit valoir 'game' ou 'community'.");
    const auto row = db_step("group_set_kind lookup", [&] { return ctx.db().query_one(kSelectKind, group_id); });
    if (!row) fail(std::string(kNoGroup));
    const auto before = row->str(0);
    if (before == kind) return kind;
    ensure_admin_audit_table(ctx);
    db_step("group_set_kind update", [&] {
        auto tx = ctx.db().begin();
        tx->exec(kUpdateKind, kind, group_id);
        write_audit_log(*tx, AuditEntry{uid, std::nullopt, "group_set_kind", before, kind, "group:" + group_id});
        tx.commit();
    });
    return kind;
}

}  // namespace

const ModuleDescriptor& group_kind_module() {
    static constexpr CommandBinding kCommands[] = {
        {"group_get_kind", group_get_kind},
        {"group_set_kind", group_set_kind},
    };
    static constexpr ModuleDescriptor kModule{"group_kind", kCommands};
    return kModule;
}

}  // namespace qzn

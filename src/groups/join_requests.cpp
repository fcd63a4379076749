#include "groups/join_requests.hpp"

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "groups/group_authority.hpp"
#include "groups/group_records.hpp"
#include "groups/group_schema.hpp"
#include "groups/joining.hpp"
#include "groups/membership.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"groups"};

constexpr std::string_view kPendingRequests =
    "SELECT jr.user_id, u.username, up.avatar AS avatar_url, DATE_FORMAT(jr.created_at, '%Y-%m-%dT%H:%i:%sZ') AS "
    "created_at FROM group_join_requests jr JOIN users u ON u.id = jr.user_id LEFT JOIN user_profiles up ON up.id = "
    "(SELECT np.id FROM user_profiles np WHERE np.user_id = jr.user_id ORDER BY np.updated_at DESC, np.id DESC "
    "LIMIT 1) WHERE jr.group_id = ? AND jr.status = 'pending' ORDER BY jr.created_at ASC LIMIT 200";
constexpr std::string_view kLockPending =
    "SELECT id FROM group_join_requests WHERE group_id = ? AND user_id = ? AND status = 'pending' FOR UPDATE";
// The pair's key holds one row per status: an earlier decision of the same
// kind gives way to the new one.
constexpr std::string_view kDropDecided =
    "DELETE FROM group_join_requests WHERE group_id = ? AND user_id = ? AND status = ?";
constexpr std::string_view kDecide =
    "UPDATE group_join_requests SET status = ?, decided_at = NOW(), decided_by = ? WHERE group_id = ? AND user_id = "
    "? AND status = 'pending'";

constexpr std::string_view kInvalidParams = "Paramètres invalides";

// The common opening of a decision: arguments, session and the right to
// manage the group. Answers the caller and the group id.
std::pair<std::int32_t, std::string> open_decision(Ctx& ctx, const Args& a, std::int32_t target) {
    const auto token = read_token(a);
    const auto group_id = std::string(trim_ws(a.str("groupId")));
    if (group_id.empty() || target < 1) fail(std::string(kInvalidParams));
    const auto uid = require_session(ctx, token);
    ctx.require_db();
    ensure_group_join_tables(ctx);
    ensure_groups_schema(ctx);
    require_group_manage_guild(ctx, group_id, uid);
    return {uid, group_id};
}

json group_join_requests_list(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto group_id = read_group_id(a);
    const auto uid = require_session(ctx, token);
    ctx.require_db();
    ensure_group_join_tables(ctx);
    require_group_manage_guild(ctx, group_id, uid);
    const auto rows = db_step("group_join_requests select", [&] { return ctx.db().query(kPendingRequests, group_id); });
    json out = json::array();
    for (const auto& row : rows) out.push_back(group_join_request_record(row));
    return out;
}

json group_join_request_approve(Ctx& ctx, const Args& a) {
    const auto target = a.i32("targetUserId");
    const auto opened = open_decision(ctx, a, target);
    const auto uid = opened.first;
    const auto& group_id = opened.second;
    // A ban or another decision racing this one may make it lose a deadlock:
    // it runs again from the start, and then sees that decision.
    db_transaction_step("INSERT group_members on approve", [&] {
        auto tx = db_step("INSERT group_members on approve", [&] { return ctx.db().begin(); });
        const auto pending = best_effort(kLog, "pending request",
                                         [&] { return tx->query_one(kLockPending, group_id, target).has_value(); });
        if (!pending.value_or(false)) fail("Aucune demande en attente pour cet utilisateur");
        // A user banned since he asked is refused, and his request with him.
        if (is_banned_from_group(*tx, group_id, target)) {
            reject_pending_request(*tx, group_id, target, uid);
            db_step("UPDATE group_join_requests reject", [&] { tx.commit(); });
            fail(std::string(kBannedFromGroup));
        }
        db_step("INSERT group_members on approve", [&] { admit_member(*tx, group_id, target); });
        db_step("UPDATE group_join_requests approve", [&] {
            tx->exec(kDropDecided, group_id, target, "approved");
            tx->exec(kDecide, "approved", uid, group_id, target);
            tx.commit();
        });
    });
    return nullptr;
}

json group_join_request_reject(Ctx& ctx, const Args& a) {
    const auto target = a.i32("targetUserId");
    const auto opened = open_decision(ctx, a, target);
    const auto uid = opened.first;
    const auto& group_id = opened.second;
    db_transaction_step("UPDATE group_join_requests reject", [&] {
        auto tx = db_step("UPDATE group_join_requests reject", [&] { return ctx.db().begin(); });
        reject_pending_request(*tx, group_id, target, uid);
        db_step("UPDATE group_join_requests reject", [&] { tx.commit(); });
    });
    return nullptr;
}

}  // namespace

void reject_pending_request(db::Connection& conn, std::string_view group_id, std::int32_t user_id,
                            std::int32_t decided_by) {
    db_step("UPDATE group_join_requests reject", [&] {
        if (!conn.query_one(kLockPending, group_id, user_id)) return;
        conn.exec(kDropDecided, group_id, user_id, "rejected");
        conn.exec(kDecide, "rejected", decided_by, group_id, user_id);
    });
}

const ModuleDescriptor& join_requests_module() {
    static constexpr CommandBinding kCommands[] = {
        {"group_join_requests_list", group_join_requests_list},
        {"group_join_request_approve", group_join_request_approve},
        {"group_join_request_reject", group_join_request_reject},
    };
    static constexpr ModuleDescriptor kModule{"group_join_requests", kCommands};
    return kModule;
}

}  // namespace qzn

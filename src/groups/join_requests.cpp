/*
 * Lists the pending requests to join a group and decides them. Both decisions pass through
 * check_decision, then work in one transaction that locks the pending row, removes an older row
 * with the same outcome and gives the pending row that outcome. Approving also admits the user, or
 * turns into a rejection when he is banned. reject_pending_request serves both paths: it works on
 * the caller's open transaction and leaves the commit to the caller.
 */
#include "groups/join_requests.hpp"

#include "core/binding.hpp"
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

// The subquery picks a single profile, the latest updated and on a tie the higher id, so a user
// with several profiles is listed once per request. A user without a profile still shows, with no
// avatar; a request whose user row is gone does not. Oldest come first, and requests past the
// 200th show up as earlier ones are decided.
constexpr std::string_view kPendingRequests =
    "SELECT jr.user_id, u.username, up.avatar AS avatar_url, DATE_FORMAT(jr.created_at, '%Y-%m-%dT%H:%i:%sZ') AS "
    "created_at FROM group_join_requests jr JOIN users u ON u.id = jr.user_id LEFT JOIN user_profiles up ON up.id = "
    "(SELECT np.id FROM user_profiles np WHERE np.user_id = jr.user_id ORDER BY np.updated_at DESC, np.id DESC "
    "LIMIT 1) WHERE jr.group_id = ? AND jr.status = 'pending' ORDER BY jr.created_at ASC LIMIT 200";
// The lock lasts until the transaction ends, so a second decision on the same request waits and
// then finds nothing pending. Run outside a transaction, it would protect nothing.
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

struct JoinDecisionArgs {
    std::int32_t target_user_id = 0;
    SessionToken token;
    std::string group_id;
};
constexpr std::string_view record_name(const JoinDecisionArgs*) {
    return "JoinDecisionArgs";
}
template <typename V, typename R>
requires same_record<R, JoinDecisionArgs>
void visit(V& v, R& r) {
    v.field("targetUserId", r.target_user_id);
    v.field("token", r.token);
    v.field("groupId", r.group_id);
}

// What a decision checks first: the arguments, the session and the right to
// manage the group. Answers the caller and the group id.
std::pair<std::int32_t, std::string> check_decision(Ctx& ctx, const JoinDecisionArgs& r) {
    const auto group_id = std::string(trim_ws(r.group_id));
    if (group_id.empty() || r.target_user_id < 1) fail(std::string(kInvalidParams));
    const auto uid = require_session(ctx, r.token);
    ctx.require_db();
    ensure_group_join_tables(ctx);
    ensure_groups_schema(ctx);
    require_group_manage_guild(ctx, group_id, uid);
    return {uid, group_id};
}

std::vector<GroupJoinRequest> group_join_requests_list(Ctx& ctx, const Caller&, const TokenGroupArgs& r) {
    const auto group_id = checked_group_id(r.group_id);
    const auto uid = require_session(ctx, r.token);
    ctx.require_db();
    ensure_group_join_tables(ctx);
    require_group_manage_guild(ctx, group_id, uid);
    const auto rows = db_step("group_join_requests select", [&] { return ctx.db().query(kPendingRequests, group_id); });
    std::vector<GroupJoinRequest> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(group_join_request_record(row));
    return out;
}

// The pair's guard row comes first, as in a ban, which rejects the pending
// request under the same row: of an approval and a ban at once, one waits for
// the other, and a user banned since he asked is refused with his request.
Nothing group_join_request_approve(Ctx& ctx, const Caller&, const JoinDecisionArgs& r) {
    const auto target = r.target_user_id;
    const auto opened = check_decision(ctx, r);
    const auto uid = opened.first;
    const auto& group_id = opened.second;
    constexpr std::string_view kLabel = "INSERT group_members on approve";
    const auto banned = db_transaction_step(kLabel, [&] {
        auto tx = ctx.db().begin();
        tx_step(kLabel, [&] { hold_membership_guard(*tx, group_id, target); });
        const auto pending = tx_step(kLabel, [&] { return tx->query_one(kLockPending, group_id, target); });
        // Leaves before admit_member runs, so the right to manage a group does not let anyone add
        // a user who has not asked.
        if (!pending) fail("Aucune demande en attente pour cet utilisateur");
        const auto admission = tx_step(kLabel, [&] { return admit_member(*tx, group_id, target); });
        // Any admission result other than Banned is recorded as an approval.
        if (admission == Admission::Banned) {
            reject_pending_request(*tx, group_id, target, uid);
        } else {
            tx_step("UPDATE group_join_requests approve", [&] {
                // The old row has to go first. A user who was approved, left and asked again has
                // an approved row and a pending one; updating the pending row alone would collide
                // with the older approval on the pair's key.
                tx->exec(kDropDecided, group_id, target, "approved");
                tx->exec(kDecide, "approved", uid, group_id, target);
            });
        }
        tx_step("UPDATE group_join_requests approve", [&] { tx.commit(); });
        return admission == Admission::Banned;
    });
    // The refusal is raised only after the commit. Thrown inside the transaction, it would lose
    // the rejection and leave the request pending.
    if (banned) fail(std::string(kBannedFromGroup));
    return nullptr;
}

Nothing group_join_request_reject(Ctx& ctx, const Caller&, const JoinDecisionArgs& r) {
    const auto target = r.target_user_id;
    const auto opened = check_decision(ctx, r);
    const auto uid = opened.first;
    const auto& group_id = opened.second;
    constexpr std::string_view kLabel = "UPDATE group_join_requests reject";
    db_transaction_step(kLabel, [&] {
        auto tx = ctx.db().begin();
        // With nothing pending this changes nothing and the command still succeeds, whereas an
        // approval fails in that case.
        reject_pending_request(*tx, group_id, target, uid);
        tx_step(kLabel, [&] { tx.commit(); });
    });
    return nullptr;
}

}  // namespace

void reject_pending_request(db::Connection& conn, std::string_view group_id, std::int32_t user_id,
                            std::int32_t decided_by) {
    tx_step("UPDATE group_join_requests reject", [&] {
        // This check has to precede the delete: with nothing pending, the delete would erase an
        // earlier rejection and the update would put nothing in its place.
        if (!conn.query_one(kLockPending, group_id, user_id)) return;
        conn.exec(kDropDecided, group_id, user_id, "rejected");
        conn.exec(kDecide, "rejected", decided_by, group_id, user_id);
    });
}

const ModuleDescriptor& join_requests_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_join_requests_list", .fn = bind<group_join_requests_list>(), .needs = Needs::None},
        {.name = "group_join_request_approve", .fn = bind<group_join_request_approve>(), .needs = Needs::None},
        {.name = "group_join_request_reject", .fn = bind<group_join_request_reject>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"group_join_requests", kCommands};
    return kModule;
}

}  // namespace qzn

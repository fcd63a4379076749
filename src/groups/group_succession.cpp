#include "groups/group_succession.hpp"

#include <optional>
#include <string>
#include <vector>

#include "core/db_steps.hpp"
#include "core/group_deletion.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "groups/group_schema.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"groups"};

// The groups the account owns or founded: through the members' index of the
// account and the groups' index of their founder.
constexpr std::string_view kSuccessionGroupsOf =
    "SELECT group_id FROM group_members WHERE user_id = ? AND role = 'owner' UNION SELECT id FROM `groups` WHERE "
    "created_by = ?";
constexpr std::string_view kSuccessionLockGroup = "SELECT created_by FROM `groups` WHERE id = ? FOR UPDATE";
constexpr std::string_view kSuccessionOwners =
    "SELECT user_id FROM group_members WHERE group_id = ? AND role = 'owner' FOR UPDATE";
// The one who takes the group: its longest-standing admin, else its
// longest-standing member, of those who can run it: not barred by its own
// moderators, not banned or suspended on the platform, not being deleted
// themselves. The anti-bot's suspension column comes with the accounts'
// area; a database that lacks it has no suspended account.
#define QZN_SUCCESSOR(suspended)                                                                                      \
    "SELECT m.user_id FROM group_members m JOIN users u ON u.id = m.user_id WHERE m.group_id = ? AND m.user_id <> ? " \
    "AND m.group_trust_banned = 0 AND u.trust_banned = 0 AND u.deletion_scheduled_at IS NULL" suspended               \
    " ORDER BY m.role = 'admin' DESC, m.created_at, m.user_id LIMIT 1 FOR UPDATE"
constexpr std::string_view kSuccessionSuccessor = QZN_SUCCESSOR(" AND u.suspended_at IS NULL");
constexpr std::string_view kSuccessionSuccessorUnsuspended = QZN_SUCCESSOR("");
#undef QZN_SUCCESSOR
constexpr std::string_view kSuccessionPromote =
    "UPDATE group_members SET role = 'owner' WHERE group_id = ? AND user_id = ?";
constexpr std::string_view kSuccessionStepDown =
    "UPDATE group_members SET role = 'member' WHERE group_id = ? AND user_id = ?";
constexpr std::string_view kSuccessionFounder = "UPDATE `groups` SET created_by = ? WHERE id = ? AND created_by = ?";

// What became of one group, for the log.
enum class SuccessionOutcome { Gone, Passed, Deleted, Recorded };

SuccessionOutcome hand_over_group(Ctx& ctx, db::Connection& tx, const std::string& group_id, std::int32_t user_id,
                                  bool suspensions) {
    const auto group = tx_step("group hand-over", [&] { return tx.query_one(kSuccessionLockGroup, group_id); });
    if (!group) return SuccessionOutcome::Gone;
    std::optional<std::int32_t> owner;
    bool owned = false;
    for (const auto& row : tx_step("group hand-over", [&] { return tx.query(kSuccessionOwners, group_id); })) {
        if (row.i32(0) == user_id) {
            owned = true;
        } else if (!owner) {
            owner = row.i32(0);
        }
    }
    // A group whose owner of record is the account but that has no owner
    // left among its members lost the account's membership to a deletion
    // that passed nothing on (a client of a release before the hand-overs
    // ran the job): it is passed on as if still owned.
    const bool orphaned = !owner && !group->is_null(0) && group->i32(0) == user_id;
    auto outcome = SuccessionOutcome::Recorded;
    if ((owned || orphaned) && !owner) {
        const auto next = tx_step("group hand-over", [&] {
            return tx.query_one(suspensions ? kSuccessionSuccessor : kSuccessionSuccessorUnsuspended, group_id,
                                user_id);
        });
        if (!next) {
            tx_step("group hand-over", [&] { return start_group_deletion(ctx, tx, group_id); });
            return SuccessionOutcome::Deleted;
        }
        owner = next->i32(0);
        tx_step("group hand-over", [&] { return tx.exec(kSuccessionPromote, group_id, *owner); });
        outcome = SuccessionOutcome::Passed;
    }
    if (owned) tx_step("group hand-over", [&] { return tx.exec(kSuccessionStepDown, group_id, user_id); });
    // The founder of record is the present owner; a group that the account
    // founded and gave to the platform keeps none.
    tx_step("group hand-over", [&] { return tx.exec(kSuccessionFounder, owner, group_id, user_id); });
    return outcome;
}

void prepare_group_hand_over(Ctx& ctx) {
    ctx.require_db();
    ensure_groups_schema(ctx);
    ensure_group_deletion_tables(ctx);
}

void install_group_hand_over(Runtime& runtime) {
    runtime.states.find_or_emplace<AccountHandOvers>().add(prepare_group_hand_over, hand_over_founded_groups);
}

}  // namespace

void hand_over_founded_groups(Ctx& ctx, db::Connection& tx, std::int32_t user_id) {
    const bool suspensions = tx_step("group hand-over", [&] { return accounts_may_be_suspended(tx); });
    std::vector<std::string> groups;
    for (const auto& row : tx_step("group hand-over", [&] { return tx.query(kSuccessionGroupsOf, user_id, user_id); }))
        groups.push_back(row.str(0));
    for (const auto& group_id : groups) {
        switch (hand_over_group(ctx, tx, group_id, user_id, suspensions)) {
            case SuccessionOutcome::Passed:
                kLog.info("group {} passes from account {} to its next owner", group_id, user_id);
                break;
            case SuccessionOutcome::Deleted:
                kLog.info("group {} of account {} has no one left: deleted", group_id, user_id);
                break;
            case SuccessionOutcome::Gone:
            case SuccessionOutcome::Recorded: break;
        }
    }
}

const ModuleDescriptor& group_succession_module() {
    static constexpr StateBinding kStates[] = {{"GroupSuccession", install_group_hand_over}};
    static constexpr ModuleDescriptor kModule{"group_succession", {}, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn

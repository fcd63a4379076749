#include "groups/group_succession.hpp"

#include <map>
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
// account and the groups' index of their founder; and those it owned when its
// deletion began, which an older release's job may have passed on already.
constexpr std::string_view kSuccessionGroupsOf =
    "SELECT group_id FROM group_members WHERE user_id = ? AND role = 'owner' UNION SELECT id FROM `groups` WHERE "
    "created_by = ? UNION SELECT group_id FROM account_hand_over_ranks WHERE account_id = ?";
constexpr std::string_view kSuccessionLockGroup = "SELECT created_by FROM `groups` WHERE id = ? FOR UPDATE";
constexpr std::string_view kSuccessionOwners =
    "SELECT user_id FROM group_members WHERE group_id = ? AND role = 'owner' FOR UPDATE";
// The owners and admins of the group when the account's deletion began.
constexpr std::string_view kSuccessionRanksAtStart =
    "SELECT member_id, member_role FROM account_hand_over_ranks WHERE account_id = ? AND group_id = ?";
// An owner other than the account who can run the group.
constexpr std::string_view kSuccessionAbleOwnerHead =
    "SELECT gm.user_id FROM group_members gm JOIN users u ON u.id = gm.user_id WHERE gm.group_id = ? AND gm.role = "
    "'owner' AND gm.user_id <> ?";
constexpr std::string_view kSuccessionAbleOwnerTail = " LIMIT 1";
// The one who takes the group: its longest-standing admin, else its
// longest-standing member, of those who can run it (`able_heir_condition`).
constexpr std::string_view kSuccessionSuccessorHead =
    "SELECT gm.user_id FROM group_members gm JOIN users u ON u.id = gm.user_id WHERE gm.group_id = ? AND gm.user_id "
    "<> ?";
constexpr std::string_view kSuccessionSuccessorTail =
    " ORDER BY gm.role = 'admin' DESC, gm.created_at, gm.user_id LIMIT 1 FOR UPDATE";
constexpr std::string_view kSuccessionPromote =
    "UPDATE group_members SET role = 'owner' WHERE group_id = ? AND user_id = ?";
constexpr std::string_view kSuccessionStepDown = "UPDATE group_members SET role = ? WHERE group_id = ? AND user_id = ?";
constexpr std::string_view kSuccessionFounder = "UPDATE `groups` SET created_by = ? WHERE id = ? AND created_by = ?";

// As an account's deletion mark is set, by a client of any release, the
// owners and admins of each group it owns are recorded: a release whose job
// passes a group on without this release's rules leaves them for this
// release's hand-over to check the owner it chose, and to put him back at
// his rank if he cannot run the group.
constexpr std::string_view kRanksAtDeletionTrigger =
    "CREATE TRIGGER IF NOT EXISTS `account_hand_over_ranks_due` AFTER UPDATE ON `users` FOR EACH ROW IF "
    "OLD.deletion_scheduled_at IS NULL AND NEW.deletion_scheduled_at IS NOT NULL THEN INSERT IGNORE INTO "
    "account_hand_over_ranks (account_id, group_id, member_id, member_role) SELECT NEW.id, m.group_id, m.user_id, "
    "m.role FROM group_members o JOIN group_members m ON m.group_id = o.group_id AND m.role IN ('owner', 'admin') "
    "WHERE o.user_id = NEW.id AND o.role = 'owner'; END IF";

// What became of one group, for the log.
enum class SuccessionOutcome { Gone, Passed, Deleted, Recorded };

// The owners of the group besides the account, and whether the account is one.
struct GroupOwners {
    bool owned = false;
    std::vector<std::int32_t> others;
};

GroupOwners owners_of(db::Connection& tx, const std::string& group_id, std::int32_t user_id) {
    GroupOwners owners;
    for (const auto& row : tx_step("group hand-over", [&] { return tx.query(kSuccessionOwners, group_id); })) {
        if (row.i32(0) == user_id) {
            owners.owned = true;
        } else {
            owners.others.push_back(row.i32(0));
        }
    }
    return owners;
}

// The owners an older release's job chose for the group that cannot run it,
// each with the rank he held when the account's deletion began: none when an
// owner besides the account can run it, or when the group was not the
// account's then. One who was an owner already then stays one, as this
// release's own hand-over leaves a co-owner.
std::map<std::int32_t, std::string> owners_who_cannot_act(db::Connection& tx, const std::string& group_id,
                                                          std::int32_t user_id, const GroupOwners& owners,
                                                          std::string_view able) {
    std::map<std::int32_t, std::string> chosen;
    if (owners.owned || owners.others.empty()) return chosen;
    std::map<std::int32_t, std::string> ranks;
    for (const auto& row :
         tx_step("group hand-over", [&] { return tx.query(kSuccessionRanksAtStart, user_id, group_id); }))
        ranks.emplace(row.i32(0), row.str(1));
    if (ranks.empty()) return chosen;
    for (const auto owner : owners.others) {
        const auto rank = ranks.find(owner);
        if (rank == ranks.end()) {
            chosen.emplace(owner, "member");
        } else if (rank->second != "owner") {
            chosen.emplace(owner, rank->second);
        }
    }
    if (chosen.empty()) return chosen;
    const auto query = fmt::format("{}{}{}", kSuccessionAbleOwnerHead, able, kSuccessionAbleOwnerTail);
    if (tx_step("group hand-over", [&] { return tx.query_one(query, group_id, user_id); })) chosen.clear();
    return chosen;
}

SuccessionOutcome hand_over_group(Ctx& ctx, db::Connection& tx, const std::string& group_id, std::int32_t user_id,
                                  std::string_view able) {
    const auto group = tx_step("group hand-over", [&] { return tx.query_one(kSuccessionLockGroup, group_id); });
    if (!group) return SuccessionOutcome::Gone;
    const auto owners = owners_of(tx, group_id, user_id);
    std::optional<std::int32_t> owner;
    if (!owners.others.empty()) owner = owners.others.front();
    // A group whose owner of record is the account but that has no owner
    // left among its members lost the account's membership to a deletion
    // that passed nothing on (a client of a release before the hand-overs
    // ran the job): it is passed on as if still owned.
    const bool orphaned = !owner && !group->is_null(0) && group->i32(0) == user_id;
    // One that an older release's job passed to someone who cannot run it
    // is passed on again, by this release's rules.
    const auto chosen = owners_who_cannot_act(tx, group_id, user_id, owners, able);
    auto outcome = SuccessionOutcome::Recorded;
    if (((owners.owned || orphaned) && !owner) || !chosen.empty()) {
        const auto query = fmt::format("{}{}{}", kSuccessionSuccessorHead, able, kSuccessionSuccessorTail);
        const auto next = tx_step("group hand-over", [&] { return tx.query_one(query, group_id, user_id); });
        if (!next) {
            tx_step("group hand-over", [&] { return start_group_deletion(ctx, tx, group_id); });
            return SuccessionOutcome::Deleted;
        }
        owner = next->i32(0);
        tx_step("group hand-over", [&] { return tx.exec(kSuccessionPromote, group_id, *owner); });
        // Those the older job chose go back to the rank they held, and the
        // founder of record it named follows the owner.
        for (const auto& [passed_over, rank] : chosen) {
            tx_step("group hand-over", [&] { return tx.exec(kSuccessionStepDown, rank, group_id, passed_over); });
            tx_step("group hand-over", [&] { return tx.exec(kSuccessionFounder, owner, group_id, passed_over); });
        }
        outcome = SuccessionOutcome::Passed;
    }
    if (owners.owned)
        tx_step("group hand-over", [&] { return tx.exec(kSuccessionStepDown, "member", group_id, user_id); });
    // The founder of record is the present owner; a group that the account
    // founded and gave to the platform keeps none.
    tx_step("group hand-over", [&] { return tx.exec(kSuccessionFounder, owner, group_id, user_id); });
    return outcome;
}

// The trigger, after the tables it writes and reads.
void ensure_group_hand_over_records(Ctx& ctx) {
    ctx.require_db();
    ensure_groups_schema(ctx);
    ensure_once(ctx, "account_hand_over_ranks_due", [&] {
        make_hand_over_trigger(
            *ctx.db().acquire(), kRanksAtDeletionTrigger, {kHandOverRanksTable, "group_members"},
            "a group that an older release's deletion job passed to someone who cannot run it stays with him");
    });
}

void prepare_group_hand_over(Ctx& ctx) {
    ensure_group_hand_over_records(ctx);
    ensure_group_deletion_tables(ctx);
}

void install_group_hand_over(Runtime& runtime) {
    runtime.states.find_or_emplace<AccountHandOvers>().add(prepare_group_hand_over, hand_over_founded_groups);
}

}  // namespace

void hand_over_founded_groups(Ctx& ctx, db::Connection& tx, std::int32_t user_id) {
    const auto able = tx_step("group hand-over", [&] { return able_heir_condition(tx); });
    std::vector<std::string> groups;
    for (const auto& row :
         tx_step("group hand-over", [&] { return tx.query(kSuccessionGroupsOf, user_id, user_id, user_id); }))
        groups.push_back(row.str(0));
    for (const auto& group_id : groups) {
        switch (hand_over_group(ctx, tx, group_id, user_id, able)) {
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
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_group_hand_over_records", ensure_group_hand_over_records}};
    static constexpr ModuleDescriptor kModule{"group_succession", {}, kSteps, {}, kStates};
    return kModule;
}

}  // namespace qzn

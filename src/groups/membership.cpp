
#include "groups/membership.hpp"

#include "core/db_steps.hpp"
#include "core/texts.hpp"
#include "feed_heads/module.hpp"
#include "groups/custom_roles.hpp"
#include "groups/group_authority.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"groups"};

// A membership of a group being deleted (its members not emptied yet)
// counts for nothing.
constexpr std::string_view kCountGroupMembership =
    "SELECT COUNT(*) FROM group_members gm JOIN `groups` g ON g.id = gm.group_id WHERE gm.group_id = ? AND "
    "gm.user_id = ?";
constexpr std::string_view kActiveBan =
    "SELECT COUNT(*) FROM group_bans WHERE group_id = ? AND user_id = ? AND (expires_at IS NULL OR expires_at > "
    "NOW())";
constexpr std::string_view kTrustBanned =
    "SELECT COUNT(*) FROM group_members WHERE group_id = ? AND user_id = ? AND group_trust_banned = 1";
constexpr std::string_view kInsertMember =
    "INSERT IGNORE INTO group_members (group_id, user_id, role) VALUES (?, ?, 'member')";
// Read with a share lock: a deletion of the group under way finishes first
// (and the join finds it gone), or waits for the join, whose membership it
// then empties with the others.
constexpr std::string_view kGroupThere = "SELECT 1 FROM `groups` WHERE id = ? LOCK IN SHARE MODE";
// Always changes the row, so that the write reaches every node of a cluster.
constexpr std::string_view kTakeGuard =
    "INSERT INTO group_member_guards (group_id, user_id, turns) VALUES (?, ?, 1) ON DUPLICATE KEY UPDATE turns = "
    "turns + 1";

}  // namespace

bool is_group_member(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    const auto count = check_read(kLog, "membership count", [&] {
        auto row = ctx.db().query_one(kCountGroupMembership, group_id, user_id);
        return row ? row->i64(0) : std::int64_t{0};
    });
    return count.value_or(0) > 0;
}

bool is_banned_from_group(db::Connection& conn, std::string_view group_id, std::int32_t user_id) {
    const auto count = [&](std::string_view sql) {
        return db_step(texts::kDatabaseErrorLabel, [&] {
            auto row = conn.query_one(sql, group_id, user_id);
            return row ? row->i64(0) : std::int64_t{0};
        });
    };
    return count(kActiveBan) > 0 || count(kTrustBanned) > 0;
}

void refuse_banned(db::Connection& conn, std::string_view group_id, std::int32_t user_id) {
    if (is_banned_from_group(conn, group_id, user_id)) fail(std::string(kBannedFromGroup));
}

void hold_membership_guard(db::Connection& tx, std::string_view group_id, std::int32_t user_id) {
    tx.exec(kTakeGuard, group_id, user_id);
}

Admission admit_member(db::Connection& tx, std::string_view group_id, std::int32_t user_id) {
    if (!tx.query_one(kGroupThere, group_id)) fail(kGroupNotFound);
    hold_membership_guard(tx, group_id, user_id);
    if (is_banned_from_group(tx, group_id, user_id)) return Admission::Banned;
    if (tx.exec(kInsertMember, group_id, user_id).affected_rows == 0) return Admission::AlreadyMember;
    feed_member_changed(tx, group_id, user_id);
    assign_auto_on_join_roles(tx, group_id, user_id);
    return Admission::Admitted;
}

}  // namespace qzn

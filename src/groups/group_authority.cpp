/*
 * Decides what an account may do in a group from two sources: the role in its membership row and
 * its platform standing. Role look-ups end in one optional text, where nothing means no
 * membership, and the permission checks either return or leave through fail. Rank parsing is
 * separate and touches no database.
 */
#include "groups/group_authority.hpp"

#include "accounts/staff_roles.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"groups"};

constexpr std::string_view kSelectTier = "SELECT COALESCE(tier, 'normal') FROM users WHERE id = ? LIMIT 1";
// A membership of a group being deleted (its members not emptied yet) gives
// no role: the group is gone.
constexpr std::string_view kSelectRole =
    "SELECT gm.role FROM group_members gm JOIN `groups` g ON g.id = gm.group_id WHERE gm.group_id = ? AND gm.user_id "
    "= ? LIMIT 1";

// Keeps "no row" apart from "row without a readable role", since require_group_manage_guild picks
// its refusal text by that difference.
std::optional<std::string> role_of(const std::optional<db::Row>& row) {
    if (!row) return std::nullopt;
    // A role that cannot be read as text counts as a plain member.
    return row->opt_str(0).value_or("member");
}

}  // namespace

std::string read_group_id(const Args& a, std::string_view key) {
    return checked_group_id(a.str(key));
}

std::string checked_group_id(std::string_view raw) {
    std::string id(trim_ws(raw));
    if (id.empty()) fail(kGroupMissing);
    return id;
}

bool is_owner_account(Ctx& ctx, std::int32_t user_id) {
    return check_read(kLog, "owner account read",
                      [&] {
                          auto row = ctx.db().query_one(kSelectTier, user_id);
                          // An unknown user has no row and gives false; the match is exact, so
                          // "Owner" does not count.
                          return row && row->opt_str(0) == std::optional<std::string>("owner");
                      })
        .value_or(false);
}

std::optional<std::string> fetch_member_role(db::Pool& pool, std::string_view group_id, std::int32_t user_id) {
    return role_of(pool.query_one(kSelectRole, group_id, user_id));
}

// Runs on the caller's connection, so inside an open transaction it sees that transaction's own
// uncommitted changes.
std::optional<std::string> fetch_member_role(db::Connection& conn, std::string_view group_id, std::int32_t user_id) {
    return role_of(conn.query_one(kSelectRole, group_id, user_id));
}

void require_group_manage_guild(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    const auto role = db_step("DB role lookup", [&] { return fetch_member_role(ctx.db(), group_id, user_id); });
    if (role && (*role == "owner" || *role == "admin")) return;
    // Platform admins pass even without a membership, so returning does not prove that the group
    // exists.
    if (is_platform_admin(ctx, user_id)) return;
    fail(role ? kManageGuildRequired : kGroupNotFoundOrNotMember);
}

void require_power_over_member(Ctx& ctx, GroupPower power, std::int32_t actor, std::int32_t target) {
    // With GroupRole nothing is checked here; comparing ranks inside the group is left to the
    // caller.
    if (power == GroupPower::PlatformRole) require_outranks_target(ctx, actor, target);
}

std::optional<GroupRank> parse_group_rank(std::string_view role) {
    // Folds case but does not trim: "ADMIN" gives Admin, " admin" gives nothing.
    const auto folded = to_lower_ascii(role);
    if (folded == "owner") return GroupRank::Owner;
    if (folded == "admin") return GroupRank::Admin;
    if (folded == "moderator") return GroupRank::Moderator;
    if (folded == "member") return GroupRank::Member;
    return std::nullopt;
}

std::string_view group_rank_text(GroupRank rank) {
    switch (rank) {
        case GroupRank::Owner: return "owner";
        case GroupRank::Admin: return "admin";
        case GroupRank::Moderator: return "moderator";
        case GroupRank::Member: break;
    }
    return "member";
}

GroupRank normalize_requested_rank(std::string_view role) {
    // Trimming comes first, so " Admin " gives Admin, while "boss" or a blank text falls to
    // Member.
    const auto rank = parse_group_rank(trim_ws(role));
    return rank.value_or(GroupRank::Member);
}

}  // namespace qzn

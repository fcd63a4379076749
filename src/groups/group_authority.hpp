#pragma once
// Who may act on a group: the platform owner account, platform admins, and a
// group's own ranks (owner > admin > moderator > member). Every check fails
// closed: a read that fails refuses.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/args.hpp"
#include "core/records.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"

namespace qzn {

inline constexpr const char* kGroupMissing = "Groupe manquant";
inline constexpr const char* kGroupNotFoundOrNotMember = "Groupe introuvable ou tu n'en es pas membre";
inline constexpr const char* kManageGuildRequired = "Permission insuffisante (manage_guild requis)";
inline constexpr const char* kGroupNotFound = "Groupe introuvable";

// The platform's own group, left out of browsing and search.
inline constexpr std::string_view kPlatformGroupId = "QU3NZO000000";

// The `groupId` argument trimmed of white space; "Groupe manquant" when
// nothing is left.
std::string read_group_id(const Args& a, std::string_view key = "groupId");
// The group id as read, trimmed; blank fails with "Groupe manquant".
std::string checked_group_id(std::string_view raw);

// A group id argument read and checked in its place among the others: a
// blank id is refused with "Groupe manquant" before any later argument is
// read (and before the session is checked).
struct CheckedGroupId {
    std::string value;

    using ts_form = std::string;
    static CheckedGroupId read_arg(const Args& a, std::string_view key) { return {read_group_id(a, key)}; }
};

// A command on one group whose blank id is refused before the session check.
struct CheckedGroupArgs {
    CheckedGroupId group_id;
    SessionToken token;
};
constexpr std::string_view record_name(const CheckedGroupArgs*) {
    return "CheckedGroupArgs";
}
template <typename V, typename R>
requires same_record<R, CheckedGroupArgs>
void visit(V& v, R& r) {
    v.field("groupId", r.group_id);
    v.field("token", r.token);
}

// The same, the token read first.
struct CheckedTokenGroupArgs {
    SessionToken token;
    CheckedGroupId group_id;
};
constexpr std::string_view record_name(const CheckedTokenGroupArgs*) {
    return "CheckedTokenGroupArgs";
}
template <typename V, typename R>
requires same_record<R, CheckedTokenGroupArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
}

// The arguments of a command on one group: its id, then the token (a blank
// id is refused before the session is checked).
struct GroupArgs {
    std::string group_id;
    SessionToken token;
};
constexpr std::string_view record_name(const GroupArgs*) {
    return "GroupArgs";
}
template <typename V, typename R>
requires same_record<R, GroupArgs>
void visit(V& v, R& r) {
    v.field("groupId", r.group_id);
    v.field("token", r.token);
}

// The same, the token read first.
struct TokenGroupArgs {
    SessionToken token;
    std::string group_id;
};
constexpr std::string_view record_name(const TokenGroupArgs*) {
    return "TokenGroupArgs";
}
template <typename V, typename R>
requires same_record<R, TokenGroupArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
}

// The group id alone, of a command that checks the session first.
struct GroupIdArgs {
    std::string group_id;
};
constexpr std::string_view record_name(const GroupIdArgs*) {
    return "GroupIdArgs";
}
template <typename V, typename R>
requires same_record<R, GroupIdArgs>
void visit(V& v, R& r) {
    v.field("groupId", r.group_id);
}

// The account whose tier is exactly "owner"; a failed read answers false,
// except a database server that is down or silent, whose failure passes on.
bool is_owner_account(Ctx& ctx, std::int32_t user_id);

// The caller's stored role in the group, or nothing when not a member.
// Throws the database error.
std::optional<std::string> fetch_member_role(db::Pool& pool, std::string_view group_id, std::int32_t user_id);
std::optional<std::string> fetch_member_role(db::Connection& conn, std::string_view group_id, std::int32_t user_id);

// Passes the group's owner and admins and platform admins; otherwise fails
// with "Permission insuffisante (manage_guild requis)" (a member with another
// role) or "Groupe introuvable ou tu n'en es pas membre"; a failed look-up
// fails with "DB role lookup: {e}".
void require_group_manage_guild(Ctx& ctx, std::string_view group_id, std::int32_t user_id);

// Where a caller's right over another account in a group comes from: his
// own role in the group, or his platform role (staff acting on a group
// whose ranks would not let him).
enum class GroupPower { GroupRole, PlatformRole };

// A caller acting on `target` through his platform role meets the rule of
// every staff action on an account: he never acts on a staff peer, on a
// higher staff rank or on the owner account ("Autorité insuffisante sur ce
// compte staff."; a failed read refuses the same way). A group's own leaders
// act on their members whatever those members' staff rank.
void require_power_over_member(Ctx& ctx, GroupPower power, std::int32_t actor, std::int32_t target);

// The four group ranks, lowest first.
enum class GroupRank : int { Member = 0, Moderator = 1, Admin = 2, Owner = 3 };

// The rank of a stored role, compared after ASCII lower-casing; anything
// else (and no role) is nothing.
std::optional<GroupRank> parse_group_rank(std::string_view role);
std::string_view group_rank_text(GroupRank rank);
// A requested role: "owner", "admin" or "moderator" after trimming and ASCII
// lower-casing, anything else "member".
GroupRank normalize_requested_rank(std::string_view role);

}  // namespace qzn

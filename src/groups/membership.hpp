#pragma once
// Membership rules every group command shares: whether a user is a member,
// and the one admission path through which a
// user becomes a member (join by code, join by id, approval of a request).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"

namespace qzn {

// Whether the user has a membership row in the group; a failed read answers
// false (the callers refuse), except a database server that is down or
// silent, whose failure passes on.
bool is_group_member(Ctx& ctx, std::string_view group_id, std::int32_t user_id);

// The refusal of a banned user: an active ban or a membership under the
// group trust ban. A failed read refuses with "Erreur base de données : {e}".
void refuse_banned(db::Connection& conn, std::string_view group_id, std::int32_t user_id);
// Whether that refusal applies; a failed read fails the same way.
bool is_banned_from_group(db::Connection& conn, std::string_view group_id, std::int32_t user_id);

// Takes the (group, user) guard row on the caller's transaction. Every way
// into a group and every ban writes this row first, so an admission and a ban
// of one user run one after the other: the later one sees what the earlier
// committed (the ban, or the membership it removes). Because both write the
// row, two clients of a cluster conflict on it too, and the loser runs again.
// Take it before the transaction's first plain read, so that the reads after
// it see the other transaction's work; taking it twice is harmless. Throws
// the database error.
void hold_membership_guard(db::Connection& tx, std::string_view group_id, std::int32_t user_id);

enum class Admission { Admitted, AlreadyMember, Banned };
// Takes the guard row, refuses a user banned from the group, then makes him a
// 'member' and gives him the group's auto-on-join custom roles, all on the
// caller's transaction. A user who already had a row gets no role. Throws the
// database error (the ban check: "Erreur base de données : {e}").
Admission admit_member(db::Connection& tx, std::string_view group_id, std::int32_t user_id);

// "Tu es banni de ce groupe".
inline constexpr std::string_view kBannedFromGroup = "Tu es banni de ce groupe";
// "Permission insuffisante".
inline constexpr std::string_view kPermissionDenied = "Permission insuffisante";

}  // namespace qzn

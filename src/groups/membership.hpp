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
// false (the callers refuse).
bool is_group_member(Ctx& ctx, std::string_view group_id, std::int32_t user_id);

// The refusal of a banned user: an active ban or a membership under the
// group trust ban. A failed read refuses with "Erreur base de données : {e}".
void refuse_banned(db::Connection& conn, std::string_view group_id, std::int32_t user_id);
// Whether that refusal applies; a failed read fails the same way.
bool is_banned_from_group(db::Connection& conn, std::string_view group_id, std::int32_t user_id);

// Makes the user a 'member' and gives him the group's auto-on-join custom
// roles, on the caller's transaction. False when he already had a row (no
// role is given then).
bool admit_member(db::Connection& tx, std::string_view group_id, std::int32_t user_id);

// "Tu es banni de ce groupe".
inline constexpr std::string_view kBannedFromGroup = "Tu es banni de ce groupe";
// "Permission insuffisante".
inline constexpr std::string_view kPermissionDenied = "Permission insuffisante";

}  // namespace qzn

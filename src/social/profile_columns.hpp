#pragma once
// The profile columns every module shares: the styled display name stored in
// `user_profiles`.`username_style` (its one schema step and its validator),
// the display name, and the join that picks a user's newest profile row.
#include <string>
#include <string_view>
#include <variant>

#include "core/ctx.hpp"
#include "core/db.hpp"

namespace qzn {

// Adds `user_profiles`.`username_style` where it is missing. Runs once per
// process and database, whatever its outcome; never fails. Every command
// that names the column awaits it first.
void ensure_username_style_column(Ctx& ctx);

// A submitted style checked against the owner's display name: the normalised
// JSON text to store, or the French sentence that refuses it.
struct StyleRefusal {
    std::string message;
};
using StyleCheck = std::variant<std::string, StyleRefusal>;
StyleCheck validate_username_style(std::string_view style, std::string_view display_name);

// The nickname trimmed when that leaves text, else the user name.
std::string display_name(std::string_view nickname, std::string_view username);

// Inside a save's transaction: locks the account row, so that saves of one
// user queue and two first saves cannot both create a profile row, and
// answers how many profile rows the user has (0 when they cannot be counted,
// so the save creates one). Fails with "{label}: {cause}" when the lock fails.
std::int64_t lock_profile_rows(db::Connection& tx, std::int32_t user_id, std::string_view label);

// Joins `up` to the newest profile row of `u` (greatest `updated_at`, then
// greatest `id`) through the (user_id, updated_at) index, one row per user.
inline constexpr std::string_view kNewestProfileJoin =
    " LEFT JOIN user_profiles up ON up.id = (SELECT np.id FROM user_profiles np FORCE INDEX (idx_user_profiles_user) "
    "WHERE np.user_id = u.id "
    "ORDER BY np.updated_at DESC, np.id DESC LIMIT 1)";

// How lists show another user's tier: the owner account reads as "normal".
inline constexpr std::string_view kShownTier =
    "CASE WHEN u.tier = 'owner' THEN 'normal' ELSE COALESCE(u.tier, 'normal') END AS tier";

}  // namespace qzn

#pragma once
// Platform staff: the four ordered staff roles held in `users.staff_role`,
// the guard other modules call before a staff-only action, and the commands
// that read and change a role.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/guards.hpp"
#include "core/module.hpp"

namespace qzn {

// Ordered from lowest to highest; a user holds level L when their rank is >= L.
enum class StaffRole : int { Moderation = 0, Admin = 1, SuperAdmin = 2, Owner = 3 };

// Exact, case-sensitive mapping of the stored text; anything else is no role.
std::optional<StaffRole> parse_staff_role(std::string_view text);
std::string_view staff_role_text(StaffRole role);

// Adds `users.staff_role` when missing (once per process and database; a
// column another client added meanwhile counts as added), then pins the owner
// account (the configured owner address) to the owner role and at least the
// official tier, on every call. Throws CommandError with the failing step.
void ensure_staff_role_column(Ctx& ctx);

// A client's start (a step of the bring-up, once per process): every holder
// of the owner role without the owner's address gets back the role its last
// audited change gave it, unless the owner's own audited change made it
// owner. Not run by the commands' first calls: a role given while the
// client runs waits for the next start.
void take_back_stray_owner_roles(Ctx& ctx);

// The stored role text of a user, or nothing (no row, NULL, or a failed read,
// which is logged: a database fault reads as "no role", so staff checks fail
// closed). A database server that is down or silent passes on instead, so
// that the user reads its sentence rather than a refusal.
std::optional<std::string> fetch_staff_role(Ctx& ctx, std::int32_t user_id);

// The caller's user id when the token is live and its user holds at least
// `minimum`; otherwise fails with "Session invalide." or a refusal. The
// `Args` form reads the token itself (trimmed).
std::int32_t require_staff_role(Ctx& ctx, const SessionToken& token, StaffRole minimum);
std::int32_t require_staff_role(Ctx& ctx, const Args& a, StaffRole minimum);

// The staff consoles for accounts and groups admit exactly the four stored
// staff roles. The caller's id and role when the token is live and the role
// reads as one of them; a failed role read refuses like no role at all.
// Fails with "Session invalide." or "Accès refusé : staff Qu3nzo requis.".
struct StaffCaller {
    std::int32_t user_id;
    StaffRole role;
};
StaffCaller require_staff_member(Ctx& ctx, const SessionToken& token);
StaffCaller require_staff_member(Ctx& ctx, const Args& a);

// The rule of every staff action on another account: the actor's staff
// rank must be strictly above the target's, so nobody acts on a peer or on
// someone above him, and the owner account (staff role or tier "owner", or
// the configured owner address) is never a target. A target without a role (or without a row) may be acted
// on by any staff member. Fails with `refusal`; a failed read refuses the
// same way, except a database server that is down or silent, whose failure
// passes on. The connection form reads on the caller's transaction and is
// given the configured owner address (the settings' `owner_email`).
inline constexpr std::string_view kStaffTargetRefusal = "Autorité insuffisante sur ce compte staff.";
void require_outranks_target(db::Connection& conn, std::string_view owner_email, std::int32_t actor_id,
                             std::int32_t target_id, std::string_view refusal = kStaffTargetRefusal);
void require_outranks_target(Ctx& ctx, std::int32_t actor_id, std::int32_t target_id,
                             std::string_view refusal = kStaffTargetRefusal);

// True for the owner account (tier "owner") or a staff role of admin level or
// above; a failed read answers false, except a database server that is down
// or silent, whose failure passes on.
bool is_platform_admin(Ctx& ctx, std::int32_t user_id);

// Member lists of game groups show platform admins as group admins: the base
// role a member is listed with, given their group role and staff role text.
std::string listed_member_base_role(std::string_view base_role, const std::optional<std::string>& staff_role);

// The owner account: the account whose stored address is the configured
// owner address (the settings' `owner_email`). The address column compares
// under a collation blind to case, accents, width and ignorable characters,
// so `email = ?` only narrows the search (through the unique index of the
// addresses) to the few addresses it takes for the configured one; of those
// only the same address, its ASCII letters in any case, is the owner's:
// the same bytes once the ASCII letters of both are lower-cased (no other
// character is folded). An empty configured address is nobody's.
bool is_owner_address(std::string_view stored, std::string_view configured);

// An account whose address the index takes for the configured one, with its
// address as stored and whether it is the owner's.
struct OwnerAddressCandidate {
    std::int32_t user_id = 0;
    std::string email;
    bool is_owner = false;
};
// The accounts found through the index for the configured address (none for
// an empty one). Throws db::DbError.
std::vector<OwnerAddressCandidate> owner_address_candidates(db::Connection& conn, std::string_view configured);

// Whether the address column's collation takes `email` (in the account form)
// for the configured owner address while it is not the owner's own: such an
// address is kept for the owner, who could not register his own beside it.
// A failed read passes on as a CommandError.
bool is_owner_look_alike(Ctx& ctx, std::string_view email);

// The statements that change a candidate bind its id and its address as read,
// which their condition compares byte for byte: an address changed since the
// read changes nothing.
inline constexpr std::string_view kSameOwnerCandidateSql = "id = ? AND CAST(email AS BINARY) = CAST(? AS BINARY)";

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& staff_roles_module();

}  // namespace qzn

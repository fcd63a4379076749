#pragma once
// Account bans: the ban columns of `users`, the late report columns and the
// staff ban list.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"

namespace qzn {

// Runs the nine idempotent schema statements once per process; throws
// "trust_ban ensure_schema [{first 60 characters}]: {e}".
void ensure_trust_ban_schema(Ctx& ctx);

// Takes the trust points of a resolved report's gravity (1..4 -> 5, 10, 20,
// 40) from the target inside the caller's transaction `tx`; a score driven
// below zero becomes 0 with a three-day automatic ban, unless a staff ban is
// already in force. Its audit rows are written on `tx` too (the audit table
// must be ensured before the transaction began). Answers the points taken;
// fails with "trust penalty: {e}", "auto-ban: {e}" or the audit write's
// failure, and the caller's transaction then rolls back.
std::int32_t apply_trust_penalty(db::Connection& tx, std::int32_t target, std::int32_t staff_id, std::int32_t gravity);

// Trust points a resolution of this gravity takes (gravity bounded to 0..4).
std::int32_t trust_penalty_for_gravity(std::int32_t gravity);

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& bans_module();

}  // namespace qzn

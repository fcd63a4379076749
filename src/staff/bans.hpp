#pragma once
// Account bans: the ban columns of `users`, the late report columns and the
// staff ban list.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Runs the nine idempotent schema statements on every call; throws
// "trust_ban ensure_schema [{first 60 characters}]: {e}".
void ensure_trust_ban_schema(Ctx& ctx);

// Takes the trust points of a resolved report's gravity (1..4 -> 5, 10, 20,
// 40) from the target; a score driven below zero becomes 0 with a three-day
// automatic ban, unless a staff ban is already in force. Audited. Answers the
// points taken; failures are swallowed since the decision itself stands.
std::int32_t apply_trust_penalty(Ctx& ctx, std::int32_t target, std::int32_t staff_id, std::int32_t gravity);

// Trust points a resolution of this gravity takes (gravity bounded to 0..4).
std::int32_t trust_penalty_for_gravity(std::int32_t gravity);

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& bans_module();

}  // namespace qzn

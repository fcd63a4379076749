#pragma once
// Tiers and trust: the account columns of `users` (tier, trust score, comped
// and verified marks, avatar and last place), their never-failing readers and
// the `me_tier` command.
#include <cstdint>
#include <span>
#include <string>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"

namespace qzn {

struct TierTrust {
    std::string tier = "normal";
    std::int32_t trust_score = 50;
};

// How lists of other users show a tier: the owner account reads as "normal".
// Use as a select expression on `users u`.
inline constexpr std::string_view kListedTierSql =
    "CASE WHEN u.tier = 'owner' THEN 'normal' ELSE COALESCE(u.tier, 'normal') END AS tier";

// Adds the tier, trust, comped, verified, avatar and last-place columns where
// missing (once per process and database; a column another client added
// meanwhile counts as added), then promotes the owner account to the owner
// tier with trust 100, on every call. Throws CommandError naming the step.
void ensure_tier_columns(Ctx& ctx);

// The tier and trust of a row selecting `tier` and `trust_score`; the
// defaults for a missing or NULL column.
TierTrust read_tier_trust(const db::Row& row);

// The stored tier and trust score; ("normal", 50) when unreadable (logged),
// except a database server that is down or silent, whose failure passes on
// (a tier decides rights).
TierTrust fetch_tier_trust(Ctx& ctx, std::int32_t user_id);
bool fetch_tier_comped(Ctx& ctx, std::int32_t user_id);
bool fetch_verified(Ctx& ctx, std::int32_t user_id);

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& tiers_module();

}  // namespace qzn

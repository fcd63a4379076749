#pragma once
// Rows written around the writers (plain SQL) are recorded by triggers on
// their tables in a small queue, which the writers empty of their own rows
// as they index them: a reader that finds a few rows queued indexes them
// before it reads, one that finds more scans, and the fill's loop drains
// the queue in batches.
#include "core/ctx.hpp"

namespace qzn {

// The triggers that queue the rows written around the writers, made once
// their tables have the columns they watch (never in the middle of a
// writer's transaction: a trigger waits for every open use of its table).
// An account that may not make triggers keeps the index as its writers
// leave it, logged once.
void ensure_search_index_triggers(Ctx& ctx);

}  // namespace qzn

#pragma once
// The rated solo queue's pairing pass: every 5 s one client of the shared
// database (the loop's turn, see src/app/tasks) reads the waiting entries
// ordered by group, game, mode, rating and joining time, and pairs each
// entry with the first later one of another player with the same group,
// game and mode whose rating lies within the larger of their two windows.
// A window is 100 + 50 per full 30 s waited, measured on the database's
// clock. Each pair is one transaction: both entries are claimed while still
// waiting, then the match, its two-place party (public code, default
// channel and roles, both players as members) are written, or nothing is.
#include <cstdint>
#include <string>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// One waiting row as a pass reads it.
struct WaitingEntry {
    std::int64_t id = 0;
    std::int32_t user_id = 0;
    std::string group_id;
    std::string game_slug;
    std::string mode = "solo";
    std::int32_t rating_at_join = 1500;
    std::int64_t joined_ts = 0;  // Unix seconds, by the database's clock
};

// 100 + 50 × (waited seconds ÷ 30, rounded down); a negative wait counts as 0.
std::int32_t rating_window(std::int64_t waited_seconds);

// Whether two entries may pair at `now_ts` (database Unix seconds): same
// group, game and mode byte for byte, two players, ratings within the larger
// window.
bool solo_entries_fit(const WaitingEntry& a, const WaitingEntry& b, std::int64_t now_ts);

// One pass over the shared queue. Fails with the table texts or
// "SELECT waiting: {e}"; a failed pair leaves a "pair {a} + {b} failed: {e}"
// line and the pass goes on.
void pair_solo_queue(Ctx& ctx);

const ModuleDescriptor& mm_solo_pairing_module();

}  // namespace qzn

#pragma once
// The buddy finder's pairing pass: every 5 s one client of the shared
// database (the loop's turn, see src/app/tasks) reads the waiting entries in
// joining order and pairs them greedily, oldest first, each with the oldest
// later entry of another player that wants a compatible game and language
// (an entry without one accepts any).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// One waiting row as a pass reads it.
struct BuddyWaitingEntry {
    std::int64_t id = 0;
    std::int32_t user_id = 0;
    std::optional<std::string> game_slug;
    std::optional<std::string> language;
};

// Whether two waiting entries may be paired: other players, and game and
// language each absent on one side or equal byte for byte.
bool buddy_entries_compatible(const BuddyWaitingEntry& a, const BuddyWaitingEntry& b);

// One pass over the shared queue. Each pair is written all or nothing: both
// rows change in one transaction that commits only when both were still
// waiting. Fails with "buddy_finder_queue create: {e}", "SELECT waiting: {e}"
// or "UPDATE pair: {e}" (pairs written before a failure stay written).
void pair_buddy_queue(Ctx& ctx);

const ModuleDescriptor& buddy_pairing_module();

}  // namespace qzn

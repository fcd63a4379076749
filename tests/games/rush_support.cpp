/*
 * Lets a test inspect or alter a room's running match under the registry's lock and move the
 * host's clock, both found through the runtime's states.
 */
#include "rush_support.hpp"

#include <mutex>

namespace qzn::test {

void RushTest::with_match(std::int64_t room_id, const std::function<void(rush::RushMatch&)>& fn) {
    auto registry = host().runtime.states.find<rush::RushMatches>();
    std::lock_guard lock(registry->mutex);
    auto it = registry->rooms.find(room_id);
    // A failed assertion returns from this helper alone, before `fn` runs.
    ASSERT_NE(it, registry->rooms.end()) << "no match for room " << room_id;
    fn(it->second->match);
}

void RushTest::advance(std::int64_t ms) {
    host().runtime.states.find<rush::RushClock>()->advance(ms);
}

}  // namespace qzn::test

/*
 * Signs in a fourth driver for every test and gives tests access to the host's running races,
 * under the registry's lock, and to its race clock.
 */
#include "nitro_support.hpp"

#include <mutex>

namespace qzn::test {

void NitroTest::SetUp() {
    RoomGameTest::SetUp();
    dave = user("dave");
}

void NitroTest::with_race(std::int64_t room_id, const std::function<void(nitro::NitroRace&)>& fn) {
    auto registry = host().runtime.states.find<nitro::LiveRaces>();
    std::lock_guard lock(registry->mutex);
    auto it = registry->rooms.find(room_id);
    // A fatal assertion only returns from this helper: `fn` is skipped and the calling test goes
    // on.
    ASSERT_NE(it, registry->rooms.end()) << "no race for room " << room_id;
    fn(it->second->race);
}

bool NitroTest::hosts(std::int64_t room_id) {
    auto registry = host().runtime.states.find<nitro::LiveRaces>();
    std::lock_guard lock(registry->mutex);
    return registry->rooms.contains(room_id);
}

void NitroTest::advance_ms(std::int64_t ms) {
    host().runtime.states.find<nitro::NitroClock>()->advance_ms(ms);
}

}  // namespace qzn::test

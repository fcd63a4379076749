#pragma once
// The energy race's fixture (see room_game_support.hpp). Helpers reach the
// host's running matches.
#include <cstdint>
#include <functional>
#include <vector>

#include "games/rush_store.hpp"
#include "room_game_support.hpp"

namespace qzn::test {

class RushTest : public RoomGameTest {
protected:
    RushTest() : RoomGameTest("rush") {}

    void ensure_tables(Ctx& ctx) override { rush::ensure_rush_tables(ctx); }
    void pin_clock(Backend& client) override { client.runtime.states.find<rush::RushClock>()->pinned_ms = 1'000'000; }

    // Runs `fn` on the host's match of the room under the registry's lock.
    void with_match(std::int64_t room_id, const std::function<void(rush::RushMatch&)>& fn);
    void advance(std::int64_t ms);
};

}  // namespace qzn::test

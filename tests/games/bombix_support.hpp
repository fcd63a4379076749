#pragma once
// The bomb maze's fixture (see room_game_support.hpp). Helpers seed rooms
// straight in the tables and reach the host's running matches.
#include <cstdint>
#include <functional>
#include <vector>

#include "games/bombix_store.hpp"
#include "room_game_support.hpp"

namespace qzn::test {

class BombixTest : public RoomGameTest {
protected:
    BombixTest() : RoomGameTest("bombix") {}

    void ensure_tables(Ctx& ctx) override { bombix::ensure_bombix_tables(ctx); }
    void pin_clock(Backend& client) override {
        client.runtime.states.find<bombix::BombixClock>()->pinned_ms = 1'000'000;
    }

    // A room started by its host (see RoomGameTest::started); every cell
    // inside the border but the pillars is cleared, so that the tests' moves
    // are never blocked.
    std::int64_t started(std::int32_t host_id, const std::vector<std::int32_t>& players);

    // Runs `fn` on the host's match of the room under the registry's lock.
    void with_match(std::int64_t room_id, const std::function<void(bombix::BombixMatch&)>& fn);
    void advance(std::int64_t ms);
};

}  // namespace qzn::test

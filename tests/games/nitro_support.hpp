#pragma once
// The kart race's fixture (see room_game_support.hpp): the players are
// drivers, a fourth one signed in too. Helpers reach the host's running
// races.
#include <cstdint>
#include <functional>
#include <vector>

#include "games/nitro_store.hpp"
#include "room_game_support.hpp"

namespace qzn::test {

class NitroTest : public RoomGameTest {
protected:
    NitroTest() : RoomGameTest("nitro") {}

    void ensure_tables(Ctx& ctx) override { nitro::ensure_nitro_tables(ctx); }
    void pin_clock(Backend& client) override {
        client.runtime.states.find<nitro::NitroClock>()->pinned_ns = 1'000'000'000'000;
    }

    void SetUp() override;

    // Runs `fn` on the host's race of the room under the registry's lock.
    void with_race(std::int64_t room_id, const std::function<void(nitro::NitroRace&)>& fn);
    bool hosts(std::int64_t room_id);
    void advance_ms(std::int64_t ms);

    std::int32_t dave = 0;
};

}  // namespace qzn::test

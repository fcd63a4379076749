/*
 * Starts bomb maze rooms with an opened-up grid and gives tests locked access to the host's
 * running match and control of its clock.
 */
#include "bombix_support.hpp"

#include <mutex>

namespace qzn::test {

std::int64_t BombixTest::started(std::int32_t host_id, const std::vector<std::int32_t>& players) {
    const auto id = RoomGameTest::started(host_id, players);
    with_match(id, [](bombix::BombixMatch& m) {
        // A cell with two even coordinates keeps its kind: (2, 2) stays, while (1, 2) and (3, 3)
        // become Empty.
        for (int y = 1; y < m.height - 1; ++y)
            for (int x = 1; x < m.width - 1; ++x)
                if (x % 2 == 1 || y % 2 == 1) m.grid[x + y * m.width] = bombix::CellKind::Empty;
    });
    return id;
}

void BombixTest::with_match(std::int64_t room_id, const std::function<void(bombix::BombixMatch&)>& fn) {
    auto registry = host().runtime.states.find<bombix::BombixMatches>();
    std::lock_guard lock(registry->mutex);
    auto it = registry->rooms.find(room_id);
    // A failed ASSERT returns from this function only, so fn is not run.
    ASSERT_NE(it, registry->rooms.end()) << "no match for room " << room_id;
    fn(it->second->match);
}

void BombixTest::advance(std::int64_t ms) {
    host().runtime.states.find<bombix::BombixClock>()->advance(ms);
}

}  // namespace qzn::test

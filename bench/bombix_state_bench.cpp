// The bomb maze's state roads at size: 100,000 finished rooms of nine members
// each, with their last pictures and inputs, beside one live room of nine
// players (QZN_BENCH_QUICK=1: 10,000 rooms).
// - `bombix_state` on the host's road (inputs read and claimed, the match
//   stepped, the picture stored) and on a member's (the picture read and
//   re-marked), and a member's `bombix_input`, through the dispatcher against
//   the raw statements they need.
// - The live room at the screens' paces for 3 s: nine players polling
//   `bombix_state` every 110 ms and sending `bombix_input` every 90 ms, the
//   host on its own client, the members on another; calls per second of the
//   room and p50/p99 of each road.
// - One call of each traced through the server's general log: statements per
//   call and per second of the room at those paces, and plans (the input,
//   snapshot and random-join queries included), none of which may read a
//   whole table.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include "games/bombix_store.hpp"
#include "room_state_bench_support.hpp"

namespace bombix_state_bench {

using qzn::json;
namespace room_state = qzn::bench::room_state;

void seed(qzn::db::Connection& conn, std::int32_t first, int rooms) {
    conn.exec_text(fmt::format(
        "INSERT INTO bombix_rooms (code, host_user, status, biome, created_at) SELECT CONCAT('D', seq), {} + seq % "
        "1000, 'done', 'classic', NOW() - INTERVAL seq SECOND FROM seq_0_to_{}",
        first, rooms - 1));
    conn.exec_text(fmt::format(
        "INSERT INTO bombix_members (room_id, user_id, seat) SELECT r.id, {} + (r.id * 9 + s.seq) % 1000, s.seq FROM "
        "bombix_rooms r JOIN seq_0_to_8 s",
        first));
    conn.exec_text(
        "INSERT INTO bombix_gamestate (room_id, snapshot, seq) SELECT id, REPEAT('x', 2000), 500 FROM bombix_rooms");
    conn.exec_text(
        "INSERT INTO bombix_inputs (room_id, seat, dir, drop_bomb, seq) SELECT r.id, s.seq, 'left', 0, 40 FROM "
        "bombix_rooms r JOIN seq_1_to_8 s");
}

// No bomb is ever asked for: nobody falls during the runs.
json input_fields(int n) {
    static const char* kDirs[] = {"left", "down", "right", "up"};
    return json{{"dir", kDirs[n % 4]}, {"dropBomb", false}};
}

std::string raw_host(std::int64_t room) {
    return fmt::format("SELECT seat, dir, drop_bomb, seq FROM bombix_inputs WHERE room_id = {} AND seat <> 0", room);
}
std::string raw_input(std::int64_t room) {
    return fmt::format(
        "INSERT INTO bombix_inputs (room_id, seat, dir, drop_bomb, seq) VALUES ({}, 1, 'left', 0, 1) ON DUPLICATE KEY "
        "UPDATE dir = VALUES(dir), drop_bomb = GREATEST(drop_bomb, VALUES(drop_bomb)), seq = seq + 1",
        room);
}

const room_state::Game kGame{"bombix",
                             9,
                             8,
                             "bx",
                             qzn::bombix::ensure_bombix_tables,
                             seed,
                             input_fields,
                             json{{"dir", "up"}, {"dropBomb", false}},
                             json{{"dir", "down"}, {"dropBomb", false}},
                             raw_host,
                             raw_input,
                             "member"};

[[maybe_unused]] const bool kRegistered = room_state::register_benchmarks(kGame);

}  // namespace bombix_state_bench

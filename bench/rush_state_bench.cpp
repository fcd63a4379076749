// The energy race's state roads at size: 100,000 finished rooms of twelve members
// each, with their last pictures and inputs, beside one live room of twelve
// players (QZN_BENCH_QUICK=1: 10,000 rooms).
// - `rush_state` on the host's road (inputs read, the match
//   stepped, the picture stored) and on a member's (the picture read and
//   re-aimed at the member's seat), and a member's `rush_input`, through the dispatcher against
//   the raw statements they need.
// - The live room at the screens' paces for 3 s: twelve players polling
//   `rush_state` every 110 ms and sending `rush_input` every 90 ms, the
//   host on its own client, the members on another; calls per second of the
//   room and p50/p99 of each road.
// - One call of each traced through the server's general log: statements per
//   call and per second of the room at those paces, and plans (the input,
//   snapshot and random-join queries included), none of which may read a
//   whole table.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include "games/rush_store.hpp"
#include "room_state_bench_support.hpp"

namespace rush_state_bench {

using qzn::json;
namespace room_state = qzn::bench::room_state;

void seed(qzn::db::Connection& conn, std::int32_t first, int rooms) {
    conn.exec_text(fmt::format(
        "INSERT INTO rush_rooms (code, host_user, status, mode, created_at, started_at) SELECT CONCAT('D', seq), {} + "
        "seq % 1000, 'done', '7min', NOW() - INTERVAL seq SECOND, NOW() - INTERVAL seq SECOND FROM seq_0_to_{}",
        first, rooms - 1));
    conn.exec_text(fmt::format(
        "INSERT INTO rush_members (room_id, user_id, seat) SELECT r.id, {} + (r.id * 12 + s.seq) % 1000, s.seq FROM "
        "rush_rooms r JOIN seq_0_to_11 s",
        first));
    conn.exec_text(
        "INSERT INTO rush_gamestate (room_id, snapshot, seq) SELECT id, REPEAT('x', 3000), 500 FROM rush_rooms");
    conn.exec_text(
        "INSERT INTO rush_inputs (room_id, seat, dir, seq) SELECT r.id, s.seq, 'left', 40 FROM rush_rooms r JOIN "
        "seq_1_to_11 s");
}

json input_fields(int n) {
    static const char* kDirs[] = {"left", "down", "right", "up"};
    return json{{"dir", kDirs[n % 4]}};
}

std::string raw_host(std::int64_t room) {
    return fmt::format("SELECT seat, dir FROM rush_inputs WHERE room_id = {} AND seat <> 0", room);
}
std::string raw_input(std::int64_t room) {
    return fmt::format(
        "INSERT INTO rush_inputs (room_id, seat, dir, seq) VALUES ({}, 1, 'left', 1) ON DUPLICATE KEY UPDATE dir = "
        "VALUES(dir), seq = seq + 1",
        room);
}

const room_state::Game kGame{"rush",
                             12,
                             8,
                             "rs",
                             qzn::rush::ensure_rush_tables,
                             seed,
                             input_fields,
                             json{{"dir", "up"}},
                             json{{"dir", "down"}},
                             raw_host,
                             raw_input,
                             "member"};

[[maybe_unused]] const bool kRegistered = room_state::register_benchmarks(kGame);

}  // namespace rush_state_bench

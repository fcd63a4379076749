// The kart race's state roads at size: 100,000 finished rooms of sixteen
// members each, with their last pictures and inputs, beside one live race of
// sixteen cars (QZN_BENCH_QUICK=1: 10,000 rooms).
// - `nitro_state` on the host's road (the other seats' controls read, the
//   race stepped, the picture stored) and on a reader's (the picture read),
//   and a reader's `nitro_input`, through the dispatcher against the raw
//   statements they need.
// - The live race at the screens' paces for 3 s: sixteen drivers polling
//   `nitro_state` every 110 ms and sending `nitro_input` every 90 ms, the
//   host on its own client, the others on another; calls per second of the
//   room and p50/p99 of each road.
// - One call of each traced through the server's general log: statements per
//   call and per second of the room at those paces, and plans (the input,
//   snapshot and random-join queries included), none of which may read a
//   whole table.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include "games/nitro_store.hpp"
#include "room_state_bench_support.hpp"

namespace nitro_state_bench {

using qzn::json;
namespace room_state = qzn::bench::room_state;

void seed(qzn::db::Connection& conn, std::int32_t first, int rooms) {
    conn.exec_text(
        fmt::format("INSERT INTO nitro_rooms (code, host_user, status, created_at) SELECT CONCAT('D', seq), {} + seq % "
                    "1000, 'done', NOW() - INTERVAL seq SECOND FROM seq_0_to_{}",
                    first, rooms - 1));
    conn.exec_text(fmt::format(
        "INSERT INTO nitro_members (room_id, user_id, seat) SELECT r.id, {} + (r.id * 16 + s.seq) % 1000, s.seq FROM "
        "nitro_rooms r JOIN seq_0_to_15 s",
        first));
    conn.exec_text(
        "INSERT INTO nitro_gamestate (room_id, snapshot, seq) SELECT id, REPEAT('x', 2000), 500 FROM nitro_rooms");
    conn.exec_text(
        "INSERT INTO nitro_inputs (room_id, seat, accel, steer, seq) SELECT r.id, s.seq, 1, 0, 40 FROM "
        "nitro_rooms r JOIN seq_1_to_15 s");
}

json input_fields(int n) {
    return json{{"accel", 1}, {"steer", n % 3 - 1}};
}

std::string raw_host(std::int64_t room) {
    return fmt::format("SELECT seat, accel, steer FROM nitro_inputs WHERE room_id = {} AND seat <> 0", room);
}
std::string raw_input(std::int64_t room) {
    return fmt::format(
        "INSERT INTO nitro_inputs (room_id, seat, accel, steer, seq) VALUES ({}, 1, 1, 0, 1) ON DUPLICATE KEY "
        "UPDATE accel = VALUES(accel), steer = VALUES(steer), seq = seq + 1",
        room);
}

const room_state::Game kGame{"nitro",
                             16,
                             16,
                             "nt",
                             qzn::nitro::ensure_nitro_tables,
                             seed,
                             input_fields,
                             json{{"accel", 1}, {"steer", 0}},
                             json{{"accel", 1}, {"steer", 1}},
                             raw_host,
                             raw_input,
                             "reader"};

[[maybe_unused]] const bool kRegistered = room_state::register_benchmarks(kGame);

}  // namespace nitro_state_bench

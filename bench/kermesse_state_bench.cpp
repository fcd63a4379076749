// The board game's state view at size: 100,000 finished rooms of eight
// members each beside one live game of eight players (QZN_BENCH_QUICK=1:
// 10,000 rooms). `kermesse_state` through the dispatcher against the raw
// statements it needs; the screens poll it every 800 ms per player, so a
// room of eight asks ten views a second.
// Needs QZN_DB_URL (an empty or already seeded database of its own).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "games/kermesse_store.hpp"

namespace kermesse_state_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kPlayers = 8;

int rooms_count() {
    // Unset, or set to anything other than exactly "1", means the full size.
    const char* v = std::getenv("QZN_BENCH_QUICK");
    return v && std::string(v) == "1" ? 10'000 : 100'000;
}

// Tokens are kept in join order: tokens[0] is the host's, the other seven belong to the players
// who join by code.
struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int64_t room = 0;
    std::vector<std::string> tokens;
};

// Built on the first call and kept until the program ends, so seeding and the live game's setup
// stay outside the timed calls.
World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 8);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::kermesse::ensure_kermesse_tables(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM users")->i64(0) < 1000) {
            conn->exec_text(
                "INSERT INTO users (username, email, password) SELECT CONCAT('km', seq), CONCAT('km', seq, "
                "'@bench.test'), 'x' FROM seq_0_to_999");
        }
        // The seed statements take member ids as this one plus 0 to 999, so they count on a run of
        // consecutive user ids from here.
        const auto first = conn->query_one("SELECT MIN(id) FROM users")->i32(0);
        // A database already holding enough rooms is reused as it is; a quick run accepts one
        // seeded at full size.
        if (conn->query_one("SELECT COUNT(*) FROM kermesse_rooms")->i64(0) < rooms_count()) {
            std::cerr << "[bench] seeding (once)…\n";
            conn->exec_text(fmt::format(
                "INSERT INTO kermesse_rooms (code, host_user, status, state_json, created_at) SELECT CONCAT('K', seq), "
                "{} + seq % 1000, 'done', REPEAT('x', 1500), NOW() - INTERVAL seq SECOND FROM seq_0_to_{}",
                first, rooms_count() - 1));
            // Eight consecutive offsets per room, so no user sits twice in one: room 130 gives
            // 1040 to 1047, modulo 1000, users 40 to 47 after the first.
            conn->exec_text(fmt::format(
                "INSERT INTO kermesse_members (room_id, user_id, seat) SELECT r.id, {} + (r.id * 8 + s.seq) % 1000, "
                "s.seq FROM kermesse_rooms r JOIN seq_0_to_7 s",
                first));
        }
        // Refreshes the optimizer's statistics, which a bulk insert can leave out of date.
        conn->exec_text("ANALYZE TABLE kermesse_rooms, kermesse_members");
        std::vector<std::int32_t> players;
        for (int i = 0; i < kPlayers; ++i) {
            // Starts 2000 above the first id, clear of the seeded members, who end at 999 above
            // it.
            players.push_back(first + 2000 + i);
            // IGNORE lets a later run on the same database keep the rows it finds.
            conn->exec(
                "INSERT IGNORE INTO users (id, username, email, password) VALUES (?, CONCAT('live', ?), CONCAT('live', "
                "?, '@bench.test'), 'x')",
                players.back(), i, i);
            out.tokens.push_back(qzn::generate_session_token());
            // The session goes straight into the back end's state, so the commands below can name
            // a player by token without signing in.
            qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.tokens.back(),
                                players.back(), "live");
        }
        // The order matters: joining needs the code from this reply, and starting needs its id and
        // the players seated.
        const auto created = qzn::bench::dispatch(*out.backend, "kermesse_create", json{{"token", out.tokens[0]}});
        out.room = created["id"].get<std::int64_t>();
        for (int i = 1; i < kPlayers; ++i)
            qzn::bench::dispatch(*out.backend, "kermesse_join",
                                 json{{"token", out.tokens[i]}, {"code", created["code"]}});
        qzn::bench::dispatch(*out.backend, "kermesse_start", json{{"token", out.tokens[0]}, {"roomId", out.room}});
        return out;
    }();
    return w;
}

void BM_KermesseState(benchmark::State& state) {
    // Checked before world(), which would try to open the database.
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("kermesse_state of a player of eight vs its room, seat and document reads");
    // The player is looked up by seat 3, to match tokens[3] below, since World keeps no user ids.
    const auto raw = fmt::format(
        "SELECT r.id, r.code, r.host_user, r.status, r.state_json, m.seat, (SELECT COUNT(*) FROM kermesse_members c "
        "WHERE c.room_id = r.id) FROM kermesse_rooms r JOIN kermesse_members m ON m.room_id = r.id AND m.user_id = "
        "(SELECT user_id FROM kermesse_members WHERE room_id = r.id AND seat = 3) WHERE r.id = {}",
        w.room);
    qzn::bench::time_against_raw(state, *w.backend, "kermesse_state", json{{"token", w.tokens[3]}, {"roomId", w.room}},
                                 raw);
}
BENCHMARK(BM_KermesseState)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace kermesse_state_bench

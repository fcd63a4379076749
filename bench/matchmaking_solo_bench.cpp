// Rated solo matchmaking at size: 100,000 players, 1,000,000 rating rows
// (ten games each), 1,000,000 queue rows (the matched and cancelled entries
// nothing removes) and 1,000,000 matches.
// - `matchmaking_status` (a waiting player's screen polls it every 5 s),
//   `matchmaking_leaderboard` and `matchmaking_history` through the
//   dispatcher against their raw statements; one call of each traced
//   through the server's general log (statements, plans without a
//   whole-table read).
// - One pairing pass over 10,000 waiting entries: wall time, pairs written
//   and statements sent.
// - 1,000 simulated clients tick the pairing loop (5 s) for three periods,
//   each at its own phase: one pass per period is the goal.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include <iostream>

#include "app/tasks.hpp"
#include "bench_support.hpp"
#include "competition/mm_solo_pairing.hpp"
#include "competition/mm_solo_tables.hpp"
#include "core/session.hpp"
#include "parties/party_chat_tables.hpp"
#include "parties/party_roles.hpp"
#include "parties/party_tables.hpp"

namespace matchmaking_solo_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kUsers = 100'000;
constexpr int kRows = 1'000'000;
constexpr int kWaiting = 10'000;
constexpr int kGroupMembers = 5'000;
constexpr const char* kGroup = "mm-bench";

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t first = 0;   // the lowest seeded user id
    std::int32_t client = 0;  // a matched player, member of the group
    std::string token;
    std::int32_t waiter = 0;  // a player whose newest entry waits
    std::string waiter_token;
};

// The client's newest entry is matched (with an opponent to name), the
// waiter's waits; both on top of their seeded history.
void seed_clients(qzn::db::Connection& conn, const World& w) {
    conn.exec("UPDATE matchmaking_queue SET status = 'cancelled' WHERE user_id IN (?, ?) AND status = 'waiting'",
              w.client, w.waiter);
    const auto match_id = static_cast<std::int64_t>(
        conn.exec("INSERT INTO matchmaking_matches (group_id, game_slug, mode, player_a, player_b, rating_a_before, "
                  "rating_b_before) VALUES (?, 'game-1', 'solo', ?, ?, 1500, 1520)",
                  kGroup, w.client, w.client + 1)
            .last_insert_id);
    conn.exec(
        "INSERT INTO matchmaking_queue (user_id, group_id, game_slug, status, match_id, party_id) VALUES (?, ?, "
        "'game-1', 'matched', ?, 1)",
        w.client, kGroup, match_id);
    conn.exec("INSERT INTO matchmaking_queue (user_id, group_id, game_slug) VALUES (?, ?, 'game-1')", w.waiter, kGroup);
}

void seed(qzn::db::Connection& conn, std::int32_t first) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format("INSERT INTO `groups` (id, name, created_by) VALUES ('{}', '{}', {})", kGroup, kGroup, first));
    run(fmt::format("INSERT INTO group_members (group_id, user_id) SELECT '{}', {} + seq FROM seq_0_to_{}", kGroup,
                    first, kGroupMembers - 1));
    // Ten games per player.
    run(fmt::format(
        "INSERT INTO matchmaking_ratings (user_id, game_slug, rating, games_played, wins, last_match_at) SELECT {} + "
        "seq DIV 10, CONCAT('game-', seq % 10), 800 + (seq * 7919) % 1600, (seq * 31) % 200, (seq * 17) % 100, NOW() "
        "- INTERVAL seq SECOND FROM seq_0_to_{}",
        first, kRows - 1));
    run(fmt::format(
        "INSERT INTO matchmaking_matches (group_id, game_slug, mode, party_id, player_a, player_b, rating_a_before, "
        "rating_b_before, rating_a_after, rating_b_after, winner_user_id, started_at, ended_at) SELECT '{}', "
        "CONCAT('game-', seq % 10), 'solo', seq, {} + seq % {}, {} + (seq * 7 + 1) % {}, 1500, 1500, 1516, 1484, {} + "
        "seq % {}, NOW() - INTERVAL seq MINUTE, NOW() - INTERVAL seq MINUTE FROM seq_0_to_{}",
        kGroup, first, kUsers, first, kUsers, first, kUsers, kRows - 1));
    run(fmt::format(
        "INSERT INTO matchmaking_queue (user_id, group_id, game_slug, mode, rating_at_join, status, match_id, "
        "party_id, joined_at) SELECT {} + seq % {}, '{}', CONCAT('game-', seq % 10), 'solo', 1500, IF(seq % 3 = 0, "
        "'cancelled', 'matched'), IF(seq % 3 = 0, NULL, seq), IF(seq % 3 = 0, NULL, seq), NOW() - INTERVAL seq MINUTE "
        "FROM seq_0_to_{}",
        first, kUsers, kGroup, kRows - 1));
    run("ANALYZE TABLE users, group_members, matchmaking_ratings, matchmaking_queue, matchmaking_matches");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_matchmaking_tables(ctx);
        qzn::ensure_party_tables(ctx);
        qzn::ensure_party_chat_tables(ctx);
        qzn::ensure_party_roles_tables(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM users")->i64(0) < kUsers) {
            conn->exec_text(
                fmt::format("INSERT INTO users (username, email, password) SELECT CONCAT('mm', seq), CONCAT('mm', seq, "
                            "'@bench.test'), 'x' FROM seq_0_to_{}",
                            kUsers - 1));
        }
        out.first = conn->query_one("SELECT MIN(id) FROM users")->i32(0);
        if (conn->query_one("SELECT COUNT(*) FROM matchmaking_matches")->i64(0) == 0) seed(*conn, out.first);
        out.client = out.first + 1'234;
        out.waiter = out.first + 2'345;
        seed_clients(*conn, out);
        auto& sessions = *out.backend->runtime.states.find<qzn::SessionState>();
        out.token = qzn::generate_session_token();
        qzn::insert_session(sessions, out.token, out.client, "client");
        out.waiter_token = qzn::generate_session_token();
        qzn::insert_session(sessions, out.waiter_token, out.waiter, "waiter");
        return out;
    }();
    return w;
}

json status_args(const World& w) {
    return json{{"token", w.token}};
}
json waiting_status_args(const World& w) {
    return json{{"token", w.waiter_token}};
}
json ratings_args(const World& w) {
    return json{{"token", w.token}};
}
json board_args(const World& w) {
    return json{{"token", w.token}, {"groupId", kGroup}, {"gameSlug", "game-3"}};
}
json history_args(const World& w) {
    return json{{"token", w.token}};
}

// The queue row, then (when matched) the match and the opponent's name, as
// one statement.
std::string raw_status(std::int32_t user) {
    return fmt::format(
        "SELECT q.id, q.user_id, q.group_id, q.game_slug, q.mode, q.rating_at_join, q.status, q.match_id, q.party_id, "
        "q.ts, m.player_a, m.player_b, m.rating_a_before, m.rating_b_before, m.winner_user_id, m.party_id, "
        "DATE_FORMAT(m.started_at, '%Y-%m-%dT%H:%i:%sZ'), u.username FROM (SELECT q.*, DATE_FORMAT(q.joined_at, "
        "'%Y-%m-%dT%H:%i:%sZ') AS ts FROM matchmaking_queue q WHERE q.user_id = {0} AND q.status IN "
        "('waiting','matched') ORDER BY q.joined_at DESC, q.id DESC LIMIT 1) q LEFT JOIN matchmaking_matches m ON "
        "m.id = q.match_id AND q.status = 'matched' LEFT JOIN users u ON u.id = IF(m.player_a = {0}, m.player_b, "
        "m.player_a)",
        user);
}
std::string raw_board() {
    return fmt::format(
        "SELECT r.user_id, r.rating, r.games_played, r.wins, u.username FROM matchmaking_ratings r JOIN group_members "
        "gm ON gm.user_id = r.user_id AND gm.group_id = '{}' JOIN users u ON u.id = r.user_id WHERE r.game_slug = "
        "'game-3' AND r.games_played > 0 ORDER BY r.rating DESC, r.games_played DESC LIMIT 20",
        kGroup);
}
std::string raw_history(const World& w) {
    return fmt::format(
        "SELECT m.id, m.party_id, m.game_slug, m.mode, m.player_a, m.player_b, m.rating_a_before, m.rating_b_before, "
        "m.rating_a_after, m.rating_b_after, m.winner_user_id, DATE_FORMAT(m.started_at, '%Y-%m-%dT%H:%i:%sZ'), "
        "DATE_FORMAT(m.ended_at, '%Y-%m-%dT%H:%i:%sZ'), ua.username, ub.username FROM ((SELECT id FROM "
        "matchmaking_matches WHERE player_a = {0} ORDER BY started_at DESC, id DESC LIMIT 20) UNION (SELECT id FROM "
        "matchmaking_matches WHERE player_b = {0} ORDER BY started_at DESC, id DESC LIMIT 20)) recent JOIN "
        "matchmaking_matches m ON m.id = recent.id LEFT JOIN users ua ON ua.id = m.player_a LEFT JOIN users ub ON "
        "ub.id = m.player_b ORDER BY m.started_at DESC, m.id DESC LIMIT 20",
        w.client);
}

void BM_Status(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("matchmaking_status (matched)");
    qzn::bench::time_against_raw(state, *w.backend, "matchmaking_status", status_args(w), raw_status(w.client));
}
BENCHMARK(BM_Status)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// What a waiting player's screen polls every 5 s.
void BM_StatusWaiting(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("matchmaking_status (waiting)");
    qzn::bench::time_against_raw(state, *w.backend, "matchmaking_status", waiting_status_args(w), raw_status(w.waiter));
}
BENCHMARK(BM_StatusWaiting)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_Leaderboard(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("matchmaking_leaderboard");
    qzn::bench::time_against_raw(state, *w.backend, "matchmaking_leaderboard", board_args(w), raw_board());
}
BENCHMARK(BM_Leaderboard)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_History(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("matchmaking_history");
    qzn::bench::time_against_raw(state, *w.backend, "matchmaking_history", history_args(w), raw_history(w));
}
BENCHMARK(BM_History)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

struct TracedCase {
    const char* label;
    const char* command;
    json (*args)(const World&);
    double period_seconds;
    std::int64_t max_rows;  // the most rows one call may read of a table
};
const TracedCase kTraced[] = {
    {"status_matched", "matchmaking_status", status_args, 60.0, 1000},
    {"status_waiting", "matchmaking_status", waiting_status_args, 5.0, 1000},
    {"ratings", "matchmaking_ratings_get", ratings_args, 60.0, 1000},
    // Not polled: ranks the ratings of the group's 5,000 members.
    {"leaderboard", "matchmaking_leaderboard", board_args, 60.0, 0},
    {"history", "matchmaking_history", history_args, 60.0, 1000},
};

// Not a timing: one call of each with the general log on; their statements and
// plans, none of which may read a whole table, and the rows each call reads of
// a table, which must stay within its bound.
void BM_MatchmakingSoloStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) {
        qzn::insert_session(sessions, w.token, w.client, "client");
        qzn::insert_session(sessions, w.waiter_token, w.waiter, "waiter");
    };
    qzn::bench::trace_polled_cases(state, *w.backend, sign_in, kTraced, w);
}
BENCHMARK(BM_MatchmakingSoloStatementsAndPlans)->Iterations(1);

// 10,000 waiting entries of other players in a group of their own: games
// among 20, ratings spread over 1,000 points, joined over the last five
// minutes. The entries of earlier passes are removed first.
constexpr const char* kPairingGroup = "mm-pairing";

void clear_pairing_entries(qzn::db::Connection& conn) {
    conn.exec("DELETE FROM matchmaking_queue WHERE status IN ('waiting', 'matched') AND group_id = ?", kPairingGroup);
}

void seed_waiting(qzn::db::Connection& conn) {
    clear_pairing_entries(conn);
    conn.exec_text(fmt::format(
        "INSERT INTO matchmaking_queue (user_id, group_id, game_slug, mode, rating_at_join, joined_at) SELECT {} + "
        "50000 + seq, '{}', CONCAT('pair-', seq % 20), 'solo', 1000 + (seq * 7919) % 1000, NOW() - INTERVAL seq % 300 "
        "SECOND FROM seq_0_to_{}",
        world().first, kPairingGroup, kWaiting - 1));
}

std::int64_t pairs_made(qzn::db::Connection& conn) {
    return conn.query_one("SELECT COUNT(*) FROM matchmaking_queue WHERE status = 'matched' AND group_id = ?",
                          kPairingGroup)
               ->i64(0) /
           2;
}

void BM_PairingPass(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    auto conn = w.backend->runtime.pool.get()->acquire();
    std::int64_t pairs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        seed_waiting(*conn);
        state.ResumeTiming();
        qzn::Ctx ctx(w.backend->runtime, "bench");
        qzn::pair_solo_queue(ctx);
        state.PauseTiming();
        pairs = pairs_made(*conn);
        state.ResumeTiming();
    }
    state.counters["waiting"] = kWaiting;
    state.counters["pairs"] = static_cast<double>(pairs);
}
BENCHMARK(BM_PairingPass)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// Not a timing: one pass over the 10,000 entries with the general log on;
// its statements (one read, then one transaction per pair) and the plan of
// its read.
void BM_PairingPassStatements(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    qzn::bench::trace_statements(
        state, *w.backend, [](qzn::SessionState&) {},
        [&](qzn::db::Connection& conn, qzn::Backend& traced) {
            seed_waiting(conn);
            qzn::Ctx warm(traced.runtime, "bench");
            qzn::ensure_matchmaking_tables(warm);
            qzn::ensure_party_tables(warm);
            qzn::ensure_party_chat_tables(warm);
            qzn::ensure_party_roles_tables(warm);
            const auto trace = qzn::bench::trace_once(conn, "pairing_pass", [&] {
                qzn::Ctx ctx(traced.runtime, "bench");
                qzn::pair_solo_queue(ctx);
            });
            const auto pairs = pairs_made(conn);
            state.counters["pass_statements"] = static_cast<double>(trace.statements);
            state.counters["pairs"] = static_cast<double>(pairs);
            state.counters["statements_per_pair"] = pairs ? static_cast<double>(trace.statements) / pairs : 0.0;
            return trace.full_scans;
        });
}
BENCHMARK(BM_PairingPassStatements)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// 1,000 clients tick the pairing loop for three 5 s periods, each at its own
// phase (simulated on a few back ends); the one that gets the turn runs the
// pass. One pass per period is the goal.
void BM_SingleRunner(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    qzn::bench::time_single_runner(state, *world().backend, bench_url(), "pair_solo_queue", qzn::pair_solo_queue);
}
BENCHMARK(BM_SingleRunner)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace matchmaking_solo_bench

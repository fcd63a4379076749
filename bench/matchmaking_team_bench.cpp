// Team matchmaking at size: 100,000 players, 1,000,000 queue rows (the
// matched and cancelled entries nothing removes), 1,000,000 team matches in
// 1,000 groups and ten games, and 10,000,000 match members (five a side).
// - `mm_team_queue_list` and `mm_team_match_history` (no filter, and each of
//   its filters) through the dispatcher against their raw statements; one
//   call of each traced through the server's general log (statements, plans
//   without a whole-table read).
// - One pairing pass over 10,000 waiting parties of two: wall time, matches
//   made and statements sent.
// - 1,000 simulated clients tick the pairing loop (5 s) for three periods,
//   each at its own phase: one pass per period is the goal.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log). The first run seeds for a few
// minutes.
#include <benchmark/benchmark.h>

#include <iostream>

#include "app/tasks.hpp"
#include "bench_support.hpp"
#include "competition/mm_solo_tables.hpp"
#include "competition/mm_team_pairing.hpp"
#include "competition/mm_team_tables.hpp"
#include "core/session.hpp"
#include "parties/party_tables.hpp"

namespace matchmaking_team_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kUsers = 100'000;
constexpr int kRows = 1'000'000;
constexpr int kMembersPerMatch = 10;
constexpr int kGroups = 1'000;
constexpr int kWaiting = 10'000;
// Party ids of the pairing pass's parties, above every seeded one.
constexpr std::int64_t kPairingParties = 5'000'000;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t first = 0;   // the lowest seeded user id
    std::int32_t player = 0;  // a player of many matches
    std::string token;
};

void seed(qzn::db::Connection& conn, std::int32_t first) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    // Every party queued once over time; the newest in each group and game still wait.
    run(fmt::format(
        "INSERT INTO mm_team_queue (party_id, group_id, game_slug, mode, team_size, avg_rating_at_join, status, "
        "joined_at, match_id) SELECT 1 + seq, CONCAT('grp-', seq % {0}), CONCAT('game-', seq % 10), '5v5', 5, 1000 + "
        "(seq * 7919) % 1000, IF(seq >= {1} - 20000, 'waiting', IF(seq % 3 = 0, 'cancelled', 'matched')), NOW() - "
        "INTERVAL ({1} - seq) SECOND, IF(seq % 3 = 0, NULL, seq DIV 2 + 1) FROM seq_0_to_{2}",
        kGroups, kRows, kRows - 1));
    run(fmt::format(
        "INSERT INTO mm_team_match (game_slug, mode, team_a_party_id, team_b_party_id, team_a_avg_rating, "
        "team_b_avg_rating, status, winner_team, started_at, ended_at, team_a_group_id, team_b_group_id) SELECT "
        "CONCAT('game-', seq % 10), '5v5', 2 * seq + 1, 2 * seq + 2, 1500, 1510, 'ended', IF(seq % 2 = 0, 'A', 'B'), "
        "NOW() - INTERVAL ({0} - seq) MINUTE, NOW() - INTERVAL ({0} - seq) MINUTE + INTERVAL 30 MINUTE, "
        "CONCAT('grp-', seq % {1}), CONCAT('grp-', (seq * 7 + 3) % {1}) FROM seq_0_to_{2}",
        kRows, kGroups, kRows - 1));
    // Ten players a match, five a side, drawn over the players.
    run(fmt::format(
        "INSERT INTO mm_team_match_members (match_id, user_id, team, rating_before, rating_after, result) SELECT m.id, "
        "{0} + (m.id * 10 + s.seq * 9973) % {1}, IF(s.seq < 5, 'A', 'B'), 1500, 1510, IF(s.seq < 5, 'won', 'lost') "
        "FROM mm_team_match m JOIN seq_0_to_{2} s",
        first, kUsers, kMembersPerMatch - 1));
    run("ANALYZE TABLE users, mm_team_queue, mm_team_match, mm_team_match_members");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_mm_team_tables(ctx);
        qzn::ensure_matchmaking_tables(ctx);
        qzn::ensure_party_tables(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM users")->i64(0) < kUsers) {
            conn->exec_text(
                fmt::format("INSERT INTO users (username, email, password) SELECT CONCAT('mt', seq), CONCAT('mt', seq, "
                            "'@bench.test'), 'x' FROM seq_0_to_{}",
                            kUsers - 1));
        }
        out.first = conn->query_one("SELECT MIN(id) FROM users")->i32(0);
        if (conn->query_one("SELECT COUNT(*) FROM mm_team_match")->i64(0) == 0) seed(*conn, out.first);
        out.player = conn->query_one("SELECT user_id FROM mm_team_match_members WHERE match_id = 999000")->i32(0);
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.player, "client");
        return out;
    }();
    return w;
}

json list_args(const World& w) {
    return json{{"token", w.token}, {"groupId", "grp-7"}, {"gameSlug", "game-7"}};
}
json history_all(const World& w) {
    return json{{"token", w.token}};
}
json history_game(const World& w) {
    return json{{"token", w.token}, {"gameSlug", "game-3"}};
}
json history_group(const World& w) {
    return json{{"token", w.token}, {"groupId", "grp-42"}};
}
json history_player(const World& w) {
    return json{{"token", w.token}, {"userId", w.player}};
}
json history_group_player(const World& w) {
    return json{{"token", w.token}, {"groupId", "grp-0"}, {"userId", w.player}};
}

constexpr std::string_view kSummary =
    "m.id, m.game_slug, m.mode, m.team_a_party_id, m.team_b_party_id, m.team_a_avg_rating, m.team_b_avg_rating, "
    "m.status, m.winner_team, DATE_FORMAT(m.started_at, '%Y-%m-%dT%H:%i:%sZ'), DATE_FORMAT(m.ended_at, "
    "'%Y-%m-%dT%H:%i:%sZ')";

std::string raw_list() {
    return "SELECT q.id, q.party_id, q.group_id, q.game_slug, q.mode, q.team_size, q.avg_rating_at_join, q.status, "
           "q.match_id, DATE_FORMAT(q.joined_at, '%Y-%m-%dT%H:%i:%sZ'), p.title, p.host_user_id FROM mm_team_queue q "
           "LEFT JOIN group_parties p ON p.id = q.party_id WHERE q.group_id = 'grp-7' AND q.game_slug = 'game-7' AND "
           "q.status = 'waiting' ORDER BY q.joined_at ASC";
}
std::string raw_history(const std::string& where) {
    return fmt::format("SELECT {} FROM mm_team_match m WHERE {} ORDER BY m.started_at DESC, m.id DESC LIMIT 20",
                       kSummary, where);
}
std::string raw_group_history(const std::string& group, const std::string& also) {
    return fmt::format(
        "SELECT {0} FROM ((SELECT id FROM mm_team_match m WHERE m.team_a_group_id = '{1}'{2} ORDER BY m.started_at "
        "DESC, m.id DESC LIMIT 20) UNION (SELECT id FROM mm_team_match m WHERE m.team_b_group_id = '{1}'{2} ORDER BY "
        "m.started_at DESC, m.id DESC LIMIT 20)) g JOIN mm_team_match m ON m.id = g.id ORDER BY m.started_at DESC, "
        "m.id DESC LIMIT 20",
        kSummary, group, also);
}
std::string player_condition(const World& w) {
    return fmt::format(" AND m.id IN (SELECT match_id FROM mm_team_match_members WHERE user_id = {})", w.player);
}

void BM_QueueList(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("mm_team_queue_list");
    qzn::bench::time_against_raw(state, *w.backend, "mm_team_queue_list", list_args(w), raw_list());
}
BENCHMARK(BM_QueueList)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_HistoryAll(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("mm_team_match_history");
    qzn::bench::time_against_raw(state, *w.backend, "mm_team_match_history", history_all(w), raw_history("1=1"));
}
BENCHMARK(BM_HistoryAll)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_HistoryGame(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("mm_team_match_history gameSlug");
    qzn::bench::time_against_raw(state, *w.backend, "mm_team_match_history", history_game(w),
                                 raw_history("m.game_slug = 'game-3'"));
}
BENCHMARK(BM_HistoryGame)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_HistoryGroup(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("mm_team_match_history groupId");
    qzn::bench::time_against_raw(state, *w.backend, "mm_team_match_history", history_group(w),
                                 raw_group_history("grp-42", ""));
}
BENCHMARK(BM_HistoryGroup)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_HistoryPlayer(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("mm_team_match_history userId");
    qzn::bench::time_against_raw(state, *w.backend, "mm_team_match_history", history_player(w),
                                 raw_history("1=1" + player_condition(w)));
}
BENCHMARK(BM_HistoryPlayer)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_HistoryGroupPlayer(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("mm_team_match_history groupId userId");
    qzn::bench::time_against_raw(state, *w.backend, "mm_team_match_history", history_group_player(w),
                                 raw_group_history("grp-0", player_condition(w)));
}
BENCHMARK(BM_HistoryGroupPlayer)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

struct TracedCase {
    const char* label;
    const char* command;
    json (*args)(const World&);
    std::int64_t max_rows;  // the most rows one call may read of a table
};
const TracedCase kTraced[] = {
    {"queue_list", "mm_team_queue_list", list_args, 1000},
    {"history", "mm_team_match_history", history_all, 1000},
    {"history_game", "mm_team_match_history", history_game, 1000},
    {"history_group", "mm_team_match_history", history_group, 1000},
    {"history_player", "mm_team_match_history", history_player, 1000},
    {"history_group_player", "mm_team_match_history", history_group_player, 1000},
};

// Not a timing: one call of each with the general log on; their statements and
// plans, none of which may read a whole table, and the rows each call reads of
// a table, which must stay within its bound.
void BM_MatchmakingTeamStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) {
        qzn::insert_session(sessions, w.token, w.player, "client");
    };
    qzn::bench::trace_cases(state, *w.backend, sign_in, kTraced, w);
}
BENCHMARK(BM_MatchmakingTeamStatementsAndPlans)->Iterations(1);

// 10,000 waiting parties of two in 50 groups and four games, ratings over
// 1,000 points, joined over the last five minutes; the matches of an
// earlier pass are removed first.
void seed_waiting(qzn::db::Connection& conn) {
    const auto first = world().first;
    conn.exec(
        "DELETE FROM mm_team_match_members WHERE match_id IN (SELECT id FROM mm_team_match WHERE "
        "team_a_party_id > ?)",
        kPairingParties);
    conn.exec("DELETE FROM mm_team_match WHERE team_a_party_id > ?", kPairingParties);
    conn.exec("DELETE FROM mm_team_queue WHERE party_id > ?", kPairingParties);
    conn.exec("DELETE FROM group_party_members WHERE party_id > ?", kPairingParties);
    conn.exec_text(fmt::format(
        "INSERT INTO mm_team_queue (party_id, group_id, game_slug, mode, team_size, avg_rating_at_join, joined_at) "
        "SELECT {0} + 1 + seq, CONCAT('pair-', seq % 50), CONCAT('game-', seq % 4), '2v2', 2, 1000 + (seq * 7919) % "
        "1000, NOW() - INTERVAL seq % 300 SECOND FROM seq_0_to_{1}",
        kPairingParties, kWaiting - 1));
    conn.exec_text(fmt::format(
        "INSERT INTO group_party_members (party_id, user_id) SELECT {0} + 1 + seq DIV 2, {1} + seq FROM seq_0_to_{2}",
        kPairingParties, first, 2 * kWaiting - 1));
}

std::int64_t matches_made(qzn::db::Connection& conn) {
    return conn.query_one("SELECT COUNT(*) FROM mm_team_match WHERE team_a_party_id > ?", kPairingParties)->i64(0);
}

void BM_PairingPass(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    auto conn = w.backend->runtime.pool.get()->acquire();
    std::int64_t matches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        seed_waiting(*conn);
        state.ResumeTiming();
        qzn::Ctx ctx(w.backend->runtime, "bench");
        qzn::pair_team_queue(ctx);
        state.PauseTiming();
        matches = matches_made(*conn);
        state.ResumeTiming();
    }
    state.counters["waiting"] = kWaiting;
    state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_PairingPass)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// Not a timing: one pass over the 10,000 entries with the general log on;
// its statements (one read, then one transaction per match) and the plans
// of its reads.
void BM_PairingPassStatements(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    qzn::bench::trace_statements(
        state, *w.backend, [](qzn::SessionState&) {},
        [&](qzn::db::Connection& conn, qzn::Backend& traced) {
            seed_waiting(conn);
            qzn::Ctx warm(traced.runtime, "bench");
            qzn::ensure_mm_team_tables(warm);
            qzn::ensure_matchmaking_tables(warm);
            const auto trace = qzn::bench::trace_once(conn, "pairing_pass", [&] {
                qzn::Ctx ctx(traced.runtime, "bench");
                qzn::pair_team_queue(ctx);
            });
            const auto matches = matches_made(conn);
            state.counters["pass_statements"] = static_cast<double>(trace.statements);
            state.counters["matches"] = static_cast<double>(matches);
            state.counters["statements_per_match"] =
                matches ? static_cast<double>(trace.statements) / static_cast<double>(matches) : 0.0;
            return trace.full_scans;
        });
}
BENCHMARK(BM_PairingPassStatements)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// 1,000 clients tick the pairing loop for three 5 s periods, each at its own
// phase (simulated on a few back ends); the one that gets the turn runs the
// pass. One pass per period is the goal.
void BM_SingleRunner(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    qzn::bench::time_single_runner(state, *world().backend, bench_url(), "pair_team_queue", qzn::pair_team_queue);
}
BENCHMARK(BM_SingleRunner)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace matchmaking_team_bench

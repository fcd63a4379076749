// The league screens at size: 100,000 players rated in three games
// (300,000 ratings), 1,000,000 finished solo matches and 10,000 city
// league tournaments with 100,000 registrations.
// - `league_standings`, `league_ladder` and `league_tournament_list`
//   through the dispatcher against their raw reads;
// - every statement of the three traced for whole-table reads (the list,
//   which answers every tournament, reads its whole table by design).
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log). The first run seeds for a
// minute or two.
#include <benchmark/benchmark.h>

#include <iostream>
#include <span>

#include "bench_support.hpp"
#include "competition/league_tournaments.hpp"
#include "competition/mm_solo_tables.hpp"
#include "core/session.hpp"

namespace leagues_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kPlayers = 100'000;
constexpr int kMatches = 1'000'000;
constexpr int kTournaments = 10'000;
// The seeded players' ids start here, clear of any account the schema has.
constexpr int kFirstPlayer = 1'000'000;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t player = 0;
    std::string token;
    std::string ladder_ids;  // the ladder's players, for the raw read
};

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(
        fmt::format("INSERT INTO users (id, username, email, password) SELECT {0} + seq, CONCAT('lp', seq), "
                    "CONCAT('lp', seq, '@bench.test'), 'x' FROM seq_0_to_{1}",
                    kFirstPlayer, kPlayers - 1));
    // Ratings spread over 100..3500 in three games; wins within the games played.
    run(fmt::format(
        "INSERT INTO matchmaking_ratings (user_id, game_slug, rating, games_played, wins, last_match_at) "
        "SELECT {0} + u.seq, ELT(1 + g.seq, 'cs2', 'valorant', 'lol'), 100 + (u.seq * 7919 + g.seq * 104729) "
        "% 3401, 20 + u.seq % 50, (u.seq * 31) % 20, NOW() FROM seq_0_to_{1} u JOIN seq_0_to_2 g",
        kFirstPlayer, kPlayers - 1));
    // A million finished matches, mostly cs2, each player about twenty.
    run(
        fmt::format("INSERT INTO matchmaking_matches (group_id, game_slug, mode, player_a, player_b, rating_a_before, "
                    "rating_b_before, winner_user_id, started_at, ended_at) SELECT 'g1', IF(seq % 5 = 0, 'valorant', "
                    "'cs2'), 'solo', {0} + seq % {1}, {0} + (seq * 7 + 1) % {1}, 1500, 1500, IF(seq % 11 = 0, NULL, "
                    "IF(seq % 2 = 0, {0} + seq % {1}, {0} + (seq * 7 + 1) % {1})), NOW() - INTERVAL ({2} - seq) "
                    "MINUTE, NOW() - INTERVAL ({2} - seq) MINUTE + INTERVAL 20 MINUTE FROM seq_0_to_{3}",
                    kFirstPlayer, kPlayers, kMatches, kMatches - 1));
    run(fmt::format(
        "INSERT INTO league_tournaments (title, game, city_id, format, starts_at, prize_gems, slots, "
        "min_league, created_by) SELECT CONCAT('Tournoi ', seq), ELT(1 + seq % 5, 'cs2', 'lol', 'apex', "
        "'rocketl', 'valorant'), ELT(1 + seq % 10, 'paris', 'berlin', 'tokyo', 'ny', 'sp', 'seoul', 'mtl', "
        "'syd', 'mum', 'lon'), 'roundrobin', UNIX_TIMESTAMP() * 1000 + (CAST(seq AS SIGNED) - {0}) * 3600000, 100, 16, "
        "NULL, {1} FROM seq_0_to_{2}",
        kTournaments / 2, kFirstPlayer, kTournaments - 1));
    run(
        fmt::format("INSERT IGNORE INTO league_tournament_regs (tournament_id, user_id) SELECT t.id, {0} + (t.id * "
                    "13 + s.seq * 977) % {1} FROM league_tournaments t JOIN seq_0_to_9 s",
                    kFirstPlayer, kPlayers));
    run("ANALYZE TABLE matchmaking_ratings, matchmaking_matches, league_tournaments, league_tournament_regs");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_matchmaking_tables(ctx);
        qzn::ensure_league_tables(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM league_tournaments")->i64(0) < kTournaments) seed(*conn);
        out.player = kFirstPlayer + 42;
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.player, "client");
        // One call makes the boards' index, so the raw read below has it too.
        qzn::bench::dispatch(*out.backend, "league_standings", {{"token", out.token}, {"game", "cs2"}});
        for (const auto& row : conn->query_text("SELECT user_id FROM matchmaking_ratings WHERE game_slug = 'cs2' "
                                                "ORDER BY rating DESC, wins DESC LIMIT 100"))
            out.ladder_ids += (out.ladder_ids.empty() ? "" : ",") + std::to_string(row.i64(0));
        return out;
    }();
    return w;
}

struct Case {
    const char* label;
    const char* command;
    json (*args)(const World&);
};

const Case kCases[] = {
    {"standings", "league_standings",
     [](const World& w) {
         return json{{"token", w.token}, {"game", "cs2"}};
     }},
    {"ladder", "league_ladder",
     [](const World& w) {
         return json{{"token", w.token}, {"game", "cs2"}};
     }},
    {"tournament_list", "league_tournament_list",
     [](const World& w) {
         return json{{"token", w.token}};
     }},
};

void BM_Standings(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("league_standings");
    qzn::bench::time_against_raw(state, *w.backend, "league_standings", kCases[0].args(w),
                                 "SELECT STRAIGHT_JOIN u.username, r.user_id, r.rating, r.games_played, r.wins FROM "
                                 "matchmaking_ratings r JOIN users u ON u.id = r.user_id WHERE r.game_slug = 'cs2' "
                                 "ORDER BY r.rating DESC, r.wins DESC LIMIT 200");
}
BENCHMARK(BM_Standings)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The raw side is the ladder's results read, its heavier statement.
void BM_Ladder(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("league_ladder");
    qzn::bench::time_against_raw(
        state, *w.backend, "league_ladder", kCases[1].args(w),
        fmt::format("SELECT player_a, player_b, winner_user_id FROM matchmaking_matches WHERE game_slug = 'cs2' AND "
                    "ended_at IS NOT NULL AND (player_a IN ({0}) OR player_b IN ({0})) ORDER BY ended_at DESC LIMIT "
                    "4000",
                    w.ladder_ids));
}
BENCHMARK(BM_Ladder)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_TournamentList(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("league_tournament_list");
    qzn::bench::time_against_raw(
        state, *w.backend, "league_tournament_list", kCases[2].args(w),
        fmt::format("SELECT t.id, t.title, t.game, t.city_id, t.format, t.starts_at, t.prize_gems, t.slots, "
                    "t.min_league, (SELECT COUNT(*) FROM league_tournament_regs r WHERE r.tournament_id = t.id), "
                    "(SELECT COUNT(*) FROM league_tournament_regs r WHERE r.tournament_id = t.id AND r.user_id = "
                    "{}) FROM league_tournaments t ORDER BY t.starts_at",
                    w.player));
}
BENCHMARK(BM_TournamentList)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Not a timing: the boards' statements, traced for whole-table reads (any
// fails the benchmark).
void BM_BoardStatements(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    qzn::bench::trace_cases(
        state, *w.backend,
        [&](qzn::SessionState& sessions) { qzn::insert_session(sessions, w.token, w.player, "client"); },
        std::span(kCases, 2), w);
}
BENCHMARK(BM_BoardStatements)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Not a timing: the tournament list answers every tournament, past ones
// included, so its one statement reads the whole table by design; the trace
// shows its plan and counts that read as `list_full_scans` without failing.
void BM_ListStatements(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    qzn::bench::trace_statements(
        state, *w.backend,
        [&](qzn::SessionState& sessions) { qzn::insert_session(sessions, w.token, w.player, "client"); },
        [&](qzn::db::Connection& conn, qzn::Backend& traced) {
            state.counters["list_full_scans"] =
                qzn::bench::trace_call(conn, traced, state, kCases[2].label, kCases[2].command, kCases[2].args(w));
            return 0;
        });
}
BENCHMARK(BM_ListStatements)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace leagues_bench

// The football manager's league views and match day at size: 1,000 leagues
// of 20 clubs (20,000 clubs, 360,000 footballers, 760,000 fixtures over two
// seasons) beside one live league of 20 clubs made through the commands
// (QZN_BENCH_QUICK=1: 100 leagues). `kopa_lobby` (polled every 2 s while a
// league waits), `kopa_my_club` and `kopa_fixtures` through the dispatcher
// against the raw statements they need; their statements and plans, none of
// which may read a whole table; and one match day of the live league's
// 20-club round.
// Needs QZN_DB_URL (an empty or already seeded database of its own).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "games/zarezavadiv_store.hpp"

namespace {

using qzn::json;
using qzn::bench::bench_url;

// Twenty clubs meeting home and away give 20 * 19 = 380 fixtures a season, ten to a round. The
// seeding SQL, the session count checks in the labels and the raw statements' expected sizes spell
// these numbers out themselves, so a change here has to be carried there by hand.
constexpr int kClubs = 20;

// Quick mode needs the exact value "1"; unset or anything else gives the full size.
int leagues_count() {
    const char* v = std::getenv("QZN_BENCH_QUICK");
    return v && std::string(v) == "1" ? 100 : 1'000;
}

// State shared by the benchmarks. `tokens` and `owners` run in parallel: tokens[i] is the session
// of owners[i], who runs club i of the live league.
struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int64_t league = 0;
    std::vector<std::int32_t> owners;
    std::vector<std::string> tokens;
};

// `first` is the lowest user id. The SQL counts up from it, so it takes the thousand ids from
// `first` on to be users. The seq_0_to_N tables come from MariaDB's Sequence engine and include
// both ends, hence the "- 1" on the league count.
void seed_background(qzn::db::Connection& conn, std::int32_t first) {
    std::cerr << "[bench] seeding (once)…\n";
    conn.exec_text(fmt::format(
        "INSERT INTO kopa_leagues (code, host_user, name, status, season_no, max_clubs) SELECT CONCAT('B', seq), {} + "
        "seq % 1000, CONCAT('Ligue ', seq), 'running', 2, 20 FROM seq_0_to_{}",
        first, leagues_count() - 1));
    // A league's twenty owners are consecutive modulo 1000, so they differ within the league while
    // a user may own clubs in several. League id 51 gives offsets 1020 to 1039, that is 20 to 39.
    conn.exec_text(fmt::format(
        "INSERT INTO kopa_clubs (league_id, user_id, name, budget_cents) SELECT l.id, {} + (l.id * 20 + s.seq) % "
        "1000, CONCAT('Club ', l.id, '-', s.seq), 1000000000 FROM kopa_leagues l JOIN seq_0_to_19 s WHERE l.code "
        "LIKE 'B%'",
        first));
    // Each true comparison adds one to the ELT index: players 0-1 are GK, 2-7 DEF, 8-13 MID and
    // 14-17 ATT. Player 8 gets 1 + 1 + 1 + 0 = 3, MID, with rating 53 and age 26. Clubs are not
    // filtered by league, so this has to run before the live league of this run exists.
    conn.exec_text(
        "INSERT INTO kopa_players (club_id, name, position, rating, age, wage_cents, morale) SELECT c.id, "
        "CONCAT('Joueur ', s.seq), ELT(1 + (s.seq >= 2) + (s.seq >= 8) + (s.seq >= 14), 'GK', 'DEF', 'MID', 'ATT'), "
        "45 + s.seq, 18 + s.seq % 16, (45 + s.seq) * 500000, 70 FROM kopa_clubs c JOIN seq_0_to_17 s");
    // Both seasons of every background league, all played: every ordered pair
    // of its clubs once a season.
    conn.exec_text(
        "INSERT INTO kopa_fixtures (league_id, season_no, round_no, home_club_id, away_club_id, status, home_goals, "
        "away_goals, played_at) SELECT h.league_id, n.seq + 1, 1 + (h.id + a.id) % 38, h.id, a.id, 'played', h.id % "
        "4, a.id % 3, NOW() FROM kopa_clubs h JOIN kopa_clubs a ON a.league_id = h.league_id AND a.id <> h.id JOIN "
        "seq_0_to_1 n");
}

// Built on the first call and kept for the whole process, so the setup cost falls outside the
// timed loops and the benchmarks work on the same live league.
World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 8);
        auto conn = out.backend->runtime.pool.get()->acquire();
        if (!qzn::bench::has_base_tables(*conn)) qzn::bench::prepare_database(out.backend->runtime);
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::zarezavadiv::ensure_kopa_tables(ctx);
        // The background clubs draw their owners from a block of 1000 users, so these must exist
        // before the seeding.
        if (conn->query_one("SELECT COUNT(*) FROM users")->i64(0) < 1000) {
            conn->exec_text(
                "INSERT INTO users (username, email, password) SELECT CONCAT('kp', seq), CONCAT('kp', seq, "
                "'@bench.test'), 'x' FROM seq_0_to_999");
        }
        const auto first = conn->query_one("SELECT MIN(id) FROM users")->i32(0);
        // A database seeded by an earlier run already holds enough 'B' leagues and skips the slow
        // inserts.
        if (conn->query_one("SELECT COUNT(*) FROM kopa_leagues WHERE code LIKE 'B%'")->i64(0) < leagues_count())
            seed_background(*conn, first);
        // Fresh index statistics after the bulk inserts let the optimiser choose its plans from
        // the real table sizes.
        conn->exec_text("ANALYZE TABLE kopa_leagues, kopa_clubs, kopa_players, kopa_fixtures, kopa_match_events");
        for (int i = 0; i < kClubs; ++i) {
            // The live owners sit beyond the background block: with `first` = 1, that block is 1
            // to 1000 and these are 3001 to 3020. INSERT IGNORE keeps rows left by an earlier run.
            out.owners.push_back(first + 3000 + i);
            conn->exec(
                "INSERT IGNORE INTO users (id, username, email, password) VALUES (?, CONCAT('kopa', ?), "
                "CONCAT('kopa', ?, '@bench.test'), 'x')",
                out.owners.back(), i, i);
            out.tokens.push_back(qzn::generate_session_token());
            qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.tokens.back(),
                                out.owners.back(), "live");
        }
        const auto league = qzn::bench::dispatch(*out.backend, "kopa_create_league",
                                                 json{{"token", out.tokens[0]}, {"name", "Ligue vivante"}});
        out.league = league["id"].get<std::int64_t>();
        // Owner 0 created the league and joins it here like the others. All twenty join before the
        // season starts, as the fixtures measured below are those of a full league.
        for (int i = 0; i < kClubs; ++i)
            qzn::bench::dispatch(
                *out.backend, "kopa_join_league",
                json{{"token", out.tokens[i]}, {"code", league["code"]}, {"clubName", fmt::format("Club {}", i)}});
        qzn::bench::dispatch(*out.backend, "kopa_start_season",
                             json{{"token", out.tokens[0]}, {"leagueId", out.league}});
        return out;
    }();
    return w;
}

// Member 3 is an ordinary club owner, not the league's creator. The raw statement of BM_MyClub
// uses owners[3], so both indexes must change together.
json league_args(const World& w) {
    return json{{"token", w.tokens[3]}, {"leagueId", w.league}};
}

void BM_Lobby(benchmark::State& state) {
    // Checked before world(), which would otherwise try to reach the database.
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("kopa_lobby of a 20-club league vs its league, clubs with their owners and count");
    const auto raw = fmt::format(
        "SELECT l.id, l.code, l.name, c.id, c.name, c.budget_cents, u.username, (SELECT COUNT(*) FROM kopa_clubs k "
        "WHERE k.league_id = l.id) FROM kopa_leagues l JOIN kopa_clubs c ON c.league_id = l.id JOIN users u ON u.id "
        "= c.user_id WHERE l.id = {} ORDER BY c.created_at, c.id",
        w.league);
    qzn::bench::time_against_raw(state, *w.backend, "kopa_lobby", league_args(w), raw);
}
// Wall-clock time, because much of a call is spent waiting for the database server, which the
// process's CPU time would miss.
BENCHMARK(BM_Lobby)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_MyClub(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("kopa_my_club vs the club, its 18 players and its next fixture");
    const auto raw = fmt::format(
        "SELECT c.id, c.name, p.id, p.name, p.rating, p.wage_cents, (SELECT f.id FROM kopa_fixtures f WHERE "
        "f.league_id = c.league_id AND f.status = 'scheduled' AND (f.home_club_id = c.id OR f.away_club_id = c.id) "
        "ORDER BY f.round_no, f.id LIMIT 1) FROM kopa_clubs c JOIN kopa_players p ON p.club_id = c.id WHERE "
        "c.league_id = {} AND c.user_id = {}",
        w.league, w.owners[3]);
    qzn::bench::time_against_raw(state, *w.backend, "kopa_my_club", league_args(w), raw);
}
BENCHMARK(BM_MyClub)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_Fixtures(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("kopa_fixtures of a 380-fixture season vs the same rows");
    const auto raw = fmt::format(
        "SELECT f.id, f.round_no, f.home_club_id, f.away_club_id, f.status, f.home_goals, f.away_goals, h.name, "
        "a.name FROM kopa_fixtures f JOIN kopa_clubs h ON h.id = f.home_club_id JOIN kopa_clubs a ON a.id = "
        "f.away_club_id WHERE f.league_id = {} AND f.season_no = 1 ORDER BY f.round_no, f.id",
        w.league);
    qzn::bench::time_against_raw(state, *w.backend, "kopa_fixtures", league_args(w), raw);
}
BENCHMARK(BM_Fixtures)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// Puts the live league's first round back to "scheduled", so every match day
// plays the same ten fixtures.
void replay_round_one(qzn::db::Connection& conn, std::int64_t league) {
    // The events are found through their fixtures and removed so that replays don't pile them up.
    // These two statements leave goals and money as the last play set them.
    conn.exec(
        "DELETE e FROM kopa_match_events e JOIN kopa_fixtures f ON f.id = e.fixture_id WHERE f.league_id = ? AND "
        "f.round_no = 1",
        league);
    conn.exec("UPDATE kopa_fixtures SET status = 'scheduled' WHERE league_id = ? AND round_no = 1", league);
}

// One match day of the live league: ten fixtures, each settled in its own
// transaction with its events, gate and both wage rows.
void BM_PlayDueMatches(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    auto conn = w.backend->runtime.pool.get()->acquire();
    state.SetLabel("kopa_play_due_matches of a 20-club round (10 fixtures)");
    for (auto _ : state) {
        // The reset is needed before each pass, since a played round has nothing left to settle,
        // but its cost is kept out of the result.
        state.PauseTiming();
        replay_round_one(*conn, w.league);
        state.ResumeTiming();
        const auto day = qzn::bench::dispatch(*w.backend, "kopa_play_due_matches", league_args(w));
        benchmark::DoNotOptimize(day);
    }
    // Leaves round one scheduled for whatever runs next, as the last pass has just played it.
    replay_round_one(*conn, w.league);
}
// A fixed count bounds the untimed resets: ten passes settle 100 fixtures.
BENCHMARK(BM_PlayDueMatches)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

struct TraceCase {
    const char* label;
    const char* command;
    double period_seconds;
};

// Not a timing: each view and one match day with the general log on; their
// statements and plans, none of which may read a whole table.
void BM_StatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    // The traced calls go through the Backend handed to the callback below, so the same token and
    // owner pairs are entered in its sessions for league_args to work there.
    const auto sign_in = [&](qzn::SessionState& sessions) {
        for (std::size_t i = 0; i < w.tokens.size(); ++i)
            qzn::insert_session(sessions, w.tokens[i], w.owners[i], "live");
    };
    qzn::bench::trace_statements(state, *w.backend, sign_in, [&](qzn::db::Connection& conn, qzn::Backend& traced) {
        int scans = 0;
        for (const auto& c : {TraceCase{"lobby", "kopa_lobby", 2.0}, TraceCase{"my_club", "kopa_my_club", 0},
                              TraceCase{"fixtures", "kopa_fixtures", 0}})
            scans += qzn::bench::trace_call(conn, traced, state, c.label, c.command, league_args(w));
        // Without a scheduled round the traced match day would have no fixtures to show statements
        // for.
        replay_round_one(conn, w.league);
        scans += qzn::bench::trace_call(conn, traced, state, "play_due", "kopa_play_due_matches", league_args(w));
        replay_round_one(conn, w.league);
        return scans;
    });
    // One waiting client polls every 2 s, so 6 statements a call would make 3 a second. Read after
    // the trace, which fills the counter under the "lobby" label.
    state.counters["lobby_statements_per_s"] = state.counters["lobby_statements"] / 2.0;
}
BENCHMARK(BM_StatementsAndPlans)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

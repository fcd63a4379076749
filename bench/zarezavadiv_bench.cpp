// The football manager at size: 1,000 running leagues of 20 clubs (360,000
// footballers, 760,000 fixtures: season 1 played, season 2 at its halfway
// mark; two events per played fixture), seeded with bulk SQL (QZN_BENCH_QUICK=1: 50 leagues).
// The screens' reads through the dispatcher against their raw statements, the
// statements traced for whole-table reads, a 20-club match day, and the match
// engine alone.
// Needs QZN_DB_URL (an empty or already seeded database of its own) for all
// but BM_SimulateMatch.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "games/zarezavadiv_schedule.hpp"
#include "games/zarezavadiv_sim.hpp"
#include "games/zarezavadiv_store.hpp"

namespace zarezavadiv_bench {

using qzn::json;
using qzn::bench::bench_url;
namespace zv = qzn::zarezavadiv;

// Used for the schedule and the in-memory squads only. The seeding SQL spells the same sizes out
// as literals (seq_0_to_19, seq_0_to_17, rounds 38 and 19, 2000 owners), so changing either
// constant means changing those statements with it.
constexpr int kClubs = 20;
constexpr int kSquad = 18;

// Only the exact value "1" selects the quick size. The count also picks the measured league, coded
// "B" plus half of it: B500 at full size, B25 in quick mode.
int leagues_count() {
    const char* v = std::getenv("QZN_BENCH_QUICK");
    return v && std::string(v) == "1" ? 50 : 1'000;
}

// Built once by world() and shared by the benchmarks that use the database. The two tokens are
// drawn with the struct, but mean nothing to a backend until they are put into its SessionState.
struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int64_t league = 0;  // a seeded league in the middle of the others
    std::int32_t player = 0;  // the owner of its first club
    std::int64_t club = 0;
    std::int64_t day_league = 0;  // a fresh league whose match days are played
    std::int32_t day_player = 0;
    std::string token = qzn::generate_session_token();
    std::string day_token = qzn::generate_session_token();
};

// The 380 pairs of a 20-club season by club index, as the season start draws them.
void seed_schedule_table(qzn::db::Connection& conn) {
    // A temporary table belongs to its connection, and seed_leagues may run twice on the same one.
    // Hence IF NOT EXISTS, and the DELETE that clears the pairs of the earlier run, without which
    // each fixture would be inserted twice.
    conn.exec_text(
        "CREATE TEMPORARY TABLE IF NOT EXISTS bench_schedule (round_no INT NOT NULL, home_idx INT NOT NULL, away_idx "
        "INT NOT NULL)");
    conn.exec_text("DELETE FROM bench_schedule");
    std::vector<std::int64_t> idx;
    for (int i = 1; i <= kClubs; ++i) idx.push_back(i);
    const auto rounds = zv::build_season_schedule(idx);
    std::string values;
    for (std::size_t r = 0; r < rounds.size(); ++r) {
        for (const auto& [home, away] : rounds[r]) {
            if (!values.empty()) values += ",";
            // The schedule is drawn for clubs 1 to 20, while bench_club_idx counts from 0, so both
            // sides are shifted down by one. Rounds go the other way, from the vector's 0 to round
            // 1.
            values += fmt::format("({},{},{})", r + 1, home - 1, away - 1);
        }
    }
    conn.exec_text("INSERT INTO bench_schedule VALUES " + values);
}

// Clubs, squads and fixtures of every league of `first_league` and above
// that has no club yet; owners are `first_user` + (league * 20 + club) % 2000.
void seed_leagues(qzn::db::Connection& conn, std::int32_t first_user, std::int64_t min_league, bool played) {
    // League 7, club 3 gets owner first_user + 143. The twenty owners of a league are consecutive
    // and so distinct, and they come round again every 100 leagues. This relies on the kopa users
    // holding 2000 consecutive ids from first_user. The seq_ tables come from MariaDB's Sequence
    // engine.
    conn.exec_text(fmt::format(
        "INSERT INTO kopa_clubs (league_id, user_id, name, budget_cents) SELECT l.id, {} + (l.id * 20 + s.seq) % "
        "2000, CONCAT('Club ', l.id, '-', s.seq), 5000000000 FROM kopa_leagues l JOIN seq_0_to_19 s WHERE l.id >= {} "
        "AND NOT EXISTS (SELECT 1 FROM kopa_clubs c WHERE c.league_id = l.id)",
        first_user, min_league));
    conn.exec_text(
        "CREATE TEMPORARY TABLE IF NOT EXISTS bench_club_idx (league_id BIGINT NOT NULL, idx INT NOT NULL, club_id "
        "BIGINT NOT NULL, PRIMARY KEY (league_id, idx))");
    conn.exec_text("DELETE FROM bench_club_idx");
    // Takes every club at or above min_league, also those that were there before, and the squads
    // and fixtures below are written for all of them. The NOT EXISTS above guards the clubs alone,
    // so min_league must lie past any league already filled.
    conn.exec_text(fmt::format(
        "INSERT INTO bench_club_idx SELECT league_id, ROW_NUMBER() OVER (PARTITION BY league_id ORDER BY id) - 1, id "
        "FROM kopa_clubs WHERE league_id >= {}",
        min_league));
    // Each squad has 2 GK, 6 DEF, 6 MID and 4 ATT. Values follow from the ids, so a seeding can be
    // repeated: club 10, seq 3 gives rating 40 + 73 % 50 = 63, a wage of 63 * 500000 cents and age
    // 18 + 13 = 31. The last player is for sale at clubs 0, 4, 8, 12 and 16, five per league.
    conn.exec_text(fmt::format(
        "INSERT INTO kopa_players (club_id, name, position, rating, age, wage_cents, morale, for_sale, "
        "asking_price_cents) SELECT c.club_id, CONCAT('Joueur ', c.club_id, '-', s.seq), CASE WHEN s.seq < 2 THEN "
        "'GK' WHEN s.seq < 8 THEN 'DEF' WHEN s.seq < 14 THEN 'MID' ELSE 'ATT' END, 40 + (c.club_id * 7 + s.seq) % 50, "
        "18 + (c.club_id + s.seq) % 17, (40 + (c.club_id * 7 + s.seq) % 50) * 500000, 70, s.seq = 17 AND c.idx % 4 = "
        "0, 900000000 FROM bench_club_idx c JOIN seq_0_to_17 s"));
    seed_schedule_table(conn);
    // Played leagues: season 1 over, season 2 at its halfway mark.
    const std::vector<std::pair<int, int>> seasons =
        played ? std::vector<std::pair<int, int>>{{1, 38}, {2, 19}} : std::vector<std::pair<int, int>>{{1, 0}};
    // The second number is the last round marked played: {2, 19} leaves rounds 20 to 38 scheduled,
    // and {1, 0} the whole season.
    for (const auto& [season, played_rounds] : seasons) {
        // Scores are worked out from ids and round: home club 10 in round 5 scores 15 % 4 = 3, its
        // guest 2, as a multiple of 3 adds nothing to 5 % 3. The statement opens the temporary
        // bench_club_idx three times, which MariaDB allows and MySQL refuses.
        conn.exec_text(fmt::format(
            "INSERT INTO kopa_fixtures (league_id, season_no, round_no, home_club_id, away_club_id, status, "
            "home_goals, away_goals, played_at) SELECT s.league_id, {0}, b.round_no, h.club_id, a.club_id, "
            "IF(b.round_no <= {1}, 'played', 'scheduled'), IF(b.round_no <= {1}, (h.club_id + b.round_no) % 4, 0), "
            "IF(b.round_no <= {1}, (a.club_id * 3 + b.round_no) % 3, 0), IF(b.round_no <= {1}, NOW(), NULL) FROM "
            "(SELECT DISTINCT league_id FROM bench_club_idx) s JOIN bench_schedule b JOIN bench_club_idx h ON "
            "h.league_id = s.league_id AND h.idx = b.home_idx JOIN bench_club_idx a ON a.league_id = s.league_id AND "
            "a.idx = b.away_idx",
            season, played_rounds));
    }
}

World& world() {
    // A function-local static, so the seeding runs at the first call and later callers get the
    // same World.
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 8);
        qzn::bench::prepare_database(out.backend->runtime);
        // Held to the end of the set-up, because the temporary tables of the seeding exist on this
        // connection only.
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        zv::ensure_kopa_tables(ctx);
        // Tops up an incomplete set of users; IGNORE passes over rows that would break a unique
        // key.
        if (conn->query_one("SELECT COUNT(*) FROM users WHERE username LIKE 'kopa%'")->i64(0) < 2000) {
            conn->exec_text(
                "INSERT IGNORE INTO users (username, email, password) SELECT CONCAT('kopa', seq), CONCAT('kopa', seq, "
                "'@bench.test'), 'x' FROM seq_0_to_1999");
        }
        const auto first = conn->query_one("SELECT MIN(id) FROM users WHERE username LIKE 'kopa%'")->i32(0);
        const auto seeded = conn->query_one("SELECT COUNT(*) FROM kopa_leagues WHERE code LIKE 'B%'")->i64(0);
        // A database seeded at the quick size is extended, not rebuilt: with 50 leagues present
        // and 1,000 wanted, seq_0_to_949 adds B50 to B999. A larger one is left as it is.
        if (seeded < leagues_count()) {
            std::cerr << "[bench] seeding " << leagues_count() << " leagues (once)…\n";
            // Read before the insert, so that seed_leagues starts at the first new league and
            // leaves the earlier ones alone.
            const auto from = conn->query_one("SELECT COALESCE(MAX(id), 0) + 1 FROM kopa_leagues")->i64(0);
            conn->exec_text(fmt::format(
                "INSERT INTO kopa_leagues (code, host_user, name, status, season_no, max_clubs) SELECT CONCAT('B', "
                "{} + seq), {} + seq % 2000, CONCAT('Ligue ', seq), 'running', 2, 20 FROM seq_0_to_{}",
                seeded, first, leagues_count() - seeded - 1));
            seed_leagues(*conn, first, from, true);
            // Two events per played fixture, a goal in minute 10 and a card in minute 50. Fixtures
            // that already have events are passed over, so extending the data doubles none.
            conn->exec_text(
                "INSERT INTO kopa_match_events (fixture_id, minute, type, club_id, player_id, label) SELECT f.id, 10 + "
                "s.seq * 40, IF(s.seq = 0, 'goal', 'card'), f.home_club_id, NULL, 'Joueur' FROM kopa_fixtures f JOIN "
                "seq_0_to_1 s WHERE f.status = 'played' AND NOT EXISTS (SELECT 1 FROM kopa_match_events e WHERE "
                "e.fixture_id = f.id)");
        }
        // Renews the optimizer's statistics after the bulk load, since the plans traced later
        // depend on them.
        conn->exec_text(
            "ANALYZE TABLE kopa_leagues, kopa_clubs, kopa_players, kopa_fixtures, kopa_match_events, kopa_ledger, "
            "kopa_transfers");
        out.league =
            conn->query_one("SELECT id FROM kopa_leagues WHERE code = ?", "B" + std::to_string(leagues_count() / 2))
                ->i64(0);
        auto mine =
            conn->query_one("SELECT id, user_id FROM kopa_clubs WHERE league_id = ? ORDER BY id LIMIT 1", out.league);
        out.club = mine->i64(0);
        out.player = mine->i32(1);
        // A fresh league for the match days, drawn anew at each start.
        if (auto old = conn->query_one("SELECT id FROM kopa_leagues WHERE code = 'DAY'")) {
            const auto id = old->i64(0);
            // The order matters: players and ledger rows are found through the clubs, events
            // through the fixtures. Were clubs or fixtures deleted first, these joins would match
            // nothing and the rows would stay behind.
            conn->exec("DELETE p FROM kopa_players p JOIN kopa_clubs c ON c.id = p.club_id WHERE c.league_id = ?", id);
            conn->exec(
                "DELETE e FROM kopa_match_events e JOIN kopa_fixtures f ON f.id = e.fixture_id WHERE f.league_id = ?",
                id);
            conn->exec("DELETE l FROM kopa_ledger l JOIN kopa_clubs c ON c.id = l.club_id WHERE c.league_id = ?", id);
            conn->exec("DELETE FROM kopa_fixtures WHERE league_id = ?", id);
            conn->exec("DELETE FROM kopa_clubs WHERE league_id = ?", id);
            conn->exec("DELETE FROM kopa_leagues WHERE id = ?", id);
        }
        // The new id serves as min_league, which confines the seeding to this league. With played
        // false it gets one season of 380 scheduled fixtures.
        out.day_league = static_cast<std::int64_t>(
            conn->exec("INSERT INTO kopa_leagues (code, host_user, name, status) VALUES ('DAY', ?, 'Jour', 'running')",
                       first)
                .last_insert_id);
        seed_leagues(*conn, first, out.day_league, false);
        out.day_player =
            conn->query_one("SELECT user_id FROM kopa_clubs WHERE league_id = ? ORDER BY id LIMIT 1", out.day_league)
                ->i32(0);
        auto& sessions = *out.backend->runtime.states.find<qzn::SessionState>();
        qzn::insert_session(sessions, out.token, out.player, "client");
        qzn::insert_session(sessions, out.day_token, out.day_player, "client");
        return out;
    }();
    return w;
}

struct Case {
    const char* label;
    const char* command;
    json (*args)(const World&);
    double period_seconds;
};

json league_args(const World& w) {
    return json{{"token", w.token}, {"leagueId", w.league}};
}

// The benchmarks below pick their case by position, so a case inserted in the middle would time a
// command against another's raw statement. At these periods one client with every screen open
// makes 0.5 + 4 * 0.1 = 0.9 calls a second.
const Case kCases[] = {
    {"lobby", "kopa_lobby", league_args, 2.0},
    {"my_club", "kopa_my_club", league_args, 10.0},
    {"fixtures", "kopa_fixtures", league_args, 10.0},
    {"standings", "kopa_standings", league_args, 10.0},
    {"transfer_market", "kopa_transfer_market", league_args, 10.0},
};

// Finds out by running the command for real. Any exception counts as unavailable, not just an
// unknown name, and the reason goes to stderr.
bool has_command(const World& w, const std::string& command) {
    try {
        qzn::bench::dispatch(*w.backend, command, league_args(w));
        return true;
    } catch (const std::exception& e) {
        std::cerr << "[bench] " << command << ": " << e.what() << "\n";
        return false;
    }
}

void time_case(benchmark::State& state, const Case& c, const std::string& raw) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    // This trial call also keeps the command's very first run out of the timings.
    if (!has_command(w, c.command)) return state.SkipWithError("command not available");
    state.SetLabel(c.command);
    qzn::bench::time_against_raw(state, *w.backend, c.command, c.args(w), raw);
}

void BM_Lobby(benchmark::State& state) {
    const auto& w = world();
    time_case(state, kCases[0],
              fmt::format("SELECT c.id, c.user_id, c.name, c.stadium_level, c.budget_cents, c.ticket_price_cents, "
                          "c.fan_happiness, c.board_confidence, c.formation, u.username, u.avatar_url FROM kopa_clubs "
                          "c JOIN users u ON u.id = c.user_id WHERE c.league_id = {} ORDER BY c.created_at, c.id",
                          w.league));
}
BENCHMARK(BM_Lobby)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_MyClub(benchmark::State& state) {
    const auto& w = world();
    time_case(state, kCases[1],
              fmt::format("SELECT p.id, p.club_id, p.name, p.position, p.rating, p.age, p.wage_cents, p.morale, "
                          "p.contract_seasons_left, p.for_sale, p.asking_price_cents FROM kopa_players p WHERE "
                          "p.club_id = {0} ORDER BY FIELD(p.position,'GK','DEF','MID','ATT'), p.rating DESC, p.id",
                          w.club));
}
BENCHMARK(BM_MyClub)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// Returns a whole season of 380 rows. Season 2 is written into the statement because the seeded
// leagues are inserted with season_no 2; the standings below rely on the same.
void BM_Fixtures(benchmark::State& state) {
    const auto& w = world();
    time_case(state, kCases[2],
              fmt::format("SELECT f.id, f.round_no, f.home_club_id, f.away_club_id, f.status, f.home_goals, "
                          "f.away_goals, h.name, a.name FROM kopa_fixtures f JOIN kopa_clubs h ON h.id = "
                          "f.home_club_id JOIN kopa_clubs a ON a.id = f.away_club_id WHERE f.league_id = {} AND "
                          "f.season_no = 2 ORDER BY f.round_no, f.id",
                          w.league));
}
BENCHMARK(BM_Fixtures)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The raw side reads the results of the 190 played fixtures and sums no points.
void BM_Standings(benchmark::State& state) {
    const auto& w = world();
    time_case(state, kCases[3],
              fmt::format("SELECT home_club_id, away_club_id, home_goals, away_goals FROM kopa_fixtures WHERE "
                          "league_id = {} AND season_no = 2 AND status IN ('played','forfeit')",
                          w.league));
}
BENCHMARK(BM_Standings)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// As seeded, four rows: five players are for sale in the league, and the measured player owns club
// 0, whose offer is left out.
void BM_TransferMarket(benchmark::State& state) {
    const auto& w = world();
    time_case(state, kCases[4],
              fmt::format("SELECT p.id, p.club_id, p.name, p.position, p.rating, p.asking_price_cents, c.name FROM "
                          "kopa_players p JOIN kopa_clubs c ON c.id = p.club_id WHERE c.league_id = {} AND p.for_sale "
                          "= 1 AND c.user_id <> {}",
                          w.league, w.player));
}
BENCHMARK(BM_TransferMarket)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// Not a timing: the screens' statements, traced for whole-table reads (any
// fails the benchmark), with the statements a lobby polling every 2 s asks.
void BM_ScreenStatements(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    std::vector<Case> cases;
    for (const auto& c : kCases)
        if (has_command(w, c.command)) cases.push_back(c);
    // Sessions live in a backend's own state, so the callback enters the same token into whichever
    // one the tracer passes.
    qzn::bench::trace_polled_cases(
        state, *w.backend,
        [&](qzn::SessionState& sessions) { qzn::insert_session(sessions, w.token, w.player, "client"); }, cases, w);
}
BENCHMARK(BM_ScreenStatements)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// One match day of the 20-club league per iteration (ten fixtures: squads,
// simulation, events, receipts and wages), its statements traced once.
void BM_PlayDueMatches(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const json args{{"token", w.day_token}, {"leagueId", w.day_league}};
    auto conn = w.backend->runtime.pool.get()->acquire();
    // Sends the general log to the table mysql.general_log, where SQL can read it. Both settings
    // are server-wide, so they need an account with that right and also record what other
    // connections run.
    conn->exec_text("SET GLOBAL log_output = 'TABLE'");
    conn->exec_text("SET GLOBAL general_log = 1");
    {
        // A second backend with its own sessions, hence the repeated sign-in. The block destroys
        // it before the timed loop starts.
        qzn::Backend traced([] { return bench_url(); }, 4);
        qzn::insert_session(*traced.runtime.states.find<qzn::SessionState>(), w.day_token, w.day_player, "client");
        qzn::bench::dispatch(traced, "kopa_lobby", args);  // the tables checked once
        // This call really plays matches, so the timed loop starts from the state it leaves.
        const auto trace = qzn::bench::trace_once(*conn, "play_due",
                                                  [&] { qzn::bench::dispatch(traced, "kopa_play_due_matches", args); });
        state.counters["round_statements"] = static_cast<double>(trace.statements);
        state.counters["full_scans"] = trace.full_scans;
    }
    // Must come before the loop, or each timed statement would also pay for a row in the log.
    conn->exec_text("SET GLOBAL general_log = 0");
    conn->exec_text("TRUNCATE TABLE mysql.general_log");
    int played = 0;
    for (auto _ : state) {
        const auto day = qzn::bench::dispatch(*w.backend, "kopa_play_due_matches", args);
        played += day["played"].get<int>();
    }
    state.counters["fixtures"] = played;
}
// The count is fixed because each call uses up fixtures. At one round per call, the trace and ten
// iterations take 11 of the 38 rounds; a count chosen by the library could run past the season and
// time calls with nothing to play.
BENCHMARK(BM_PlayDueMatches)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same make-up as a seeded squad, 2, 6, 6 and 4 by position. The bases must be at least 18
// apart for the two sides to share no number: 1000 to 1017 against 2000 to 2017.
zv::LineStrengths side(std::int64_t base) {
    std::vector<zv::SquadMember> squad;
    for (int i = 0; i < kSquad; ++i) {
        const char* position = i < 2 ? "GK" : i < 8 ? "DEF" : i < 14 ? "MID" : "ATT";
        squad.push_back({base + i, "Joueur " + std::to_string(i), position, 50 + i, 70});
    }
    return zv::line_strengths(squad, "4-3-3");
}

void BM_SimulateMatch(benchmark::State& state) {
    const auto home = side(1000);
    const auto away = side(2000);
    std::int64_t id = 1;
    // The line strengths are computed once outside the loop, so only the engine is timed. The
    // first argument grows by one each time, so no call repeats the one before.
    for (auto _ : state) benchmark::DoNotOptimize(zv::simulate_match(id++, home, away));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SimulateMatch)->Unit(benchmark::kNanosecond);

}  // namespace zarezavadiv_bench

// Mini-game scores at size: 100,000 players with a profile each and
// 2,000,000 score rows over the 25 games (QZN_BENCH_QUICK=1: 10,000 players
// and 200,000 rows).
// - `minigame_score_submit`, `minigame_my_rank` and `minigame_leaderboard`
//   (one game, all games, one country) through the dispatcher, each against
//   its raw statement on the table of bests (arg 0) and against the
//   aggregate over every score row that the table of bests replaces (arg 1).
// - The table of bests worked out from the 2,000,000 rows once (a store that
//   held scores before the table existed), timed.
// - One call of each traced through the server's general log: statements
//   and plans, none of which may read a whole table.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "accounts/antibot.hpp"
#include "bench_support.hpp"
#include "core/session.hpp"
#include "games/minigame_store.hpp"
#include "market/gems.hpp"

namespace minigames_bench {

using qzn::json;
using qzn::bench::bench_url;

// Only the exact value "1" picks the small sizes; an unset variable or any other text, such as
// "true", gives the full ones. The null test comes first because a std::string must not be built
// from a null pointer.
bool quick() {
    const char* q = std::getenv("QZN_BENCH_QUICK");
    return q && std::string(q) == "1";
}
int users_count() {
    return quick() ? 10'000 : 100'000;
}
// Both sizes keep twenty score rows per player: 200,000 over 10,000 and 2,000,000 over 100,000.
int scores_count() {
    return quick() ? 200'000 : 2'000'000;
}

// State shared by the benchmarks, built once by world(). `first` is the lowest user id, the base
// that seeded rows are offset from, and `client` is the player whose `token` signs the calls.
struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t first = 0;
    std::int32_t client = 0;
    std::string token;
    // Stays 0 when the database already held its scores, since nothing is filled then.
    double fill_seconds = 0;
};

// Quoted slugs joined by commas, ready to be the arguments of SQL's ELT. seed() picks positions 1
// to 25, and ELT gives NULL past its last argument, so the list must hold at least 25 slugs.
std::string slug_list() {
    std::string out;
    for (auto slug : qzn::MINIGAME_SLUGS) out += fmt::format("{}'{}'", out.empty() ? "" : ", ", slug);
    return out;
}

// Takes the user ids to run without gaps from `first`, as rows are given `first` plus an offset.
// The sequence tables include both ends, hence the "- 1" in the bounds. Countries go round by 50:
// offset 57 lives in City57, Country7, and each country gets 2,000 of 100,000 players.
void seed(qzn::db::Connection& conn, std::int32_t first) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto users = users_count();
    conn.exec_text(fmt::format(
        "INSERT INTO user_profiles (user_id, city, country, avatar) SELECT {} + seq, CONCAT('City', seq % 500), "
        "CONCAT('Country', seq % 50), CONCAT('https://img.test/', seq) FROM seq_0_to_{}",
        first, users - 1));
    // Row n: a player, a game and a score spread by checksums of n, a time
    // within the last 12 days.
    conn.exec_text(fmt::format(
        "INSERT INTO minigame_scores (user_id, game, score, created_at) SELECT {} + CRC32(seq) % {}, ELT(1 + "
        "CRC32(CONCAT('g', seq)) % 25, {}), CRC32(CONCAT('s', seq)) % 1000003, NOW() - INTERVAL (seq % 1000000) "
        "SECOND FROM seq_0_to_{}",
        first, users, slug_list(), scores_count() - 1));
}

// The static local is built on the first call and reused by the later benchmarks, so seeding and
// filling happen at most once per run. Callers check the database URL before they come here.
World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        // The raw leaderboard statements select u.nickname, so the column must exist; IF NOT
        // EXISTS lets this run again on a seeded database.
        conn->exec_text("ALTER TABLE users ADD COLUMN IF NOT EXISTS nickname VARCHAR(64) NULL");
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_gems_tables(ctx);
        qzn::ensure_antibot_schema(ctx);
        qzn::ensure_minigame_tables(ctx);
        const auto users = users_count();
        if (conn->query_one("SELECT COUNT(*) FROM users")->i64(0) < users) {
            conn->exec_text(
                fmt::format("INSERT INTO users (username, email, password) SELECT CONCAT('mg', seq), CONCAT('mg', seq, "
                            "'@bench.test'), 'x' FROM seq_0_to_{}",
                            users - 1));
        }
        // Read after the insert, so that it holds on an empty database too, whatever id the server
        // started from.
        out.first = conn->query_one("SELECT MIN(id) FROM users")->i32(0);
        // A database with enough score rows skips both the seeding and the timed fill.
        if (conn->query_one("SELECT COUNT(*) FROM minigame_scores")->i64(0) < scores_count()) {
            seed(*conn, out.first);
            // The bests of a store that held scores before their table.
            conn->exec_text("DROP TABLE minigame_bests");
            // The tables were already ensured on this ctx above. Its record is cleared so that the
            // next call does the work again, now with the bests table gone.
            ctx.ensured().clear();
            // The clock starts after the drop, so only the ensure call is timed, with the creation
            // and the fill it does.
            const auto start = qzn::bench::Clock::now();
            qzn::ensure_minigame_tables(ctx);
            out.fill_seconds = qzn::bench::micros_since(start) / 1e6;
            std::cerr << "[bench] bests worked out from the scores in " << out.fill_seconds << " s\n";
        }
        // Bulk loading leaves the optimizer's statistics stale; refreshing them here keeps the
        // measured plans from resting on old row counts.
        conn->exec_text("ANALYZE TABLE users, user_profiles, minigame_scores, minigame_bests");
        // The offset is below 10,000, so this player exists at the quick size too. Its seeded
        // profile is in Country21 (4321 % 50), outside the country board measured below.
        out.client = out.first + 4'321;
        out.token = qzn::generate_session_token();
        // The session goes straight into the backend's own state, so the token works without a
        // login call.
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.client, "client");
        return out;
    }();
    return w;
}

// Seeded scores run from 0 to 1,000,002, so a submitted 0 can never beat a best, however often the
// benchmark repeats it.
json submit_args(const World& w) {
    return json{{"token", w.token}, {"game", "snake"}, {"score", 0}};
}
json rank_args(const World& w) {
    return json{{"token", w.token}, {"game", "snake"}};
}
// The unused World parameter keeps the signature that TracedCase::args points to.
json board_one_args(const World&) {
    return json{{"game", "snake"}, {"limit", 50}};
}
json board_all_args(const World&) {
    return json{{"limit", 50}};
}
// The country must stay the same as the one BM_BoardCountry gives raw_board, or the two sides
// would measure different boards.
json board_country_args(const World&) {
    return json{{"game", "snake"}, {"scope", "country:Country7"}, {"limit", 50}};
}

// Slots: the game, then an optional country condition. STRAIGHT_JOIN makes the server read the
// bests before the users. The subquery picks one profile per player, the latest updated and then
// the highest id, so several profiles don't repeat a player; the LEFT JOIN keeps players who have
// none.
const std::string kBoardBests =
    "SELECT b.user_id, u.username AS pseudo, u.nickname AS nickname, up.avatar AS avatar, up.city AS city, "
    "up.country AS country, b.best_game AS game, b.best_score AS best_score, b.plays AS plays, "
    "DATE_FORMAT(b.last_played, '%Y-%m-%dT%H:%i:%sZ') AS last_played FROM minigame_bests b STRAIGHT_JOIN users u ON "
    "u.id = "
    "b.user_id LEFT JOIN user_profiles up ON up.id = (SELECT p.id FROM user_profiles p WHERE p.user_id = b.user_id "
    "ORDER BY p.updated_at DESC, p.id DESC LIMIT 1) WHERE b.game = '{}'{} ORDER BY b.best_score DESC, "
    "b.last_played DESC LIMIT 50";
// Slots: the game expression, the WHERE clause and an extra grouping key. Here `last_played` in
// the ORDER BY is the formatted text, whose year-first, fixed-width form sorts in time order.
const std::string kBoardAggregate =
    "SELECT s.user_id, u.username AS pseudo, u.nickname AS nickname, up.avatar AS avatar, up.city AS city, "
    "up.country AS country, {}, MAX(s.score) AS best_score, COUNT(*) AS plays, DATE_FORMAT(MAX(s.created_at), "
    "'%Y-%m-%dT%H:%i:%sZ') AS last_played FROM minigame_scores s JOIN users u ON u.id = s.user_id LEFT JOIN "
    "user_profiles up ON up.user_id = s.user_id{} GROUP BY s.user_id, {}u.username, u.nickname, up.avatar, up.city, "
    "up.country ORDER BY best_score DESC, last_played DESC LIMIT 50";

// An empty country means no country filter, and for the aggregate an empty game means all games.
// fmt::runtime is needed because the templates are std::string objects, not compile-time
// constants. For snake and Country7 the aggregate gets " WHERE s.game = 'snake' AND up.country =
// 'Country7'".
std::string raw_board(const std::string& game, const std::string& country, bool aggregate) {
    const auto country_is = country.empty() ? std::string() : fmt::format(" AND up.country = '{}'", country);
    if (!aggregate) return fmt::format(fmt::runtime(kBoardBests), game, country_is);
    // One group per player across the games. The games are joined best score first, the newest
    // first on a tie, and the text before the first comma is kept: snake at 90 and another game at
    // 70 give snake. With no game condition, the country filter needs its own WHERE.
    if (game.empty())
        return fmt::format(fmt::runtime(kBoardAggregate),
                           "SUBSTRING_INDEX(GROUP_CONCAT(s.game ORDER BY s.score DESC, s.created_at DESC), ',', 1) "
                           "AS game",
                           country.empty() ? "" : fmt::format(" WHERE up.country = '{}'", country), "");
    return fmt::format(fmt::runtime(kBoardAggregate), "s.game", fmt::format(" WHERE s.game = '{}'{}", game, country_is),
                       "s.game, ");
}

// Counts the players of snake and those strictly ahead of the client. The comparison yields 1 or
// 0, so SUM counts it: bests of 90, 70 and 70 with the client at 70 give 3 and 1. A client without
// a snake best makes the sum NULL.
std::string raw_rank(const World& w, bool aggregate) {
    if (!aggregate)
        return fmt::format(
            "SELECT COUNT(*), SUM(best_score > (SELECT best_score FROM minigame_bests WHERE user_id = {0} AND game = "
            "'snake')) FROM minigame_bests WHERE game = 'snake'",
            w.client);
    // Each player's rows are first reduced to a maximum, so that bests are compared and not single
    // scores. The columns come in the other order here: players ahead, then players in all. A
    // client without a snake score gets 0 ahead, not NULL.
    return fmt::format(
        "SELECT (SELECT COUNT(*) FROM (SELECT user_id FROM minigame_scores WHERE game = 'snake' GROUP BY user_id "
        "HAVING MAX(score) > (SELECT MAX(score) FROM minigame_scores WHERE user_id = {0} AND game = 'snake')) t), "
        "(SELECT COUNT(DISTINCT user_id) FROM minigame_scores WHERE game = 'snake')",
        w.client);
}

const char* side(benchmark::State& state) {
    return state.range(0) == 0 ? " vs its statement on the bests" : " vs the aggregate over every score row";
}

// The raw side is the rank query, a read, so any writing the command does shows up as its extra
// time.
void BM_Submit(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel(std::string("minigame_score_submit") + side(state));
    qzn::bench::time_against_raw(state, *w.backend, "minigame_score_submit", submit_args(w),
                                 raw_rank(w, state.range(0) == 1));
    state.counters["bests_fill_s"] = w.fill_seconds;
}
// Wall time is used because the database works in another process, whose processor time would not
// be counted here.
BENCHMARK(BM_Submit)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
// Three fixed runs, since each one aggregates over the score rows and would be slow to repeat for
// a minimum time.
BENCHMARK(BM_Submit)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

void BM_MyRank(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel(std::string("minigame_my_rank") + side(state));
    qzn::bench::time_against_raw(state, *w.backend, "minigame_my_rank", rank_args(w), raw_rank(w, state.range(0) == 1));
}
BENCHMARK(BM_MyRank)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_MyRank)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

void BM_BoardOneGame(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel(std::string("minigame_leaderboard snake") + side(state));
    qzn::bench::time_against_raw(state, *w.backend, "minigame_leaderboard", board_one_args(w),
                                 raw_board("snake", "", state.range(0) == 1));
}
BENCHMARK(BM_BoardOneGame)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_BoardOneGame)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

void BM_BoardAllGames(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel(std::string("minigame_leaderboard all games") + side(state));
    qzn::bench::time_against_raw(state, *w.backend, "minigame_leaderboard", board_all_args(w),
                                 raw_board("", "", state.range(0) == 1));
}
BENCHMARK(BM_BoardAllGames)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_BoardAllGames)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

// The filter keeps one seeded country in fifty, so about 2% of the players can appear on this
// board.
void BM_BoardCountry(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel(std::string("minigame_leaderboard snake country:Country7") + side(state));
    qzn::bench::time_against_raw(state, *w.backend, "minigame_leaderboard", board_country_args(w),
                                 raw_board("snake", "Country7", state.range(0) == 1));
}
BENCHMARK(BM_BoardCountry)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_BoardCountry)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

// The arguments are kept as a function, not a value, because the token exists only once world()
// has run, after this table is initialised.
struct TracedCase {
    const char* label;
    const char* command;
    json (*args)(const World&);
};
const TracedCase kTraced[] = {
    {"submit", "minigame_score_submit", submit_args},
    {"my_rank", "minigame_my_rank", rank_args},
    {"board_one", "minigame_leaderboard", board_one_args},
    {"board_all", "minigame_leaderboard", board_all_args},
    {"board_country", "minigame_leaderboard", board_country_args},
};

// Not a timing: one call of each with the general log on; their statements
// and plans, none of which may read a whole table.
void BM_MinigamesStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    // Puts the same token into the session state that trace_cases hands over, so the traced calls
    // that carry it are signed in there too.
    const auto sign_in = [&](qzn::SessionState& sessions) {
        qzn::insert_session(sessions, w.token, w.client, "client");
    };
    qzn::bench::trace_cases(state, *w.backend, sign_in, kTraced, w);
}
// Pinned to one iteration; left alone, the library would choose the count itself and could repeat
// the trace.
BENCHMARK(BM_MinigamesStatementsAndPlans)->Iterations(1);

}  // namespace minigames_bench

// Game owners at size: one group of 5,000 members listing 50 games, each game
// with its official game group, every member in five of them, beside 500
// other groups listing games of their own. `group_game_owners` (shown on the
// administration panel's games tab) and the catalogue of official games run
// through the dispatcher and are compared with a raw read of the same rows:
// p50, p95 and their ratio. One call of each is traced through the server's
// general log: the statements it ran, and the plan of each, which must read
// no table whole. Needs QZN_DB_URL (an empty or already seeded database of
// its own, on an account that may switch the general log).
#include <benchmark/benchmark.h>

#include <functional>
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"

namespace groups_official_bench {

using qzn::json;
using qzn::bench::bench_url;
using qzn::bench::dispatch;

constexpr int kMembers = 5'000;
constexpr int kGames = 50;
constexpr int kGamesEach = 5;  // official game groups per member
constexpr int kOtherGroups = 500;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t viewer = 0;
    std::string token;
};

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO users (username, email, password) SELECT CONCAT('u', seq), CONCAT('u', seq, '@bench.test'), 'x' "
        "FROM seq_1_to_{}",
        kMembers));
    run("INSERT INTO user_profiles (user_id, avatar) SELECT id, CONCAT('https://a.test/', id) FROM users WHERE id % 3 "
        "= 0");
    run("INSERT INTO `groups` (id, name, privacy) VALUES ('BENCHGROUP', 'Bench', 'public')");
    run("INSERT INTO group_members (group_id, user_id, role) SELECT 'BENCHGROUP', id, IF(seq_rank = 1, 'owner', "
        "'member') FROM (SELECT id, ROW_NUMBER() OVER (ORDER BY id) AS seq_rank FROM users) ranked");
    run(fmt::format(
        "INSERT INTO `groups` (id, name, privacy, kind, is_official) SELECT CONCAT('OFFICIAL', seq), CONCAT('Game ', "
        "seq), 'public', 'game', 1 FROM seq_1_to_{}",
        kGames));
    run(fmt::format(
        "INSERT INTO group_games (group_id, game, display_name) SELECT CONCAT('OFFICIAL', seq), CONCAT('game-', seq), "
        "CONCAT('Game ', seq) FROM seq_1_to_{}",
        kGames));
    run(
        fmt::format("INSERT INTO group_games (group_id, game, display_name) SELECT 'BENCHGROUP', CONCAT('game-', seq), "
                    "CONCAT('Game "
                    "', seq) FROM seq_1_to_{}",
                    kGames));
    run(fmt::format(
        "INSERT IGNORE INTO group_members (group_id, user_id, role) SELECT CONCAT('OFFICIAL', 1 + (u.id * 7 + s.seq * "
        "11) % {}), u.id, 'member' FROM users u JOIN seq_1_to_{} s",
        kGames, kGamesEach));
    // Unrelated community groups, each with a few members and games.
    run(
        fmt::format("INSERT INTO `groups` (id, name) SELECT CONCAT('OTHER', seq), CONCAT('Other ', seq) FROM "
                    "seq_1_to_{}",
                    kOtherGroups));
    run(fmt::format(
        "INSERT INTO group_games (group_id, game) SELECT CONCAT('OTHER', o.seq), CONCAT('game-', 1 + (o.seq + g.seq) "
        "% {}) FROM seq_1_to_{} o JOIN seq_1_to_3 g",
        kGames * 2, kOtherGroups));
    run(fmt::format(
        "INSERT IGNORE INTO group_members (group_id, user_id) SELECT CONCAT('OTHER', 1 + u.id % {}), u.id FROM users u",
        kOtherGroups));
    run("ANALYZE TABLE `groups`, group_games, group_members, users, user_profiles");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        if (conn->query_one("SELECT COUNT(*) FROM `groups` WHERE id = 'BENCHGROUP'")->i64(0) == 0) seed(*conn);
        out.viewer = static_cast<std::int32_t>(
            conn->query_one("SELECT user_id FROM group_members WHERE group_id = 'BENCHGROUP' AND role = 'owner'")
                ->i64(0));
        auto& sessions = *out.backend->runtime.states.find<qzn::SessionState>();
        out.token = qzn::generate_session_token();
        qzn::insert_session(sessions, out.token, out.viewer, "viewer");
        return out;
    }();
    return w;
}

struct Case {
    const char* label;
    const char* command;
    std::function<json(const World&)> args;
    const char* raw;  // the same rows, read directly
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"game_owners", "group_game_owners",
         [](const World& w) {
             return json{{"token", w.token}, {"groupId", "BENCHGROUP"}};
         },
         "SELECT DISTINCT LOWER(gg_t.game) AS slug, COALESCE(gg_t.display_name, gg_t.game) AS display_name, u.id "
         "AS user_id, u.username AS pseudo, COALESCE(NULLIF(TRIM(u.avatar_url), ''), up.avatar) AS avatar FROM "
         "group_games gg_t JOIN group_games gg_o ON gg_o.game = gg_t.game JOIN `groups` g_o ON g_o.id = "
         "gg_o.group_id AND g_o.kind = 'game' AND g_o.is_official = 1 JOIN group_members gm_o ON gm_o.group_id = "
         "g_o.id JOIN group_members gm_t ON gm_t.group_id = 'BENCHGROUP' AND gm_t.user_id = gm_o.user_id JOIN users "
         "u ON u.id = gm_t.user_id LEFT JOIN user_profiles up ON up.user_id = u.id WHERE gg_t.group_id = "
         "'BENCHGROUP' ORDER BY display_name ASC, pseudo ASC"},
        {"official_games", "groups_list_my_official_games",
         [](const World& w) {
             return json{{"token", w.token}};
         },
         "SELECT id, name, icon FROM `groups` WHERE kind = 'game' AND is_official = 1 ORDER BY name LIMIT 1000"},
    };
    return all;
}

void BM_Read(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    const auto args = c.args(w);
    if (c.label == std::string("game_owners")) {
        const auto answer = dispatch(*w.backend, c.command, args);
        std::size_t owners = 0;
        for (const auto& game : answer) owners += game["owners"].size();
        state.counters["games"] = static_cast<double>(answer.size());
        state.counters["owner_rows"] = static_cast<double>(owners);
    }
    qzn::bench::time_against_raw(state, *w.backend, c.command, args, c.raw);
}
BENCHMARK(BM_Read)->DenseRange(0, 1)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Not a timing: one call of each command with the server's general log on;
// prints the statements and their plans and fails when a plan reads a whole
// table.
void BM_GroupsOfficialStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    qzn::bench::trace_cases(
        state, *w.backend,
        [&](qzn::SessionState& sessions) { qzn::insert_session(sessions, w.token, w.viewer, "viewer"); }, cases(), w);
}
BENCHMARK(BM_GroupsOfficialStatementsAndPlans)->Iterations(1);

}  // namespace groups_official_bench

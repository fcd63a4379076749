// Looking-for-group listings and group suggestions at size: 100,000 users
// with one profile row each (every tenth has an older second row),
// 50,000 open listings (each of its own host, three members) and 10,000
// closed ones; 2,000 official public game groups listing 20,000 games
// between them, and one client with 200 recorded games.
// Each command runs through the dispatcher and is compared with the raw
// statement of the same read (p50, p95, p99); for `lfg_list` also with the
// browse statement that ranks every profile row by a window. One call of
// `lfg_list` is traced through the server's general log: its statements and
// the plan of each, which must read no table whole. The suggestions compare
// every game of the caller with every group game by name, which no index
// can serve: their trace counts the statements and reports the whole-table
// reads without failing.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include <functional>
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "groups/group_schema.hpp"
#include "parties/lfg_listings.hpp"

namespace lfg_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kUsers = 100'000;
constexpr int kOpenListings = 50'000;
constexpr int kClosedListings = 10'000;
constexpr int kGameGroups = 2'000;
constexpr int kGamesPerGroup = 10;
constexpr int kClientGames = 200;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t client = 0;
    std::string token;
};

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO users (username, email, password) SELECT CONCAT('lu', seq), CONCAT('lu', seq, '@bench.test'), "
        "'x' FROM seq_0_to_{}",
        kUsers - 1));
    run("INSERT INTO user_profiles (user_id, avatar, updated_at) SELECT id, CONCAT('a', id, '.png'), NOW() FROM "
        "users WHERE username LIKE 'lu%'");
    run("INSERT INTO user_profiles (user_id, avatar, updated_at) SELECT id, 'old.png', NOW() - INTERVAL 1 DAY FROM "
        "users WHERE username LIKE 'lu%' AND id % 10 = 0");
    run(fmt::format(
        "INSERT INTO lfg_listings (host_user_id, game, mode, roles, languages, description, status, created_at) "
        "SELECT (SELECT MIN(id) FROM users WHERE username LIKE 'lu%') + seq, 'CS2', 'Compétitif', 'IGL,AWP', 'FR,EN', "
        "'On cherche du monde', IF(seq < {0}, 'open', 'closed'), NOW() - INTERVAL seq SECOND FROM seq_0_to_{1}",
        kOpenListings, kOpenListings + kClosedListings - 1));
    run("INSERT INTO lfg_members (listing_id, user_id) SELECT id, host_user_id FROM lfg_listings WHERE status = "
        "'open'");
    run(fmt::format(
        "INSERT IGNORE INTO lfg_members (listing_id, user_id) SELECT l.id, (SELECT MIN(id) FROM users WHERE username "
        "LIKE 'lu%') + (l.host_user_id + k.seq * 7919) % {} FROM lfg_listings l JOIN seq_1_to_2 k WHERE l.status = "
        "'open'",
        kUsers));
    // The official account and its game groups.
    run("UPDATE users SET tier = 'official' WHERE username = 'lu0'");
    run(fmt::format(
        "INSERT INTO `groups` (id, name, created_by, privacy) SELECT CONCAT('GG', LPAD(seq, 10, '0')), CONCAT('Jeu ', "
        "seq), (SELECT id FROM users WHERE username = 'lu0'), 'public' FROM seq_0_to_{}",
        kGameGroups - 1));
    run(fmt::format(
        "INSERT INTO group_games (group_id, game, display_name) SELECT CONCAT('GG', LPAD(g.seq, 10, '0')), "
        "CONCAT('game-', g.seq * {0} + k.seq), CONCAT('Game Title ', g.seq * {0} + k.seq) FROM seq_0_to_{1} g JOIN "
        "seq_0_to_{2} k",
        kGamesPerGroup, kGameGroups - 1, kGamesPerGroup - 1));
    run("ANALYZE TABLE users, user_profiles, lfg_listings, lfg_members, `groups`, group_games");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_groups_schema(ctx);
        qzn::ensure_lfg_tables(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM lfg_listings")->i64(0) == 0) seed(*conn);
        out.client = conn->query_one("SELECT id FROM users WHERE username = 'lu12345'")->i32(0);
        // The client's games: half match a group game by id, a quarter by
        // name, the rest nothing.
        conn->exec_text(fmt::format(
            "INSERT IGNORE INTO user_games (user_id, game_id, display_name, source) SELECT {0}, CONCAT('app-', seq), "
            "CASE WHEN seq % 4 = 0 THEN CONCAT('Game Title ', seq * 97) WHEN seq % 4 = 1 THEN CONCAT('Nothing ', seq) "
            "ELSE CONCAT('Other ', seq) END, 'steam' FROM seq_0_to_{1}",
            out.client, kClientGames - 1));
        conn->exec_text(fmt::format(
            "UPDATE user_games SET game_id = CONCAT('game-', SUBSTRING(game_id, 5) * 89) WHERE user_id = {} AND "
            "SUBSTRING(game_id, 5) % 2 = 1",
            out.client));
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.client, "client");
        return out;
    }();
    return w;
}

struct Case {
    const char* label;
    const char* command;
    std::function<std::string(const World&)> raw;  // the same rows, read by one plain statement
};

json with_token(const World& w) {
    return json{{"token", w.token}};
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"lfg_list", "lfg_list",
         [](const World& w) {
             return fmt::format(
                 "SELECT l.*, u.pseudo, (SELECT COUNT(*) FROM lfg_members m WHERE m.listing_id = l.id), (SELECT "
                 "COUNT(*) FROM lfg_members m2 WHERE m2.listing_id = l.id AND m2.user_id = {}) FROM lfg_listings l "
                 "JOIN users u ON u.id = l.host_user_id WHERE l.status = 'open' ORDER BY l.created_at DESC LIMIT 200",
                 w.client);
         }},
        // The browse statement that numbers every profile row to find each
        // host's newest one.
        {"lfg_list_vs_window", "lfg_list",
         [](const World& w) {
             return fmt::format(
                 "SELECT l.id, u.pseudo, up.avatar_url, (SELECT COUNT(*) FROM lfg_members m WHERE m.listing_id = "
                 "l.id), (SELECT COUNT(*) FROM lfg_members m2 WHERE m2.listing_id = l.id AND m2.user_id = {}) FROM "
                 "lfg_listings l JOIN users u ON u.id = l.host_user_id LEFT JOIN (SELECT user_id, avatar_url, "
                 "ROW_NUMBER() OVER (PARTITION BY user_id ORDER BY updated_at DESC, id DESC) AS rn FROM user_profiles) "
                 "up ON up.user_id = l.host_user_id AND up.rn = 1 WHERE l.status = 'open' ORDER BY l.created_at DESC "
                 "LIMIT 200",
                 w.client);
         }},
        // The suggestions as first written: lower-cased names as LIKE
        // patterns, grouped by every shown column.
        {"groups_match_installed_games", "groups_match_installed_games",
         [](const World& w) {
             return fmt::format(
                 "SELECT ug.game_id, ug.display_name, ug.source, g.id, g.name, g.icon, g.description, (SELECT "
                 "COUNT(*) FROM group_members gm2 WHERE gm2.group_id = g.id AND gm2.group_trust_banned = 0) AS "
                 "member_count FROM user_games ug JOIN group_games gg ON (LOWER(gg.game) = LOWER(ug.game_id) OR "
                 "(gg.display_name IS NOT NULL AND LENGTH(gg.display_name) > 2 AND (LOWER(gg.display_name) = "
                 "LOWER(ug.display_name) OR LOWER(ug.display_name) LIKE CONCAT('%', LOWER(gg.display_name), '%') OR "
                 "LOWER(gg.display_name) LIKE CONCAT('%', LOWER(ug.display_name), '%')))) JOIN `groups` g ON g.id = "
                 "gg.group_id JOIN users u ON u.id = g.created_by WHERE ug.user_id = {0} AND g.privacy = 'public' AND "
                 "u.tier IN ('official','owner') AND NOT EXISTS (SELECT 1 FROM group_members gm WHERE gm.group_id = "
                 "g.id AND gm.user_id = {0}) GROUP BY ug.game_id, ug.display_name, ug.source, g.id, g.name, g.icon, "
                 "g.description ORDER BY member_count DESC, g.name ASC LIMIT 50",
                 w.client);
         }},
    };
    return all;
}

void BM_Lfg(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    qzn::bench::time_against_raw(state, *w.backend, c.command, with_token(w), c.raw(w));
}
BENCHMARK(BM_Lfg)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Not a timing: one call of each command with the general log on; counts the
// statements per call and fails when a plan of `lfg_list` reads a whole
// table. The suggestions' whole-table reads are reported only.
void BM_LfgStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) {
        qzn::insert_session(sessions, w.token, w.client, "client");
    };
    qzn::bench::trace_statements(state, *w.backend, sign_in, [&](qzn::db::Connection& conn, qzn::Backend& traced) {
        const auto matched_scans = qzn::bench::trace_call(conn, traced, state, "groups_match_installed_games",
                                                          "groups_match_installed_games", with_token(w));
        state.counters["groups_match_full_scans"] = matched_scans;
        return qzn::bench::trace_call(conn, traced, state, "lfg_list", "lfg_list", with_token(w));
    });
}
BENCHMARK(BM_LfgStatementsAndPlans)->Iterations(1);

}  // namespace lfg_bench

// Parties at size: 100,000 users, 20,000 groups (50 of them official game
// groups), 1,000,000 group memberships (ten groups per user), 5,000 open
// parties (a fifth public, each for one of the 50 games, four members and
// the four default roles each), 5,000 ended ones waiting for the clean-up and
// 100,000 ended public tournament parties kept a week for their brackets
// (20,000 for each of five games); and a tournament organiser whose one
// group holds 100,000 ended tournament parties of his own, with two live
// ones older than all of them.
// One signed-in client polls as the screens do: the browser's list of every
// group's parties every 6 s (every 8 s on the home page), the open party
// every 5 s, its members and its roles every 10 s; a group's page lists its
// parties when it opens (an official game group's with the public parties of
// its game, whose ended tournaments lie newer than its live parties). Each
// command runs through
// the dispatcher and is compared with the raw statement of the same read
// (p50, p95, p99). One call of each is traced through the server's general
// log: its statements and the plan of each, which must read no table whole,
// and the rows it reads of each table, which must stay within its bound.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include <functional>
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "parties/party_listings.hpp"
#include "parties/party_records.hpp"
#include "parties/party_roles.hpp"
#include "parties/party_tables.hpp"
#include "social/profile_columns.hpp"

namespace parties_bench {

using qzn::json;
using qzn::bench::bench_url;
using qzn::bench::dispatch;

constexpr int kUsers = 100'000;
constexpr int kGroups = 20'000;
constexpr int kGroupsPerUser = 10;
constexpr int kGames = 50;
constexpr int kOpenParties = 5'000;
constexpr int kEndedParties = 5'000;
constexpr int kEndedTournaments = 100'000;
constexpr int kTournamentGames = 5;  // the games of the ended tournaments, 'game-0' to 'game-4'
constexpr int kPartySize = 4;
constexpr int kOrganiserEnded = 100'000;  // ended tournaments in the organiser's one group
constexpr const char* kOrganiserGroup = "PGORGANISER";

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t client = 0;
    std::int64_t party = 0;  // an open party of one of the client's groups, the client in it
    std::string party_group;
    std::string token;
    std::int32_t game_member = 0;  // a member of the official group of 'game-0'
    std::string game_token;
    std::int32_t organiser = 0;  // member of one group only, host of its 100,000 ended tournaments
    std::string organiser_token;
};

// The organiser, his group, two live parties of it, then the ended
// tournaments, all newer than the live ones.
void seed_organiser(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding the organiser's group (once)…\n";
    qzn::db::LongStatements long_statements;
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run("INSERT INTO users (username, email, password) VALUES ('organiser', 'organiser@bench.test', 'x')");
    run(fmt::format("INSERT INTO `groups` (id, name, kind) VALUES ('{}', 'Organisation', 'community')",
                    kOrganiserGroup));
    run(fmt::format(
        "INSERT INTO group_members (group_id, user_id, role) SELECT '{}', id, 'owner' FROM users WHERE username = "
        "'organiser'",
        kOrganiserGroup));
    run(fmt::format(
        "INSERT INTO group_parties (group_id, host_user_id, title, status, visibility, created_at) SELECT '{}', id, "
        "CONCAT('Ouverte ', s.seq), 'open', 'group', NOW() - INTERVAL 30 DAY - INTERVAL s.seq MINUTE FROM users JOIN "
        "seq_1_to_2 s WHERE username = 'organiser'",
        kOrganiserGroup));
    run(fmt::format(
        "INSERT INTO group_parties (group_id, party_type, host_user_id, title, status, visibility, created_at) "
        "SELECT '{}', 'tournament', u.id, CONCAT('Tournoi fini ', s.seq), 'ended', 'group', NOW() - INTERVAL s.seq "
        "SECOND FROM users u JOIN seq_1_to_{} s WHERE u.username = 'organiser'",
        kOrganiserGroup, kOrganiserEnded));
    run("ANALYZE TABLE group_parties, group_members");
}

// The ended tournaments are each for one of five games.
void add_tournament_games(qzn::db::Connection& conn) {
    qzn::db::LongStatements long_statements;
    conn.exec_text(fmt::format(
        "UPDATE group_parties SET game_slug = CONCAT('game-', id % {}) WHERE party_type = 'tournament' AND status = "
        "'ended'",
        kTournamentGames));
    conn.exec_text("ANALYZE TABLE group_parties");
}

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    // Each statement writes up to a hundred thousand rows: longer than the
    // server lets an ordinary statement run on a loaded machine.
    qzn::db::LongStatements long_statements;
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO users (username, email, password) SELECT CONCAT('pu', seq), CONCAT('pu', seq, '@bench.test'), "
        "'x' FROM seq_0_to_{}",
        kUsers - 1));
    run("INSERT INTO user_profiles (user_id, username_style) SELECT id, 'gold' FROM users WHERE username LIKE 'pu%'");
    run(fmt::format(
        "INSERT INTO `groups` (id, name, kind, is_official) SELECT CONCAT('PG', LPAD(seq, 10, '0')), IF(seq < {0}, "
        "CONCAT('Game ', seq), CONCAT('Groupe ', seq)), IF(seq < {0}, 'game', 'community'), seq < {0} FROM "
        "seq_0_to_{1}",
        kGames, kGroups - 1));
    // User n is in the ten groups (n + k * 2000) % 20000.
    run(fmt::format(
        "INSERT IGNORE INTO group_members (group_id, user_id, role) SELECT CONCAT('PG', LPAD((u.seq + k.seq * 2000) % "
        "{}, 10, '0')), u.seq + (SELECT MIN(id) FROM users WHERE username LIKE 'pu%'), 'member' FROM seq_0_to_{} u "
        "JOIN seq_0_to_{} k",
        kGroups, kUsers - 1, kGroupsPerUser - 1));
    // Open parties, a fifth of them public; then ended ones.
    run(fmt::format(
        "INSERT INTO group_parties (group_id, host_user_id, title, game_slug, status, capacity, visibility, "
        "public_code, created_at) SELECT CONCAT('PG', LPAD((seq * 4) % {0}, 10, '0')), (SELECT MIN(id) FROM users "
        "WHERE username LIKE 'pu%') + ((seq * 4) % {0}), CONCAT('Partie ', seq), CONCAT('game-', seq % {1}), 'open', "
        "8, IF(seq % 5 = 0, 'public', 'group'), CONCAT('O', LPAD(seq, 7, '0')), NOW() - INTERVAL seq MINUTE FROM "
        "seq_0_to_{2}",
        kGroups, kGames, kOpenParties - 1));
    run(fmt::format(
        "INSERT INTO group_parties (group_id, host_user_id, title, status, visibility, public_code, created_at) "
        "SELECT CONCAT('PG', LPAD((seq * 3) % {0}, 10, '0')), (SELECT MIN(id) FROM users WHERE username LIKE 'pu%') + "
        "seq, CONCAT('Finie ', seq), 'ended', 'public', CONCAT('E', LPAD(seq, 7, '0')), NOW() - INTERVAL seq SECOND "
        "FROM seq_0_to_{1}",
        kGroups, kEndedParties - 1));
    run(fmt::format(
        "INSERT INTO group_parties (group_id, party_type, host_user_id, title, status, visibility, public_code, "
        "created_at) SELECT CONCAT('PG', LPAD((seq * 7) % {0}, 10, '0')), 'tournament', (SELECT MIN(id) FROM users "
        "WHERE username LIKE 'pu%') + seq % {1}, CONCAT('Tournoi ', seq), 'ended', 'public', CONCAT('T', LPAD(seq, "
        "7, '0')), NOW() - INTERVAL seq * 5 SECOND FROM seq_0_to_{2}",
        kGroups, kUsers, kEndedTournaments - 1));
    // The host and three members of its group in each open party.
    run(fmt::format(
        "INSERT IGNORE INTO group_party_members (party_id, user_id) SELECT p.id, m.user_id FROM group_parties p JOIN "
        "group_members m ON m.group_id = p.group_id WHERE p.status = 'open' AND m.user_id % 50 < {}",
        kPartySize));
    run("INSERT IGNORE INTO group_party_members (party_id, user_id) SELECT id, host_user_id FROM group_parties WHERE "
        "status = 'open'");
    run("INSERT INTO party_roles (party_id, name, color, permissions, position, is_default) SELECT p.id, r.name, "
        "r.color, r.bits, r.pos, r.pos = 3 FROM group_parties p JOIN (SELECT 'owner' AS name, '#f59e0b' AS color, 255 "
        "AS bits, 0 AS pos UNION ALL SELECT 'admin', '#ef4444', 31, 1 UNION ALL SELECT 'modérateur', '#3b82f6', 19, 2 "
        "UNION ALL SELECT 'membre', '', 3, 3) r WHERE p.status = 'open'");
    run("INSERT IGNORE INTO party_role_members (party_id, user_id, role_id) SELECT p.id, p.host_user_id, r.id FROM "
        "group_parties p JOIN party_roles r ON r.party_id = p.id AND r.name = 'owner'");
    run("ANALYZE TABLE users, user_profiles, `groups`, group_members, group_parties, group_party_members, "
        "party_roles, party_role_members");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        // Every module's tables and late columns (the groups' kind, the users' tier and nickname).
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_party_tables(ctx);
        qzn::ensure_party_roles_tables(ctx);
        qzn::ensure_party_group_slug_column(ctx);
        qzn::ensure_party_listing_indexes(ctx);
        qzn::ensure_username_style_column(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM group_parties")->i64(0) == 0) seed(*conn);
        if (conn->query_one("SELECT COUNT(*) FROM group_parties WHERE party_type = 'tournament' AND game_slug = "
                            "'game-0'")
                ->i64(0) == 0)
            add_tournament_games(*conn);
        if (conn->query_one("SELECT COUNT(*) FROM users WHERE username = 'organiser'")->i64(0) == 0)
            seed_organiser(*conn);
        out.organiser =
            static_cast<std::int32_t>(conn->query_one("SELECT id FROM users WHERE username = 'organiser'")->i64(0));
        out.organiser_token = qzn::generate_session_token();
        auto row = conn->query_one(
            "SELECT pm.party_id, pm.user_id FROM group_party_members pm JOIN group_parties p ON p.id = pm.party_id "
            "WHERE p.status = 'open' AND p.visibility = 'group' AND pm.user_id <> p.host_user_id ORDER BY pm.party_id "
            "LIMIT 1");
        out.party = row->i64(0);
        out.client = row->i32(1);
        out.party_group = conn->query_one("SELECT group_id FROM group_parties WHERE id = ?", out.party)->str(0);
        out.token = qzn::generate_session_token();
        out.game_member = static_cast<std::int32_t>(
            conn->query_one("SELECT MIN(user_id) FROM group_members WHERE group_id = 'PG0000000000'")->i64(0));
        out.game_token = qzn::generate_session_token();
        auto& sessions = *out.backend->runtime.states.find<qzn::SessionState>();
        qzn::insert_session(sessions, out.token, out.client, "client");
        qzn::insert_session(sessions, out.game_token, out.game_member, "client");
        qzn::insert_session(sessions, out.organiser_token, out.organiser, "organiser");
        return out;
    }();
    return w;
}

struct Case {
    const char* label;
    const char* command;
    double period_seconds;  // how often a screen calls it
    std::function<json(const World&)> args;
    std::function<std::string(const World&)> raw;  // the same rows, read by one plain statement
    std::int64_t max_rows;                         // the most rows one call may read of a table
    // Checked under statistics that mislead too (`check_rows_read`).
    bool every_statistics = true;
};

json on_party(const World& w) {
    return json{{"token", w.token}, {"partyId", w.party}};
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"global_list", "parties_global_list", 6.0,
         [](const World& w) {
             return json{{"token", w.token}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT p.*, u.username, g.name, g.icon FROM group_parties p JOIN users u ON u.id = p.host_user_id "
                 "LEFT JOIN `groups` g ON g.id = p.group_id WHERE p.status <> 'ended' AND (p.visibility = 'public' OR "
                 "p.host_user_id = {0} OR p.group_id IN (SELECT group_id FROM group_members WHERE user_id = {0})) "
                 "ORDER BY p.created_at DESC LIMIT 200",
                 w.client);
         },
         5000},
        // 100,000 ended parties of the one group the caller is in, all hosted
        // by him, newer than its two live ones: the list walks none of them.
        {"organiser_global_list", "parties_global_list", 6.0,
         [](const World& w) {
             return json{{"token", w.organiser_token}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT p.*, u.username FROM group_parties p JOIN users u ON u.id = p.host_user_id WHERE p.status "
                 "<> 'ended' AND (p.visibility = 'public' OR p.host_user_id = {0} OR p.group_id = '{1}') ORDER BY "
                 "p.created_at DESC LIMIT 200",
                 w.organiser, kOrganiserGroup);
         },
         5000},
        {"party_get", "group_party_get", 5.0, on_party,
         [](const World& w) {
             return fmt::format(
                 "SELECT p.*, u.username, (SELECT COUNT(*) FROM group_party_members m WHERE m.party_id = p.id) FROM "
                 "group_parties p JOIN users u ON u.id = p.host_user_id WHERE p.id = {}",
                 w.party);
         },
         100},
        {"party_members", "group_party_members", 10.0, on_party,
         [](const World& w) {
             return fmt::format(
                 "SELECT m.user_id, u.username, u.nickname, u.avatar_url, m.joined_at FROM group_party_members m JOIN "
                 "users u ON u.id = m.user_id WHERE m.party_id = {} ORDER BY m.joined_at",
                 w.party);
         },
         100},
        {"party_roles", "party_roles_list", 10.0, on_party,
         [](const World& w) {
             return fmt::format(
                 "SELECT id, party_id, name, color, permissions, position, is_default, emoji FROM party_roles WHERE "
                 "party_id = {} ORDER BY position, id",
                 w.party);
         },
         100},
        // Read when a group's page opens: counted here once a minute.
        {"group_list", "group_party_list", 60.0,
         [](const World& w) {
             return json{{"token", w.token}, {"groupId", w.party_group}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT p.*, u.username FROM group_parties p JOIN users u ON u.id = p.host_user_id WHERE p.group_id "
                 "= '{}' AND p.status <> 'ended' ORDER BY p.created_at DESC LIMIT 100",
                 w.party_group);
         },
         // A page of 100 parties, each with its members counted (a party of
         // this world holds its whole group of 50, or its host alone).
         6000},
        // The official group of 'game-0': 20,000 ended tournaments of its
        // game, newer than its live parties, lie on the way of its list.
        {"game_group_list", "group_party_list", 60.0,
         [](const World& w) {
             return json{{"token", w.game_token}, {"groupId", "PG0000000000"}};
         },
         [](const World&) {
             return std::string(
                 "SELECT p.*, u.username FROM group_parties p JOIN users u ON u.id = p.host_user_id WHERE "
                 "(p.group_id = 'PG0000000000' OR (p.visibility = 'public' AND p.game_slug = 'game-0')) AND p.status "
                 "<> 'ended' ORDER BY p.created_at DESC LIMIT 100");
         },
         6000},
    };
    return all;
}

void BM_Parties(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    qzn::bench::time_against_raw(state, *w.backend, c.command, c.args(w), c.raw(w));
}
BENCHMARK(BM_Parties)->DenseRange(0, 6)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Not a timing: one call of each command with the general log on; counts the
// statements per call and the statements per second of one client with the
// party screen open, and fails when a plan reads a whole table or a call more
// rows of one table than its bound.
void BM_PartiesStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) {
        qzn::insert_session(sessions, w.token, w.client, "client");
        qzn::insert_session(sessions, w.game_token, w.game_member, "client");
        qzn::insert_session(sessions, w.organiser_token, w.organiser, "organiser");
    };
    qzn::bench::trace_polled_cases(state, *w.backend, sign_in, cases(), w);
}
BENCHMARK(BM_PartiesStatementsAndPlans)->Iterations(1);

}  // namespace parties_bench

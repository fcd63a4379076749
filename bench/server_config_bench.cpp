// Party game-server settings at size: 50,000 dedicated parties, each with an
// RCON and an SFTP configuration row, hosted by 5,000 users of one group.
// `party_rcon_config_get` and `party_sftp_config_get` run through the
// dispatcher for a party of the client's and are compared with the raw
// statement of the same read (p50, p95, p99). The commands also ask this
// machine's credential store whether a password is kept for the row, which
// the raw statement does not. One call of each is traced through the
// server's general log: its statements and the plan of each, which must read
// no table whole (the configurations are found by their party key).
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include <functional>
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "groups/group_schema.hpp"
#include "parties/party_roles.hpp"
#include "parties/party_tables.hpp"
#include "servers/party_rcon_config.hpp"
#include "servers/party_sftp_config.hpp"

namespace server_config_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kUsers = 5'000;
constexpr int kParties = 50'000;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t client = 0;
    std::int64_t party = 0;
    std::string token;
};

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO users (username, email, password) SELECT CONCAT('su', seq), CONCAT('su', seq, '@bench.test'), "
        "'x' FROM seq_0_to_{}",
        kUsers - 1));
    run("INSERT INTO `groups` (id, name, created_by) SELECT 'SRV', 'Serveurs', MIN(id) FROM users WHERE username LIKE "
        "'su%'");
    run(fmt::format(
        "INSERT INTO group_parties (group_id, party_type, host_user_id, title, visibility, public_code) SELECT 'SRV', "
        "'dedicated', (SELECT MIN(id) FROM users WHERE username LIKE 'su%') + seq % {}, CONCAT('Serveur ', seq), "
        "'group', LEFT(MD5(seq), 8) FROM seq_0_to_{}",
        kUsers, kParties - 1));
    run("INSERT INTO party_rcon_configs (party_id, game, host, port, password_keychain_key) SELECT id, 'cs2', "
        "CONCAT('10.0.', id % 250, '.', id % 200), 27015, CONCAT('party-rcon-', id) FROM group_parties WHERE group_id "
        "= 'SRV'");
    run("INSERT INTO party_sftp_configs (party_id, protocol, host, port, username, base_path, password_keychain_key) "
        "SELECT id, 'sftp', CONCAT('10.0.', id % 250, '.', id % 200), 22, 'jeu', '/srv/game', CONCAT('party-sftp-', "
        "id) FROM group_parties WHERE group_id = 'SRV'");
    run("UPDATE group_parties p JOIN party_rcon_configs c ON c.party_id = p.id SET p.rcon_config_id = c.id");
    run("ANALYZE TABLE users, `groups`, group_parties, party_rcon_configs, party_sftp_configs");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_groups_schema(ctx);
        qzn::ensure_party_tables(ctx);
        qzn::ensure_party_roles_tables(ctx);
        qzn::ensure_party_rcon_table(ctx);
        qzn::ensure_party_sftp_table(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM party_rcon_configs")->i64(0) == 0) seed(*conn);
        const auto row = conn->query_one(
            "SELECT id, host_user_id FROM group_parties WHERE group_id = 'SRV' ORDER BY id LIMIT 1 OFFSET 25000");
        out.party = row->i64(0);
        out.client = row->i32(1);
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.client, "client");
        return out;
    }();
    return w;
}

struct Case {
    const char* label;
    const char* command;
    std::function<json(const World&)> args;
    std::function<std::string(const World&)> raw;  // the same row, read by one plain statement
};

json on_party(const World& w) {
    return json{{"token", w.token}, {"partyId", w.party}};
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"party_rcon_config_get", "party_rcon_config_get", on_party,
         [](const World& w) {
             return fmt::format(
                 "SELECT id, party_id, game, host, port, password_keychain_key, created_at, updated_at FROM "
                 "party_rcon_configs WHERE party_id = {} LIMIT 1",
                 w.party);
         }},
        {"party_sftp_config_get", "party_sftp_config_get", on_party,
         [](const World& w) {
             return fmt::format(
                 "SELECT id, party_id, protocol, host, port, username, base_path, password_keychain_key, created_at, "
                 "updated_at FROM party_sftp_configs WHERE party_id = {} LIMIT 1",
                 w.party);
         }},
    };
    return all;
}

void BM_ServerConfig(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    qzn::bench::time_against_raw(state, *w.backend, c.command, c.args(w), c.raw(w));
}
BENCHMARK(BM_ServerConfig)->DenseRange(0, 1)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Not a timing: one call of each command with the general log on; counts the
// statements per call and fails when a plan reads a whole table.
void BM_ServerConfigStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) {
        qzn::insert_session(sessions, w.token, w.client, "client");
    };
    qzn::bench::trace_cases(state, *w.backend, sign_in, cases(), w);
}
BENCHMARK(BM_ServerConfigStatementsAndPlans)->Iterations(1);

}  // namespace server_config_bench

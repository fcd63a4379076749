// Party voice channels at size: 1,000 parties of eight members, each with a
// voice channel where its members are present and about fifty signals wait.
// One member of one party polls as the voice tab does: the participant list
// every 3 s, the heartbeat every 15 s (which checks the channel's rules
// again), the signal collection every 1.5 s. Each command runs through the
// dispatcher and is compared with the raw statement of the same work (p50,
// p95, p99). One call of each is traced through the server's general log: its
// statements (from which the statements per second of one client follow) and
// the plan of each, which must read no table whole; the collection must read
// by `idx_pvs_target`.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include <functional>
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "parties/party_channel_perms.hpp"
#include "parties/party_chat_tables.hpp"
#include "parties/party_roles.hpp"
#include "parties/party_tables.hpp"
#include "parties/party_voice.hpp"
#include "staff/sanctions.hpp"

namespace party_voice_bench {

using qzn::json;
using qzn::bench::bench_url;
using qzn::bench::dispatch;

constexpr int kParties = 1'000;
constexpr int kPartySize = 8;
constexpr int kSignalsPerMember = 6;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t client = 0;
    std::int64_t channel = 0;
    std::string token;
};

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO users (username, email, password) SELECT CONCAT('pv', seq), CONCAT('pv', seq, '@bench.test'), "
        "'x' FROM seq_0_to_{}",
        kParties * kPartySize - 1));
    run(fmt::format("INSERT INTO `groups` (id, name) SELECT CONCAT('PVG', seq), CONCAT('Vocal ', seq) FROM seq_0_to_{}",
                    kParties / 10 - 1));
    // Party n is hosted by user 8n and holds users 8n to 8n + 7.
    run(fmt::format(
        "INSERT INTO group_parties (group_id, host_user_id, title, status, visibility, public_code) SELECT "
        "CONCAT('PVG', seq % {0}), (SELECT MIN(id) FROM users WHERE username LIKE 'pv%') + seq * {1}, CONCAT('Voix ', "
        "seq), 'open', 'group', CONCAT('V', LPAD(seq, 7, '0')) FROM seq_0_to_{2}",
        kParties / 10, kPartySize, kParties - 1));
    run(fmt::format(
        "INSERT INTO group_party_members (party_id, user_id) SELECT p.id, p.host_user_id + s.seq FROM group_parties p "
        "JOIN seq_0_to_{} s WHERE p.title LIKE 'Voix %'",
        kPartySize - 1));
    run("INSERT INTO party_channels (party_id, name, position, is_default, kind) SELECT id, 'général', 0, 1, 'hybrid' "
        "FROM group_parties WHERE title LIKE 'Voix %'");
    run("INSERT INTO party_channels (party_id, name, position, is_default, kind) SELECT id, 'texte', 1, 0, 'text' "
        "FROM group_parties WHERE title LIKE 'Voix %'");
    run("INSERT INTO party_voice_presence (channel_id, user_id, last_ping_at) SELECT c.id, m.user_id, NOW() FROM "
        "party_channels c JOIN group_party_members m ON m.party_id = c.party_id WHERE c.kind = 'hybrid'");
    run(fmt::format(
        "INSERT INTO party_voice_signals (channel_id, from_user, to_user, kind, payload) SELECT p.channel_id, 0, "
        "p.user_id, 'ice', REPEAT('c', 200) FROM party_voice_presence p JOIN seq_1_to_{}",
        kSignalsPerMember));
    run("ANALYZE TABLE party_voice_presence, party_voice_signals, party_channels, group_party_members, group_parties, "
        "users");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        // The late columns of users (the avatar) and every party table.
        qzn::ensure_schema_all(ctx);
        qzn::ensure_party_tables(ctx);
        qzn::ensure_party_roles_tables(ctx);
        qzn::ensure_party_chat_tables(ctx);
        qzn::ensure_party_channel_perms_table(ctx);
        qzn::ensure_sanctions_table(ctx);
        qzn::ensure_party_voice_tables(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM party_voice_presence")->i64(0) == 0) seed(*conn);
        auto row = conn->query_one(
            "SELECT p.channel_id, p.user_id FROM party_voice_presence p JOIN party_channels c ON c.id = p.channel_id "
            "JOIN group_parties g ON g.id = c.party_id WHERE g.title = 'Voix 500' ORDER BY p.user_id DESC LIMIT 1");
        out.channel = row->i64(0);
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
    double period_seconds;  // how often the voice tab calls it
    std::function<json(const World&)> args;
    std::function<std::string(const World&)> raw;  // the same work, as one statement
    std::int64_t max_rows;                         // the most rows one call may read of a table
};

json on_channel(const World& w) {
    return json{{"token", w.token}, {"channelId", w.channel}};
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"voice_list", "party_voice_list", 3.0, on_channel,
         [](const World& w) {
             return fmt::format(
                 "SELECT p.channel_id, p.user_id, p.muted, p.deafened, p.joined_at, p.last_ping_at, u.username, "
                 "u.avatar_url FROM party_voice_presence p JOIN users u ON u.id = p.user_id WHERE p.channel_id = {} "
                 "ORDER BY p.joined_at",
                 w.channel);
         },
         1000},
        {"voice_ping", "party_voice_ping", 15.0, on_channel,
         [](const World& w) {
             return fmt::format(
                 "UPDATE party_voice_presence SET last_ping_at = NOW() WHERE channel_id = {} AND user_id = {}",
                 w.channel, w.client);
         },
         1000},
        {"voice_consume", "party_voice_consume_signals", 1.5, on_channel,
         [](const World& w) {
             return fmt::format(
                 "SELECT id, from_user, kind, payload, created_at FROM party_voice_signals WHERE channel_id = {} AND "
                 "to_user = {} ORDER BY id LIMIT 200",
                 w.channel, w.client);
         },
         1000},
    };
    return all;
}

void BM_PartyVoice(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    qzn::bench::time_against_raw(state, *w.backend, c.command, c.args(w), c.raw(w));
}
BENCHMARK(BM_PartyVoice)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Not a timing: one call of each command with the general log on; counts the
// statements per call and per second of one polling client, fails when a plan
// reads a whole table or a call more rows of one table than its bound, and
// shows the collection's plan on its index.
void BM_PartyVoiceStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) {
        qzn::insert_session(sessions, w.token, w.client, "client");
    };
    qzn::bench::trace_polled_cases(state, *w.backend, sign_in, cases(), w);
    auto conn = w.backend->runtime.pool.get()->acquire();
    const auto plans = conn->query_text(fmt::format(
        "EXPLAIN SELECT id, from_user, kind, payload FROM party_voice_signals WHERE channel_id = {} AND to_user = {} "
        "ORDER BY id ASC LIMIT 200",
        w.channel, w.client));
    const auto* plan = plans.empty() ? nullptr : &plans.front();
    const auto key = plan ? plan->opt_str("key").value_or("-") : std::string("-");
    std::cerr << "[plan] collection reads by " << key << "\n";
    if (key != "idx_pvs_target") state.SkipWithError("the collection does not read by idx_pvs_target");
}
BENCHMARK(BM_PartyVoiceStatementsAndPlans)->Iterations(1);

}  // namespace party_voice_bench

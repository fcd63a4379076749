// One-to-one calls at size: 100,000 invitations among 20,000 users (a few
// hundred of them ringing, some of those past the 60-second expiry), 2,000
// calls in progress with both parties present and 30 signals waiting in
// each. One caller polls as the screens do: the incoming calls (with the
// expiry every client runs first) every 3 s, the participant list every 3 s,
// the heartbeat every 15 s and the signal collection every 1.5 s. Each
// command runs through the dispatcher and is compared with the raw statement
// of the same read (p50, p95, p99); one call of each is traced through the
// server's general log, its statements counted and the plan of each read
// checked for whole-table reads. Needs QZN_DB_URL (an empty or already
// seeded database of its own, on an account that may switch the general log).
#include <benchmark/benchmark.h>

#include <functional>
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "social/call_invites.hpp"
#include "social/friendships.hpp"

namespace calls_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kUsers = 20'000;
constexpr int kInvites = 100'000;
constexpr int kLiveCalls = 2'000;
constexpr int kSignalsPerCall = 30;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t client = 0;  // a party of a call in progress
    std::int64_t call = 0;
    std::string token;
};

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO users (username, email, password) SELECT CONCAT('cl', seq), CONCAT('cl', seq, '@bench.test'), "
        "'x' FROM seq_0_to_{}",
        kUsers - 1));
    // Pairs (a, a + k): invitation n joins user n % users and user (n % users)
    // + 1 + n / users, so every pair is distinct. Most are old and over; a few
    // hundred still ring, half of them rung more than a minute ago.
    run(fmt::format(
        "INSERT IGNORE INTO call_invites (call_session_id, from_user, to_user, video, status, created_at, updated_at) "
        "SELECT (CAST(LEAST(a.id, b.id) AS SIGNED) << 32) + GREATEST(a.id, b.id), a.id, b.id, s.seq % 2, "
        "ELT(1 + s.seq % 4, 'ended', 'declined', 'cancelled', 'ended'), NOW() - INTERVAL 2 DAY, NOW() - INTERVAL 1 DAY "
        "FROM seq_0_to_{} s JOIN (SELECT id, ROW_NUMBER() OVER (ORDER BY id) - 1 AS n FROM users WHERE username LIKE "
        "'cl%') a ON a.n = s.seq % {} JOIN (SELECT id, ROW_NUMBER() OVER (ORDER BY id) - 1 AS n FROM users WHERE "
        "username LIKE 'cl%') b ON b.n = (s.seq % {} + 1 + s.seq DIV {}) % {}",
        kInvites - 1, kUsers, kUsers, kUsers, kUsers));
    run("UPDATE call_invites SET status = 'ringing', updated_at = IF(call_session_id % 2 = 0, NOW() - INTERVAL 5 "
        "SECOND, NOW() - INTERVAL 90 SECOND) WHERE call_session_id % 331 = 0");
    run(
        fmt::format("UPDATE call_invites SET status = 'accepted', updated_at = NOW() WHERE status <> 'ringing' ORDER "
                    "BY call_session_id LIMIT {}",
                    kLiveCalls));
    run("INSERT INTO call_voice_presence (call_session_id, user_id) SELECT call_session_id, from_user FROM "
        "call_invites WHERE status = 'accepted' UNION ALL SELECT call_session_id, to_user FROM call_invites WHERE "
        "status = 'accepted'");
    run(fmt::format(
        "INSERT INTO call_voice_signals (call_session_id, from_user, to_user, kind, payload) SELECT p.call_session_id, "
        "0, p.user_id, 'ice', REPEAT('c', 200) FROM call_voice_presence p JOIN seq_1_to_{} s",
        kSignalsPerCall / 2));
    // The measured caller's friendships: it takes no part in the polls, but a
    // block check reads it on every voice command.
    run("INSERT IGNORE INTO friendships (user_a, user_b, status, initiator) SELECT LEAST(from_user, to_user), "
        "GREATEST(from_user, to_user), 'accepted', from_user FROM call_invites WHERE status = 'accepted'");
    run("ANALYZE TABLE call_invites, call_voice_presence, call_voice_signals, friendships, users");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_call_tables(ctx);
        qzn::ensure_friendships_table(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM call_invites")->i64(0) == 0) seed(*conn);
        auto row = conn->query_one(
            "SELECT call_session_id, to_user FROM call_invites WHERE status = 'accepted' ORDER BY call_session_id "
            "LIMIT 1");
        out.call = row->i64(0);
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
    double period_seconds;  // how often a screen calls it
    std::function<json(const World&)> args;
    std::function<std::string(const World&)> raw;  // the same read, as one statement
    std::int64_t max_rows;                         // the most rows one call may read of a table
};

json in_call(const World& w) {
    return json{{"token", w.token}, {"callSessionId", w.call}};
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"call_inbox", "call_inbox", 3.0,
         [](const World& w) {
             return json{{"token", w.token}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT ci.call_session_id, ci.from_user, u.username, u.avatar_url, ci.video, ci.created_at FROM "
                 "call_invites ci JOIN users u ON u.id = ci.from_user WHERE ci.to_user = {} AND ci.status = 'ringing' "
                 "ORDER BY ci.updated_at DESC",
                 w.client);
         },
         1000},
        {"call_voice_list", "call_voice_list", 3.0, in_call,
         [](const World& w) {
             return fmt::format(
                 "SELECT p.call_session_id, p.user_id, p.muted, p.deafened, p.joined_at, p.last_ping_at, u.username, "
                 "u.avatar_url FROM call_voice_presence p JOIN users u ON u.id = p.user_id WHERE p.call_session_id = "
                 "{} ORDER BY p.joined_at",
                 w.call);
         },
         1000},
        {"call_voice_ping", "call_voice_ping", 15.0, in_call,
         [](const World& w) {
             return fmt::format(
                 "UPDATE call_voice_presence SET last_ping_at = NOW() WHERE call_session_id = {} AND user_id = {}",
                 w.call, w.client);
         },
         1000},
        {"call_voice_consume", "call_voice_consume_signals", 1.5, in_call,
         [](const World& w) {
             return fmt::format(
                 "SELECT id, from_user, kind, payload, created_at FROM call_voice_signals WHERE call_session_id = {} "
                 "AND to_user = {} ORDER BY id LIMIT 200",
                 w.call, w.client);
         },
         1000},
    };
    return all;
}

void BM_Calls(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    qzn::bench::time_against_raw(state, *w.backend, c.command, c.args(w), c.raw(w));
}
BENCHMARK(BM_Calls)->DenseRange(0, 3)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The expiry every client runs before reading its incoming calls, alone.
void BM_RingExpiry(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    auto pool = w.backend->runtime.pool.get();
    for (auto _ : state) {
        pool->acquire()->exec_text(
            "UPDATE call_invites SET status = 'cancelled' WHERE status = 'ringing' AND updated_at < NOW() - INTERVAL "
            "60 SECOND");
    }
    const auto plan = pool->acquire()->query_text(
        "EXPLAIN UPDATE call_invites SET status = 'cancelled' WHERE status = 'ringing' AND updated_at < NOW() - "
        "INTERVAL 60 SECOND");
    const auto type = plan.empty() ? std::string("-") : plan[0].opt_str("type").value_or("-");
    std::cerr << "[plan] ring expiry: " << type
              << " key=" << (plan.empty() ? "-" : plan[0].opt_str("key").value_or("-")) << "\n";
    if (type == "ALL") state.SkipWithError("the ring expiry reads the whole table");
}
BENCHMARK(BM_RingExpiry)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Not a timing: one call of each command with the general log on; counts the
// statements per call, the statements per second of one caller polling at the
// screens' pace, and fails when a plan reads a whole table or a call more rows
// of one table than its bound.
void BM_CallsStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) {
        qzn::insert_session(sessions, w.token, w.client, "client");
    };
    qzn::bench::trace_polled_cases(state, *w.backend, sign_in, cases(), w);
}
BENCHMARK(BM_CallsStatementsAndPlans)->Iterations(1);

}  // namespace calls_bench

// Party invitations and the single runner of the background loops, at size:
// 100,000 users, 20,000 groups, 1,000,000 group memberships, 5,000 open
// parties with 50,000 invitations (a third still pending).
// - The invitation inbox, which every signed-in client polls every 5 s, runs
//   through the dispatcher and is compared with its raw statement; one call is
//   traced through the server's general log (statements, plans without a
//   whole-table read).
// - The loop turn: 1,000 simulated clients tick a 1 s loop, each at its own
//   phase, for several periods; the passes they run are counted (one per
//   period is the goal), and a tick that does not run is traced (one primary
//   key read).
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include <atomic>
#include <iostream>
#include <thread>

#include "app/tasks.hpp"
#include "bench_support.hpp"
#include "core/session.hpp"
#include "parties/party_tables.hpp"

namespace party_tasks_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kUsers = 100'000;
constexpr int kGroups = 20'000;
constexpr int kMembershipsPerUser = 10;
constexpr int kParties = 5'000;
constexpr int kInvitationsPerParty = 10;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t client = 0;  // a user with pending invitations
    std::string token;
};

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO users (username, email, password, last_login_at) SELECT CONCAT('pt', seq), CONCAT('pt', seq, "
        "'@bench.test'), 'x', NOW() FROM seq_0_to_{}",
        kUsers - 1));
    run(fmt::format(
        "INSERT INTO `groups` (id, name, created_by) SELECT CONCAT('PTG', seq), CONCAT('Groupe ', seq), 1 FROM "
        "seq_0_to_{}",
        kGroups - 1));
    // Ten groups per user: user n is in groups (n + k * 2003) % 20000.
    run(fmt::format(
        "INSERT IGNORE INTO group_members (group_id, user_id, role) SELECT CONCAT('PTG', (u.id + k.seq * 2003) % {}), "
        "u.id, 'member' FROM users u JOIN seq_0_to_{} k WHERE u.username LIKE 'pt%'",
        kGroups, kMembershipsPerUser - 1));
    run(fmt::format(
        "INSERT INTO group_parties (group_id, party_type, host_user_id, title, status, visibility, public_code) SELECT "
        "CONCAT('PTG', seq * 4), 'community', (SELECT MIN(id) FROM users) + seq * 20, CONCAT('Partie ', seq), 'open', "
        "IF(seq % 3 = 0, 'public', 'group'), CONCAT('B', LPAD(seq, 7, '0')) FROM seq_0_to_{}",
        kParties - 1));
    run("INSERT INTO group_party_members (party_id, user_id) SELECT id, host_user_id FROM group_parties");
    // Ten invitations per party to users spread over the table; one in three
    // still pending.
    run(fmt::format(
        "INSERT INTO party_invitations (party_id, from_user_id, to_user_id, status, created_at) SELECT p.id, "
        "p.host_user_id, (SELECT MIN(id) FROM users) + (p.id * 37 + s.seq * 7919) % {}, IF((p.id + s.seq) % 3 = 0, "
        "'pending', 'declined'), NOW() - INTERVAL (p.id + s.seq) MINUTE FROM group_parties p JOIN seq_0_to_{} s",
        kUsers, kInvitationsPerParty - 1));
    run("ANALYZE TABLE users, `groups`, group_members, group_parties, group_party_members, party_invitations");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_party_tables(ctx);
        qzn::ensure_party_invitations_table(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM party_invitations")->i64(0) == 0) seed(*conn);
        out.client = conn->query_one(
                             "SELECT to_user_id FROM party_invitations WHERE status = 'pending' GROUP BY to_user_id "
                             "ORDER BY COUNT(*) DESC, to_user_id LIMIT 1")
                         ->i32(0);
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.client, "client");
        return out;
    }();
    return w;
}

std::string raw_inbox(const World& w) {
    return fmt::format(
        "SELECT i.id, i.party_id, p.title, p.public_code, i.from_user_id, uf.username, i.to_user_id, i.status, "
        "i.created_at FROM party_invitations i JOIN group_parties p ON p.id = i.party_id JOIN users uf ON uf.id = "
        "i.from_user_id WHERE i.to_user_id = {} AND i.status = 'pending' ORDER BY i.created_at DESC LIMIT 100",
        w.client);
}

void BM_InviteInbox(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("party_invite_inbox");
    qzn::bench::time_against_raw(state, *w.backend, "party_invite_inbox", json{{"token", w.token}}, raw_inbox(w));
}
BENCHMARK(BM_InviteInbox)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Not a timing: one inbox call with the general log on; its statements and
// plans, none of which may read a whole table, and the rows it reads of each
// table, which must stay within the page it answers.
void BM_InboxStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) {
        qzn::insert_session(sessions, w.token, w.client, "client");
    };
    qzn::bench::trace_statements(state, *w.backend, sign_in, [&](qzn::db::Connection& conn, qzn::Backend& traced) {
        // The parties screen's inboxes, each polled every 5 s: invitations
        // and the host transfers offered to the client.
        const json args{{"token", w.token}};
        return qzn::bench::trace_call(conn, traced, state, "invite_inbox", "party_invite_inbox", args) +
               qzn::bench::check_rows_read(conn, traced, state, "invite_inbox", "party_invite_inbox", args, 1000) +
               qzn::bench::trace_call(conn, traced, state, "transfer_inbox", "group_party_transfer_inbox", args) +
               qzn::bench::check_rows_read(conn, traced, state, "transfer_inbox", "group_party_transfer_inbox", args,
                                           1000);
    });
    // Every signed-in client polls it every 5 s.
    state.counters["client_statements_per_s"] = state.counters["invite_inbox_statements"] / 5.0;
}
BENCHMARK(BM_InboxStatementsAndPlans)->Iterations(1);

// 1,000 clients tick a 1 s loop for a few periods, each at its own phase (the
// clients are simulated on a few back ends: a client's claim keeps no state
// of its own). One pass per period is the goal.
void BM_SingleRunner(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    constexpr int kClients = 1'000;
    constexpr int kPeriods = 5;
    constexpr auto kPeriod = std::chrono::seconds(1);
    std::vector<std::unique_ptr<qzn::Backend>> backends;
    for (int i = 0; i < 8; ++i) backends.push_back(std::make_unique<qzn::Backend>([] { return bench_url(); }, 2));
    const std::string loop = "bench_single_runner";
    {
        auto conn = w.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(w.backend->runtime, "bench");
        qzn::claim_loop_turn(ctx, loop, kPeriod);  // makes the table and the row
        // The first turn falls half a period into the run: the five periods
        // of ticks then hold five turns.
        conn->exec("UPDATE background_task_turns SET next_due_at = NOW(3) + INTERVAL 500000 MICROSECOND WHERE name = ?",
                   loop);
    }
    for (auto _ : state) {
        // Client c ticks at c ms past each period's start.
        const auto run = qzn::bench::simulate_ticking_clients(backends, loop, kPeriod, kClients, kPeriods,
                                                              std::chrono::milliseconds(1));
        state.counters["ticks"] = run.ticks;
        state.counters["passes"] = run.passes;
        state.counters["periods"] = kPeriods;
    }
}
BENCHMARK(BM_SingleRunner)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A tick that does not run: one statement, a primary-key read.
void BM_IdleTick(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const std::string loop = "bench_idle_tick";
    qzn::bench::trace_statements(
        state, *w.backend, [](qzn::SessionState&) {},
        [&](qzn::db::Connection& conn, qzn::Backend& traced) {
            qzn::Ctx warm(traced.runtime, "bench");
            qzn::claim_loop_turn(warm, loop, std::chrono::seconds(3600));
            const auto trace = qzn::bench::trace_once(conn, "idle_tick", [&] {
                qzn::Ctx ctx(traced.runtime, "bench");
                qzn::claim_loop_turn(ctx, loop, std::chrono::seconds(3600));
            });
            state.counters["idle_tick_statements"] = static_cast<double>(trace.statements);
            return trace.full_scans;
        });
}
BENCHMARK(BM_IdleTick)->Iterations(1);

}  // namespace party_tasks_bench

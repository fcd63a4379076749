// The platform's upkeep beside the users' calls, at size.
// - A password sign-in while another client runs the daily trust and gem
//   grants over every account, all of them due: the sign-in's p50/p95
//   against the grant's batches (each one's time, the slowest of them).
// - The staff deletion of an account with a long action log: the call's
//   own time, then every batch of the background deletion, each of which
//   must stay far inside the server's 12 s statement bound.
// Sizes: QZN_BENCH_DUE_ACCOUNTS accounts (default 100000; 1500000 for the
// full size) and QZN_BENCH_HISTORY_ROWS action-log rows (default 300000;
// 3000000 for the full size). Needs QZN_DB_URL (a scratch database).
#include <iostream>

#include "bench_support.hpp"
#include "core/account_deletion.hpp"
#include "core/account_upkeep.hpp"
#include "core/random.hpp"
#include "core/session.hpp"
#include "market/gems.hpp"

namespace account_upkeep_bench {

using qzn::json;
using qzn::bench::bench_url;
using qzn::bench::challenge_args;
using Ms = std::chrono::duration<double, std::milli>;

// Both benchmarks compare their slowest batch with this by >=, so a batch of exactly 12,000 ms
// already fails the run.
constexpr double kStatementBoundMs = 12'000;

// An unset or empty variable gives the fallback. std::stoll stops at the first character that is
// not a digit, so "2e6" reads as 2, and text with no leading number throws. Write sizes in plain
// digits.
std::int64_t size_from(const char* variable, std::int64_t fallback) {
    const char* text = std::getenv(variable);
    return text && *text ? std::stoll(text) : fallback;
}

// Rows in chunks, each statement far from any bound.
void insert_in_chunks(qzn::db::Connection& conn, std::int64_t total, std::int64_t chunk,
                      const std::function<std::string(std::int64_t from, std::int64_t to)>& statement) {
    // The ranges start at 1 and include both ends. A total of 250,000 in chunks of 100,000 gives 1
    // to 100,000, 100,001 to 200,000 and 200,001 to 250,000. A total of zero runs no statement.
    for (std::int64_t from = 1; from <= total; from += chunk)
        conn.exec_text(statement(from, std::min(total, from + chunk - 1)));
}

// Each call builds a Backend with a runtime of its own, so two clients in one process meet only in
// the database, as two separate servers would.
std::unique_ptr<qzn::Backend> client() {
    auto backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
    qzn::bench::prepare_database(backend->runtime);
    return backend;
}

// Setup makes the accounts due and registers one user, then a second thread grants while the
// measured loop signs that user in. The figures are worked out only after that thread has been
// joined.
void BM_SignInBesideTheDailyGrants(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    ::setenv("QZN_PWNED_RANGE_URL", "http://127.0.0.1:1", 0);
    ::setenv("QZN_PUBLIC_IP_URL", "http://127.0.0.1:1", 0);
    const auto accounts = size_from("QZN_BENCH_DUE_ACCOUNTS", 100'000);
    auto backend = client();
    auto granter = client();
    auto conn = backend->runtime.pool.get()->acquire();
    // The accounts stay in the database between runs, so only the shortfall is inserted.
    const auto seeded = conn->query_one("SELECT COUNT(*) FROM users WHERE email LIKE 'due%@bench.test'")->i64(0);
    if (seeded < accounts) {
        std::cerr << "[bench] seeding " << accounts - seeded << " accounts…\n";
        insert_in_chunks(*conn, accounts - seeded, 100'000, [&](std::int64_t from, std::int64_t to) {
            // The sequence restarts at 1 on each run, so the names are shifted by the number
            // already there. With 100,000 seeded and 150,000 wanted, seq 1 to 50,000 makes
            // due100001 to due150000.
            return fmt::format(
                "INSERT INTO users (username, email, password) SELECT CONCAT('due', {0} + seq), CONCAT('due', {0} + "
                "seq, '@bench.test'), 'x' FROM seq_{1}_to_{2}",
                seeded, from, to);
        });
    }
    // Every account due for both grants, and no run started today.
    const auto max_id = conn->query_one("SELECT MAX(id) FROM users")->i64(0);
    // BETWEEN includes both ends, hence the 19,999: the ranges run 0 to 19,999, then 20,000 to
    // 39,999, with no id updated twice. Gaps in the ids only make a statement smaller.
    for (std::int64_t from = 0; from <= max_id; from += 20'000) {
        conn->exec(
            "UPDATE users SET trust_score = 40, trust_last_grant_at = NOW() - INTERVAL 2 DAY, "
            "last_gems_grant_at = NOW() - INTERVAL 1 DAY WHERE id BETWEEN ? AND ?",
            from, from + 19'999);
    }
    // These statements, like the update above, act on the whole database and not just on the
    // seeded accounts, which is why it has to be a scratch one.
    conn->exec_text("DROP TABLE IF EXISTS daily_account_walks");
    conn->exec_text("TRUNCATE TABLE gems_ledger");
    conn->exec_text("TRUNCATE TABLE notifications");
    // Random parts keep a rerun on the same database from meeting the account an earlier run
    // registered.
    const std::string email = "signin-" + qzn::hex_encode(qzn::secure_random_bytes(6)) + "@example.com";
    qzn::bench::dispatch(*backend, "auth_register",
                         challenge_args({{"email", email},
                                         {"pseudo", "signin" + qzn::hex_encode(qzn::secure_random_bytes(4))},
                                         {"password", "correct horse"}}));

    // The other client's passes, one batch a call, timed one by one.
    std::atomic<bool> stop{false};
    // Only the grant thread writes this vector, and it is read after the join, so it needs no
    // lock. The stop flag is shared while both threads run and is therefore atomic.
    std::vector<double> batches;
    std::thread grants([&] {
        qzn::Ctx ctx(granter->runtime, "bench_grants");
        while (!stop.load()) {
            const auto started = std::chrono::steady_clock::now();
            // Both grants are called in every pass, even when one has already reported that it is
            // done. One recorded time therefore covers a trust call plus a gems call, and the
            // slowest figure is an upper limit for either.
            const bool trust_done = qzn::grant_daily_trust(ctx, std::chrono::milliseconds(0));
            const bool gems_done = qzn::grant_daily_gems(ctx, std::chrono::milliseconds(0));
            batches.push_back(Ms(std::chrono::steady_clock::now() - started).count());
            // Once both are done in the same pass the thread ends, and later sign-ins run with no
            // grant beside them. The account count has to be large enough for the grants to
            // outlast the sign-ins.
            if (trust_done && gems_done) break;
        }
    });
    std::vector<double> sign_ins;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        qzn::bench::dispatch(*backend, "auth_login", challenge_args({{"email", email}, {"password", "correct horse"}}));
        sign_ins.push_back(Ms(std::chrono::steady_clock::now() - started).count());
    }
    // The flag is read between passes, so the join waits for the pass in progress. Without the
    // join the vector could still be growing, and destroying a running std::thread ends the
    // process.
    stop.store(true);
    grants.join();
    std::sort(sign_ins.begin(), sign_ins.end());
    // If the sign-ins end before the first pass starts, there are no batches, and max_element
    // would return an end iterator that must not be read.
    const auto slowest_batch = batches.empty() ? 0.0 : *std::max_element(batches.begin(), batches.end());
    // An earlier, larger run may have left more accounts than were asked for. The update made
    // those due as well, so the larger number is the true load.
    state.counters["accounts"] = static_cast<double>(std::max(seeded, accounts));
    // The times are sorted, and with 40 sign-ins the indexes are 20 for the median and 40 * 95 /
    // 100 = 38, the second slowest, for the p95.
    state.counters["sign_in_p50_ms"] = sign_ins[sign_ins.size() / 2];
    state.counters["sign_in_p95_ms"] = sign_ins[sign_ins.size() * 95 / 100];
    state.counters["grant_batches"] = static_cast<double>(batches.size());
    state.counters["slowest_batch_ms"] = slowest_batch;
    if (slowest_batch >= kStatementBoundMs) state.SkipWithError("a grant batch reached the statement bound");
}
// The fixed count keeps the library from calling the function again with other iteration counts,
// which would repeat the whole setup.
BENCHMARK(BM_SignInBesideTheDailyGrants)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

void BM_DeletionOfALongHistory(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    const auto rows = size_from("QZN_BENCH_HISTORY_ROWS", 300'000);
    auto backend = client();
    auto conn = backend->runtime.pool.get()->acquire();
    const auto name = "heavy" + qzn::hex_encode(qzn::secure_random_bytes(4));
    conn->exec("INSERT INTO users (username, email, password) VALUES (?, CONCAT(?, '@bench.test'), 'x')", name, name);
    // The id is read back through the random name, which belongs to this run alone.
    const auto target = conn->query_one("SELECT id FROM users WHERE username = ?", name)->i32(0);
    const auto staff_name = "staff" + qzn::hex_encode(qzn::secure_random_bytes(4));
    conn->exec(
        "INSERT INTO users (username, email, password, staff_role) VALUES (?, CONCAT(?, '@bench.test'), 'x', "
        "'admin')",
        staff_name, staff_name);
    const auto staff = conn->query_one("SELECT id FROM users WHERE username = ?", staff_name)->i32(0);
    std::cerr << "[bench] seeding " << rows << " action-log rows…\n";
    // Each row is one second older than the one before, so 300,000 rows reach back about three and
    // a half days.
    insert_in_chunks(*conn, rows, 500'000, [&](std::int64_t from, std::int64_t to) {
        return fmt::format(
            "INSERT INTO user_action_log (user_id, action_type, recorded_at) SELECT {}, 'post_create', NOW() - "
            "INTERVAL seq SECOND FROM seq_{}_to_{}",
            target, from, to);
    });
    const auto token = qzn::generate_session_token();
    // The session goes straight into the store under the staff account's id, so no sign-in is
    // needed before the deletion call.
    qzn::insert_session(*backend->runtime.states.find<qzn::SessionState>(), token, staff, "staff");

    double call_ms = 0, slowest_batch = 0, total_ms = 0;
    std::int64_t batches = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        qzn::bench::dispatch(*backend, "admin_delete_user", {{"token", token}, {"targetUserId", target}});
        call_ms = Ms(std::chrono::steady_clock::now() - started).count();
        qzn::Ctx ctx(backend->runtime, "bench_deletion");
        // The loop ends when a call reports that nothing is left. That last call is counted and
        // timed too: three calls, the third returning true, give 3 batches.
        for (bool done = false; !done; ++batches) {
            const auto batch_started = std::chrono::steady_clock::now();
            done = qzn::purge_deleted_accounts(ctx, std::chrono::milliseconds(0));
            slowest_batch = std::max(slowest_batch, Ms(std::chrono::steady_clock::now() - batch_started).count());
        }
        // This runs from before the staff call to the end of the last batch, so it includes
        // call_ms.
        total_ms = Ms(std::chrono::steady_clock::now() - started).count();
    }
    // The log rows and the account row are added up, so the result is zero only when both are
    // gone.
    const auto left = conn->query_one("SELECT COUNT(*) FROM user_action_log WHERE user_id = ?", target)->i64(0) +
                      conn->query_one("SELECT COUNT(*) FROM users WHERE id = ?", target)->i64(0);
    state.counters["history_rows"] = static_cast<double>(rows);
    state.counters["call_ms"] = call_ms;
    state.counters["batches"] = static_cast<double>(batches);
    state.counters["slowest_batch_ms"] = slowest_batch;
    state.counters["total_s"] = total_ms / 1000;
    if (left != 0) state.SkipWithError("rows of the deleted account are left");
    if (slowest_batch >= kStatementBoundMs) state.SkipWithError("a deletion batch reached the statement bound");
}
// One iteration, because the account can be deleted only once; a second would time a call on an
// account already gone.
BENCHMARK(BM_DeletionOfALongHistory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace account_upkeep_bench

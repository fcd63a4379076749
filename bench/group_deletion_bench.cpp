// A large group deleted, and many memberships written in one statement.
// - The owner's `group_delete` of a group of QZN_BENCH_GROUP_MEMBERS members
//   (default 120000): the call's own time, bound to a second, then the
//   background batches that empty its rows, each far inside the server's
//   statement bound, and their total.
// - An INSERT ... SELECT of QZN_BENCH_BULK_MEMBERS memberships of one group
//   (default 50000) from plain SQL, with the triggers on the memberships (the
//   member counts', the feed heads'): inside the server's statement bound, at
//   most ten times as long as a fifth of it in one statement (linear: about
//   five; it was about twenty-five when each row rewrote the group's row),
//   its count exact as the lists read it, then the fold.
// Needs QZN_DB_URL (a scratch database, dropped after).
#include <iostream>

#include "bench_support.hpp"
#include "core/group_deletion.hpp"
#include "core/group_member_counts.hpp"
#include "core/random.hpp"
#include "core/session.hpp"

namespace group_deletion_bench {

using qzn::bench::bench_url;
using Ms = std::chrono::duration<double, std::milli>;

// Limits are compared with elapsed time taken on the client side, so the round trip to the server
// counts too. Reaching a limit exactly already fails: the checks use `>=`.
constexpr double kCallBoundMs = 1'000;
constexpr double kStatementBoundMs = 12'000;

// An unset or empty variable gives the fallback. Otherwise std::stoll reads the leading number,
// and throws when the text starts with none.
std::int64_t size_from(const char* variable, std::int64_t fallback) {
    const char* text = std::getenv(variable);
    return text && *text ? std::stoll(text) : fallback;
}

// The database is prepared before the backend is handed out, so callers can take a connection and
// write rows at once.
std::unique_ptr<qzn::Backend> client() {
    auto backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
    qzn::bench::prepare_database(backend->runtime);
    return backend;
}

// Six random bytes give twelve hex characters. Runs over the same database therefore don't collide
// on group ids or user names, and the id can be pasted between quotes in the `exec_text`
// statements without escaping.
std::string fresh_id() {
    return qzn::hex_encode(qzn::secure_random_bytes(6));
}

void BM_DeletionOfALargeGroup(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    const auto members = size_from("QZN_BENCH_GROUP_MEMBERS", 120'000);
    auto backend = client();
    auto conn = backend->runtime.pool.get()->acquire();
    qzn::Ctx ctx(backend->runtime, "bench_group_deletion");
    qzn::ensure_group_member_counts(ctx);
    qzn::ensure_group_deletion_tables(ctx);
    const auto name = "owner" + fresh_id();
    conn->exec("INSERT INTO users (username, email, password) VALUES (?, CONCAT(?, '@bench.test'), 'x')", name, name);
    // The id is read back through the unique name; the session and the owner's membership below
    // both need it.
    const auto owner = conn->query_one("SELECT id FROM users WHERE username = ?", name)->i32(0);
    const auto group_id = fresh_id();
    const auto group_name = "Grand groupe " + group_id;
    conn->exec("INSERT INTO `groups` (id, name, created_by, privacy) VALUES (?, ?, ?, 'public')", group_id, group_name,
               owner);
    conn->exec("INSERT INTO group_members (group_id, user_id, role) VALUES (?, ?, 'owner')", group_id, owner);
    std::cerr << "[bench] seeding " << members << " members…\n";
    {
        // Scoped to the seeding alone: the block closes before any timing starts, so the deletion
        // is measured without this allowance.
        qzn::db::LongStatements long_statements;
        // Ranges of 50,000 with both ends included, the last one cut by std::min. For 120,000
        // members: 1 to 50,000, 50,001 to 100,000, then 100,001 to 120,000.
        for (std::int64_t from = 1; from <= members; from += 50'000) {
            // The `seq_` tables are MariaDB's sequence engine. The user ids start above one
            // billion, far from the owner's, whose row comes on top: the group holds `members` + 1
            // memberships.
            conn->exec_text(fmt::format(
                "INSERT INTO group_members (group_id, user_id) SELECT '{}', 1000000000 + seq FROM seq_{}_to_{}",
                group_id, from, std::min(members, from + 49'999)));
            conn->exec_text(fmt::format(
                "INSERT INTO feed_group_heads (group_id, user_id, head_at, head_id) SELECT '{}', 1000000000 + seq, "
                "seq, seq FROM seq_{}_to_{}",
                group_id, from, std::min(members, from + 49'999)));
        }
    }
    const auto token = qzn::generate_session_token();
    // The session goes straight into this backend's state, so the dispatched call can present the
    // token without a login.
    qzn::insert_session(*backend->runtime.states.find<qzn::SessionState>(), token, owner, "owner");

    double call_ms = 0, slowest_batch = 0, drain_ms = 0;
    std::int64_t batches = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        qzn::bench::dispatch(*backend, "group_delete",
                             {{"token", token}, {"groupId", group_id}, {"confirmName", group_name}});
        call_ms = Ms(std::chrono::steady_clock::now() - started).count();
        const auto drain_started = std::chrono::steady_clock::now();
        // The batches run here in the foreground, one after another, so each can be timed alone.
        // The last call, which reports nothing more to do, is counted as well: `batches` is at
        // least 1.
        for (bool more = true; more; ++batches) {
            const auto batch_started = std::chrono::steady_clock::now();
            more = qzn::drain_group_deletions_batch(ctx);
            slowest_batch = std::max(slowest_batch, Ms(std::chrono::steady_clock::now() - batch_started).count());
        }
        drain_ms = Ms(std::chrono::steady_clock::now() - drain_started).count();
    }
    // Counts can't be negative, so the sum is zero only when all three tables hold nothing of the
    // group.
    const auto left = conn->query_one("SELECT COUNT(*) FROM group_members WHERE group_id = ?", group_id)->i64(0) +
                      conn->query_one("SELECT COUNT(*) FROM feed_group_heads WHERE group_id = ?", group_id)->i64(0) +
                      conn->query_one("SELECT COUNT(*) FROM `groups` WHERE id = ?", group_id)->i64(0);
    state.counters["members"] = static_cast<double>(members);
    state.counters["call_ms"] = call_ms;
    state.counters["batches"] = static_cast<double>(batches);
    state.counters["slowest_batch_ms"] = slowest_batch;
    state.counters["drain_s"] = drain_ms / 1000;
    // Leftover rows are checked first, since the times of an incomplete deletion would mean
    // nothing.
    if (left != 0) return state.SkipWithError("rows of the deleted group are left");
    if (call_ms >= kCallBoundMs) return state.SkipWithError("the deletion's call took a second or more");
    if (slowest_batch >= kStatementBoundMs) state.SkipWithError("a deletion batch reached the statement bound");
}
// One iteration only: the loop deletes the group seeded before it, and a second pass would have
// none to delete.
BENCHMARK(BM_DeletionOfALargeGroup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ManyMembershipsInOneStatement(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    const auto members = size_from("QZN_BENCH_BULK_MEMBERS", 50'000);
    auto backend = client();
    auto conn = backend->runtime.pool.get()->acquire();
    qzn::Ctx ctx(backend->runtime, "bench_member_counts");
    qzn::ensure_group_member_counts(ctx);
    const auto fifth_id = fresh_id();
    const auto group_id = fresh_id();
    for (const auto& id : {fifth_id, group_id})
        conn->exec("INSERT INTO `groups` (id, name, privacy) VALUES (?, ?, 'public')", id, "Import " + id);
    // Times one statement that writes `rows` memberships. Unlike the seeding above, it runs
    // without `LongStatements`, because the ordinary statement bound is part of what is measured.
    const auto import = [&](const std::string& id, std::int64_t rows) {
        const auto started = std::chrono::steady_clock::now();
        conn->exec_text(fmt::format(
            "INSERT INTO group_members (group_id, user_id) SELECT '{}', 1000000000 + seq FROM seq_1_to_{}", id, rows));
        return Ms(std::chrono::steady_clock::now() - started).count();
    };
    double fifth_ms = 0, insert_ms = 0, fold_ms = 0;
    std::int64_t read_count = 0, folded_count = 0;
    for (auto _ : state) {
        // With the default size this writes 10,000 rows, then 50,000 into the other group, so
        // neither import adds to a group that is already filled.
        fifth_ms = import(fifth_id, members / 5);
        insert_ms = import(group_id, members);
        // Read before the fold on purpose: the count must already be exact while the import's
        // changes are still waiting. The macro expands to SQL text joined to the literals around
        // it, and takes the alias of `groups`.
        read_count =
            conn->query_one("SELECT " QZN_KEPT_MEMBER_COUNT("g") " FROM `groups` g WHERE g.id = ?", group_id)->i64(0);
        const auto fold_started = std::chrono::steady_clock::now();
        // The work is in the condition; the loop ends when a batch reports nothing left. It starts
        // after both imports, so `fold_ms` isn't the large group's alone.
        while (qzn::fold_group_member_counts_batch(ctx)) {
        }
        fold_ms = Ms(std::chrono::steady_clock::now() - fold_started).count();
        folded_count = conn->query_one("SELECT member_count FROM `groups` WHERE id = ?", group_id)->i64(0);
    }
    // Cleanup comes before the checks, so a failed check doesn't leave the two groups behind.
    for (const auto& id : {fifth_id, group_id}) {
        conn->exec("DELETE FROM group_members WHERE group_id = ? LIMIT 1000000", id);
        conn->exec("DELETE FROM `groups` WHERE id = ?", id);
    }
    // Removing the memberships changes the counts again; this folds those changes too, outside the
    // measured time.
    while (qzn::fold_group_member_counts_batch(ctx)) {
    }
    state.counters["memberships"] = static_cast<double>(members);
    state.counters["fifth_ms"] = fifth_ms;
    state.counters["insert_ms"] = insert_ms;
    state.counters["fold_ms"] = fold_ms;
    std::cerr << "[bench] " << members / 5 << " memberships in " << fifth_ms << " ms, " << members << " in "
              << insert_ms << " ms, folded in " << fold_ms << " ms\n";
    // Both readings must match: the one taken before the fold and the stored column after it.
    if (read_count != members || folded_count != members)
        return state.SkipWithError("the group's count is not its members");
    if (insert_ms >= kStatementBoundMs) return state.SkipWithError("the statement reached the statement bound");
    // If the fifth takes 400 ms, linear growth gives about 2,000 ms and the check fails above
    // 4,000 ms. The margin absorbs noise while still catching time that grows with the square of
    // the rows, which would be about 25 times.
    if (insert_ms > 10 * fifth_ms) state.SkipWithError("five times the rows took more than ten times as long");
}
// A second iteration would insert the same group and user pairs again, so the loop runs once.
BENCHMARK(BM_ManyMembershipsInOneStatement)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace group_deletion_bench

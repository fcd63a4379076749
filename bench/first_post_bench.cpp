// The first post of an account with 3,000,000 followers (and 2,000
// friendships on each side of their rows), none of whom ever saw a post of
// his: the call through the dispatcher must answer within 1 s and touch no
// more than 20,000 rows (the server's handler reads and writes over the
// call), with his relations' flags left for the loop; a follower's page
// shows the post at once. Then the loop's batches raise the flags (timed,
// each batch well within 3 s), after which every flag is up and the
// follower's page still shows the post. Needs QZN_DB_URL (a scratch
// database of its own, on disk: the seed is about 3 million rows, kept for
// later runs; drop the database when done).
#include <benchmark/benchmark.h>

#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "feed_heads/module.hpp"

namespace first_post_bench {

using qzn::json;
using qzn::bench::bench_url;
using qzn::bench::dispatch;
using qzn::bench::named_account;

constexpr std::int64_t kFollowers = 3'000'000;
constexpr std::int64_t kFriendsEachSide = 2'000;
constexpr double kCallBoundSeconds = 1.0;
constexpr std::int64_t kCallBoundRows = 20'000;
constexpr double kBatchBoundSeconds = 3.0;

// The server's handler reads and writes so far (every table, every session).
std::int64_t handler_rows(qzn::db::Connection& conn) {
    return conn
        .query_one(
            "SELECT CAST(SUM(VARIABLE_VALUE) AS SIGNED) FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME "
            "LIKE 'HANDLER\\_READ\\_%' OR VARIABLE_NAME IN ('HANDLER_WRITE', 'HANDLER_UPDATE', 'HANDLER_DELETE')")
        ->i64(0);
}

void BM_FirstPostOfAPopularAccount(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
    qzn::bench::prepare_database(backend->runtime);
    auto conn = backend->runtime.pool.get()->acquire();
    qzn::Ctx ctx(backend->runtime, "bench");
    qzn::ensure_feed_heads(ctx);
    const auto fan = named_account(*conn, "fp_fan");
    // A fresh author each run: the one before has posted.
    const auto author = named_account(*conn, "fp_star_" + qzn::generate_session_token().substr(0, 12));
    auto start = qzn::bench::Clock::now();
    {
        // The followers and friends need no account of their own: ids
        // above every account's, the follows in slices of a million rows.
        qzn::db::LongStatements long_statements;
        const auto base = conn->query_one("SELECT COALESCE(MAX(id), 0) + 1000 FROM users")->i64(0);
        for (std::int64_t from = 0; from < kFollowers; from += 1'000'000)
            conn->exec(
                "INSERT INTO user_follows (follower_id, followee_id) SELECT ? + seq, ? FROM seq_1_to_1000000 WHERE "
                "seq <= ?",
                base + from, author, kFollowers - from);
        conn->exec(
            "INSERT INTO friendships (user_a, user_b, status, initiator) SELECT ?, ? + seq, 'accepted', ? FROM "
            "seq_1_to_1000000 WHERE seq <= ?",
            author, base + kFollowers, author, kFriendsEachSide);
        // Below every account's id, as the pair's order asks.
        conn->exec(
            "INSERT INTO friendships (user_a, user_b, status, initiator) SELECT -seq, ?, 'accepted', -seq FROM "
            "seq_1_to_1000000 WHERE seq <= ?",
            author, kFriendsEachSide);
        conn->exec("INSERT IGNORE INTO user_follows (follower_id, followee_id) VALUES (?, ?)", fan, author);
    }
    const auto relations = kFollowers + 1 +
                           conn->query_one(
                                   "SELECT COUNT(*) FROM friendships WHERE user_a = ? OR "
                                   "user_b = ?",
                                   author, author)
                               ->i64(0);
    std::cerr << "[bench] " << relations << " relations seeded in " << qzn::bench::micros_since(start) / 1e6 << " s\n";
    auto& sessions = *backend->runtime.states.find<qzn::SessionState>();
    const auto author_token = qzn::generate_session_token();
    const auto fan_token = qzn::generate_session_token();
    qzn::insert_session(sessions, author_token, author, "star");
    qzn::insert_session(sessions, fan_token, fan, "fan");
    const json post_args = {{"token", author_token}, {"content", "premier"}, {"scope", "world"}};
    std::string failure;
    // The same call by an account without any relation, first: what the
    // process does once (its tables checked, its statements prepared) is
    // not the popular author's, and his call is read against this one.
    const auto plain = named_account(*conn, "fp_plain_" + qzn::generate_session_token().substr(0, 12));
    const auto plain_token = qzn::generate_session_token();
    qzn::insert_session(sessions, plain_token, plain, "plain");
    for (const auto* text : {"un", "deux"}) {
        conn->exec("DELETE FROM user_action_log WHERE user_id = ?", plain);
        const auto plain_before = handler_rows(*conn);
        dispatch(*backend, "posts_create", {{"token", plain_token}, {"content", text}, {"scope", "world"}});
        std::cerr << "[bench] a post of an account without relations: " << handler_rows(*conn) - plain_before
                  << " handler rows\n";
    }
    for (auto _ : state) {
        const auto rows_before = handler_rows(*conn);
        start = qzn::bench::Clock::now();
        const auto post = dispatch(*backend, "posts_create", post_args);
        const auto call_seconds = qzn::bench::micros_since(start) / 1e6;
        const auto call_rows = handler_rows(*conn) - rows_before;
        std::cerr << "[bench] first post answered in " << call_seconds * 1000 << " ms, " << call_rows
                  << " handler rows\n";
        state.counters["call_ms"] = call_seconds * 1000;
        state.counters["call_rows"] = static_cast<double>(call_rows);
        if (call_seconds > kCallBoundSeconds) failure += fmt::format("the call took {:.3f} s; ", call_seconds);
        if (call_rows > kCallBoundRows) failure += fmt::format("the call touched {} rows; ", call_rows);
        const auto shows = [&] {
            const auto page = dispatch(*backend, "posts_feed_following", {{"token", fan_token}, {"limit", 20}});
            return !page.empty() && page[0]["id"] == post["id"];
        };
        if (!shows()) failure += "the follower's page lacks the post while the flags are down; ";
        start = qzn::bench::Clock::now();
        double longest = 0;
        int batches = 0;
        for (;;) {
            const auto batch_start = qzn::bench::Clock::now();
            if (!qzn::raise_feed_relations_batch(ctx, qzn::kRelationsRaisedPerBatch)) break;
            longest = std::max(longest, qzn::bench::micros_since(batch_start) / 1e6);
            ++batches;
        }
        const auto drain_seconds = qzn::bench::micros_since(start) / 1e6;
        std::cerr << "[bench] flags raised in " << drain_seconds << " s (" << batches << " batches of "
                  << qzn::kRelationsRaisedPerBatch << ", the longest " << longest * 1000 << " ms)\n";
        state.counters["drain_s"] = drain_seconds;
        state.counters["batch_max_ms"] = longest * 1000;
        if (longest > kBatchBoundSeconds) failure += fmt::format("a batch took {:.3f} s; ", longest);
        const auto down =
            conn->query_one(
                    "SELECT COUNT(*) FROM user_follows FORCE INDEX (idx_follows_followee_shows) WHERE "
                    "followee_id = ? AND followee_shows = 0",
                    author)
                ->i64(0) +
            conn->query_one(
                    "SELECT COUNT(*) FROM friendships WHERE (user_a = ? AND user_a_shows = 0) OR (user_b = ? "
                    "AND user_b_shows = 0)",
                    author, author)
                ->i64(0);
        if (down != 0) failure += fmt::format("{} flags still down; ", down);
        if (!shows()) failure += "the follower's page lacks the post after the drain; ";
    }
    qzn::bench::end_run(state, "BM_FirstPostOfAPopularAccount", failure);
}
BENCHMARK(BM_FirstPostOfAPopularAccount)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace first_post_bench

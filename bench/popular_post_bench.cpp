// A popular post: 200 accounts comment on one post at once, through two and
// then four clients of a desktop client's sixteen workers (each with its pool
// of ten connections), then like it at once the same way. Every call must be
// served, the slowest 1% within 1 s, and the post's counts must equal its
// rows after each round. Needs QZN_DB_URL (a scratch database of its own; the
// accounts and posts it writes are a few hundred rows, kept for later runs).
#include <benchmark/benchmark.h>

#include <barrier>
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"

namespace popular_post_bench {

using qzn::json;
using qzn::bench::bench_url;
using qzn::bench::Clock;
using qzn::bench::dispatch;
using qzn::bench::named_account;

// Each account comments once and likes once per round, so this is also the exact value that all
// four counts read back from the post must have.
constexpr int kAccounts = 200;
constexpr unsigned kClientWorkers = 16;
constexpr double kP99BoundSeconds = 1.0;

// The outcome of one burst of calls, or of several merged by add(). A refused call leaves no time
// here, so the quantiles describe served calls alone.
struct Round {
    std::vector<double> seconds;  // each served call's
    int refused = 0;
    std::string first_refusal;
};

// Every account's call at once, each through its client; the calls start
// together at one barrier.
Round all_at_once(std::vector<std::unique_ptr<qzn::Backend>>& clients, const std::vector<std::string>& tokens,
                  const std::string& command, const json& args) {
    Round round;
    std::mutex mutex;
    // Sized to one arrival per token: a thread that ended before arriving would leave the others
    // waiting for good.
    std::barrier start(static_cast<std::ptrdiff_t>(tokens.size()));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which holds because every thread is joined before this function
        // returns.
        threads.emplace_back([&, i] {
            json call = args;
            call["token"] = tokens[i];
            start.arrive_and_wait();
            const auto began = Clock::now();
            std::string refusal;
            // An exception leaving a thread's function would end the whole process, so a refusal
            // is kept as text and counted below.
            try {
                dispatch(*clients[i % clients.size()], command, call);
            } catch (const std::exception& e) {
                refusal = e.what();
            }
            // Read before the lock is taken, so that waiting for the other threads' bookkeeping is
            // not counted as the call's time.
            const auto took = std::chrono::duration<double>(Clock::now() - began).count();
            std::lock_guard lock(mutex);
            if (refusal.empty()) {
                round.seconds.push_back(took);
            } else if (++round.refused == 1) {
                round.first_refusal = refusal;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    return round;
}

// Every round's calls together.
void add(Round& all, const Round& round) {
    all.seconds.insert(all.seconds.end(), round.seconds.begin(), round.seconds.end());
    // Must come before the sum below: once the total is above zero, a later round's message no
    // longer replaces the first one.
    if (all.refused == 0) all.first_refusal = round.first_refusal;
    all.refused += round.refused;
}

// Nearest rank over values already in ascending order. With 600 values, 0.99 gives 0.99 * 599 +
// 0.5 = 593.51, so index 593, which leaves six slower values above it; 1.0 gives index 599, the
// maximum.
double quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0;
    const auto at = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(at, sorted.size() - 1)];
}

void BM_PopularPostCommentersAtOnce(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    const auto client_count = static_cast<std::size_t>(state.range(0));
    const auto name = "BM_PopularPostCommentersAtOnce/" + std::to_string(client_count);
    std::vector<std::unique_ptr<qzn::Backend>> clients;
    for (std::size_t i = 0; i < client_count; ++i)
        clients.push_back(std::make_unique<qzn::Backend>([] { return bench_url(); }, kClientWorkers));
    qzn::bench::prepare_database(clients.front()->runtime);
    auto conn = clients.front()->runtime.pool.get()->acquire();
    std::vector<std::string> tokens;
    for (int i = 0; i < kAccounts; ++i) {
        const auto username = "pp_fan_" + std::to_string(i);
        const auto id = named_account(*conn, username);
        const auto token = qzn::generate_session_token();
        // The session goes into the state of the client that all_at_once() picks for the same
        // index. Both use i modulo the client count, and they must change together. With four
        // clients, each one holds 50 sessions.
        qzn::insert_session(*clients[i % client_count]->runtime.states.find<qzn::SessionState>(), token, id, username);
        tokens.push_back(token);
    }
    const auto author = named_account(*conn, "pp_author");
    Round comments, likes;
    bool exact = true;
    for (auto _ : state) {
        // A new post each round, so its counts start without the comments and likes of earlier
        // rounds or runs.
        const auto post = static_cast<std::int64_t>(
            conn->exec("INSERT INTO posts (user_id, username, content, visibility, created_at) VALUES (?, "
                       "'pp_author', 'texte', 'public', NOW())",
                       author)
                .last_insert_id);
        add(comments, all_at_once(clients, tokens, "posts_comment_create", {{"postId", post}, {"content", "bravo"}}));
        // Starts only after the last comment has returned, since all_at_once() joins its threads:
        // likes and comments never compete here.
        add(likes, all_at_once(clients, tokens, "posts_like", {{"postId", post}, {"liked", true}}));
        const auto counts = conn->query_one(
            "SELECT COALESCE(comments, 0), (SELECT COUNT(*) FROM post_comments WHERE post_id = p.id), "
            "COALESCE(likes, 0), (SELECT COUNT(*) FROM post_likes WHERE post_id = p.id) FROM posts p WHERE p.id = ?",
            post);
        // Stays false once a round has missed. Comparing with the number of accounts also catches
        // a counter and its rows that agree on a wrong total.
        exact = exact && counts->i64(0) == kAccounts && counts->i64(1) == kAccounts && counts->i64(2) == kAccounts &&
                counts->i64(3) == kAccounts;
    }
    std::sort(comments.seconds.begin(), comments.seconds.end());
    std::sort(likes.seconds.begin(), likes.seconds.end());
    state.counters["comment_p50_ms"] = quantile(comments.seconds, 0.50) * 1e3;
    state.counters["comment_p99_ms"] = quantile(comments.seconds, 0.99) * 1e3;
    state.counters["comment_max_ms"] = quantile(comments.seconds, 1.0) * 1e3;
    state.counters["comments_refused"] = comments.refused;
    state.counters["like_p99_ms"] = quantile(likes.seconds, 0.99) * 1e3;
    state.counters["likes_refused"] = likes.refused;
    state.counters["counts_exact"] = exact ? 1 : 0;
    std::string failure;
    // Refusals are reported first because a refused call can also leave the counts short, and its
    // message says more than the mismatch would.
    if (comments.refused + likes.refused > 0)
        failure = std::to_string(comments.refused + likes.refused) +
                  " refused: " + (comments.refused ? comments.first_refusal : likes.first_refusal);
    else if (quantile(comments.seconds, 0.99) > kP99BoundSeconds || quantile(likes.seconds, 0.99) > kP99BoundSeconds)
        failure = "p99 over 1 s";
    else if (!exact)
        failure = "the post's counts differ from its rows";
    qzn::bench::end_run(state, name, failure);
}
// Three rounds of 200 calls give up to 600 times per kind of call for each client count.
BENCHMARK(BM_PopularPostCommentersAtOnce)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace popular_post_bench

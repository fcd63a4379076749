// The removal of an account whose rows lie in a large table that no index of
// the account's column led: `post_comments` of QZN_BENCH_COMMENTS rows
// (default 1000000), QZN_BENCH_OWN_ROWS of them (default 20000) the account's,
// over 2000 posts of another account, with as many likes. The job gives the
// column its index online and sweeps; meanwhile another writer adds a comment
// every 20 ms. Reports the job's time, the slowest of those writes (bound to
// a second: the build holds no write), and checks that the account's rows
// are gone and each post's counts are its rows.
// Needs QZN_DB_URL (a scratch database, dropped after).
#include <atomic>
#include <iostream>
#include <thread>

#include "bench_support.hpp"
#include "core/account_deletion.hpp"
#include "core/session.hpp"

namespace account_removal_bench {

using qzn::bench::bench_url;
using Ms = std::chrono::duration<double, std::milli>;

constexpr double kWriteBoundMs = 1'000;
constexpr std::int64_t kPosts = 2'000;

std::int64_t size_from(const char* variable, std::int64_t fallback) {
    const char* text = std::getenv(variable);
    return text && *text ? std::stoll(text) : fallback;
}

std::int32_t account(qzn::db::Connection& conn, const std::string& name) {
    conn.exec("INSERT INTO users (username, email, password) VALUES (?, CONCAT(?, '@bench.test'), 'x')", name, name);
    return conn.query_one("SELECT id FROM users WHERE username = ?", name)->i32(0);
}

// A client of four connections on the brought-up scratch database, whose
// deletions end without the sessions' grace, one of its connections, a
// context and a stem that keeps this run's names apart.
struct RemovalPlatform {
    std::unique_ptr<qzn::Backend> backend = [] {
        auto made = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(made->runtime);
        made->runtime.states.find<qzn::SessionState>()->set_standing_recheck(qzn::MonoClock::duration::zero());
        qzn::Ctx setup(made->runtime, "bench_account_removal");
        qzn::ensure_account_deletion_tables(setup);
        return made;
    }();
    qzn::db::PooledConnection conn = backend->runtime.pool.get()->acquire();
    qzn::Ctx ctx{backend->runtime, "bench_account_removal"};
    std::string stem = qzn::hex_encode(qzn::secure_random_bytes(4));
};

void BM_RemovalThroughALargeUnindexedTable(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    const auto comments = size_from("QZN_BENCH_COMMENTS", 1'000'000);
    const auto own_rows = size_from("QZN_BENCH_OWN_ROWS", 20'000);
    RemovalPlatform platform;
    auto& backend = platform.backend;
    auto& conn = platform.conn;
    auto& ctx = platform.ctx;
    const auto& stem = platform.stem;
    const auto author = account(*conn, "auteur" + stem);
    const auto leaving = account(*conn, "partant" + stem);
    const auto writer = account(*conn, "ecrivain" + stem);
    std::cerr << "[bench] seeding " << comments << " comments…\n";
    {
        qzn::db::LongStatements long_statements;
        conn->exec_text("ALTER TABLE post_comments DROP INDEX IF EXISTS idx_user_id_account_sweep");
        conn->exec_text(
            fmt::format("INSERT INTO posts (user_id, username, content, visibility, created_at) SELECT {}, "
                        "'auteur', CONCAT('post ', seq), 'public', NOW() FROM seq_1_to_{}",
                        author, kPosts));
        const auto first_post = conn->query_one("SELECT MIN(id) FROM posts WHERE user_id = ?", author)->i64(0);
        for (std::int64_t from = 1; from <= comments; from += 100'000) {
            // The account's rows are every (comments / own_rows)th one; the
            // others are of accounts that are no rows of `users`.
            conn->exec_text(fmt::format(
                "INSERT INTO post_comments (post_id, user_id, username, content, created_at, likes) SELECT {} + seq "
                "% {}, IF(seq % {} = 0, {}, 1500000000 + seq % 50000), 'x', CONCAT('commentaire ', seq), NOW(), 0 "
                "FROM seq_{}_to_{}",
                first_post, kPosts, std::max<std::int64_t>(1, comments / own_rows), leaving, from,
                std::min(comments, from + 99'999)));
        }
        conn->exec_text(fmt::format(
            "INSERT IGNORE INTO post_likes (user_id, post_id, post_at, post_user) SELECT {}, id, created_at, user_id "
            "FROM posts WHERE user_id = {}",
            leaving, author));
        conn->exec_text(fmt::format(
            "UPDATE posts p SET p.comments = (SELECT COUNT(*) FROM post_comments c WHERE c.post_id = p.id), p.likes = "
            "(SELECT COUNT(*) FROM post_likes l WHERE l.post_id = p.id) WHERE p.user_id = {}",
            author));
    }
    const auto first_post = conn->query_one("SELECT MIN(id) FROM posts WHERE user_id = ?", author)->i64(0);

    double job_ms = 0, slowest_write_ms = 0;
    std::int64_t writes = 0;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread other([&] {
            auto own = backend->runtime.pool.get()->acquire();
            while (!done) {
                const auto started = std::chrono::steady_clock::now();
                own->exec(
                    "INSERT INTO post_comments (post_id, user_id, username, content, created_at, likes) VALUES (?, "
                    "?, 'w', 'pendant', NOW(), 0)",
                    first_post, writer);
                own->exec("UPDATE posts SET comments = COALESCE(comments, 0) + 1 WHERE id = ?", first_post);
                slowest_write_ms = std::max(slowest_write_ms, Ms(std::chrono::steady_clock::now() - started).count());
                ++writes;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        const auto started = std::chrono::steady_clock::now();
        {
            auto tx = ctx.db().begin();
            qzn::start_account_deletion(ctx, *tx, leaving, qzn::DeletionEnd::Remove, "bench");
            tx.commit();
        }
        const bool ended = qzn::purge_deleted_accounts(ctx, std::chrono::minutes(10));
        job_ms = Ms(std::chrono::steady_clock::now() - started).count();
        done = true;
        other.join();
        if (!ended) return state.SkipWithError("the job did not end within ten minutes");
    }
    const auto left = conn->query_one("SELECT COUNT(*) FROM post_comments WHERE user_id = ?", leaving)->i64(0) +
                      conn->query_one("SELECT COUNT(*) FROM post_likes WHERE user_id = ?", leaving)->i64(0);
    const auto wrong_counts =
        conn->query_one(
                "SELECT COUNT(*) FROM posts p WHERE p.user_id = ? AND (p.comments <> (SELECT COUNT(*) FROM "
                "post_comments c WHERE c.post_id = p.id) OR p.likes <> (SELECT COUNT(*) FROM post_likes l "
                "WHERE l.post_id = p.id))",
                author)
            ->i64(0);
    {
        qzn::db::LongStatements long_statements;
        conn->exec("DELETE FROM post_comments WHERE post_id BETWEEN ? AND ?", first_post, first_post + kPosts);
        conn->exec("DELETE FROM posts WHERE user_id = ?", author);
        conn->exec("DELETE FROM users WHERE id IN (?, ?)", author, writer);
    }
    state.counters["comments"] = static_cast<double>(comments);
    state.counters["own_rows"] = static_cast<double>(own_rows);
    state.counters["job_s"] = job_ms / 1000;
    state.counters["writes_meanwhile"] = static_cast<double>(writes);
    state.counters["slowest_write_ms"] = slowest_write_ms;
    std::cerr << "[bench] removal through " << comments << " comments (" << own_rows << " the account's) in "
              << job_ms / 1000 << " s; " << writes << " writes meanwhile, the slowest " << slowest_write_ms << " ms\n";
    if (left != 0) return state.SkipWithError("rows of the removed account are left");
    if (wrong_counts != 0) return state.SkipWithError("a post's counts are not its rows");
    if (slowest_write_ms >= kWriteBoundMs) state.SkipWithError("a write waited a second or more during the job");
}
BENCHMARK(BM_RemovalThroughALargeUnindexedTable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The first step of the removal of an account that owns QZN_BENCH_OWNED_GROUPS
// groups (default 200), each with an admin and four members, one in ten of
// them with no one else (it goes to the group deletion), and hosts a party in
// each of twenty: the step hands all of them over in its own transaction.
// Reports the step's time and checks that every group has its owner and no
// group or party names the account.
void BM_RemovalFirstStepHandsOverItsGroups(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    const auto owned = size_from("QZN_BENCH_OWNED_GROUPS", 200);
    RemovalPlatform platform;
    auto& conn = platform.conn;
    auto& ctx = platform.ctx;
    const auto& stem = platform.stem;
    const auto leaving = account(*conn, "fondateur" + stem);
    std::vector<std::int32_t> members;
    for (int m = 0; m < 5; ++m) members.push_back(account(*conn, "membre" + std::to_string(m) + stem));
    for (std::int64_t g = 0; g < owned; ++g) {
        const auto id = fmt::format("B{}{:05}", stem, g);
        conn->exec("INSERT INTO `groups` (id, name, created_by) VALUES (?, ?, ?)", id, id, leaving);
        conn->exec("INSERT INTO group_members (group_id, user_id, role) VALUES (?, ?, 'owner')", id, leaving);
        if (g % 10 == 0) continue;
        for (std::size_t m = 0; m < members.size(); ++m)
            conn->exec(
                "INSERT INTO group_members (group_id, user_id, role, created_at) VALUES (?, ?, ?, NOW() - INTERVAL "
                "? MINUTE)",
                id, members[m], m == 0 ? "admin" : "member", static_cast<int>(m + 1));
        if (g % 10 == 1) {
            conn->exec("INSERT INTO group_parties (group_id, host_user_id, title) VALUES (?, ?, 'Soirée')", id,
                       leaving);
            const auto party = conn->query_one("SELECT MAX(id) FROM group_parties")->i64(0);
            conn->exec("INSERT INTO group_party_members (party_id, user_id) VALUES (?, ?), (?, ?)", party, leaving,
                       party, members[1]);
        }
    }
    double step_ms = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        auto tx = ctx.db().begin();
        qzn::start_account_deletion(ctx, *tx, leaving, qzn::DeletionEnd::Remove, "bench");
        tx.commit();
        step_ms = Ms(std::chrono::steady_clock::now() - started).count();
    }
    const auto like = "B" + stem + "%";
    const auto ownerless =
        conn->query_one(
                "SELECT COUNT(*) FROM `groups` g WHERE g.id LIKE ? AND NOT EXISTS (SELECT 1 FROM group_members m "
                "WHERE m.group_id = g.id AND m.role = 'owner' AND m.user_id <> ?)",
                like, leaving)
            ->i64(0);
    const auto named = conn->query_one("SELECT COUNT(*) FROM `groups` WHERE created_by = ?", leaving)->i64(0) +
                       conn->query_one(
                               "SELECT COUNT(*) FROM group_parties WHERE host_user_id = ? AND status NOT IN "
                               "('ended', 'closed')",
                               leaving)
                           ->i64(0);
    const auto gone = conn->query_one("SELECT COUNT(*) FROM group_deletions WHERE group_id LIKE ?", like)->i64(0);
    state.counters["groups"] = static_cast<double>(owned);
    state.counters["step_ms"] = step_ms;
    std::cerr << "[bench] the first step of the removal of the owner of " << owned << " groups in " << step_ms
              << " ms; " << gone << " went to the group deletion\n";
    if (!qzn::purge_deleted_accounts(ctx, std::chrono::minutes(10)))
        return state.SkipWithError("the job did not end within ten minutes");
    for (const auto member : members) conn->exec("DELETE FROM users WHERE id = ?", member);
    if (ownerless != 0) return state.SkipWithError("a group is left without its owner");
    if (named != 0) return state.SkipWithError("a group or a running party still names the account");
}
BENCHMARK(BM_RemovalFirstStepHandsOverItsGroups)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The one walk that finds what older clients' removals left before this
// release ran: QZN_BENCH_GROUPS groups (default 200000), one in a thousand of
// them founded by an account that is gone and owned by no one, walked in
// keyed slices by the deletion loop's passes. Reports the walk's time and
// checks that each of those groups went to the group deletion.
void BM_HandOverWalkOverAPlatformsGroups(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    const auto groups = size_from("QZN_BENCH_GROUPS", 200'000);
    RemovalPlatform platform;
    auto& conn = platform.conn;
    auto& ctx = platform.ctx;
    const auto& stem = platform.stem;
    const auto founder = account(*conn, "fondateur" + stem);
    std::cerr << "[bench] seeding " << groups << " groups…\n";
    {
        qzn::db::LongStatements long_statements;
        for (std::int64_t from = 1; from <= groups; from += 50'000)
            conn->exec_text(fmt::format(
                "INSERT INTO `groups` (id, name, created_by) SELECT CONCAT('W{}', LPAD(seq, 8, '0')), CONCAT('W', "
                "seq), IF(seq % 1000 = 0, 2000000000, {}) FROM seq_{}_to_{}",
                stem, founder, from, std::min(groups, from + 49'999)));
    }
    double walk_ms = 0;
    for (auto _ : state) {
        conn->exec_text("UPDATE account_hand_over_walk SET done = 0, next_after = IF(name = 'groups', '', '0')");
        const auto started = std::chrono::steady_clock::now();
        while (conn->query_one("SELECT COUNT(*) FROM account_hand_over_walk WHERE done = 0")->i64(0) != 0)
            qzn::purge_deleted_accounts(ctx, std::chrono::seconds(3));
        walk_ms = Ms(std::chrono::steady_clock::now() - started).count();
    }
    const auto sent =
        conn->query_one("SELECT COUNT(*) FROM group_deletions WHERE group_id LIKE ?", "W" + stem + "%")->i64(0);
    {
        qzn::db::LongStatements long_statements;
        conn->exec("DELETE FROM `groups` WHERE id LIKE ?", "W" + stem + "%");
        conn->exec("DELETE FROM users WHERE id = ?", founder);
    }
    state.counters["groups"] = static_cast<double>(groups);
    state.counters["walk_s"] = walk_ms / 1000;
    std::cerr << "[bench] the walk of " << groups << " groups in " << walk_ms / 1000 << " s; " << sent
              << " sent to the group deletion\n";
    if (sent != groups / 1000) state.SkipWithError("a group a gone account left was not handed over");
}
BENCHMARK(BM_HandOverWalkOverAPlatformsGroups)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace account_removal_bench

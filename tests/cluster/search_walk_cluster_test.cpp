// The posts' walk into the blocks on a Galera cluster: the walk through one
// node, the fold's loop through another and writers through the third. The
// blocks' lease is a written row, so the walk and the fold never write the
// blocks at once, and each node's lists are its posts' own.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "cluster_support.hpp"
#include "search_support.hpp"
#include "core/client_releases.hpp"
#include "core/db_steps.hpp"
#include "search/internal.hpp"
#include "search/layouts.hpp"
#include "search/post_blocks.hpp"
#include "search/post_writes.hpp"
#include "search/queue.hpp"
#include "search/tables.hpp"
#include "search/walks.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

class SearchWalkCluster : public test::ClusterTest {
protected:
    // Every list of the posts' pieces as node `node` reads it, against the
    // posts its own `search_posts` names.
    void expect_lists_exact(Ctx& ctx, std::size_t node) {
        auto conn = node_connection(node);
        std::map<std::int32_t, std::set<std::int64_t>> wanted;
        std::map<std::int64_t, std::int64_t> keys;
        for (const auto& row :
             conn->query("SELECT post_id, body_key, body FROM search_posts WHERE body_key IS NOT NULL")) {
            keys[row.i64(0)] = row.i64(1);
            for (const auto g : post_text_grams(ctx, text_of(row.blob(2)))) wanted[g].insert(row.i64(1));
        }
        ASSERT_FALSE(wanted.empty());
        for (const auto& [gram, held] : wanted) {
            std::set<std::int64_t> got;
            auto at = std::numeric_limits<std::int64_t>::max();
            for (;;) {
                const auto read = read_post_list(*conn, gram, at, 7);
                got.insert(read.keys.begin(), read.keys.end());
                if (!read.more || read.keys.empty()) break;
                at = read.keys.back() - 1;
            }
            for (const auto key : held) ASSERT_TRUE(got.contains(key)) << "node " << node << ": post missing";
            for (const auto key : got) {
                const auto current = keys.find(key_id(key));
                ASSERT_TRUE(current != keys.end() && current->second == key)
                    << "node " << node << ": a post under a key it left";
            }
        }
    }
};

TEST_F(SearchWalkCluster, TheWalkIntoTheBlocksBesideTheFoldLeavesEveryNodesListsExact) {
    const auto author = user("auteur");
    for (int i = 0; i < 800; ++i)
        seed->exec(
            "INSERT INTO posts (user_id, username, content, visibility, created_at) VALUES (?, 'x', ?, "
            "'public', NOW() - INTERVAL ? SECOND)",
            author, test::marine_body(i * 7 % 36), 86'400 + (i * 37 % 1000));
    auto walk_ctx = test::routine_ctx(*clients[0]);
    ensure_search_index(walk_ctx);
    ensure_search_index_triggers(walk_ctx);
    // Written before the walk: nothing queued, the walk from its start.
    seed->exec_text("DELETE FROM search_index_pending");
    seed->exec_text(std::string(kRestartPostWalk));
    record_layout_contraction(*seed, kPostsSearchArea, kPostsSearchLayout);
    seed->exec_text(
        "UPDATE layout_contractions SET contracted_at = UTC_TIMESTAMP(3) - INTERVAL 1 HOUR WHERE area = "
        "'search_posts'");
    sync_nodes();
    ASSERT_TRUE(test::poll_until([&] { return search_lists_fold_due(walk_ctx); }, std::chrono::seconds(30),
                                 std::chrono::milliseconds(100)));
    ASSERT_TRUE(ensure_post_unfold_triggers(walk_ctx));

    std::atomic<bool> stop{false};
    std::thread fold([&] {
        auto ctx = test::routine_ctx(*clients[1]);
        while (!stop) {
            try {
                fold_search_post_lists(ctx);
            } catch (const std::exception&) {
                // A pass that lost its runs to the walk's certification, as
                // the loop's own: the next pass takes the work on.
            }
        }
    });
    std::thread writer([&] {
        auto ctx = test::routine_ctx(*clients[2]);
        std::mt19937 random(315);
        for (int i = 0; i < 200 && !stop; ++i) {
            try {
                test::racing_post_write(ctx, random, author, test::Moves::Never);
            } catch (const std::exception&) {
                // A write that lost all its runs is refused, as a user's is.
            }
        }
    });
    int batches = 0;
    while (walk_posts_batch(walk_ctx, 40) && batches < 10'000) ++batches;
    stop = true;
    writer.join();
    fold.join();
    sync_nodes();
    EXPECT_EQ(count("SELECT done FROM search_post_layout"), 1);
    EXPECT_GT(count("SELECT COUNT(*) FROM search_post_blocks"), 0);
    for (std::size_t node = 0; node < nodes.size(); ++node) expect_lists_exact(walk_ctx, node);
}

}  // namespace
}  // namespace qzn

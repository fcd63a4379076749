// A node reads a table's triggers when a statement first opens the table;
// another node changing the triggers of that table meanwhile may leave the
// reading node holding a body it could not read, even one whose name it
// could not read ("Unknown trigger has an error in its body"). The
// statements that meet it run again once the node has read those triggers
// anew, and a user's writes are served throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "cluster_support.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

class TriggerChange : public test::ClusterTest {};

// The author edits his post again and again through node 1 while node 2
// makes and drops a trigger on each table the posts' own triggers write, and
// on the search's post table the edit writes too: every edit is served.
TEST_F(TriggerChange, PostEditsThroughOneNodeAreServedWhileAnotherChangesItsNeighboursTriggers) {
    constexpr int kEdits = 60;
    const auto author = user("auteur");
    const auto created =
        test::call(*clients[0], "posts_create", args(0, author, {{"content", "Bonjour"}, {"scope", "world"}}));
    ASSERT_TRUE(created.ok) << created.error();
    const auto post = created.value["id"].get<std::int64_t>();
    std::vector<std::string> neighbours = {"search_posts"};
    for (const auto& row : seed->query_text(
             "SELECT ACTION_STATEMENT FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() AND "
             "EVENT_OBJECT_TABLE = 'posts'"))
        for (auto& table : db::statement_tables(row.str(0)))
            if (table != "posts" && std::find(neighbours.begin(), neighbours.end(), table) == neighbours.end())
                neighbours.push_back(std::move(table));
    sync_nodes();

    std::atomic<bool> editing{true};
    auto changer = std::async(std::launch::async, [&] {
        auto node = node_connection(1);
        int changes = 0;
        // Bounded in count as in time: the edits end it sooner.
        for (int round = 0; round < 200 && editing.load(); ++round) {
            const auto& table = neighbours[static_cast<std::size_t>(round) % neighbours.size()];
            try {
                node->exec_text("CREATE TRIGGER IF NOT EXISTS `probe_neighbour` BEFORE DELETE ON `" + table +
                                "` FOR EACH ROW DO 0");
                node->exec_text("DROP TRIGGER IF EXISTS `probe_neighbour`");
                ++changes;
            } catch (const db::DbError&) {
                // A change that lost to the edits' writes: the next one goes on.
            }
            // A client's start changes a table's triggers now and then, not
            // without a pause: each change aborts the writes of that table
            // running on every node, which run again.
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return changes;
    });
    std::vector<test::CallResult> edits;
    for (int k = 0; k < kEdits; ++k) {
        edits.push_back(test::call(*clients[0], "posts_update",
                                   args(0, author, {{"postId", post}, {"content", "version " + std::to_string(k)}})));
    }
    editing = false;
    EXPECT_GT(changer.get(), 0);
    for (std::size_t k = 0; k < edits.size(); ++k) EXPECT_TRUE(edits[k].ok) << k << ": " << edits[k].error();
    sync_nodes();
    EXPECT_EQ(seed->query_one("SELECT content FROM posts WHERE id = ?", post)->str(0),
              "version " + std::to_string(kEdits - 1));
}

}  // namespace
}  // namespace qzn

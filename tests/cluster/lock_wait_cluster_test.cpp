// A row that another session of the same node holds: each node keeps its
// own row locks, so a command waits behind a holder of its node only. It
// waits the short lock wait, runs once more, and answers the French
// sentence, never the server's text; a holder that lets go in time lets it
// through.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "cluster_support.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

using namespace std::chrono_literals;

class LockWait : public test::ClusterTest {
protected:
    // Whether the spend's locking read waits on `node` now.
    static bool the_spend_waits(db::Connection& node) {
        return node.query_text(
                       "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND INFO "
                       "LIKE 'SELECT gems FROM users WHERE id = % FOR UPDATE'")
                   .front()
                   .i64(0) > 0;
    }
};

TEST_F(LockWait, AHeldBalanceAnswersInFrenchOrGoesThroughOnceLetGo) {
    struct Case {
        const char* what;
        bool let_go;  // the holder ends his transaction once the spend waits
    };
    const Case cases[] = {{"the holder keeps the row", false}, {"the holder lets go during the wait", true}};
    constexpr std::size_t kNode = 1;
    const auto player = user("verrou");
    seed->exec("UPDATE users SET gems = 10 WHERE id = ?", player);
    sync_nodes();
    std::int32_t balance = 10;
    for (const auto& c : cases) {
        auto holder = node_connection(kNode);
        auto watcher = node_connection(kNode);
        holder->exec_text("START TRANSACTION");
        holder->query("SELECT gems FROM users WHERE id = ? FOR UPDATE", player);
        auto spend = std::async(std::launch::async, [&] {
            return test::call(*clients[kNode], "gems_spend",
                              args(kNode, player, {{"amount", 1}, {"reason", "verrou"}}));
        });
        if (c.let_go) {
            // The spend reaches its locking read after its session check and
            // first statements, which a loaded machine may slow by seconds;
            // it then waits two lock waits at most, and is let go in either.
            ASSERT_TRUE(test::poll_until([&] { return the_spend_waits(*watcher); }, db::kLockWait * 4))
                << c.what << ": the spend never waited";
            holder->exec_text("ROLLBACK");
        }
        const auto r = spend.get();
        holder.reset();
        if (c.let_go) {
            EXPECT_TRUE(r.ok) << c.what << ": " << r.error();
            --balance;
        } else {
            EXPECT_FALSE(r.ok) << c.what;
            EXPECT_NE(r.error().find(db::kDbConflict), std::string::npos) << c.what << ": " << r.error();
            EXPECT_EQ(r.error().find("Lock wait"), std::string::npos) << c.what << ": " << r.error();
        }
        sync_nodes();
        EXPECT_EQ(count("SELECT gems FROM users WHERE id = ?", player), balance) << c.what;
        EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger WHERE user_id = ?", player), 10 - balance) << c.what;
    }
}

// A command that works for seconds before it waits on a row another
// session of its node holds (a trigger on the posts that sleeps, then
// updates the held row): the lock wait the server answers, however late
// after the statement began, is the conflict it says. The call runs once
// more and reads the conflict sentence; the client keeps its healthy node
// and its next call is served there.
TEST_F(LockWait, ALockWaitAfterSecondsOfWorkIsAConflictAndKeepsTheNode) {
    constexpr std::size_t kNode = 1;  // client 2 lists node 2 first
    const auto author = user("auteur");
    seed->exec_text("CREATE TABLE held_rows (id INT PRIMARY KEY, n INT NOT NULL) ENGINE=InnoDB");
    seed->exec_text("INSERT INTO held_rows VALUES (1, 0)");
    seed->exec_text(
        "CREATE TRIGGER posts_work_then_wait BEFORE INSERT ON posts FOR EACH ROW BEGIN DO SLEEP(4.5); UPDATE "
        "held_rows SET n = n + 1 WHERE id = 1; END");
    sync_nodes();
    const auto post = [&] {
        return test::call(*clients[kNode], "posts_create",
                          args(kNode, author, {{"content", "Bonjour"}, {"scope", "city"}}));
    };
    const auto pool = clients[kNode]->runtime.pool.get();
    ASSERT_EQ(pool->current_endpoint(), 0u);
    {
        auto holder = node_connection(kNode);
        holder->exec_text("START TRANSACTION");
        holder->query("SELECT n FROM held_rows WHERE id = 1 FOR UPDATE");
        const auto r = post();
        holder->exec_text("ROLLBACK");
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error().find(db::kDbConflict), std::string::npos) << r.error();
        EXPECT_EQ(pool->current_endpoint(), 0u) << "the client left its healthy node";
    }
    seed->exec_text("DROP TRIGGER posts_work_then_wait");
    sync_nodes();
    const auto next = post();
    EXPECT_TRUE(next.ok) << next.error();
    EXPECT_EQ(pool->current_endpoint(), 0u);
    sync_nodes();
    EXPECT_EQ(count("SELECT COUNT(*) FROM posts WHERE user_id = ?", author), 1);
    EXPECT_EQ(count("SELECT n FROM held_rows WHERE id = 1"), 0);
}

}  // namespace
}  // namespace qzn

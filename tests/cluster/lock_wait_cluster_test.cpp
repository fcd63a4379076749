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

}  // namespace
}  // namespace qzn

// The platform's upkeep with its clients on two nodes of a Galera cluster,
// where a row lock taken on one node is unknown to the other: the walk over
// every account, the daily gems and the deletion of an account each keep
// their promise once, whichever node a batch runs on.
#include <gtest/gtest.h>

#include <future>
#include <latch>

#include "cluster_support.hpp"
#include "core/account_deletion.hpp"
#include "core/account_walk.hpp"
#include "market/gems.hpp"
#include "support/seed.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

class CrossNodeUpkeep : public test::ClusterTest {
protected:
    void add_accounts(int n, const std::string& extra = "") {
        seed->exec_text(
            fmt::format("INSERT INTO users (username, email, password{0}) SELECT CONCAT('w', seq), "
                        "CONCAT('w', seq, '@example.test'), 'x'{1} FROM seq_1_to_{2}",
                        extra.empty() ? "" : ", last_gems_grant_at", extra, n));
        sync_nodes();
    }
    // `work` on clients 1 and 2 at once; both answers.
    template <typename Work>
    std::pair<bool, bool> on_two_nodes(Work work) {
        std::latch start(2);
        auto run = [&](Backend& client) {
            auto ctx = test::routine_ctx(client);
            start.arrive_and_wait();
            return work(ctx);
        };
        auto a = std::async(std::launch::async, run, std::ref(*clients[0]));
        auto b = std::async(std::launch::async, run, std::ref(*clients[1]));
        return {a.get(), b.get()};
    }
};

// A batch that lost to the other node's on the walk row runs again over the
// cursor that one moved: every account is walked once (a second visit
// would meet the primary key of `walked`).
TEST_F(CrossNodeUpkeep, TwoWalkersThroughTwoNodesVisitEachAccountOnce) {
    seed->exec_text("CREATE TABLE walked (id INT NOT NULL, PRIMARY KEY (id))");
    add_accounts(3000);
    const AccountWalk walk{"cluster_walk", 300};
    const AccountBatch visit = [](db::Connection& tx, const std::string&, std::int32_t first, std::int32_t last) {
        tx.exec("INSERT INTO walked (id) SELECT id FROM users WHERE id BETWEEN ? AND ?", first, last);
    };
    // A pass that lost its batch to the other node run after run ends; the
    // next one goes on from the cursor.
    const auto [a, b] = on_two_nodes([&](Ctx& ctx) {
        return test::poll_until(
            [&] {
                try {
                    return walk_accounts_today(ctx, walk, visit);
                } catch (const CommandError&) {
                    return false;
                }
            },
            std::chrono::seconds(60));
    });
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
    EXPECT_EQ(count("SELECT COUNT(*) FROM walked"), count("SELECT COUNT(*) FROM users"));
}

TEST_F(CrossNodeUpkeep, TheDailyGemsThroughTwoNodesGrantEachAccountOnce) {
    add_accounts(3000, ", NOW() - INTERVAL 1 DAY");
    const auto [a, b] = on_two_nodes([](Ctx& ctx) {
        return test::poll_until([&] { return grant_daily_gems(ctx, std::chrono::milliseconds(200)); },
                                std::chrono::seconds(60));
    });
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE email LIKE 'w%' AND gems = 5"), 3000);
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger WHERE reason = 'daily_grant'"),
              count("SELECT COUNT(DISTINCT user_id) FROM gems_ledger WHERE reason = 'daily_grant'"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM notifications WHERE title = 'Gems quotidiens'"),
              count("SELECT COUNT(*) FROM gems_ledger WHERE reason = 'daily_grant'"));
}

TEST_F(CrossNodeUpkeep, ADeletionPurgedThroughTwoNodesEndsOnceWhole) {
    const auto leaving = user("partant");
    seed->exec("INSERT INTO user_action_log (user_id, action_type) SELECT ?, 'post_create' FROM seq_1_to_12000",
               leaving);
    auto first = test::routine_ctx(*clients[0]);
    ensure_account_deletion_tables(first);
    start_account_deletion(first, *seed, leaving, DeletionEnd::Remove, "test");
    sync_nodes();
    const auto [a, b] = on_two_nodes([](Ctx& ctx) {
        return test::poll_until([&] { return purge_deleted_accounts(ctx, std::chrono::milliseconds(200)); },
                                std::chrono::seconds(60));
    });
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_action_log WHERE user_id = ?", leaving), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id = ?", leaving), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM account_deletions"), 0);
}

}  // namespace
}  // namespace qzn

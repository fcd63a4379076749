// The walk over every account in batches and the accounts' upkeep that
// runs on it (the daily trust) or beside it (expired bans), as the
// background loops run them.
#include <gtest/gtest.h>

#include <future>

#include "core/account_upkeep.hpp"
#include "core/account_walk.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn {
namespace {

class AccountUpkeepTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        backend_->runtime.upkeep.schema(ctx);
        conn = database().connect();
        conn->exec_text("DELETE FROM users");
        conn->exec_text("DELETE FROM daily_account_walks");
    }
    std::int64_t count(const std::string& sql) { return conn->query_one(sql)->i64(0); }
    void add_accounts(int n) {
        conn->exec(
            "INSERT INTO users (username, email, password) SELECT CONCAT('w', ?, '_', seq), CONCAT('w', ?, '_', seq, "
            "'@example.test'), 'x' FROM seq_1_to_10000 WHERE seq <= ?",
            added, added, n);
        ++added;
    }

    std::unique_ptr<db::Connection> conn;
    int added = 0;
};

// Two clients walking at once take each batch in turn: every account is
// walked once (a second visit would meet the primary key of `walked`);
// accounts made after the walk reached the end are taken in by the next
// call, and only they.
TEST_F(AccountUpkeepTest, TwoWalkersVisitEachAccountOnce) {
    conn->exec_text("CREATE TABLE IF NOT EXISTS walked (id INT NOT NULL, PRIMARY KEY (id))");
    conn->exec_text("DELETE FROM walked");
    add_accounts(5000);
    const AccountWalk walk{"test_walk", 700};
    const AccountBatch visit = [](db::Connection& tx, const std::string&, std::int32_t first, std::int32_t last) {
        tx.exec("INSERT INTO walked (id) SELECT id FROM users WHERE id BETWEEN ? AND ?", first, last);
    };
    const std::string url = database().url();
    std::vector<std::unique_ptr<Backend>> clients;
    for (int i = 0; i < 2; ++i) clients.push_back(std::make_unique<Backend>([url] { return url; }, 1));
    auto run = [&](Backend& client) {
        auto ctx = test::routine_ctx(client);
        return walk_accounts_today(ctx, walk, visit);
    };
    auto a = std::async(std::launch::async, run, std::ref(*clients[0]));
    auto b = std::async(std::launch::async, run, std::ref(*clients[1]));
    EXPECT_TRUE(a.get());
    EXPECT_TRUE(b.get());
    EXPECT_EQ(count("SELECT COUNT(*) FROM walked"), 5000);

    add_accounts(30);
    auto ctx = test::routine_ctx(*backend_);
    EXPECT_TRUE(walk_accounts_today(ctx, walk, visit));
    EXPECT_EQ(count("SELECT COUNT(*) FROM walked"), 5030);
    // A budget spent stops between batches; the next call goes on.
    conn->exec_text("UPDATE daily_account_walks SET run_at = NOW() - INTERVAL 1 DAY WHERE name = 'test_walk'");
    conn->exec_text("DELETE FROM walked");
    EXPECT_FALSE(walk_accounts_today(ctx, walk, visit, std::chrono::milliseconds(0)));
    EXPECT_LT(count("SELECT COUNT(*) FROM walked"), 5030);
    EXPECT_TRUE(walk_accounts_today(ctx, walk, visit));
    EXPECT_EQ(count("SELECT COUNT(*) FROM walked"), 5030);
}

TEST_F(AccountUpkeepTest, TrustGrantAndBanExpiryOverEveryAccount) {
    struct Case {
        const char* name;
        const char* set;       // the account's state before the upkeep
        const char* expected;  // trust_score, days since the grant, trust_banned
    };
    const Case cases[] = {
        {"two_days", "trust_score = 40, trust_last_grant_at = NOW() - INTERVAL 2 DAY", "50 0 0"},
        {"near_cap", "trust_score = 98, trust_last_grant_at = NOW() - INTERVAL 3 DAY", "100 0 0"},
        {"at_cap", "trust_score = 100, trust_last_grant_at = NOW() - INTERVAL 3 DAY", "100 3 0"},
        {"today", "trust_score = 40, trust_last_grant_at = NOW()", "40 0 0"},
        {"never", "trust_score = 40, trust_last_grant_at = NULL", "40 0 0"},
        {"staff_ban",
         "trust_score = 10, trust_last_grant_at = NOW() - INTERVAL 2 DAY, trust_banned = 1, ban_is_staff = 1, "
         "ban_until = NOW() + INTERVAL 1 DAY",
         "10 2 1"},
        {"ban_over",
         "trust_score = 10, trust_last_grant_at = NOW() - INTERVAL 2 DAY, trust_banned = 1, ban_is_staff = 1, "
         "ban_until = NOW() - INTERVAL 1 MINUTE",
         "20 0 0"},
        {"permanent", "trust_score = 10, trust_last_grant_at = NOW(), trust_banned = 1, ban_until = NULL", "10 0 1"},
    };
    for (const auto& c : cases) {
        conn->exec("INSERT INTO users (username, email, password) VALUES (?, CONCAT(?, '@example.test'), 'x')", c.name,
                   c.name);
        conn->exec_text(fmt::format("UPDATE users SET {} WHERE username = '{}'", c.set, c.name));
    }
    auto ctx = test::routine_ctx(*backend_);
    lift_expired_bans(ctx);
    EXPECT_TRUE(grant_daily_trust(ctx));
    for (const auto& c : cases) {
        const auto row = conn->query_one(
            "SELECT CONCAT(trust_score, ' ', DATEDIFF(NOW(), trust_last_grant_at), ' ', trust_banned) FROM users "
            "WHERE username = ?",
            c.name);
        EXPECT_EQ(row->str(0), c.expected) << c.name;
    }
    // Run again the same day: nothing moves.
    conn->exec_text("UPDATE daily_account_walks SET next_id = -2147483648 WHERE name = 'daily_trust'");
    EXPECT_TRUE(grant_daily_trust(ctx));
    EXPECT_EQ(count("SELECT trust_score FROM users WHERE username = 'two_days'"), 50);
}

}  // namespace
}  // namespace qzn

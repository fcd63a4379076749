#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <unistd.h>

#include "staff/admin_metrics.hpp"
#include "staff_fixture.hpp"
#include "support/test_db.hpp"

namespace qzn {
namespace {

class AdminMetricsTest : public test::StaffFixture {
protected:
    void SetUp() override {
        StaffFixture::SetUp();
        conn->exec_text(
            "CREATE TABLE IF NOT EXISTS activity_stats (id BIGINT AUTO_INCREMENT PRIMARY KEY, user_id INT NULL, tier "
            "VARCHAR(16) NULL, page VARCHAR(64) NOT NULL, feature VARCHAR(64) NULL, created_at TIMESTAMP NULL "
            "DEFAULT current_timestamp())");
        for (const char* table : {"activity_stats", "posts", "groups", "streams"}) {
            conn->exec_text(std::string("DELETE FROM ") + table);
        }
        conn->exec_text("UPDATE users SET last_login_at = NULL");
    }
    json metrics() { return ok("admin_metrics_snapshot", {{"token", tokens["moderation"]}}); }
    // Waits until the database clock has just turned a second, so that a
    // few statements run within the same second.
    void start_of_second() {
        for (int i = 0; i < 40; ++i) {
            const auto micros = conn->query_one("SELECT MICROSECOND(NOW(6))")->i64(0);
            if (micros < 300000) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
};

TEST_F(AdminMetricsTest, OnlineIsStrictlyWithinOneHundredFiftySeconds) {
    struct Case {
        int seconds_ago;
        std::int64_t online;
    };
    const Case cases[] = {{149, 1}, {150, 0}, {151, 0}, {0, 1}};
    for (const auto& c : cases) {
        start_of_second();
        conn->exec("UPDATE users SET last_login_at = NOW() - INTERVAL ? SECOND WHERE id = ?", c.seconds_ago,
                   ids["plain"]);
        EXPECT_EQ(metrics()["users_online"], c.online) << c.seconds_ago;
        start_of_second();
        conn->exec("UPDATE users SET last_login_at = NOW() - INTERVAL ? SECOND WHERE id = ?", c.seconds_ago,
                   ids["plain"]);
        EXPECT_EQ(ok("admin_system_health", {{"token", tokens["owner"]}})["users_online"], c.online) << c.seconds_ago;
    }
}

TEST_F(AdminMetricsTest, TotalsAndActiveUsers) {
    conn->exec("INSERT INTO posts (user_id, content) VALUES (?, 'a'), (?, 'b')", ids["plain"], ids["other"]);
    conn->exec_text("INSERT INTO `groups` (id, name) VALUES ('g1', 'Un'), ('g2', 'Deux'), ('g3', 'Trois')");
    conn->exec_text(
        "INSERT INTO streams (stream_id, streamer_user_id, status) VALUES ('s1', 1, 'live'), ('s2', 1, 'live'), ('s3', "
        "1, 'ended')");
    conn->exec(
        "INSERT INTO activity_stats (user_id, page, created_at) VALUES (?, 'feed', NOW() - INTERVAL 1 HOUR), "
        "(?, 'feed', NOW() - INTERVAL 2 HOUR), (?, 'chat', NOW() - INTERVAL 3 HOUR), (?, 'feed', NOW() - "
        "INTERVAL 10 DAY), (?, 'feed', NOW() - INTERVAL 31 DAY), (NULL, 'feed', NOW())",
        ids["plain"], ids["plain"], ids["plain"], ids["other"], ids["third"]);
    const auto v = metrics();
    EXPECT_EQ(v, (json{{"users_online", 0},
                       {"users_total", 7},
                       {"posts_total", 2},
                       {"groups_total", 3},
                       {"streams_live", 2},
                       {"dau", 1},
                       {"wau", 1},
                       {"mau", 2}}));
    // A table that is not there counts 0; the other figures stand.
    conn->exec_text("RENAME TABLE streams TO streams_gone");
    const auto without = metrics();
    conn->exec_text("RENAME TABLE streams_gone TO streams");
    EXPECT_EQ(without["streams_live"], 0);
    EXPECT_EQ(without["groups_total"], 3);
    EXPECT_EQ(without["mau"], 2);
}

TEST_F(AdminMetricsTest, HealthRecordsLatencyAndPool) {
    conn->exec("INSERT INTO posts (user_id, content) VALUES (?, 'a')", ids["plain"]);
    const auto v = ok("admin_system_health", {{"token", tokens["admin"]}});
    std::vector<std::string> keys;
    for (const auto& [k, _] : v.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"db_latency_ms", "db_pool_connections", "db_pool_idle", "users_online",
                                              "posts_total"}));
    EXPECT_GE(v["db_latency_ms"].get<std::int64_t>(), 0);
    EXPECT_GE(v["db_pool_connections"].get<std::int64_t>(), 1);
    EXPECT_LE(v["db_pool_idle"].get<std::int64_t>(), v["db_pool_connections"].get<std::int64_t>());
    EXPECT_EQ(v["posts_total"], 1);
}

// The database going away under an open pool: the probe answers -1 and the
// counts 0, and the record still comes back.
TEST_F(AdminMetricsTest, HealthWithTheDatabaseGone) {
    // A pool on a database of its own, which is then dropped and its
    // connections cut: no new connection can open.
    const std::string name = "qzt_health_gone_" + std::to_string(::getpid());
    conn->exec_text("DROP DATABASE IF EXISTS `" + name + "`");
    conn->exec_text("CREATE DATABASE `" + name + "`");
    auto options = db::parse_db_url(database().url());
    options.database = name;
    db::PoolSettings settings;
    settings.idle_before_ping = std::chrono::milliseconds(0);
    settings.acquire_timeout = std::chrono::milliseconds(3000);
    auto pool = db::Pool::create(options, settings);
    const auto up = measure_system_health(*pool);
    EXPECT_GE(up.db_latency_ms, 0);
    EXPECT_GE(up.db_pool_connections, 1);

    conn->exec_text("DROP DATABASE `" + name + "`");
    for (const auto& row : conn->query("SELECT id FROM information_schema.processlist WHERE db = ?", name)) {
        conn->exec_text("KILL CONNECTION " + std::to_string(row.i64(0)));
    }
    const auto down = measure_system_health(*pool);
    EXPECT_EQ(down.db_latency_ms, -1);
    EXPECT_EQ(down.users_online, 0);
    EXPECT_EQ(down.posts_total, 0);
    EXPECT_LE(down.db_pool_idle, down.db_pool_connections);
}

}  // namespace
}  // namespace qzn

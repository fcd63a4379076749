/*
 * Drives the live-start alert through the dispatch: accounts, follows and subscriptions go into
 * the database, one call announces the stream, and the rows in `notifications` show who was told
 * and in which words. The single test is one running story, so each step builds on the rows and
 * the cooldown left by the steps before it. The expected totals assume no other audience, which is
 * why the set-up clears accounts, follows and earlier alerts first.
 */
#include <gtest/gtest.h>

#include "accounts/tiers.hpp"
#include "social/notifications.hpp"
#include "social/profile_columns.hpp"
#include "social/relations.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn {
namespace {

class LiveAlertsTest : public test::BackendTest {
protected:
    // The base goes first: `database()` and `backend_` come from it and are used right after.
    void SetUp() override {
        BackendTest::SetUp();
        conn = database().connect();
        auto ctx = test::routine_ctx(*backend_);
        ensure_tier_columns(ctx);
        ensure_notifications_tables(ctx);
        // Dropped, not just emptied. Only the subscriptions table is created again below, so the
        // calls under test begin without the follow and cooldown tables.
        for (const char* table : {"user_follows", "stream_live_notify_log", "channel_subscriptions"})
            conn->exec_text(std::string("DROP TABLE IF EXISTS ") + table);
        conn->exec_text("DELETE FROM notifications");
        conn->exec_text("DELETE FROM users");
        conn->exec_text("ALTER TABLE users ADD COLUMN IF NOT EXISTS nickname VARCHAR(64) NULL AFTER username");
        // The paid subscriptions of the channels, as their module will keep them.
        conn->exec_text(
            "CREATE TABLE channel_subscriptions (id BIGINT UNSIGNED AUTO_INCREMENT PRIMARY KEY, subscriber_id INT, "
            "streamer_id INT, expires_at TIMESTAMP NULL, UNIQUE KEY (subscriber_id, streamer_id), KEY "
            "(streamer_id, expires_at))");
    }
    std::int32_t user(const std::string& name) {
        const auto id = test::seed_user(*conn, name, name + "@example.test");
        tokens[id] = test::sign_in(*backend_, id, name);
        return id;
    }
    std::int64_t alerts(std::int32_t id) {
        return conn->query_one("SELECT COUNT(*) FROM notifications WHERE user_id = ? AND kind = 'stream_live'", id)
            ->i64(0);
    }
    // Answers the number of accounts alerted. The token comes from the map that `user` fills, so
    // the streamer must have been made there.
    json start(std::int32_t streamer, json title = nullptr) {
        return ok("relations_notify_live_start", {{"token", tokens[streamer]}, {"title", title}, {"game", nullptr}});
    }
    std::unique_ptr<db::Connection> conn;
    std::map<std::int32_t, std::string> tokens;
};

TEST_F(LiveAlertsTest, AudienceCooldownAndText) {
    const auto star = user("star");
    const auto fan = user("fan");        // follows, bell on
    const auto quiet = user("quiet");    // follows with the bell off, and subscribes
    const auto payer = user("payer");    // subscribes only
    const auto lapsed = user("lapsed");  // subscription over
    const auto both = user("both");      // follows and subscribes
    // Had this call started the cooldown, the next one could not reach 3.
    EXPECT_EQ(start(star), 0);           // nobody yet: no cooldown either
    for (auto id : {fan, quiet, both}) ok("relations_follow", {{"token", tokens[id]}, {"targetUserId", star}});
    ok("relations_set_notify_live", {{"token", tokens[quiet]}, {"targetUserId", star}, {"enabled", false}});
    // In row order: quiet, payer and both are paid until tomorrow, while lapsed ran out yesterday.
    conn->exec(
        "INSERT INTO channel_subscriptions (subscriber_id, streamer_id, expires_at) VALUES (?, ?, NOW() + "
        "INTERVAL 1 DAY), (?, ?, NOW() + INTERVAL 1 DAY), (?, ?, NOW() - INTERVAL 1 DAY), (?, ?, NOW() + "
        "INTERVAL 1 DAY)",
        quiet, star, payer, star, lapsed, star, both, star);
    // A nickname of blanks counts as none, so the texts below fall back to the username.
    conn->exec("UPDATE users SET nickname = '  ' WHERE id = ?", star);
    // fan, payer and both make 3: both is alerted once despite its two ties, and quiet's
    // switched-off bell outweighs its paid subscription.
    EXPECT_EQ(start(star, "   "), 3);
    EXPECT_EQ(alerts(fan) + alerts(payer) + alerts(both), 3);
    EXPECT_EQ(alerts(quiet) + alerts(lapsed) + alerts(star), 0);
    auto row = conn->query_one("SELECT title, body, payload_json FROM notifications WHERE user_id = ?", fan);
    EXPECT_EQ(row->str(0), "star est en live");
    // A blank title gives way to the default body, yet the payload below keeps its three blanks
    // and turns the null game into an empty text.
    EXPECT_EQ(row->str(1), "Rejoins le stream maintenant");
    EXPECT_EQ(row->str(2), R"({"actorId":)" + std::to_string(star) + R"(,"actorName":"star","game":"","streamerId":)" +
                               std::to_string(star) + R"(,"streamerName":"star","title":"   "})");
    EXPECT_EQ(start(star, "Encore"), 0);  // within the hour
    // Ages the log entry to just past the hour instead of waiting for it.
    conn->exec("UPDATE stream_live_notify_log SET last_notified_at = NOW() - INTERVAL 61 MINUTE");
    EXPECT_EQ(start(star, "Soirée"), 3);
    // fan holds two alerts by now; the highest id is the new one.
    EXPECT_EQ(conn->query_one("SELECT body FROM notifications WHERE user_id = ? ORDER BY id DESC LIMIT 1", fan)->str(0),
              "Soirée");
    EXPECT_EQ(err("relations_notify_live_start", {{"token", "nope"}}), "Session expirée, reconnecte-toi");
}

}  // namespace
}  // namespace qzn

/*
 * Checks the admin_user_audit command, which returns an account's header with its latest logins,
 * actions and posts, and writes a journal row for each successful view. The fixture empties the
 * three source tables, the tests fill them by SQL, and audit() reads them back as the moderation
 * account. audit_rows() then counts the journal rows that those views left.
 */
#include <gtest/gtest.h>

#include "accounts/antibot.hpp"
#include "staff_fixture.hpp"

namespace qzn {
namespace {

class AdminUserAuditTest : public test::StaffFixture {
protected:
    void SetUp() override {
        StaffFixture::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_antibot_schema(ctx);
        // The nickname column comes with the accounts' upgrade.
        conn->exec_text("ALTER TABLE users ADD COLUMN IF NOT EXISTS nickname VARCHAR(64) NULL AFTER username");
        // The fixture's own preparation may leave rows here, and the tests expect exact list
        // sizes, so the tables start empty.
        for (const char* table : {"login_attempts", "user_action_log", "posts"}) {
            conn->exec_text(std::string("DELETE FROM ") + table);
        }
    }
    json audit(std::int32_t target, const std::string& who = "moderation") {
        return ok("admin_user_audit", {{"token", tokens[who]}, {"targetUserId", target}});
    }
    // Matches rows by the moderation account with no before value, after value or note. A view by
    // another actor, or a row with extra detail, does not add to the count.
    std::int64_t audit_rows(std::int32_t target) {
        return conn
            ->query_one(
                "SELECT COUNT(*) FROM admin_audit_log WHERE action = 'view_user_audit' AND "
                "target_user = ? AND actor_id = ? AND before_value IS NULL AND after_value IS NULL "
                "AND note IS NULL",
                target, ids["moderation"])
            ->i64(0);
    }
};

TEST_F(AdminUserAuditTest, HeaderWithFallbacksAndTheJournalRow) {
    conn->exec(
        "UPDATE users SET nickname = NULL, trust_score = 77, last_login_at = "
        "'2026-03-04 05:06:07' WHERE id = ?",
        ids["plain"]);
    const auto v = audit(ids["plain"]);
    std::vector<std::string> keys;
    for (const auto& [k, _] : v.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"header", "logins", "actions", "posts"}));
    const auto& h = v["header"];
    EXPECT_EQ(h["user_id"], ids["plain"]);
    EXPECT_EQ(h["username"], "plain");
    EXPECT_EQ(h["nickname"], nullptr);
    EXPECT_EQ(h["email"], "plain@example.test");
    EXPECT_EQ(h["tier"], "normal");
    EXPECT_EQ(h["trust_score"], 77);
    EXPECT_EQ(h["last_login_at"], "2026-03-04T05:06:07Z");
    EXPECT_EQ(v["logins"], json::array());
    EXPECT_EQ(v["posts"], json::array());
    EXPECT_EQ(audit_rows(ids["plain"]), 1);
    // A repeated view is journaled again and not merged with the first, hence the count of 2.
    audit(ids["plain"]);
    EXPECT_EQ(audit_rows(ids["plain"]), 2);

    struct Case {
        std::int32_t target;
        std::string answer;
    };
    const Case refused[] = {{0, "Utilisateur introuvable."}, {987654, "Utilisateur introuvable."}};
    for (const auto& c : refused)
        EXPECT_EQ(err("admin_user_audit", {{"token", tokens["admin"]}, {"targetUserId", c.target}}), c.answer);
    EXPECT_FALSE(call("admin_user_audit", {{"token", tokens["admin"]}, {"targetUserId", "12a"}}).ok);
    // Counts the whole table, because the refused calls were made by admin and audit_rows() would
    // not see a row of theirs.
    EXPECT_EQ(count("SELECT COUNT(*) FROM admin_audit_log"), 2);
}

TEST_F(AdminUserAuditTest, ListsHoldTheNewestRows) {
    // The sequence tables give one row per minute back in time, with 1 the newest. Sixty logins,
    // 150 actions and 70 posts exceed the limits of 50, 100 and 50, so each list has to drop its
    // oldest rows.
    conn->exec_text(
        "INSERT INTO login_attempts (username, success, device_fp, attempted_at) SELECT 'plain', seq % 2, "
        "CONCAT('fp', seq), NOW() - INTERVAL seq MINUTE FROM seq_1_to_60");
    // Attempts typed under another name are not the account's.
    conn->exec_text("INSERT INTO login_attempts (username, success) VALUES ('Plain2', 1)");
    conn->exec(
        "INSERT INTO user_action_log (user_id, action_type, recorded_at) SELECT ?, CONCAT('act', seq), NOW() "
        "- INTERVAL seq MINUTE FROM seq_1_to_150",
        ids["plain"]);
    conn->exec(
        "INSERT INTO posts (user_id, content, created_at) SELECT ?, CONCAT('post ', seq), NOW() - INTERVAL "
        "seq MINUTE FROM seq_1_to_70",
        ids["plain"]);
    conn->exec("INSERT INTO posts (user_id, content) VALUES (?, 'not mine')", ids["other"]);
    const auto v = audit(ids["plain"]);
    ASSERT_EQ(v["logins"].size(), 50u);
    EXPECT_EQ(v["actions"].size(), 100u);
    ASSERT_EQ(v["posts"].size(), 50u);
    // The time depends on NOW(), so it is taken from the answer itself; the comparison still fixes
    // the other two values and rules out extra fields. Attempt 1 is a success because 1 % 2 is 1,
    // and attempt 2 a failure.
    EXPECT_EQ(v["logins"][0],
              (json{{"success", true}, {"device_fp", "fp1"}, {"attempted_at", v["logins"][0]["attempted_at"]}}));
    EXPECT_FALSE(v["logins"][1]["success"]);
    EXPECT_EQ(v["actions"][0]["action_type"], "act1");
    EXPECT_EQ(v["actions"][99]["action_type"], "act100");
    EXPECT_EQ(v["posts"][0]["content"], "post 1");
    EXPECT_EQ(v["posts"][49]["content"], "post 50");
    EXPECT_EQ(v["posts"][0]["created_at"].get<std::string>().back(), 'Z');

    // A journal table missing empties its list only.
    conn->exec_text("RENAME TABLE user_action_log TO user_action_log_gone");
    const auto without = audit(ids["plain"]);
    // SetUp() deletes from this table by name, so it is put back straight after the call.
    conn->exec_text("RENAME TABLE user_action_log_gone TO user_action_log");
    EXPECT_EQ(without["actions"], json::array());
    EXPECT_EQ(without["logins"].size(), 50u);
    EXPECT_EQ(audit_rows(ids["plain"]), 2);
}

}  // namespace
}  // namespace qzn

/*
 * Covers account bans by staff: what a ban stores and audits, how it ends the target's sessions,
 * and how bans are listed per player. Commands run through the back end, and a direct connection
 * reads the rows or sets states that a command cannot reach quickly, such as a ban already past
 * its end. The session test adds a second client on the same database, because a ban made by one
 * client must also reach sessions held by another.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "accounts/sessions.hpp"
#include "staff_fixture.hpp"
#include "support/race.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

class StaffBansTest : public test::StaffFixture {};

TEST_F(StaffBansTest, BanAndUnban) {
    struct Case {
        json duration;
        json reason;
        bool permanent;
        std::string stored_reason;
        std::string audit;
    };
    // A missing, zero or negative duration means a permanent ban. The reason is trimmed, replaced
    // by "Ban staff" when blank, and cut from 300 characters to 255.
    const Case cases[] = {
        {7, "  triche  ", false, "triche", "ban 7j"},
        {nullptr, " \t ", true, "Ban staff", "ban permanent"},
        {0, std::string(300, 'e'), true, std::string(255, 'e'), "ban permanent"},
        {-3, "x", true, "x", "ban permanent"},
    };
    // Every row bans the same account, so from the second on this also shows that a new ban
    // replaces the one in force.
    for (const auto& c : cases) {
        json args = {{"token", tokens["moderation"]}, {"targetUserId", ids["plain"]}, {"reason", c.reason}};
        // A null duration leaves the key out, to test an absent argument rather than an explicit
        // null.
        if (!c.duration.is_null()) args["durationDays"] = c.duration;
        auto v = ok("admin_ban_user", args);
        EXPECT_TRUE(v["banned"]);
        EXPECT_TRUE(v["isStaffBan"]);
        EXPECT_EQ(v["reason"], c.stored_reason);
        EXPECT_EQ(v["banUntil"].is_null(), c.permanent);
        if (!c.permanent) {
            EXPECT_EQ(v["banUntil"].get<std::string>().back(), 'Z');
        }
        // Audit rows pile up over the loop, so the newest one is the row this ban wrote.
        auto audit = conn->query_one("SELECT after_value, note FROM admin_audit_log ORDER BY id DESC LIMIT 1");
        EXPECT_EQ(audit->str(0), c.audit);
    }
    // The self-ban check answers before the rank check, which has its own message.
    EXPECT_EQ(err("admin_ban_user", {{"token", tokens["owner"]}, {"targetUserId", ids["owner"]}, {"reason", "x"}}),
              "Tu ne peux pas te bannir toi-même.");
    // (The banned "plain" holds no session any more: a user without a role is
    // "third".)
    EXPECT_EQ(err("admin_ban_user", {{"token", tokens["third"]}, {"targetUserId", ids["other"]}, {"reason", "x"}}),
              "Accès refusé : modérer le contenu nécessite un rôle staff.");
    // The ban command takes the token exactly as sent, so one trailing space makes it invalid. The
    // unban below accepts a leading one.
    EXPECT_EQ(
        err("admin_ban_user", {{"token", tokens["admin"] + " "}, {"targetUserId", ids["other"]}, {"reason", "x"}}),
        "Session invalide.");

    auto lifted = ok("admin_unban_user", {{"token", " " + tokens["moderation"]}, {"targetUserId", ids["plain"]}});
    EXPECT_FALSE(lifted["banned"]);
    EXPECT_EQ(lifted["reason"], nullptr);
    auto row = conn->query_one(
        "SELECT trust_banned, ban_until, ban_by, ban_is_staff, ban_reason FROM users WHERE id = ?", ids["plain"]);
    EXPECT_EQ(row->i32(0), 0);
    // Lifting clears the end, the author and the reason, not just the flag, so nothing of the old
    // ban remains in these columns.
    EXPECT_TRUE(row->is_null(1) && row->is_null(2) && row->is_null(4));
    EXPECT_EQ(row->i32(3), 0);
}

// A ban ends the target's sessions: those of the banning client at once,
// the stored ones (no restart brings them back), and those another client
// holds at its next standing check. A session opened for a banned account is
// refused from its first command.
TEST_F(StaffBansTest, ABanEndsTheTargetsSessions) {
    auto ctx = test::routine_ctx(*backend_);
    // The table must exist before the direct insert, which stands for a session saved by an
    // earlier run.
    ensure_app_sessions_table(ctx);
    conn->exec("INSERT INTO app_sessions (token, user_id, expires_at) VALUES ('stored', ?, NOW() + INTERVAL 1 DAY)",
               ids["plain"]);
    auto elsewhere = test::client_of(database());
    const auto remote = test::sign_in(*elsewhere, ids["plain"], "plain");
    // Both sessions must work before the ban; otherwise the refusals below would prove nothing.
    ok("gems_get", {{"token", tokens["plain"]}});
    ASSERT_TRUE(test::call(*elsewhere, "gems_get", {{"token", remote}}).ok);

    ok("admin_ban_user", {{"token", tokens["moderation"]}, {"targetUserId", ids["plain"]}, {"reason", "triche"}});
    EXPECT_EQ(err("gems_get", {{"token", tokens["plain"]}}), "Session expirée, reconnecte-toi");
    EXPECT_EQ(count("SELECT COUNT(*) FROM app_sessions WHERE user_id = " + std::to_string(ids["plain"])), 0);
    // The other client learns of the ban only when it checks the account again, so the test asks
    // every 200 ms until it refuses. The deadline keeps a client that never notices from hanging
    // the test.
    const auto deadline = std::chrono::steady_clock::now() + qzn::test::scaled(std::chrono::seconds(60));
    test::CallResult remote_call;
    while (true) {
        remote_call = test::call(*elsewhere, "gems_get", {{"token", remote}});
        if (!remote_call.ok || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // If the deadline ended the loop, the last call had succeeded and this comparison fails.
    EXPECT_EQ(remote_call.error(), "Session expirée, reconnecte-toi");

    // Signing in still hands out a token while the ban lasts; it is the first command that refuses
    // it.
    const auto fresh = test::sign_in(*backend_, ids["plain"], "plain");
    EXPECT_EQ(err("gems_get", {{"token", fresh}}), "Session expirée, reconnecte-toi");
    // Lifted, the account signs in again.
    ok("admin_unban_user", {{"token", tokens["moderation"]}, {"targetUserId", ids["plain"]}});
    // A new sign-in is needed because lifting the ban does not revive the ended sessions.
    ok("gems_get", {{"token", test::sign_in(*backend_, ids["plain"], "plain")}});
    // A time-limited ban whose end has passed no longer refuses.
    conn->exec("UPDATE users SET trust_banned = 1, ban_until = NOW() - INTERVAL 1 MINUTE WHERE id = ?", ids["other"]);
    ok("gems_get", {{"token", tokens["other"]}});
}

TEST_F(StaffBansTest, BansByPlayer) {
    // With no bans the command returns an empty array, not null.
    EXPECT_EQ(ok("admin_bans_by_player", {{"token", tokens["moderation"]}}), json::array());
    conn->exec_text(
        "CREATE TABLE IF NOT EXISTS stream_bans (id BIGINT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, streamer_id "
        "INT, banned_user_id INT, reason VARCHAR(255) NOT NULL DEFAULT '', created_by INT, created_at TIMESTAMP NOT "
        "NULL DEFAULT current_timestamp())");
    // "plain" gets two stream bans from two streamers. The third row names a streamer and a player
    // without accounts, to test how missing users are shown.
    conn->exec(
        "INSERT INTO stream_bans (streamer_id, banned_user_id, reason, created_by, created_at) VALUES (?, ?, "
        "'a', ?, '2026-01-01 10:00:00'), (?, ?, 'b', ?, '2026-02-01 10:00:00'), (424242, ?, 'c', NULL, "
        "'2026-01-15 00:00:00')",
        ids["other"], ids["plain"], ids["other"], ids["third"], ids["plain"], ids["third"], 777777);
    ok("admin_ban_user", {{"token", tokens["admin"]}, {"targetUserId", ids["plain"]}, {"reason", "perma"}});
    auto list = ok("admin_bans_by_player", {{"token", tokens["moderation"]}});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["userId"], std::to_string(ids["plain"]));
    // The total of 3 is two stream bans plus the account ban, while streamCount leaves the account
    // ban out.
    EXPECT_EQ(list[0]["total"], 3);
    EXPECT_EQ(list[0]["streamCount"], 2);
    EXPECT_TRUE(list[0]["accountBanned"]);
    // The stream ban of February comes before the one of January, and the account ban is expected
    // last.
    EXPECT_EQ(list[0]["entries"][0]["reason"], "b");
    EXPECT_EQ(list[0]["entries"][2]["source"], "account");
    EXPECT_EQ(list[0]["entries"][2]["context"], "Compte Qu3nzo");
    // A ban whose player or streamer no longer exists is still listed, with a fixed label in place
    // of the name.
    EXPECT_EQ(list[1]["pseudo"], "(compte supprimé)");
    EXPECT_EQ(list[1]["entries"][0]["context"], "(streamer supprimé)");
}

}  // namespace
}  // namespace qzn

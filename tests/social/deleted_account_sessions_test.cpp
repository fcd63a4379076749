// An account deleted through one client (by staff, or erased by its owner)
// against the sessions another client holds for it: refused from the first
// step, writing nothing, and gone from the lists while its job runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "accounts/antibot.hpp"
#include "accounts/passwords.hpp"
#include "accounts/sessions.hpp"
#include "core/account_deletion.hpp"
#include "market/gems.hpp"
#include "posts_support.hpp"
#include "social/direct_messages.hpp"
#include "social/friendships.hpp"
#include "staff/audit_log.hpp"
#include "support/race.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

constexpr const char* kSessionEndedText = "Session expirée, reconnecte-toi";
constexpr const char* kLeavingPassword = "Depart-Pass-1";

class DeletedAccountSessionsTest : public test::PostsTest {
protected:
    void SetUp() override {
        PostsTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_antibot_schema(ctx);
        ensure_friendships_table(ctx);
        ensure_direct_messages_table(ctx);
        ensure_app_sessions_table(ctx);
        ensure_admin_audit_table(ctx);
        ensure_gems_tables(ctx);
        ensure_account_deletion_tables(ctx);
        sql(test::kMemberColumn);
        sql("ALTER TABLE users ADD COLUMN IF NOT EXISTS twofa_secret VARCHAR(64) NULL");
        for (const char* table :
             {"direct_messages", "dm_conversations", "account_deletions", "app_sessions", "gems_ledger"})
            sql(std::string("DELETE FROM ") + table);
        // The other client reads the standing again every two seconds; this
        // one ends its deletions without a grace once the test lets it.
        other_ = test::client_of(database());
        other_->runtime.states.find<SessionState>()->set_standing_recheck(std::chrono::seconds(2));
    }

    // An account with a password, a little gems, a friend and a group with
    // that friend, signed in on both clients; the friend's post to like.
    struct Leaving {
        std::int32_t id = 0;
        std::int32_t peer = 0;
        std::string group;
        std::string remote_token;
        std::int64_t peer_post = 0;
    };
    Leaving leaving(const std::string& name) {
        Leaving l;
        l.id = user(name);
        l.peer = user(name + "_ami");
        exec("UPDATE users SET password = ?, gems = 5 WHERE id = ?", hash_password(kLeavingPassword), l.id);
        befriend(std::min(l.id, l.peer), std::max(l.id, l.peer));
        l.group = "G-" + name;
        exec("INSERT INTO `groups` (id, name, created_by) VALUES (?, ?, ?)", l.group, "Groupe " + name, l.peer);
        exec("INSERT INTO group_members (group_id, user_id, role) VALUES (?, ?, 'owner'), (?, ?, 'member')", l.group,
             l.peer, l.group, l.id);
        l.peer_post = seed_post(l.peer, "à aimer");
        l.remote_token = test::sign_in(*other_, l.id, name);
        return l;
    }

    test::CallResult remote(const std::string& name, json args, const Leaving& l) {
        args["token"] = l.remote_token;
        return test::call(*other_, name, std::move(args));
    }

    // The rows the refused calls would have written for the account.
    std::int64_t written_for(std::int32_t id) {
        const auto who = std::to_string(id);
        return count("SELECT COUNT(*) FROM posts WHERE user_id = " + who) +
               count("SELECT COUNT(*) FROM post_likes WHERE user_id = " + who) +
               count("SELECT COUNT(*) FROM direct_messages WHERE sender_id = " + who) +
               count("SELECT COUNT(*) FROM user_action_log WHERE user_id = " + who) +
               count("SELECT COUNT(*) FROM gems_ledger WHERE user_id = " + who);
    }

    static bool lists(const json& rows, std::int32_t id, const char* key) {
        return std::any_of(rows.begin(), rows.end(), [&](const json& r) { return r[key] == std::to_string(id); });
    }

    std::unique_ptr<Backend> other_;
};

TEST_F(DeletedAccountSessionsTest, EveryCallOfAnotherClientIsRefusedAndWritesNothing) {
    const auto staff = user("moderatrice");
    exec("UPDATE users SET staff_role = 'admin' WHERE id = ?", staff);
    struct Case {
        const char* name;
        bool removal;  // by staff; else the owner's own erasure
    };
    for (const Case c : {Case{"retire", true}, Case{"efface", false}}) {
        SCOPED_TRACE(c.name);
        const auto l = leaving(c.name);
        // Live on the other client beforehand, its standing just confirmed.
        const auto before = remote("posts_create", {{"content", "avant"}, {"scope", "world"}}, l);
        ASSERT_TRUE(before.ok) << before.error();
        ASSERT_TRUE(remote("gems_get", json::object(), l).ok);
        EXPECT_TRUE(lists(ok("friends_list", {{"token", token(l.peer)}}), l.id, "user_id"));

        if (c.removal) {
            ok("admin_delete_user", {{"token", token(staff)}, {"targetUserId", l.id}});
        } else {
            ok("gdpr_delete_account", {{"token", token(l.id)}, {"confirmPassword", kLeavingPassword}});
        }
        const auto written = written_for(l.id);

        // The writes are refused at once, well inside the recheck period.
        const json writes[][2] = {
            {"posts_create", {{"content", "après"}, {"scope", "world"}}},
            {"dm_send", {{"recipientId", l.peer}, {"content", "encore là"}}},
            {"posts_like", {{"postId", l.peer_post}, {"liked", true}}},
        };
        for (const auto& w : writes) {
            EXPECT_EQ(remote(w[0].get<std::string>(), w[1], l).error(), kSessionEndedText) << w[0];
        }
        // A read ends within the recheck period, then every call is refused.
        const auto deadline = std::chrono::steady_clock::now() + test::scaled(std::chrono::seconds(30));
        test::CallResult read;
        while (true) {
            read = remote("gems_get", json::object(), l);
            if (!read.ok || std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(read.error(), kSessionEndedText);
        for (const auto& w : writes) {
            EXPECT_EQ(remote(w[0].get<std::string>(), w[1], l).error(), kSessionEndedText) << w[0];
        }
        EXPECT_EQ(remote("gems_spend", {{"amount", 1}, {"reason", "x"}}, l).error(), kSessionEndedText);
        EXPECT_EQ(remote("friends_list", json::object(), l).error(), kSessionEndedText);
        EXPECT_EQ(written_for(l.id), written);

        // While the job has not run, the lists already hide the account.
        EXPECT_FALSE(lists(ok("friends_list", {{"token", token(l.peer)}}), l.id, "user_id"));
        EXPECT_FALSE(lists(ok("friends_of_user", {{"targetUserId", l.peer}}), l.id, "user_id"));
        EXPECT_FALSE(
            lists(ok("group_members_list", {{"token", token(l.peer)}, {"groupId", l.group}}), l.id, "user_id"));
        EXPECT_TRUE(
            lists(ok("group_members_list", {{"token", token(l.peer)}, {"groupId", l.group}}), l.peer, "user_id"));

        // The job ends the account; nothing of it was written meanwhile, and
        // a session opened again on the other client is refused too.
        backend_->runtime.states.find<SessionState>()->set_standing_recheck(MonoClock::duration::zero());
        auto ctx = test::routine_ctx(*backend_);
        ASSERT_TRUE(purge_deleted_accounts(ctx, std::chrono::hours(24)));
        EXPECT_EQ(count("SELECT COUNT(*) FROM user_action_log WHERE user_id = " + std::to_string(l.id)), 0);
        Leaving again = l;
        again.remote_token = test::sign_in(*other_, l.id, c.name);
        EXPECT_EQ(remote("gems_get", json::object(), again).error(), kSessionEndedText);
        EXPECT_EQ(remote("posts_create", {{"content", "fantôme"}, {"scope", "world"}}, again).error(),
                  kSessionEndedText);
        EXPECT_EQ(count("SELECT COUNT(*) FROM user_action_log WHERE user_id = " + std::to_string(l.id)), 0);
    }
}

}  // namespace
}  // namespace qzn

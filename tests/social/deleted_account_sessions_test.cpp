// An account deleted through one client (by staff, or erased by its owner)
// against the sessions another client holds for it: refused from the first
// step, writing nothing, and gone from the lists while its job runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "accounts/antibot.hpp"
#include "accounts/passwords.hpp"
#include "accounts/sessions.hpp"
#include "command_sweep_support.hpp"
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

    // The two ways an account goes: removed by staff, or erased by its owner.
    struct Case {
        std::string name;
        bool removal;
    };
    static std::vector<Case> cases(const std::string& stem) {
        return {{stem + "_retire", true}, {stem + "_efface", false}};
    }
    // The deletion through this client, answered.
    void delete_account(const Case& c, std::int32_t staff, std::int32_t id) {
        if (c.removal) {
            ok("admin_delete_user", {{"token", token(staff)}, {"targetUserId", id}});
        } else {
            ok("gdpr_delete_account", {{"token", token(id)}, {"confirmPassword", kLeavingPassword}});
        }
    }

    std::unique_ptr<Backend> other_;
};

TEST_F(DeletedAccountSessionsTest, EveryCallOfAnotherClientIsRefusedAndWritesNothing) {
    const auto staff = user("moderatrice");
    exec("UPDATE users SET staff_role = 'admin' WHERE id = ?", staff);
    for (const auto& c : cases("sessions")) {
        SCOPED_TRACE(c.name);
        const auto l = leaving(c.name);
        // Live on the other client beforehand, its standing just confirmed.
        const auto before = remote("posts_create", {{"content", "avant"}, {"scope", "world"}}, l);
        ASSERT_TRUE(before.ok) << before.error();
        ASSERT_TRUE(remote("gems_get", json::object(), l).ok);
        EXPECT_TRUE(lists(ok("friends_list", {{"token", token(l.peer)}}), l.id, "user_id"));

        delete_account(c, staff, l.id);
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

// The rows of every table that name the account, by "table.column": the
// columns an account's id stands in across the modules' tables.
constexpr const char* kNamingColumns =
    "SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND DATA_TYPE IN "
    "('int', 'bigint') AND TABLE_NAME <> 'users' AND COLUMN_NAME IN ('user_id', 'user_a', 'user_b', 'follower_id', "
    "'followee_id', 'sender_id', 'recipient_id', 'created_by', 'host_user_id', 'actor_id', 'target_user_id', "
    "'streamer_id', 'moderator_id', 'initiator', 'from_user_id', 'to_user_id', 'author_id', 'owner_id', 'viewer_id', "
    "'peer_id', 'from_user', 'to_user', 'post_user')";
// The columns a removal empties, whether an index led by them was there
// before or not: those of the account's own rows, and of the rows between it
// and another account.
#define ACCOUNT_COLUMNS                                                                                        \
    "('user_id', 'user_a', 'user_b', 'follower_id', 'followee_id', 'sender_id', 'recipient_id', 'viewer_id', " \
    "'peer_id', 'from_user', 'to_user', 'from_user_id', 'to_user_id', 'post_user')"
constexpr const char* kSweptColumns =
    "SELECT c.TABLE_NAME, c.COLUMN_NAME FROM information_schema.COLUMNS c JOIN information_schema.TABLES t ON "
    "t.TABLE_SCHEMA = c.TABLE_SCHEMA AND t.TABLE_NAME = c.TABLE_NAME AND t.TABLE_TYPE = 'BASE TABLE' WHERE "
    "c.TABLE_SCHEMA = DATABASE() AND c.COLUMN_NAME IN " ACCOUNT_COLUMNS
    " AND c.TABLE_NAME NOT IN ('users', 'account_deletions')";
// Of those, the ones no index leads.
constexpr const char* kUnindexedColumns =
    "SELECT CONCAT(c.TABLE_NAME, '.', c.COLUMN_NAME) FROM information_schema.COLUMNS c WHERE c.TABLE_SCHEMA = "
    "DATABASE() AND c.COLUMN_NAME IN " ACCOUNT_COLUMNS
    " AND c.TABLE_NAME NOT IN ('users', 'account_deletions') AND NOT EXISTS (SELECT 1 FROM "
    "information_schema.STATISTICS s WHERE s.TABLE_SCHEMA = c.TABLE_SCHEMA AND s.TABLE_NAME = c.TABLE_NAME AND "
    "s.COLUMN_NAME = c.COLUMN_NAME AND s.SEQ_IN_INDEX = 1)";
#undef ACCOUNT_COLUMNS
constexpr std::int32_t kNeverAnAccount = 2000000000;

class DeletedAccountWritesTest : public DeletedAccountSessionsTest {
protected:
    std::map<std::string, std::int64_t> rows_naming(std::int32_t id) {
        std::map<std::string, std::int64_t> out;
        for (const auto& row : conn->query(kNamingColumns)) {
            const auto table = row.str(0), column = row.str(1);
            out[table + "." + column] =
                conn->query_one(fmt::format("SELECT COUNT(*) FROM `{}` WHERE `{}` = ?", table, column), id)->i64(0);
        }
        return out;
    }
    // The counts that are not zero: a table the refused calls made on their
    // way holds no row.
    static std::map<std::string, std::int64_t> held(std::map<std::string, std::int64_t> counts) {
        std::erase_if(counts, [](const auto& count) { return count.second == 0; });
        return counts;
    }
    static std::int64_t count_of(const std::map<std::string, std::int64_t>& counts, const std::string& column) {
        const auto found = counts.find(column);
        return found == counts.end() ? 0 : found->second;
    }
    std::set<std::string> swept() {
        std::set<std::string> out;
        for (const auto& row : conn->query(kSweptColumns)) out.insert(row.str(0) + "." + row.str(1));
        return out;
    }
    std::vector<std::string> unindexed() {
        std::vector<std::string> out;
        for (const auto& row : conn->query(kUnindexedColumns)) out.push_back(row.str(0));
        return out;
    }
    // A post's kept counts against its rows: {likes, rows of likes, comments,
    // rows of comments}; a post that is gone counts nothing.
    std::array<std::int64_t, 4> post_counts(std::int64_t post_id) {
        const auto id = std::to_string(post_id);
        return {count("SELECT COALESCE(SUM(likes), 0) FROM posts WHERE id = " + id),
                count("SELECT COUNT(*) FROM post_likes WHERE post_id = " + id),
                count("SELECT COALESCE(SUM(comments), 0) FROM posts WHERE id = " + id),
                count("SELECT COUNT(*) FROM post_comments WHERE post_id = " + id)};
    }
};

// The other client's writes right after the deletion's answer, before its
// recheck of the account (an hour away here): each is refused and writes
// nothing, for the account or for anyone; what it wrote before stays for an
// erasure and goes with a removal; writes aimed at the account, or at an id
// no account ever had, are refused with the sentence of an unknown user.
TEST_F(DeletedAccountWritesTest, TheOtherClientsLastWritesLeaveNothingAndWritesToTheAccountAreRefused) {
    other_->runtime.states.find<SessionState>()->set_standing_recheck(std::chrono::hours(1));
    const auto staff = user("moderateur");
    exec("UPDATE users SET staff_role = 'admin' WHERE id = ?", staff);
    const auto stranger = user("inconnu");
    for (const auto& c : cases("ecrits")) {
        SCOPED_TRACE(c.name);
        const auto l = leaving(c.name);
        exec("UPDATE users SET gems = 100 WHERE id = ?", l.id);
        const auto peer_gems = [&] { return count("SELECT gems FROM users WHERE id = " + std::to_string(l.peer)); };
        // Every write the account makes, once before the deletion (the rows
        // then stay or go with the account) and once after it.
        const auto writes = [&](const std::string& round) {
            return std::vector<std::pair<std::string, json>>{
                {"posts_create", {{"content", "post " + round}, {"scope", "world"}}},
                {"posts_like", {{"postId", l.peer_post}, {"liked", true}}},
                {"posts_comment_create", {{"postId", l.peer_post}, {"content", "commentaire " + round}}},
                {"dm_send", {{"recipientId", l.peer}, {"content", "message " + round}}},
                {"gems_spend", {{"amount", 1}, {"reason", "achat " + round}}},
                {"gems_tip_streamer",
                 {{"streamerUserId", l.peer},
                  {"streamId", "live-1"},
                  {"amount", 5},
                  {"clientLocalId", "tip-" + round}}},
                {"group_create", {{"name", "Groupe " + c.name + " " + round}}},
                {"group_party_create",
                 {{"groupId", l.group}, {"partyType", "community"}, {"title", "Soirée " + round}}},
                {"friend_send_request", {{"targetUserId", std::to_string(stranger)}}},
                {"relations_follow", {{"targetUserId", stranger}}},
                {"nudge_send", {{"recipientId", l.peer}}},
                {"presence_heartbeat", json::object()},
                {"presence_set", {{"status", "busy"}}},
            };
        };
        for (const auto& [name, args] : writes("avant")) {
            const auto result = remote(name, args, l);
            EXPECT_TRUE(result.ok) << name << ": " << result.error();
        }
        // Undo the follow and the request so the second round would write
        // them again.
        exec("DELETE FROM user_follows WHERE follower_id = ?", l.id);
        exec("DELETE FROM friendships WHERE user_a = ? AND user_b = ?", std::min(l.id, stranger),
             std::max(l.id, stranger));
        reset_rate(l.id);
        EXPECT_EQ(ok("presence_query", {{"token", token(l.peer)}, {"userIds", {l.id}}})[0]["status"], "busy");
        // The friend likes and answers the account's post: rows of others
        // that name it as the liked post's author.
        const auto own_post = count("SELECT MAX(id) FROM posts WHERE user_id = " + std::to_string(l.id));
        ok("posts_like", {{"token", token(l.peer)}, {"postId", own_post}, {"liked", true}});
        ok("posts_comment_create", {{"token", token(l.peer)}, {"postId", own_post}, {"content", "bravo"}});
        EXPECT_EQ(post_counts(l.peer_post), (std::array<std::int64_t, 4>{1, 1, 1, 1}));

        const auto before = rows_naming(l.id);
        // Rows in tables whose account column led no index before it was
        // given one.
        for (const char* column :
             {"post_comments.user_id", "nudges.sender_id", "dm_conversations.peer_id", "post_likes.post_user"})
            EXPECT_GT(before.at(column), 0) << column;
        const auto gems_before = peer_gems();
        delete_account(c, staff, l.id);
        for (const auto& [name, args] : writes("après")) {
            EXPECT_EQ(remote(name, args, l).error(), kSessionEndedText) << name;
        }
        auto after = rows_naming(l.id);
        for (auto& [column, n] : after) {
            // The deletion's first step ends the stored sessions, writes its
            // job and hands over what the account founded or hosts (its
            // group, its party of its own, which ends).
            if (column.starts_with("app_sessions.") || column.starts_with("account_deletions.") ||
                column.starts_with("search_") || column == "groups.created_by" ||
                column.starts_with("group_party_members."))
                continue;
            EXPECT_EQ(n, before.at(column)) << column;
        }
        EXPECT_EQ(peer_gems(), gems_before);

        // Aimed at the account being deleted, or at no account at all.
        const auto peer_token = token(l.peer);
        for (const auto target : {l.id, kNeverAnAccount}) {
            SCOPED_TRACE(target);
            const std::pair<std::string, json> aimed[] = {
                {"relations_follow", {{"targetUserId", target}}},
                {"friend_send_request", {{"targetUserId", std::to_string(target)}}},
                {"friend_block", {{"targetUserId", std::to_string(target)}}},
                {"dm_send", {{"recipientId", target}, {"content", "tu es là ?"}}},
                {"nudge_send", {{"recipientId", target}}},
                {"call_ring", {{"peerUserId", target}, {"video", false}}},
                {"party_invite_send", {{"partyId", 1}, {"toUserId", target}}},
                {"party_rank_set", {{"partyId", 1}, {"userId", target}, {"rank", "moderator"}}},
                {"group_party_transfer_offer", {{"partyId", 1}, {"toUserId", target}}},
            };
            for (auto [name, args] : aimed) {
                args["token"] = peer_token;
                EXPECT_EQ(err(name, args), "Utilisateur introuvable") << name;
            }
            EXPECT_EQ(err("gems_tip_streamer", {{"token", peer_token},
                                                {"streamerUserId", target},
                                                {"streamId", "live-2"},
                                                {"amount", 5},
                                                {"clientLocalId", "tip-" + std::to_string(target)}}),
                      "Destinataire introuvable.");
            EXPECT_EQ(err("stream_mod_invite", {{"token", peer_token}, {"targetUserId", target}}),
                      "Utilisateur introuvable.");
            EXPECT_EQ(err("channel_subscribe", {{"token", peer_token}, {"streamerId", target}, {"tier", 1}}),
                      "Chaîne introuvable.");
        }
        // Ids no account can have are refused the same way, with no row.
        for (const auto target : {0, -1}) {
            EXPECT_EQ(err("friend_block", {{"token", peer_token}, {"targetUserId", std::to_string(target)}}),
                      "Utilisateur introuvable")
                << target;
            EXPECT_EQ(count("SELECT COUNT(*) FROM friendships WHERE user_a = " + std::to_string(target)), 0) << target;
        }
        EXPECT_EQ(ok("presence_query", {{"token", peer_token}, {"userIds", {l.id}}})[0]["status"], "offline");
        EXPECT_EQ(count("SELECT COUNT(*) FROM user_follows WHERE followee_id = " + std::to_string(kNeverAnAccount)), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM friendships WHERE user_b = " + std::to_string(kNeverAnAccount)), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM direct_messages WHERE recipient_id = " + std::to_string(kNeverAnAccount)),
                  0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM nudges WHERE recipient_id = " + std::to_string(kNeverAnAccount)), 0);
        EXPECT_EQ(held(rows_naming(l.id)), held(after));

        // The job's end: an erasure empties the personal tables and keeps
        // what the account wrote before; a removal empties every table that
        // holds the account's id.
        backend_->runtime.states.find<SessionState>()->set_standing_recheck(MonoClock::duration::zero());
        auto ctx = test::routine_ctx(*backend_);
        ASSERT_TRUE(purge_deleted_accounts(ctx, std::chrono::hours(24)));
        const auto swept_columns = swept();
        const std::set<std::string> erased = {"user_profiles.user_id", "user_privacy.user_id",
                                              "user_social_links.user_id", "user_known_devices.user_id",
                                              "user_action_log.user_id"};
        const auto table_of = [](const std::string& column) { return column.substr(0, column.find('.')); };
        // What the account founded or hosts passes on, whatever the end: its
        // groups' founder, its parties' host (a party of its own alone ends,
        // its members let go).
        const std::set<std::string> handed_over = {"group_parties.host_user_id", "group_party_members.user_id"};
        std::set<std::string> swept_tables;
        for (const auto& column : swept_columns) swept_tables.insert(table_of(column));
        for (const auto& [column, n] : rows_naming(l.id)) {
            if (column.starts_with("search_")) continue;
            const bool emptied = c.removal ? swept_columns.contains(column) : erased.contains(column);
            if (emptied || column.starts_with("app_sessions.") || column.starts_with("account_deletions.") ||
                column == "groups.created_by") {
                EXPECT_EQ(n, 0) << column;
            } else if (handed_over.contains(column) || (c.removal && swept_tables.contains(table_of(column)))) {
                // A row of the account's that also names it otherwise (the
                // one who asked for a friendship) goes with it.
                EXPECT_LE(n, count_of(before, column)) << column;
            } else {
                EXPECT_EQ(n, count_of(before, column)) << column;
            }
        }
        EXPECT_EQ(peer_gems(), gems_before);
        if (c.removal) {
            EXPECT_EQ(unindexed(), std::vector<std::string>{});
        }
        // The friend's post counts the likes and comments it still has: the
        // removed account's go with their count, the erased one's stay.
        const std::int64_t kept = c.removal ? 0 : 1;
        EXPECT_EQ(post_counts(l.peer_post), (std::array<std::int64_t, 4>{kept, kept, kept, kept}));
        // The account's post goes with what the friend left on it.
        EXPECT_EQ(count("SELECT COUNT(*) FROM posts WHERE id = " + std::to_string(own_post)), kept);
        EXPECT_EQ(post_counts(own_post), (std::array<std::int64_t, 4>{kept, kept, kept, kept}));
        // Gone, the account is as unknown as one that never was.
        EXPECT_EQ(err("dm_send", {{"token", peer_token}, {"recipientId", l.id}, {"content", "et maintenant ?"}}),
                  "Utilisateur introuvable");
        EXPECT_EQ(err("relations_follow", {{"token", peer_token}, {"targetUserId", l.id}}), "Utilisateur introuvable");
        EXPECT_EQ(err("friend_block", {{"token", peer_token}, {"targetUserId", std::to_string(l.id)}}),
                  "Utilisateur introuvable");
        EXPECT_EQ(err("channel_subscribe", {{"token", peer_token}, {"streamerId", l.id}, {"tier", 1}}),
                  "Chaîne introuvable.");
        EXPECT_EQ(peer_gems(), gems_before);
    }
}

// The deletion and the other client's writes at the same moment: a write
// either committed before the first step (a tip then stays a tip, and a
// removal's job takes the account's rows) or is refused and leaves nothing.
TEST_F(DeletedAccountWritesTest, AWriteRacingTheFirstStepCommitsBeforeItOrLeavesNothing) {
    other_->runtime.states.find<SessionState>()->set_standing_recheck(std::chrono::hours(1));
    const auto staff = user("arbitre");
    exec("UPDATE users SET staff_role = 'admin' WHERE id = ?", staff);
    int accepted = 0, refused = 0;
    for (int round = 0; round < 6; ++round) {
        const Case c{"course" + std::to_string(round), round % 2 == 0};
        SCOPED_TRACE(c.name);
        const auto l = leaving(c.name);
        exec("UPDATE users SET gems = 100 WHERE id = ?", l.id);
        const auto peer_gems = [&] { return count("SELECT gems FROM users WHERE id = " + std::to_string(l.peer)); };
        const auto ledger = [&] {
            return count("SELECT COUNT(*) FROM gems_ledger WHERE user_id = " + std::to_string(l.id));
        };
        ASSERT_TRUE(remote("gems_get", json::object(), l).ok);
        const auto gems_before = peer_gems();
        std::vector<std::function<test::CallResult()>> calls;
        calls.emplace_back([&] {
            delete_account(c, staff, l.id);
            return test::CallResult{true, true, nullptr};
        });
        for (int tip = 0; tip < 3; ++tip) {
            calls.emplace_back([&, tip] {
                return remote("gems_tip_streamer",
                              {{"streamerUserId", l.peer},
                               {"streamId", "live"},
                               {"amount", 5},
                               {"clientLocalId", "course-" + std::to_string(tip)}},
                              l);
            });
        }
        const auto results = test::race(calls);
        int tips = 0;
        for (std::size_t i = 1; i < results.size(); ++i) {
            if (results[i].ok) {
                ++tips;
            } else {
                EXPECT_EQ(results[i].error(), kSessionEndedText);
            }
        }
        accepted += tips;
        refused += 3 - tips;
        // Every accepted tip, and no other, credited the streamer and wrote
        // the account's ledger line.
        EXPECT_EQ(peer_gems(), gems_before + 5 * tips);
        EXPECT_EQ(ledger(), tips);
        backend_->runtime.states.find<SessionState>()->set_standing_recheck(MonoClock::duration::zero());
        auto ctx = test::routine_ctx(*backend_);
        ASSERT_TRUE(purge_deleted_accounts(ctx, std::chrono::hours(24)));
        EXPECT_EQ(peer_gems(), gems_before + 5 * tips);
        EXPECT_EQ(ledger(), c.removal ? 0 : tips);
    }
    // Seen both ways over the rounds, on a quiet machine at least.
    RecordProperty("accepted", accepted);
    RecordProperty("refused", refused);
}

// On a database every module brought up, a removal's job gives each column of
// an account's rows that led no index one of its own, and ends.
TEST(DeletedAccountCatalogue, ARemovalIndexesEveryColumnOfTheAccountsRowsAndEnds) {
    test::BroughtUp up("removal_catalogue");
    const auto unindexed = [&] {
        std::set<std::string> out;
        for (const auto& row : up.conn->query(kUnindexedColumns)) out.insert(row.str(0));
        return out;
    };
    const auto before = unindexed();
    for (const char* column : {"post_comments.user_id", "nudges.sender_id", "dm_conversations.peer_id",
                               "party_messages.user_id", "group_join_requests.user_id", "post_likes.post_user"})
        EXPECT_TRUE(before.contains(column)) << column;
    RecordProperty("unindexed_before", static_cast<int>(before.size()));
    RecordProperty("swept_columns", static_cast<int>(up.conn->query(kSweptColumns).size()));

    const auto id = test::seed_user(*up.conn, "partant_catalogue", "partant_catalogue@example.com");
    up.backend->runtime.states.find<SessionState>()->set_standing_recheck(MonoClock::duration::zero());
    auto ctx = test::routine_ctx(*up.backend);
    {
        auto tx = ctx.db().begin();
        start_account_deletion(ctx, *tx, id, DeletionEnd::Remove, "test");
        tx.commit();
    }
    ASSERT_TRUE(purge_deleted_accounts(ctx, std::chrono::hours(24)));
    EXPECT_EQ(unindexed(), std::set<std::string>{});
    EXPECT_EQ(up.conn->query_one("SELECT COUNT(*) FROM users WHERE id = ?", id)->i64(0), 0);
    EXPECT_EQ(up.conn->query_one("SELECT COUNT(*) FROM account_deletions")->i64(0), 0);
}

}  // namespace
}  // namespace qzn

// What a removed account founded and hosts passes on: each group it owns to
// its longest-standing admin, else its longest-standing member, a group with
// no one else to the group deletion, a group it founded only to its owner of
// record; each running party to its longest-standing other member, a party
// of its own alone ends; its listings close and its channel subscriptions,
// either side, go with it.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "accounts/passwords.hpp"
#include "core/account_deletion.hpp"
#include "core/group_deletion.hpp"
#include "core/session.hpp"
#include "groups/membership_support.hpp"
#include "parties/lfg_listings.hpp"
#include "parties/party_tables.hpp"
#include "schema/bringup.hpp"
#include "support/test_db.hpp"

namespace qzn {
namespace {

class GroupSuccessionTest : public test::MembershipTest {
protected:
    // The whole schema, as a client's start brings it up.
    void SetUp() override {
        MembershipTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_schema_all(ctx);
    }
    // A member who joined `minutes` ago.
    void joined(const std::string& group_id, std::int32_t user, const std::string& role, int minutes) {
        exec(
            "INSERT INTO group_members (group_id, user_id, role, created_at) VALUES (?, ?, ?, NOW() - INTERVAL ? "
            "MINUTE)",
            group_id, user, role, minutes);
    }
    std::int64_t party(const std::string& group_id, std::int32_t host, const std::vector<std::int32_t>& members) {
        exec("INSERT INTO group_parties (group_id, host_user_id, title) VALUES (?, ?, 'Soirée')", group_id, host);
        const auto id = conn->query_one("SELECT MAX(id) FROM group_parties")->i64(0);
        int minutes = 10;
        for (const auto m : members) {
            exec(
                "INSERT INTO group_party_members (party_id, user_id, joined_at) VALUES (?, ?, NOW() - INTERVAL ? "
                "MINUTE)",
                id, m, minutes--);
        }
        return id;
    }
    // The removal's job as a client of the release before the hand-overs
    // runs it: the account's rows under every indexed column of the names
    // it knows, then the account, nothing handed over.
    void older_removal_job(std::int32_t account) {
        for (const auto& row : conn->query(
                 "SELECT DISTINCT TABLE_NAME, COLUMN_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = "
                 "DATABASE() AND SEQ_IN_INDEX = 1 AND COLUMN_NAME IN ('user_id', 'user_a', 'user_b', 'follower_id', "
                 "'followee_id', 'sender_id', 'recipient_id', 'viewer_id', 'peer_id', 'from_user', 'to_user', "
                 "'from_user_id', 'to_user_id', 'post_user') AND TABLE_NAME NOT IN ('account_deletions', 'users')"))
            exec(fmt::format("DELETE FROM `{}` WHERE `{}` = ?", row.str(0), row.str(1)), account);
        exec("DELETE FROM users WHERE id = ?", account);
        exec("DELETE FROM account_deletions WHERE user_id = ?", account);
    }
    // The deletion's job as a client of a06c3090 runs it, from that
    // release's code: its hand-overs first, each group the account owns to
    // the longest-standing admin, else member, of the accounts not being
    // deleted, bans and bars unread, its founder of record with it; each
    // running party to its longest-standing other member of those accounts;
    // then the account's rows, and the account removed or anonymised.
    void a06c3090_job(std::int32_t account, DeletionEnd end) {
        for (const auto& group :
             conn->query("SELECT group_id FROM group_members WHERE user_id = ? AND role = 'owner' UNION SELECT id FROM "
                         "`groups` WHERE created_by = ?",
                         account, account)) {
            const auto group_id = group.str(0);
            const auto other = conn->query_one(
                "SELECT user_id FROM group_members WHERE group_id = ? AND role = 'owner' AND user_id <> ?", group_id,
                account);
            const bool owned =
                count(fmt::format("SELECT COUNT(*) FROM group_members WHERE group_id = '{}' AND role = 'owner' AND "
                                  "user_id = {}",
                                  group_id, account)) > 0;
            std::optional<std::int32_t> owner;
            if (other) owner = other->i32(0);
            if (owned && !owner) {
                const auto next = conn->query_one(
                    "SELECT m.user_id FROM group_members m JOIN users u ON u.id = m.user_id WHERE m.group_id = ? AND "
                    "m.user_id <> ? AND u.deletion_scheduled_at IS NULL ORDER BY m.role = 'admin' DESC, "
                    "m.created_at, m.user_id LIMIT 1",
                    group_id, account);
                ASSERT_TRUE(next) << "a group with no one left is not emulated";
                owner = next->i32(0);
                exec("UPDATE group_members SET role = 'owner' WHERE group_id = ? AND user_id = ?", group_id, *owner);
            }
            if (owned)
                exec("UPDATE group_members SET role = 'member' WHERE group_id = ? AND user_id = ?", group_id, account);
            exec("UPDATE `groups` SET created_by = ? WHERE id = ? AND created_by = ?", owner, group_id, account);
        }
        for (const auto& party :
             conn->query("SELECT id FROM group_parties WHERE host_user_id = ? AND status NOT IN ('ended', 'closed')",
                         account)) {
            const auto id = party.i64(0);
            const auto next = conn->query_one(
                "SELECT m.user_id FROM group_party_members m JOIN users u ON u.id = m.user_id WHERE m.party_id = ? "
                "AND m.user_id <> ? AND u.deletion_scheduled_at IS NULL ORDER BY m.joined_at, m.user_id LIMIT 1",
                id, account);
            if (next) {
                exec("UPDATE group_parties SET host_user_id = ? WHERE id = ? AND host_user_id = ?", next->i32(0), id,
                     account);
            } else {
                exec("UPDATE group_parties SET status = 'ended' WHERE id = ?", id);
                exec("DELETE FROM group_party_members WHERE party_id = ?", id);
            }
        }
        if (end == DeletionEnd::Remove) {
            older_removal_job(account);
            return;
        }
        for (const char* table :
             {"user_profiles", "user_privacy", "user_social_links", "user_known_devices", "user_action_log"})
            exec(fmt::format("DELETE FROM `{}` WHERE user_id = ?", table), account);
        exec(
            "UPDATE users SET email = CONCAT('deleted_', id, '@deleted.invalid'), username = CONCAT('deleted_', id), "
            "nickname = '[supprimé]', password = '' WHERE id = ?",
            account);
        exec("DELETE FROM account_deletions WHERE user_id = ?", account);
    }
    std::string of(const std::string& query, const std::string& key) {
        const auto row = conn->query_one(query, key);
        return row && !row->is_null(0) ? row->str(0) : "NULL";
    }
};

TEST_F(GroupSuccessionTest, WhatARemovedAccountFoundedAndHostsPassesOn) {
    auto ctx = test::routine_ctx(*backend_);
    const auto staff = user("staff");
    exec("UPDATE users SET staff_role = 'admin' WHERE id = ?", staff);
    const auto founder = user("founder");
    const auto ann = user("ann"), bob = user("bob"), cid = user("cid");
    // An admin is preferred to an older plain member; without admins, the
    // oldest member; alone, the group goes; founded and given away, its
    // owner becomes its founder of record.
    const auto with_admin = GroupsTest::group(founder, "Avec admin");
    joined(with_admin, ann, "member", 30);
    joined(with_admin, bob, "admin", 5);
    const auto members_only = GroupsTest::group(founder, "Sans admin");
    joined(members_only, cid, "member", 5);
    joined(members_only, ann, "member", 20);
    const auto alone = GroupsTest::group(founder, "Seul");
    const auto given = GroupsTest::group(ann, "Donné");
    joined(given, founder, "member", 3);
    exec("UPDATE `groups` SET created_by = ? WHERE id = ?", founder, given);

    const auto shared = party(with_admin, founder, {founder, ann, bob});
    const auto solo = party(with_admin, founder, {founder});
    exec("INSERT INTO lfg_listings (host_user_id, game) VALUES (?, 'cs2')", founder);
    const auto listing = conn->query_one("SELECT MAX(id) FROM lfg_listings")->i64(0);
    exec("INSERT INTO lfg_members (listing_id, user_id) VALUES (?, ?)", listing, cid);
    exec(
        "INSERT INTO channel_subscriptions (subscriber_id, streamer_id, expires_at) VALUES (?, ?, NOW() + INTERVAL "
        "30 DAY), (?, ?, NOW() + INTERVAL 30 DAY)",
        founder, ann, bob, founder);

    // Its rows under columns of other names.
    exec("INSERT INTO profile_views (profile_user_id, viewer_id) VALUES (?, ?)", founder, ann);
    exec("INSERT INTO stream_moderators (streamer_id, moderator_id) VALUES (?, ?), (?, ?)", founder, ann, bob, founder);
    exec("INSERT INTO stream_live_notify_log (streamer_id) VALUES (?)", founder);

    ok("admin_delete_user", {{"token", token(staff)}, {"targetUserId", founder}});
    backend_->runtime.states.find<SessionState>()->set_standing_recheck(MonoClock::duration::zero());
    ASSERT_TRUE(purge_deleted_accounts(ctx, std::chrono::hours(24)));
    ASSERT_EQ(count("SELECT COUNT(*) FROM users WHERE id = " + std::to_string(founder)), 0);

    const std::string owner_of = "SELECT user_id FROM group_members WHERE group_id = ? AND role = 'owner'";
    const std::string founder_of = "SELECT created_by FROM `groups` WHERE id = ?";
    EXPECT_EQ(of(owner_of, with_admin), std::to_string(bob));
    EXPECT_EQ(of(founder_of, with_admin), std::to_string(bob));
    EXPECT_EQ(of(owner_of, members_only), std::to_string(ann));
    EXPECT_EQ(of(founder_of, members_only), std::to_string(ann));
    EXPECT_EQ(of(founder_of, given), std::to_string(ann));
    EXPECT_EQ(of("SELECT COUNT(*) FROM `groups` WHERE id = ?", alone), "0");
    EXPECT_EQ(of("SELECT COUNT(*) FROM group_deletions WHERE group_id = ?", alone), "1");
    // The new owner runs the group.
    ok("group_update", {{"token", token(bob)}, {"groupId", with_admin}, {"name", "Avec Bob"}});

    const auto host_of = [&](std::int64_t id) {
        return of("SELECT CONCAT(host_user_id, ' ', status) FROM group_parties WHERE id = ?", std::to_string(id));
    };
    EXPECT_EQ(host_of(shared), std::to_string(ann) + " open");
    EXPECT_EQ(host_of(solo), std::to_string(founder) + " ended");
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_party_members WHERE party_id = " + std::to_string(solo)), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM lfg_listings WHERE id = " + std::to_string(listing)), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM lfg_members WHERE listing_id = " + std::to_string(listing)), 0);
    const auto id = std::to_string(founder);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM channel_subscriptions WHERE subscriber_id = " + id + " OR streamer_id = " + id), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `groups` WHERE created_by = " + id), 0);
    for (const char* rows : {"SELECT COUNT(*) FROM profile_views WHERE profile_user_id = ",
                             "SELECT COUNT(*) FROM stream_moderators WHERE streamer_id = ",
                             "SELECT COUNT(*) FROM stream_moderators WHERE moderator_id = ",
                             "SELECT COUNT(*) FROM stream_live_notify_log WHERE streamer_id = "})
        EXPECT_EQ(count(rows + id), 0) << rows;
    EXPECT_EQ(count("SELECT COUNT(*) FROM stream_moderators"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_members WHERE user_id = " + id), 0);
}

// An erasure passes on the same things; the erased account stays a plain
// member of the groups it owned.
TEST_F(GroupSuccessionTest, AnErasedOwnerStaysAPlainMember) {
    auto ctx = test::routine_ctx(*backend_);
    const auto founder = user("founder");
    const auto ann = user("ann");
    const auto kept = GroupsTest::group(founder, "Gardé");
    joined(kept, ann, "member", 10);
    exec("UPDATE users SET password = ? WHERE id = ?", hash_password("password1"), founder);
    ok("gdpr_delete_account", {{"token", token(founder)}, {"confirmPassword", "password1"}});
    backend_->runtime.states.find<SessionState>()->set_standing_recheck(MonoClock::duration::zero());
    ASSERT_TRUE(purge_deleted_accounts(ctx, std::chrono::hours(24)));
    EXPECT_EQ(of("SELECT user_id FROM group_members WHERE group_id = ? AND role = 'owner'", kept), std::to_string(ann));
    EXPECT_EQ(of("SELECT role FROM group_members WHERE group_id = ? AND user_id = " + std::to_string(founder), kept),
              "member");
}

// A removal whose job ran on a client of the release before the hand-overs:
// the job took the account's memberships and then the account itself,
// passing nothing on. Begun by a current client, the first step handed
// everything over already; begun by the older client too, a current
// client's next pass hands its groups and parties over, found through their
// owner and host of record.
TEST_F(GroupSuccessionTest, WhatAnOlderClientsRemovalLeftIsHandedOverByACurrentClient) {
    auto ctx = test::routine_ctx(*backend_);
    backend_->runtime.states.find<SessionState>()->set_standing_recheck(MonoClock::duration::zero());
    const auto staff = user("staff");
    exec("UPDATE users SET staff_role = 'admin' WHERE id = ?", staff);
    struct Case {
        const char* name;
        // The first step: this release's command, or the older release's own
        // statements (the trigger records the account either way).
        bool current_first_step;
    };
    for (const auto& c : {Case{"first step by a current client", true}, Case{"first step by an older client", false}}) {
        SCOPED_TRACE(c.name);
        const auto founder = user(std::string("founder") + (c.current_first_step ? "1" : "2"));
        const auto ann = user(std::string("ann") + (c.current_first_step ? "1" : "2"));
        const auto kept = GroupsTest::group(founder, "Gardé");
        joined(kept, ann, "member", 10);
        const auto alone = GroupsTest::group(founder, "Seul");
        const auto open_party = party(kept, founder, {founder, ann});
        if (c.current_first_step) {
            ok("admin_delete_user", {{"token", token(staff)}, {"targetUserId", founder}});
            // Handed over in the first step itself: nothing is left due.
            EXPECT_EQ(of("SELECT user_id FROM group_members WHERE group_id = ? AND role = 'owner'", kept),
                      std::to_string(ann));
            EXPECT_EQ(count("SELECT COUNT(*) FROM account_hand_overs"), 0);
        } else {
            exec("UPDATE users SET deletion_scheduled_at = COALESCE(deletion_scheduled_at, NOW()) WHERE id = ?",
                 founder);
            exec("INSERT INTO account_deletions (user_id, ending) VALUES (?, 'remove')", founder);
        }
        older_removal_job(founder);
        if (!c.current_first_step) {
            ASSERT_EQ(of("SELECT COUNT(*) FROM group_members WHERE group_id = ? AND role = 'owner'", kept), "0");
        }

        ASSERT_TRUE(purge_deleted_accounts(ctx, std::chrono::hours(24)));
        EXPECT_EQ(of("SELECT user_id FROM group_members WHERE group_id = ? AND role = 'owner'", kept),
                  std::to_string(ann));
        EXPECT_EQ(of("SELECT created_by FROM `groups` WHERE id = ?", kept), std::to_string(ann));
        EXPECT_EQ(of("SELECT COUNT(*) FROM group_deletions WHERE group_id = ?", alone), "1");
        EXPECT_EQ(
            of("SELECT CONCAT(host_user_id, ' ', status) FROM group_parties WHERE id = ?", std::to_string(open_party)),
            std::to_string(ann) + " open");
        EXPECT_EQ(count("SELECT COUNT(*) FROM `groups` WHERE created_by = " + std::to_string(founder)), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM account_hand_overs"), 0);
        // The new owner runs the group.
        ok("group_update", {{"token", token(ann)}, {"groupId", kept}, {"name", "Chez Ann"}});
    }
}

// The heir is the longest-standing admin, else member, who can run the
// group: one barred by its moderators, banned or suspended on the platform or
// being deleted is passed over; with no one left who can, the group goes
// through its deletion. The same for a party's next host.
TEST_F(GroupSuccessionTest, AnHeirWhoCannotActIsPassedOver) {
    auto ctx = test::routine_ctx(*backend_);
    backend_->runtime.states.find<SessionState>()->set_standing_recheck(MonoClock::duration::zero());
    const auto staff = user("staff");
    exec("UPDATE users SET staff_role = 'admin' WHERE id = ?", staff);
    const auto founder = user("founder");
    const auto barred = user("barred"), banned = user("banned"), suspended = user("suspended"),
               leaving = user("leaving"), good = user("good"), plain = user("plain");
    exec("UPDATE users SET trust_banned = 1 WHERE id = ?", banned);
    exec("UPDATE users SET suspended_at = NOW() WHERE id = ?", suspended);
    // A ban whose end has passed, not yet lifted by the upkeep, counts as
    // lifted; one without an end holds.
    const auto lifted = user("lifted"), banned_for_good = user("for_good");
    exec("UPDATE users SET trust_banned = 1, ban_until = NOW() - INTERVAL 1 MINUTE WHERE id = ?", lifted);
    exec("UPDATE users SET trust_banned = 1, ban_until = NULL WHERE id = ?", banned_for_good);
    exec("UPDATE users SET deletion_scheduled_at = NOW() WHERE id = ?", leaving);

    // The admins who cannot act stood longest; a good admin and an older
    // plain member after them.
    const auto group = GroupsTest::group(founder, "Héritiers");
    joined(group, plain, "member", 90);
    joined(group, barred, "admin", 60);
    joined(group, banned, "admin", 50);
    joined(group, suspended, "admin", 40);
    joined(group, leaving, "admin", 30);
    joined(group, good, "admin", 5);
    exec("UPDATE group_members SET group_trust_banned = 1 WHERE group_id = ? AND user_id = ?", group, barred);
    // No one who can act: the group goes.
    const auto nobody = GroupsTest::group(founder, "Personne");
    joined(nobody, barred, "admin", 20);
    joined(nobody, banned, "member", 10);
    exec("UPDATE group_members SET group_trust_banned = 1 WHERE group_id = ? AND user_id = ?", nobody, barred);
    const auto ended_ban = GroupsTest::group(founder, "Ban levé");
    joined(ended_ban, banned_for_good, "admin", 20);
    joined(ended_ban, lifted, "member", 10);

    // A member barred in the party's group joined first.
    const auto shared = party(group, founder, {founder, barred, banned, suspended, leaving, good});
    const auto hopeless = party(group, founder, {founder, barred, banned, suspended});

    ok("admin_delete_user", {{"token", token(staff)}, {"targetUserId", founder}});
    ASSERT_TRUE(purge_deleted_accounts(ctx, std::chrono::hours(24)));

    EXPECT_EQ(of("SELECT user_id FROM group_members WHERE group_id = ? AND role = 'owner'", group),
              std::to_string(good));
    EXPECT_EQ(of("SELECT created_by FROM `groups` WHERE id = ?", group), std::to_string(good));
    EXPECT_EQ(of("SELECT COUNT(*) FROM group_deletions WHERE group_id = ?", nobody), "1");
    EXPECT_EQ(of("SELECT user_id FROM group_members WHERE group_id = ? AND role = 'owner'", ended_ban),
              std::to_string(lifted));
    EXPECT_EQ(of("SELECT COUNT(*) FROM group_deletions WHERE group_id = ?", ended_ban), "0");
    const auto host_of = [&](std::int64_t id) {
        return of("SELECT CONCAT(host_user_id, ' ', status) FROM group_parties WHERE id = ?", std::to_string(id));
    };
    EXPECT_EQ(host_of(shared), std::to_string(good) + " open");
    EXPECT_EQ(host_of(hopeless), std::to_string(founder) + " ended");
}

// A removal or an erasure asked and run through a client of a06c3090, whose
// job passes the group and the party on without reading bans or bars: the
// next pass of this release checks the owner and the host it chose, and
// passes them on again where they cannot act, the one passed over back at
// his rank and the founder of record following the owner.
TEST_F(GroupSuccessionTest, WhatTheReleaseBeforesJobPassedToSomeoneWhoCannotActPassesOnAgain) {
    auto ctx = test::routine_ctx(*backend_);
    backend_->runtime.states.find<SessionState>()->set_standing_recheck(MonoClock::duration::zero());
    struct Case {
        const char* name;
        DeletionEnd end;
        // Whether A is in the party, joined before M.
        bool a_in_party;
    };
    const Case cases[] = {
        {"removal", DeletionEnd::Remove, false},
        {"erasure", DeletionEnd::Anonymise, false},
        {"removal, A in the party", DeletionEnd::Remove, true},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto name = [&](const char* who) { return fmt::format("{}{}", who, round); };
        ++round;
        const auto x = user(name("x")), b = user(name("b")), cc = user(name("c")), a = user(name("a")),
                   m = user(name("m"));
        const auto group = GroupsTest::group(x, "Relève");
        joined(group, b, "admin", 50);
        joined(group, cc, "admin", 40);
        joined(group, a, "admin", 30);
        joined(group, m, "member", 20);
        const auto open_party = c.a_in_party ? party(group, x, {x, b, a, m}) : party(group, x, {x, b, m});
        // A party no one who can act is left in.
        const auto hopeless = party(group, x, {x, b, cc});
        exec("UPDATE users SET trust_banned = 1 WHERE id = ?", b);
        exec("UPDATE group_members SET group_trust_banned = 1 WHERE group_id = ? AND user_id = ?", group, cc);

        // The older client's first step, then its job.
        exec("UPDATE users SET deletion_scheduled_at = COALESCE(deletion_scheduled_at, NOW()) WHERE id = ?", x);
        exec("INSERT INTO account_deletions (user_id, ending) VALUES (?, ?)", x,
             c.end == DeletionEnd::Remove ? "remove" : "anonymise");
        a06c3090_job(x, c.end);
        ASSERT_EQ(of("SELECT user_id FROM group_members WHERE group_id = ? AND role = 'owner'", group),
                  std::to_string(b));

        ASSERT_TRUE(purge_deleted_accounts(ctx, std::chrono::hours(24)));
        const std::string role_of =
            "SELECT GROUP_CONCAT(user_id ORDER BY user_id) FROM group_members WHERE group_id "
            "= ? AND role = ";
        EXPECT_EQ(of(role_of + "'owner'", group), std::to_string(a));
        EXPECT_EQ(of("SELECT created_by FROM `groups` WHERE id = ?", group), std::to_string(a));
        EXPECT_EQ(of(role_of + "'admin'", group), fmt::format("{},{}", b, cc));
        const auto host_of = [&](std::int64_t id) {
            return of("SELECT CONCAT(host_user_id, ' ', status) FROM group_parties WHERE id = ?", std::to_string(id));
        };
        EXPECT_EQ(host_of(open_party), std::to_string(c.a_in_party ? a : m) + " open");
        EXPECT_EQ(of("SELECT status FROM group_parties WHERE id = ?", std::to_string(hopeless)), "ended");
        EXPECT_EQ(count("SELECT COUNT(*) FROM group_party_members WHERE party_id = " + std::to_string(hopeless)), 0);
        for (const char* left :
             {"SELECT COUNT(*) FROM account_hand_overs", "SELECT COUNT(*) FROM account_hand_over_ranks",
              "SELECT COUNT(*) FROM account_hand_over_parties"})
            EXPECT_EQ(count(left), 0) << left;
        // The new owner runs the group.
        ok("group_update", {{"token", token(a)}, {"groupId", group}, {"name", "Chez A"}});
    }
}

// A removal that older clients began and ended before this release ever ran
// on the database: nothing recorded it. One walk of the groups and parties,
// the first time this release runs there, finds what it left and hands it
// over; a group of the platform and one whose owner is there are left as
// they are.
TEST_F(GroupSuccessionTest, WhatOlderClientsRemovedBeforeThisReleaseRanIsFoundByOneWalk) {
    auto ctx = test::routine_ctx(*backend_);
    backend_->runtime.states.find<SessionState>()->set_standing_recheck(MonoClock::duration::zero());
    ASSERT_TRUE(purge_deleted_accounts(ctx, std::chrono::hours(24)));
    const auto founder = user("founder");
    const auto ann = user("ann"), bob = user("bob");
    const auto kept = GroupsTest::group(founder, "Gardé");
    joined(kept, ann, "member", 10);
    const auto alone = GroupsTest::group(founder, "Seul");
    const auto open_party = party(kept, founder, {founder, ann});
    const auto owned = GroupsTest::group(bob, "À Bob");
    joined(owned, ann, "member", 10);
    exec("INSERT INTO `groups` (id, name) VALUES ('PLATEFORME', 'Plateforme')");
    exec("UPDATE users SET deletion_scheduled_at = NOW() WHERE id = ?", founder);
    older_removal_job(founder);
    // Before the trigger: nothing due, and the walk not yet made.
    exec("DELETE FROM account_hand_overs");
    exec("UPDATE account_hand_over_walk SET done = 0, next_after = IF(name = 'groups', '', '0')");

    ASSERT_TRUE(purge_deleted_accounts(ctx, std::chrono::hours(24)));
    EXPECT_EQ(of("SELECT user_id FROM group_members WHERE group_id = ? AND role = 'owner'", kept), std::to_string(ann));
    EXPECT_EQ(of("SELECT created_by FROM `groups` WHERE id = ?", kept), std::to_string(ann));
    EXPECT_EQ(of("SELECT COUNT(*) FROM group_deletions WHERE group_id = ?", alone), "1");
    EXPECT_EQ(
        of("SELECT CONCAT(host_user_id, ' ', status) FROM group_parties WHERE id = ?", std::to_string(open_party)),
        std::to_string(ann) + " open");
    EXPECT_EQ(of("SELECT user_id FROM group_members WHERE group_id = ? AND role = 'owner'", owned),
              std::to_string(bob));
    EXPECT_EQ(of("SELECT COUNT(*) FROM `groups` WHERE id = ? AND created_by IS NULL", "PLATEFORME"), "1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM account_hand_over_walk WHERE done = 0"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM account_hand_overs"), 0);
}

}  // namespace
}  // namespace qzn

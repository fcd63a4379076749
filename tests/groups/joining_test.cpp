/*
 * Drives the join commands against a real database and compares the reply, the stored role and the
 * invite code's use counter with what is expected. Each fixture test creates its users, then
 * groups and codes, then issues commands under a user's token, and reads the effect back through
 * SQL. The counter is the thread that ties the tests together: it must rise when a join or a
 * request is accepted and stay put on a refusal. The last test needs no database, because it
 * checks the extraction of a code from pasted text alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "groups/joining.hpp"
#include "membership_support.hpp"

namespace qzn {
namespace {

class JoiningTest : public test::MembershipTest {
protected:
    // A group of each join-security kind, owned by `owner`, with codes.
    void seed_groups(std::int32_t owner) {
        // PUB and PRIV get no security settings, so a join there meets no extra check. The other
        // three differ from PRIV in one setting each, which lets a refusal be traced to that
        // setting.
        group("PUB", owner);
        group("PRIV", owner, "private");
        group("HONEY", owner, "private");
        group("CHAL", owner, "private");
        group("APPR", owner, "private");
        // The flags stand for approval, challenge and honeypot, in that order. Exactly one is on
        // per group.
        security("HONEY", false, false, true);
        security("CHAL", false, true, false);
        security("APPR", true, false, false);
        // The third argument is the limit on uses and the fourth the expiry. Both are SQL text, so
        // "NULL" means no limit and an INTERVAL expression is worked out by the database's own
        // clock.
        code("PRIVCODE01", "PRIV");
        code("ONEUSE0001", "PRIV", "1");
        code("EXPIRED001", "PRIV", "NULL", "NOW() - INTERVAL 1 MINUTE");
        code("LATER00001", "PRIV", "NULL", "NOW() + INTERVAL 1 MINUTE");
        code("HONEYCODE1", "HONEY");
        code("CHALCODE01", "CHAL");
        code("APPRCODE01", "APPR");
    }
    std::int64_t uses(const std::string& code) {
        return count("SELECT uses FROM quenzo_invite_codes WHERE code = '" + code + "'");
    }
};

// The rows share one set of groups and codes, so their order matters. PRIVCODE01 goes to 1 with
// the plain code and to 2 with the link, stays at 2 through the refusals, and reaches 3 with the
// ended ban. Adding, removing or moving a successful PRIVCODE01 row changes the expected count of
// each later row that uses that code.
TEST_F(JoiningTest, JoinTable) {
    const auto owner = user("owner");
    seed_groups(owner);
    // The code allows one use, so setting the counter to 1 makes it used up without a real join.
    sql("UPDATE quenzo_invite_codes SET uses = 1 WHERE code = 'ONEUSE0001'");
    struct Case {
        const char* name;
        std::string pasted;
        std::string group;  // where the join lands, for the role read-back
        std::function<void(std::int32_t)> setup;
        json extra;
        std::string refusal;  // empty: joins
        std::string code;     // whose uses are checked
        std::int64_t uses_after;
    };
    // Stands in for rows that need no preparation, since calling an empty std::function would
    // throw.
    const auto none = [](std::int32_t) {};
    const Case cases[] = {
        {"code", "PRIVCODE01", "PRIV", none, {}, "", "PRIVCODE01", 1},
        {"link", "https://qzn.example/i/PRIVCODE01", "PRIV", none, {}, "", "PRIVCODE01", 2},
        {"link ending in a slash",
         "https://qzn.example/i/PRIVCODE01/",
         "PRIV",
         none,
         {},
         "Code ou lien d'invitation invalide",
         "PRIVCODE01",
         2},
        {"bare public id", "  PUB ", "PUB", none, {}, "", "PRIVCODE01", 2},
        {"bare private id", "PRIV", "PRIV", none, {}, "Code ou lien d'invitation invalide", "PRIVCODE01", 2},
        {"blank", "   ", "PRIV", none, {}, "Le code d'invitation est obligatoire", "PRIVCODE01", 2},
        {"used-up code",
         "ONEUSE0001",
         "PRIV",
         none,
         {},
         "Cette invitation a expiré (nombre d'utilisations atteint)",
         "ONEUSE0001",
         1},
        {"expired code", "EXPIRED001", "PRIV", none, {}, "Cette invitation a expiré", "EXPIRED001", 0},
        {"code expiring later", "LATER00001", "PRIV", none, {}, "", "LATER00001", 1},
        {"active ban",
         "PRIVCODE01",
         "PRIV",
         [&](std::int32_t u) {
             // No expires_at is given, and such a ban counts as active. The ended ban below
             // differs only in having a date in the past.
             sql("INSERT INTO group_bans (group_id, user_id) VALUES ('PRIV', " + std::to_string(u) + ")");
         },
         {},
         "Tu es banni de ce groupe",
         "PRIVCODE01",
         2},
        {"ended ban",
         "PRIVCODE01",
         "PRIV",
         [&](std::int32_t u) {
             sql("INSERT INTO group_bans (group_id, user_id, expires_at) VALUES ('PRIV', " + std::to_string(u) +
                 ", NOW() - INTERVAL 1 DAY)");
         },
         {},
         "",
         "PRIVCODE01",
         3},
        {"trust ban",
         "PRIVCODE01",
         "PRIV",
         [&](std::int32_t u) {
             // The trust ban is a flag on the membership row, so that row must exist before the
             // UPDATE. The expected refusal also fixes the order of checks: this user is already a
             // member, yet is told of the ban and not of the membership.
             member("PRIV", u);
             sql("UPDATE group_members SET group_trust_banned = 1 WHERE user_id = " + std::to_string(u));
         },
         {},
         "Tu es banni de ce groupe",
         "PRIVCODE01",
         3},
        {"member",
         "PRIVCODE01",
         "PRIV",
         [&](std::int32_t u) { member("PRIV", u); },
         {},
         "Tu fais déjà partie de ce groupe",
         "PRIVCODE01",
         3},
        {"honeypot filled",
         "HONEYCODE1",
         "HONEY",
         none,
         {{"honeypot", "http://spam"}},
         "Demande rejetée (signal anti-bot)",
         "HONEYCODE1",
         0},
        {"honeypot of spaces", "HONEYCODE1", "HONEY", none, {{"honeypot", "   "}}, "", "HONEYCODE1", 1},
        {"challenge missing",
         "CHALCODE01",
         "CHAL",
         none,
         {},
         "Challenge non résolu, recharge le modal et réessaie",
         "CHALCODE01",
         0},
        {"challenge of another code",
         "CHALCODE01",
         "CHAL",
         none,
         {{"jsToken", "t1:kq2z9x:PRIVCODE"}},
         "Challenge non résolu, recharge le modal et réessaie",
         "CHALCODE01",
         0},
        {"challenge in capitals",
         "CHALCODE01",
         "CHAL",
         none,
         {{"jsToken", "t1:KQ2Z:CHALCODE"}},
         "Challenge non résolu, recharge le modal et réessaie",
         "CHALCODE01",
         0},
        {"challenge without time",
         "CHALCODE01",
         "CHAL",
         none,
         {{"jsToken", "t1::CHALCODE"}},
         "Challenge non résolu, recharge le modal et réessaie",
         "CHALCODE01",
         0},
        {"challenge solved", "CHALCODE01", "CHAL", none, {{"jsToken", "t1:kq2z9x:CHALCODE"}}, "", "CHALCODE01", 1},
    };
    // Numbers the users so that each row joins as a new one. With a shared user, the first success
    // in PRIV would turn later joins there into "already a member".
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto joiner = user("joiner" + std::to_string(n++));
        // Runs after the user exists, because the bans and memberships it inserts need the id, and
        // before the join they are meant to affect.
        c.setup(joiner);
        json args = {{"token", token(joiner)}, {"code", c.pasted}};
        // Adds the row's honeypot or jsToken to the arguments. A row with {} holds a null json,
        // which has no items, so nothing is added. The accepted challenge token ends in CHALCODE,
        // the first eight characters of CHALCODE01, after a lower-case middle part; a capital or
        // empty middle part is refused.
        for (const auto& [key, value] : c.extra.items()) args[key] = value;
        const auto result = call("group_join", args);
        if (c.refusal.empty()) {
            // Stops the whole test on an unexpected refusal, as the counts of later rows build on
            // this join.
            ASSERT_TRUE(result.ok) << result.error();
            EXPECT_EQ(result.value["id"], c.group);
            EXPECT_EQ(result.value["owner_id"], std::to_string(owner));
            EXPECT_EQ(role(c.group, joiner), "member");
        } else {
            EXPECT_EQ(result.error(), c.refusal);
        }
        // Checked after refusals too, so a join that is turned down but still spends a use is
        // caught.
        EXPECT_EQ(uses(c.code), c.uses_after);
    }
}

// Follows one request through its life: asked, asked again, approved, then the member is kicked,
// asks anew and is approved a second time.
TEST_F(JoiningTest, ApprovalStoresOneRequestAndNotifiesStaff) {
    const auto owner = user("owner");
    const auto admin = user("admin");
    const auto moderator = user("moderator");
    const auto plain = user("plain");
    const auto asker = user("asker");
    seed_groups(owner);
    member("APPR", admin, "admin");
    member("APPR", moderator, "moderator");
    member("APPR", plain);
    const json args = {{"token", token(asker)}, {"code", "https://qzn.example/i/APPRCODE01"}};
    // A request that waits is reported as an error with the PENDING_APPROVAL: prefix, not as a
    // success, although a row has been stored.
    EXPECT_EQ(call("group_join", args).error(),
              "PENDING_APPROVAL:Demande envoyée \u2014 un admin du groupe doit l'approuver.");
    // The use is spent when the request is stored, before anyone has approved it.
    EXPECT_EQ(uses("APPRCODE01"), 1);
    // Owner, admin and moderator make three. The moderator is notified although the end of this
    // test shows that he may not list the requests.
    EXPECT_EQ(count("SELECT COUNT(*) FROM notifications WHERE kind = 'group_join_request'"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM notifications WHERE user_id = " + std::to_string(plain)), 0);
    EXPECT_EQ(text("SELECT body FROM notifications WHERE user_id = " + std::to_string(owner)),
              "asker souhaite rejoindre « Groupe APPR ».");
    EXPECT_EQ(text("SELECT payload_json FROM notifications WHERE user_id = " + std::to_string(owner)),
              R"({"group_id":"APPR"})");
    EXPECT_EQ(call("group_join", args).error(), "PENDING_APPROVAL:Une demande est déjà en attente pour ce groupe.");
    // The repeated ask is answered from the waiting request and costs no second use.
    EXPECT_EQ(uses("APPRCODE01"), 1);
    EXPECT_EQ(role("APPR", asker), "none");

    // The owner approves: the asker is a member; the request is listed no more.
    const json list = {{"token", token(owner)}, {"groupId", "APPR"}};
    ASSERT_EQ(ok("group_join_requests_list", list).size(), 1U);
    // targetUserId goes in as a number, while the kick below takes userId as a string.
    ok("group_join_request_approve", {{"token", token(owner)}, {"groupId", "APPR"}, {"targetUserId", asker}});
    EXPECT_EQ(role("APPR", asker), "member");
    EXPECT_EQ(ok("group_join_requests_list", list).size(), 0U);

    // Kicked, he asks again and is approved again: the older decision gives way.
    ok("group_kick_member", {{"token", token(owner)}, {"groupId", "APPR"}, {"userId", std::to_string(asker)}});
    sql("DELETE FROM user_action_log");
    EXPECT_EQ(call("group_join", args).error(),
              "PENDING_APPROVAL:Demande envoyée \u2014 un admin du groupe doit l'approuver.");
    ok("group_join_request_approve", {{"token", token(owner)}, {"groupId", "APPR"}, {"targetUserId", asker}});
    EXPECT_EQ(role("APPR", asker), "member");
    // Two approvals have taken place for the same user, but one approved row remains.
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_join_requests WHERE status = 'approved'"), 1);

    // A moderator may not decide.
    EXPECT_EQ(err("group_join_requests_list", {{"token", token(moderator)}, {"groupId", "APPR"}}),
              "Permission insuffisante (manage_guild requis)");
}

// A ban must also close a waiting request; otherwise a later approval could bring the banned user
// in.
TEST_F(JoiningTest, BanRejectsThePendingRequest) {
    const auto owner = user("owner");
    const auto asker = user("asker");
    seed_groups(owner);
    // The first 17 characters are exactly the prefix with its colon, so the test does not depend
    // on the wording after it.
    EXPECT_EQ(call("group_join", {{"token", token(asker)}, {"code", "APPRCODE01"}}).error().substr(0, 17),
              "PENDING_APPROVAL:");
    ok("group_ban_member", {{"token", token(owner)}, {"groupId", "APPR"}, {"userId", std::to_string(asker)}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_join_requests WHERE status = 'pending'"), 0);
    // The ban left no pending row, so the approval finds nothing to act on and the user stays
    // outside the group.
    EXPECT_EQ(
        err("group_join_request_approve", {{"token", token(owner)}, {"groupId", "APPR"}, {"targetUserId", asker}}),
        "Aucune demande en attente pour cet utilisateur");
    EXPECT_EQ(role("APPR", asker), "none");
}

// Checks that testing the limit and spending the use act as one step. If both threads could read
// uses = 0 before either wrote, two members would enter on a code meant for one.
TEST_F(JoiningTest, TwoJoinsOnAOneUseCodeLeaveOneMember) {
    const auto owner = user("owner");
    const auto first = user("first");
    const auto second = user("second");
    group("PRIV", owner, "private");
    code("RACE000001", "PRIV", "1");
    // Each thread writes its own element, so the results need no lock. They are read after both
    // joins, when the writes are complete.
    test::CallResult results[2];
    std::thread a([&] { results[0] = call("group_join", {{"token", token(first)}, {"code", "RACE000001"}}); });
    std::thread b([&] { results[1] = call("group_join", {{"token", token(second)}, {"code", "RACE000001"}}); });
    a.join();
    b.join();
    // Which thread wins is not fixed, so the test asks only that the outcomes differ.
    EXPECT_NE(results[0].ok, results[1].ok);
    // The role filter leaves out the owner's row, so the count covers joiners alone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_members WHERE group_id = 'PRIV' AND role = 'member'"), 1);
    EXPECT_EQ(uses("RACE000001"), 1);
}

TEST_F(JoiningTest, JoinByIdTakesPublicGroupsAndAutoRoles) {
    const auto owner = user("owner");
    const auto joiner = user("joiner");
    seed_groups(owner);
    ok("group_custom_role_seed_defaults", {{"token", token(owner)}, {"groupId", "PUB"}});
    // A private group gets the same answer as one that does not exist, so the reply does not
    // reveal it.
    EXPECT_EQ(err("group_join_by_id", {{"token", token(joiner)}, {"groupId", "PRIV"}}), "Groupe introuvable");
    // The id is taken as written here, whereas group_join accepts "  PUB " with its blanks.
    EXPECT_EQ(err("group_join_by_id", {{"token", token(joiner)}, {"groupId", " PUB"}}), "Groupe introuvable");
    EXPECT_EQ(ok("group_join_by_id", {{"token", token(joiner)}, {"groupId", "PUB"}}), nullptr);
    EXPECT_EQ(role("PUB", joiner), "member");
    // Seeding has given PUB its default roles, among them the one marked for new members, and the
    // join must assign it.
    EXPECT_EQ(text("SELECT r.name FROM group_member_custom_roles a JOIN group_custom_roles r ON r.id = a.role_id "
                   "WHERE a.user_id = " +
                   std::to_string(joiner)),
              "Nouvel arrivant");
    // Joining again succeeds quietly and must not add a second role row.
    EXPECT_EQ(ok("group_join_by_id", {{"token", token(joiner)}, {"groupId", "PUB"}}), nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_member_custom_roles WHERE user_id = " + std::to_string(joiner)), 1);
    // The owner keeps his role.
    EXPECT_EQ(ok("group_join_by_id", {{"token", token(owner)}, {"groupId", "PUB"}}), nullptr);
    EXPECT_EQ(role("PUB", owner), "owner");
    // With approval on, the direct join asks.
    sql("UPDATE `groups` SET privacy = 'public' WHERE id = 'APPR'");
    EXPECT_EQ(err("group_join_by_id", {{"token", token(joiner)}, {"groupId", "APPR"}}),
              "PENDING_APPROVAL:Demande envoyée \u2014 un admin du groupe doit l'approuver.");
}

// Blanks around the text are dropped and the part after the last slash is the code. When nothing
// follows that slash, the whole text comes back, which is why a link ending in a slash is refused
// as invalid above. A query string is kept, giving "ABC?x=1".
TEST(InviteCodeText, Extraction) {
    const std::pair<const char*, const char*> cases[] = {
        {"  ABC123  ", "ABC123"},
        {"https://x.example/i/ABC123", "ABC123"},
        {"https://x.example/i/ABC123/", "https://x.example/i/ABC123/"},
        {"https://x.example/i/ABC?x=1", "ABC?x=1"},
        {"/", "/"},
    };
    for (const auto& [pasted, code] : cases) EXPECT_EQ(extract_invite_code(pasted), code) << pasted;
}

}  // namespace
}  // namespace qzn

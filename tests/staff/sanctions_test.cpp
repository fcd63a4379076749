/*
 * Drives sanctions from the command that imposes them to the check that enforces them. Tests
 * impose through admin_sanction_user, then ask has_active_sanction whether a user is barred for a
 * scope and an optional group, and read trust, audit and sanction rows back with SQL. They cover
 * expiry, lifting, group authority, refusals, trust penalties under concurrent calls, and a check
 * that cannot read its table. Each test starts from the emptied tables and fresh accounts of the
 * fixture.
 */
#include <gtest/gtest.h>

#include <future>

#include "staff/sanctions.hpp"
#include "staff_fixture.hpp"

namespace qzn {
namespace {

class SanctionsTest : public test::StaffFixture {
protected:
    // Asks the check itself rather than a command. Without a group it asks about the global scope,
    // which sanctions confined to a group do not answer.
    bool active(const std::string& who, const char* scope, std::optional<std::string> group = std::nullopt) {
        auto ctx = test::routine_ctx(*backend_);
        return has_active_sanction(ctx, scope, group, ids[who]);
    }
    // Imposes a sanction on "plain" and expects success. The update overwrites defaults with the
    // same key, so a test can replace the reason or add a group, a duration or a penalty.
    json sanction(const std::string& actor, json extra) {
        json args = {{"token", tokens[actor]}, {"targetUserId", ids["plain"]}, {"reason", "spam répété"}};
        args.update(extra);
        return ok("admin_sanction_user", args);
    }
};

TEST_F(SanctionsTest, ScopeParser) {
    EXPECT_EQ(parse_sanction_scope(" Party "), "party");
    EXPECT_EQ(parse_sanction_scope("POST"), "post");
    // Only the three scope names pass, once trimmed and lower-cased. The error quotes the input
    // untouched, so " all " keeps its spaces in the message.
    for (const char* bad : {"posts", "", " all "}) {
        try {
            parse_sanction_scope(bad);
            ADD_FAILURE() << bad;
        } catch (const CommandError& e) {
            EXPECT_EQ(e.what(),
                      fmt::format("Portée de sanction invalide : '{}' (attendu : stream | party | post).", bad));
        }
    }
}

// The whole road: a report is filed, staff resolve it, then sanction the
// user, the check holds until the sanction ends, and a lift ends it early.
TEST_F(SanctionsTest, ReportReviewSanctionExpiryLift) {
    auto report = ok("report_create", {{"token", tokens["other"]},
                                       {"input",
                                        {{"contentKind", "post"},
                                         {"contentId", "42"},
                                         {"targetUserId", ids["plain"]},
                                         {"category", "spam"},
                                         {"reason", "pub"}}}});
    EXPECT_EQ(report["status"], "open");
    // The report's id comes back as a string, but report_resolve is given a number, hence the
    // conversion.
    auto decided = ok("report_resolve", {{"token", tokens["moderation"]},
                                         {"reportId", std::stoll(report["id"].get<std::string>())},
                                         {"note", "ok"},
                                         {"gravity", 1}});
    EXPECT_EQ(decided["status"], "resolved");
    // Read before any sanction exists, so this drop in trust comes from resolving the report with
    // gravity 1.
    EXPECT_EQ(trust_of(ids["plain"]), 45);

    auto timed = sanction("moderation", {{"scope", "post"}, {"durationHours", 24}});
    EXPECT_TRUE(timed["active"]);
    EXPECT_TRUE(active("plain", "post"));
    // A sanction without a group also bars inside any group, and the check normalises the scope it
    // is given.
    EXPECT_TRUE(active("plain", " POST ", "any-group"));
    EXPECT_FALSE(active("plain", "party"));
    EXPECT_FALSE(active("other", "post"));

    // Past its end the row stops counting but still lists as not lifted.
    conn->exec("UPDATE user_sanctions SET expires_at = NOW() WHERE id = ?", timed["id"].get<std::int64_t>());
    // The end is exclusive: a row whose expires_at equals the current time no longer bars.
    EXPECT_FALSE(active("plain", "post"));
    auto listed = ok("admin_list_sanctions", {{"token", tokens["moderation"]}, {"targetUserId", ids["plain"]}});
    ASSERT_EQ(listed.size(), 1u);
    // In the staff list "active" means not lifted, whatever the end date. The user's own list
    // below leaves the expired row out.
    EXPECT_TRUE(listed[0]["active"]);
    EXPECT_EQ(ok("sanctions_for_me", {{"token", tokens["plain"]}}).size(), 0u);

    // Without durationHours the sanction has no end, and expiresAt is null.
    auto permanent = sanction("admin", {{"scope", "stream"}});
    EXPECT_EQ(permanent["expiresAt"], nullptr);
    EXPECT_TRUE(active("plain", "stream"));
    EXPECT_EQ(ok("sanctions_for_me", {{"token", tokens["plain"]}}).size(), 1u);
    auto lifted = ok("admin_lift_sanction", {{"token", tokens["moderation"]}, {"sanctionId", permanent["id"]}});
    EXPECT_FALSE(lifted["active"]);
    EXPECT_EQ(lifted["liftedBy"], ids["moderation"]);
    EXPECT_FALSE(active("plain", "stream"));
    // Lifting twice succeeds, but the first lifter stays on record. Both calls write an audit row,
    // hence the count of 2.
    auto again = ok("admin_lift_sanction", {{"token", tokens["admin"]}, {"sanctionId", permanent["id"]}});
    EXPECT_EQ(again["liftedBy"], ids["moderation"]);
    EXPECT_EQ(count("SELECT COUNT(*) FROM admin_audit_log WHERE action = 'sanction_lift'"), 2);
    EXPECT_EQ(err("admin_lift_sanction", {{"token", tokens["admin"]}, {"sanctionId", 999999}}),
              "Sanction introuvable.");
}

TEST_F(SanctionsTest, GroupConfinedSanctions) {
    // "third" has no staff role, so his authority comes from this membership alone, and the role
    // "Admin" is accepted despite its capital.
    conn->exec_text("INSERT INTO group_members (group_id, user_id, role) VALUES ('G', " + std::to_string(ids["third"]) +
                    ", 'Admin')");
    // This account is global staff and a moderator of the group, yet neither is enough below to
    // list or lift the group's sanctions.
    conn->exec_text("INSERT INTO group_members (group_id, user_id, role) VALUES ('G', " +
                    std::to_string(ids["moderation"]) + ", 'moderator')");
    // The group id is trimmed before it is stored, so " G " bars in "G".
    auto s = sanction("third", {{"scope", "party"}, {"groupId", " G "}});
    EXPECT_EQ(s["groupId"], "G");
    EXPECT_FALSE(s["createdByIsStaff"]);
    EXPECT_TRUE(active("plain", "party", "G"));
    EXPECT_FALSE(active("plain", "party", "H"));
    // A group sanction stays in its group: it bars neither in "H" nor in a check made without a
    // group.
    EXPECT_FALSE(active("plain", "party"));
    EXPECT_EQ(ok("group_list_sanctions", {{"token", tokens["third"]}, {"groupId", "G"}}).size(), 1u);
    EXPECT_EQ(err("group_list_sanctions", {{"token", tokens["moderation"]}, {"groupId", "G"}}),
              "Permission insuffisante sur ce groupe.");
    EXPECT_EQ(ok("group_list_sanctions", {{"token", tokens["admin"]}, {"groupId", "G"}}).size(), 1u);
    // Lifting a group sanction needs group authority even for staff.
    EXPECT_EQ(err("admin_lift_sanction", {{"token", tokens["moderation"]}, {"sanctionId", s["id"]}}),
              "Permission insuffisante sur ce groupe.");
    // A staff admin needs no membership: no row of group_members names "ANY", and the sanction is
    // still marked as made by staff.
    auto by_admin = sanction("admin", {{"scope", "party"}, {"groupId", "ANY"}});
    EXPECT_TRUE(by_admin["createdByIsStaff"]);
}

TEST_F(SanctionsTest, RefusalTable) {
    struct Case {
        std::string actor;
        json args;
        std::string expected;
    };
    // Each row breaks one rule. A blank groupId counts as no group, so "plain" gets the staff
    // message and not the group one. A trust penalty asks for more than the moderation role, and
    // is refused on a group sanction even to an admin.
    const Case cases[] = {
        {"plain", {{"scope", "post"}}, "Accès refusé : modérer le contenu nécessite un rôle staff."},
        {"plain",
         {{"scope", "post"}, {"groupId", "   "}},
         "Accès refusé : modérer le contenu nécessite un rôle staff."},
        {"other", {{"scope", "post"}, {"groupId", "G"}}, "Permission insuffisante sur ce groupe."},
        {"moderation",
         {{"scope", "post"}, {"trustPenalty", 5}},
         "Accès refusé : modifier le trust d'un utilisateur nécessite un rôle staff."},
        {"admin",
         {{"scope", "post"}, {"groupId", "G"}, {"trustPenalty", 10}},
         "La baisse de trust est réservée à la modération globale."},
        {"admin", {{"scope", "post"}, {"reason", " \t "}}, "Un motif est requis."},
        {"admin",
         {{"scope", "everything"}},
         "Portée de sanction invalide : 'everything' (attendu : stream | party | post)."},
        {"admin", {{"scope", "post"}, {"targetUserId", -1}}, "Tu ne peux pas te sanctionner toi-même."},
    };
    for (const auto& c : cases) {
        json args = {{"token", tokens[c.actor]}, {"targetUserId", ids["plain"]}, {"reason", "motif"}};
        args.update(c.args);
        // A target of -1 in the table means the actor himself, whose id is filled in here.
        if (args["targetUserId"] == -1) args["targetUserId"] = ids[c.actor];
        EXPECT_EQ(err("admin_sanction_user", args), c.expected) << c.actor << " " << c.args;
    }
    // The same bad token gives two messages, because a call with a group and one without check the
    // session differently.
    EXPECT_EQ(err("admin_sanction_user",
                  {{"token", "nope"}, {"targetUserId", 1}, {"scope", "post"}, {"groupId", "G"}, {"reason", "x"}}),
              "Session expirée, reconnecte-toi");
    EXPECT_EQ(err("admin_sanction_user", {{"token", "nope"}, {"targetUserId", 1}, {"scope", "post"}, {"reason", "x"}}),
              "Session invalide.");
    // None of the refusals above may leave a row behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_sanctions"), 0);
    EXPECT_EQ(err("admin_list_sanctions", {{"token", tokens["plain"]}, {"targetUserId", 1}}),
              "Accès refusé : consulter les logs de modération nécessite un rôle staff.");
}

TEST_F(SanctionsTest, TrustPenaltyAndLimits) {
    set_trust(ids["plain"], 30);
    // The penalty stops at zero: 50 asked from a trust of 30 takes 30, and trustDelta records what
    // was really taken. A duration of 0 means permanent.
    auto s = sanction("admin", {{"scope", "post"}, {"trustPenalty", 50}, {"durationHours", 0}});
    EXPECT_EQ(s["trustDelta"], 30);
    EXPECT_EQ(s["expiresAt"], nullptr);
    EXPECT_EQ(trust_of(ids["plain"]), 0);
    // With trust already at 0 the sanction is still imposed, with a delta of 0.
    auto none = sanction("admin", {{"scope", "post"}, {"trustPenalty", 50}});
    EXPECT_EQ(none["trustDelta"], 0);
    auto long_reason = sanction("admin", {{"scope", "post"}, {"reason", std::string(600, 'x')}});
    EXPECT_EQ(long_reason["reason"].get<std::string>().size(), 500u);
    // No ORDER BY is needed: all three sanctions are global, permanent and on "post", so any row
    // gives the same text.
    auto audit = conn->query_one("SELECT after_value FROM admin_audit_log WHERE action = 'sanction_add' LIMIT 1");
    EXPECT_EQ(audit->str(0), "post global permanent");
}

TEST_F(SanctionsTest, ConcurrentPenaltiesLoseNothing) {
    set_trust(ids["plain"], 50);
    auto impose = [&] {
        return call("admin_sanction_user", {{"token", tokens["admin"]},
                                            {"targetUserId", ids["plain"]},
                                            {"scope", "post"},
                                            {"reason", "x"},
                                            {"trustPenalty", 10}});
    };
    std::vector<std::future<test::CallResult>> calls;
    // The async policy forces a thread per call; a deferred call would only run at get(), one
    // after another, and the penalties would never overlap.
    for (int i = 0; i < 4; ++i) calls.push_back(std::async(std::launch::async, impose));
    for (auto& c : calls) EXPECT_TRUE(c.get().ok);
    // 50 less four times 10 leaves 10. If two calls read the same starting trust and both wrote
    // their result, the score would end higher.
    EXPECT_EQ(trust_of(ids["plain"]), 10);
    EXPECT_EQ(count("SELECT SUM(trust_delta) FROM user_sanctions"), 40);
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_sanctions"), 4);
}

// A sanction that cannot be read counts as in force: an outage lets no
// barred user through.
// A sanction that cannot be read still bars the action, with the check's
// own sentence: the user is not told that he is barred.
TEST_F(SanctionsTest, CheckFailsClosedWhenUnreadable) {
    EXPECT_FALSE(active("plain", "post"));
    // Renaming the column makes the query fail while the table and its rows stay in place.
    conn->exec_text("ALTER TABLE user_sanctions CHANGE scope scope_renamed VARCHAR(16) NOT NULL");
    try {
        active("plain", "post");
        // ADD_FAILURE does not return from the test, so the column gets its name back even when
        // the check wrongly answers.
        ADD_FAILURE() << "an unreadable sanction let the action through";
    } catch (const CommandError& e) {
        EXPECT_EQ(std::string_view(e.what()), kSanctionCheckUnavailable);
    }
    // The fixture empties this table but does not rebuild it, so the old name must return for the
    // check below and for later tests.
    conn->exec_text("ALTER TABLE user_sanctions CHANGE scope_renamed scope VARCHAR(16) NOT NULL");
    EXPECT_FALSE(active("plain", "post"));
}

}  // namespace
}  // namespace qzn

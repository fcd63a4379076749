// Staff changes to a user's tier, trust and verified mark, the review of
// open reports, and the user's own trust record.
#include "accounts_support.hpp"

namespace qzn::test {
namespace {

// Holds two freshly registered accounts: 'staffer', who calls the commands, and 'target', who is
// acted on. Both are kept as the JSON that registration answered, which carries the session token
// and the user id.
class StaffChangesTest : public AccountsTest {
protected:
    void SetUp() override {
        AccountsTest::SetUp();
        staff_ = register_user("staff@example.com", "staffer", "password1");
        target_ = register_user("target@example.com", "target", "password1");
        // The role is given in the database after the token was issued, so a command passes only
        // if it reads the role at call time. Later tests rely on this too when they change the
        // role and keep using the same token.
        sql("UPDATE users SET staff_role = 'admin' WHERE username = 'staffer'");
    }
    std::string staff_token() const { return staff_["token"]; }
    // Registration answers user_id as a string, while the admin commands take and answer it as a
    // number, hence the conversion.
    std::int32_t id_of(const json& s) const { return std::stoi(s["user_id"].get<std::string>()); }
    json staff_;
    json target_;
};

TEST_F(StaffChangesTest, TierChanges) {
    const auto target = id_of(target_);
    struct Case {
        std::string tier;
        json comped;
        std::string stored, after, error;
    };
    // Tier names match exactly, so "Official" is refused. The comped flag counts for 'official'
    // alone: contributor with comped true is audited as plain "contributor", and official with a
    // null flag is audited as "official (payant)".
    const Case cases[] = {
        {"Official", true, "", "", "Tier invalide : normal | contributor | official."},
        {"owner", nullptr, "", "", "Tier invalide : normal | contributor | official."},
        {"contributor", true, "contributor", "contributor", ""},
        {"official", nullptr, "official", "official (payant)", ""},
        {"official", true, "official", "official (offert)", ""},
    };
    for (const auto& c : cases) {
        json args{{"token", staff_token()}, {"targetUserId", target}, {"newTier", c.tier}, {"comped", c.comped}};
        if (!c.error.empty()) {
            EXPECT_EQ(err("admin_set_user_tier", args), c.error) << c.tier;
            continue;
        }
        json info = ok("admin_set_user_tier", args);
        EXPECT_EQ(info["tier"], c.stored);
        // True for the last case alone. The contributor case also sends comped true and must get
        // false back.
        EXPECT_EQ(info["comped"], c.after == "official (offert)");
        EXPECT_EQ(text("SELECT after_value FROM admin_audit_log ORDER BY id DESC LIMIT 1"), c.after);
    }
    // The tier is invalid as well, yet the answer is the refusal for one's own account: that check
    // comes before the tier is parsed.
    EXPECT_EQ(
        err("admin_set_user_tier", {{"token", staff_token()}, {"targetUserId", id_of(staff_)}, {"newTier", "bogus"}}),
        "Action interdite sur son propre compte.");
}

TEST_F(StaffChangesTest, TrustVerifiedAndReview) {
    const auto target = id_of(target_);
    // Trust is clamped to 0..100 rather than refused: 150 is stored as 100 and -20 as 0.
    json info = ok("admin_set_user_trust", {{"token", staff_token()}, {"targetUserId", target}, {"newTrust", 150}});
    EXPECT_EQ(info["trust_score"], 100);
    info = ok("admin_set_user_trust", {{"token", staff_token()}, {"targetUserId", target}, {"newTrust", -20}});
    EXPECT_EQ(info["trust_score"], 0);
    // The audit row holds the clamped scores, not the numbers sent: the second call went from 100
    // to 0, so it reads "100>0" and not "100>-20".
    EXPECT_EQ(text("SELECT CONCAT(before_value, '>', after_value) FROM admin_audit_log ORDER BY id DESC LIMIT 1"),
              "100>0");

    json verified =
        ok("admin_set_user_verified", {{"token", staff_token()}, {"targetUserId", target}, {"verified", true}});
    EXPECT_EQ(verified, (json{{"user_id", target}, {"verified", true}}));
    EXPECT_EQ(text("SELECT after_value FROM admin_audit_log ORDER BY id DESC LIMIT 1"), "vérifié");

    // Reports against the target: one open, one already sanctioned.
    ok("me_trust", {{"token", target_["token"]}});  // creates the report table
    sql("INSERT INTO content_reports (content_kind, content_id, reporter_user_id, target_user_id, category, status) "
        "VALUES ('post', '1', " +
        std::to_string(id_of(staff_)) + ", " + std::to_string(target) + ", 'spam', 'open')");
    sql("INSERT INTO content_reports (content_kind, content_id, reporter_user_id, target_user_id, category, status, "
        "resolved_at, resolution_note) VALUES ('post', '2', " +
        std::to_string(id_of(staff_)) + ", " + std::to_string(target) + ", 'harassment', 'resolved', NOW(), NULL)");
    // The review closes the open report and leaves the resolved one alone, so the audit text
    // counts 1 although two reports target the account, and flags_count drops to 0.
    json flags = ok("admin_mark_reviewed", {{"token", staff_token()}, {"targetUserId", target}});
    EXPECT_EQ(flags, (json{{"user_id", target}, {"flags_count", 0}}));
    EXPECT_EQ(text("SELECT after_value FROM admin_audit_log ORDER BY id DESC LIMIT 1"), "1 signalement(s) clôturé(s)");

    // The spaces around the token are trimmed before the session is looked up.
    json trust = ok("me_trust", {{"token", " " + target_["token"].get<std::string>() + " "}});
    EXPECT_EQ(trust["trust_score"], 0);
    // The sanctioned report is the one infraction; the spam report just closed by the review does
    // not become one. ASSERT stops the test here, since the next lines index element 0.
    ASSERT_EQ(trust["infractions"].size(), 1u);
    EXPECT_EQ(trust["infractions"][0]["category"], "harassment");
    EXPECT_TRUE(trust["infractions"][0]["resolution_note"].is_null());
    EXPECT_EQ(err("me_trust", {{"token", "unknown"}}), "Session invalide.");
}

// A change and its audit row commit together: when the audit row cannot be
// written the command fails and the change is not made.
TEST_F(StaffChangesTest, ChangeWithoutItsAuditRowIsNotMade) {
    const auto target = std::to_string(id_of(target_));
    // One caller runs all five commands below, and giving a staff role needs more than 'admin'.
    sql("UPDATE users SET staff_role = 'super_admin' WHERE username = 'staffer'");
    sql("INSERT INTO content_reports (content_kind, content_id, reporter_user_id, target_user_id, category, status) "
        "VALUES ('post', '1', " +
        std::to_string(id_of(staff_)) + ", " + target + ", 'spam', 'open')");
    // With the table gone the audit insert fails. A command that created the table again on its
    // way would succeed and break this test.
    sql("DROP TABLE admin_audit_log");
    struct Case {
        std::string command;
        json args;
        std::string unchanged;  // a query answering the target's value, and what it must stay
        std::string expected;
    };
    // The expected values are those of a newly registered account, plus the open report inserted
    // above. COALESCE turns a missing role into 'none' so that it can be compared as text.
    const Case cases[] = {
        {"admin_set_user_tier", {{"newTier", "official"}}, "SELECT tier FROM users WHERE id = " + target, "normal"},
        {"admin_set_user_trust", {{"newTrust", 5}}, "SELECT trust_score FROM users WHERE id = " + target, "100"},
        {"admin_set_user_verified", {{"verified", true}}, "SELECT verified FROM users WHERE id = " + target, "0"},
        {"admin_set_staff_role",
         {{"newRole", "moderation"}},
         "SELECT COALESCE(staff_role, 'none') FROM users WHERE id = " + target,
         "none"},
        {"admin_mark_reviewed", json::object(), "SELECT status FROM content_reports WHERE target_user_id = " + target,
         "open"},
    };
    for (const auto& c : cases) {
        json args = c.args;
        args["token"] = staff_token();
        args["targetUserId"] = id_of(target_);
        const std::string refusal = err(c.command, args);
        // rfind with position 0 tests for a prefix; what follows it is left unchecked and shown on
        // failure.
        EXPECT_EQ(refusal.rfind("admin_audit_log insert: ", 0), 0u) << c.command << ": " << refusal;
        EXPECT_EQ(text(c.unchanged), c.expected) << c.command;
    }
}

TEST_F(StaffChangesTest, ModerationLevelIsRefused) {
    sql("UPDATE users SET staff_role = 'moderation' WHERE username = 'staffer'");
    const std::string refusal =
        err("admin_set_user_trust", {{"token", staff_token()}, {"targetUserId", id_of(target_)}, {"newTrust", 10}});
    // Any refusal will do here; what matters is that the score below is still 100 and not 10.
    EXPECT_FALSE(refusal.empty());
    EXPECT_EQ(count("SELECT trust_score FROM users WHERE username = 'target'"), 100);
}

}  // namespace
}  // namespace qzn::test

#include <gtest/gtest.h>

#include "accounts/access.hpp"
#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn {
namespace {

using test::seed_user;
using test::sign_in;

class AccessTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_tier_columns(ctx);
        ensure_staff_role_column(ctx);
        database().connect()->exec_text("DELETE FROM users");
    }
    // An account with the given tier and staff role (empty: none); answers its token.
    std::string account(const std::string& name, const std::string& tier, const std::string& role,
                        std::int32_t* id_out = nullptr) {
        auto conn = database().connect();
        auto id = seed_user(*conn, name, name + "@example.test");
        conn->exec("UPDATE users SET tier = ?, staff_role = ? WHERE id = ?", tier,
                   role.empty() ? std::optional<std::string>() : role, id);
        if (id_out) *id_out = id;
        return sign_in(*backend_, id, name);
    }
};

TEST_F(AccessTest, CapabilityTable) {
    struct Case {
        std::string tier;
        std::string role;
        Capability capability;
        std::string expected;  // empty: passes
    };
    const Case cases[] = {
        {"normal", "moderation", Capability::ModerateContent, ""},
        {"normal", "moderation", Capability::ViewModerationLogs, ""},
        {"normal", "moderation", Capability::SetUserTrust,
         "Accès refusé : modifier le trust d'un utilisateur nécessite un rôle staff."},
        {"normal", "admin", Capability::SetUserTier, ""},
        {"official", "", Capability::ModerateContent, "Accès refusé : modérer le contenu nécessite un rôle staff."},
        {"owner", "", Capability::ViewModerationLogs,
         "Accès refusé : consulter les logs de modération nécessite un rôle staff."},
        {"normal", "owner", Capability::MonetizeStream,
         "Accès refusé : monétiser un stream nécessite tier 'contributor' (actuel : 'normal')."},
        {"contributor", "", Capability::MonetizeStream, ""},
        {"official", "", Capability::PinMessage, ""},
        {"normal", "", Capability::HostEvent, ""},
        {"normal", "", Capability::CreatePoll, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::int32_t id = 0;
        auto token = account("u" + std::to_string(n++), c.tier, c.role, &id);
        auto ctx = test::routine_ctx(*backend_);
        try {
            EXPECT_EQ(require_capability(ctx, SessionToken{token}, c.capability), id);
            EXPECT_EQ(c.expected, "") << capability_action(c.capability);
        } catch (const CommandError& e) {
            EXPECT_EQ(e.what(), c.expected) << capability_action(c.capability);
        }
    }
}

TEST_F(AccessTest, CapabilityDoesNotTrimToken) {
    auto token = account("mod", "normal", "moderation");
    EXPECT_EQ(err("admin_audit_log_list", {{"token", " " + token}}), "Session invalide.");
    EXPECT_TRUE(ok("admin_audit_log_list", {{"token", token}}).is_array());
}

TEST_F(AccessTest, TierOrder) {
    struct Case {
        const char* current;
        const char* required;
        bool expected;
    };
    const Case cases[] = {
        {"normal", "contributor", false},
        {"contributor", "contributor", true},
        {"owner", "official", true},
        {"official", "owner", false},
        {"Contributor", "contributor", false},
        {"normal", "anything", true},
        {"", "normal", true},
    };
    for (const auto& c : cases) EXPECT_EQ(tier_at_least(c.current, c.required), c.expected) << c.current << c.required;
}

TEST_F(AccessTest, TierLimit) {
    auto ctx = test::routine_ctx(*backend_);
    for (const char* tier : {"normal", "contributor", "official", "owner"}) {
        std::int32_t id = 0;
        account(tier, tier, "", &id);
        const bool higher = std::string_view(tier) != "normal";
        EXPECT_EQ(tier_limit(ctx, id, 4194304, 8388608), higher ? 8388608 : 4194304) << tier;
    }
    EXPECT_EQ(tier_limit(ctx, 777777, 1, 2), 1);
}

TEST_F(AccessTest, MeTierAndReaders) {
    EXPECT_EQ(ok("me_tier", {{"token", "   "}}), json::array({"normal", 50}));
    std::int32_t id = 0;
    auto token = account("reader", "contributor", "", &id);
    database().connect()->exec("UPDATE users SET trust_score = -5 WHERE id = ?", id);
    EXPECT_EQ(ok("me_tier", {{"token", "\n" + token + " "}}), json::array({"contributor", -5}));
    auto ctx = test::routine_ctx(*backend_);
    EXPECT_EQ(fetch_tier_trust(ctx, 888888).tier, "normal");
    EXPECT_EQ(fetch_tier_trust(ctx, 888888).trust_score, 50);
    EXPECT_FALSE(fetch_verified(ctx, id));
    EXPECT_FALSE(fetch_tier_comped(ctx, 888888));
}

TEST_F(AccessTest, OwnerPromotion) {
    auto conn = database().connect();
    auto owner = seed_user(*conn, "boss", "OWNER@qu3nzo.local");
    auto other = seed_user(*conn, "other", "other@example.test");
    conn->exec("UPDATE users SET staff_role = NULL, tier = 'normal' WHERE id = ?", owner);
    auto ctx = test::routine_ctx(*backend_);
    ensure_tier_columns(ctx);
    auto token = sign_in(*backend_, owner, "boss");
    EXPECT_EQ(ok("me_tier", {{"token", token}}), json::array({"owner", 100}));
    EXPECT_EQ(fetch_tier_trust(ctx, other).tier, "normal");
}

TEST_F(AccessTest, LegacyThreeValueTierIsWidened) {
    auto conn = database().connect();
    conn->exec_text(
        "ALTER TABLE users MODIFY COLUMN tier ENUM('normal','contributor','official') NOT NULL DEFAULT 'normal'");
    seed_user(*conn, "boss", "owner@qu3nzo.local");
    // The columns are looked at once per process: a client that starts on
    // this database widens the column.
    backend_->runtime.ensured.clear();
    auto ctx = test::routine_ctx(*backend_);
    ensure_tier_columns(ctx);
    auto row = conn->query_one("SELECT tier, trust_score FROM users WHERE email = 'owner@qu3nzo.local'");
    EXPECT_EQ(row->str(0), "owner");
    EXPECT_EQ(row->i32(1), 100);
}

}  // namespace
}  // namespace qzn

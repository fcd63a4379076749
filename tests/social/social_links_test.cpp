/*
 * Checks the commands that start an OAuth sign-in, consume its state, and list or unlink the
 * accounts stored in user_social_links. A start stores a random state in OauthStates::pending,
 * where it stays until it is consumed, found expired or pruned by a later start. The tests reach
 * into that store and replace its clock, so the ten-minute limit is tested without waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <regex>

#include "core/account_settings.hpp"
#include "social/social_links.hpp"
#include "social_support.hpp"

namespace qzn {
namespace {

class SocialLinksTest : public test::SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        sql("DROP TABLE IF EXISTS user_social_links");
        auto ctx = test::routine_ctx(*backend_);
        ensure_social_links_table(ctx);
    }
    // Moves the OAuth states' clock `seconds` ahead of the real one.
    void shift_clock(std::chrono::milliseconds ahead) {
        // The lambda keeps its own copy of the offset, and each call replaces the previous clock,
        // so shifts do not add up: 598 s followed by 602 s means 602 s ahead of real time.
        backend_->runtime.states.find<OauthStates>()->now = [ahead] {
            return std::chrono::steady_clock::now() + ahead;
        };
    }
    std::string start(const std::string& provider) { return ok("social_links_oauth_start", {{"provider", provider}}); }
    // Needs an answer that contains the marker; 7 is the length of &state=, and rfind takes the
    // last one.
    static std::string state_of(const std::string& address) { return address.substr(address.rfind("&state=") + 7); }
};

TEST_F(SocialLinksTest, OauthStartAnswers) {
    const auto& settings = *backend_->runtime.states.find<AccountSettings>();
    const auto xbox = start("xbox");
    EXPECT_EQ(xbox.substr(0, xbox.rfind("&state=")),
              settings.xbox_auth_url +
                  "/oauth20_authorize.srf?client_id=__CLIENT_ID_NOT_CONFIGURED__&response_type=code"
                  "&scope=XboxLive.signin%20XboxLive.offline_access&redirect_uri=qu3nzo://oauth/xbox/callback");
    EXPECT_TRUE(std::regex_match(state_of(xbox), std::regex("[0-9a-f]{32}")));
    EXPECT_NE(state_of(xbox), state_of(start("xbox")));
    struct Case {
        std::string provider, prefix;
    };
    // EA and the padded Steam also show that the provider name is trimmed and its case ignored.
    // medal is accepted here although it has no sign-in address, unlike twitch below, which is an
    // error.
    const Case cases[] = {
        {"epic", settings.epic_auth_url +
                     "/id/authorize?client_id=__CLIENT_ID_NOT_CONFIGURED__&response_type=code"
                     "&scope=basic_profile%20friends_list&redirect_uri=qu3nzo://oauth/epic/callback"},
        {"battlenet", settings.battlenet_auth_url + "/authorize?client_id=__CLIENT_ID_NOT_CONFIGURED__"},
        {"riot", settings.riot_auth_url + "/authorize?client_id=__CLIENT_ID_NOT_CONFIGURED__"},
        {"EA", settings.ea_auth_url + "/connect/auth?client_id=__CLIENT_ID_NOT_CONFIGURED__&response_type=code"
                                      "&scope=basic.identity&redirect_uri=qu3nzo://oauth/ea/callback&state="},
        {" Steam ", settings.steam_community_url +
                        "/openid/login?openid.ns=http://specs.openid.net/auth/2.0&openid.mode=checkid_setup"
                        "&openid.return_to=qu3nzo://oauth/steam/callback&openid.realm=qu3nzo://oauth"},
        {"psn", "__PSN_MANUAL_NPSSO__"},
        {"medal", "__UNKNOWN_PROVIDER__medal"},
    };
    // Seven starts here, two for xbox above and the psn and steam ones below add up to the 11
    // pending states checked at the end.
    for (const auto& c : cases) {
        const auto answer = start(c.provider);
        EXPECT_EQ(answer.substr(0, c.prefix.size()), c.prefix) << c.provider;
    }
    EXPECT_EQ(start("psn"), "__PSN_MANUAL_NPSSO__");
    EXPECT_EQ(start("steam").find("state="), std::string::npos);
    // Every accepted provider stores a state, even those whose answer has none.
    EXPECT_EQ(backend_->runtime.states.find<OauthStates>()->pending.size(), 11u);
    EXPECT_EQ(err("social_links_oauth_start", {{"provider", "twitch"}}), "Provider inconnu : twitch");
}

TEST_F(SocialLinksTest, OauthStatesAreTakenOnceWithinTenMinutes) {
    const std::string invalid = "State OAuth invalide ou expiré — callback rejeté (CSRF).";
    const auto riot = state_of(start("riot"));
    EXPECT_EQ(err("social_links_oauth_consume_state", {{"state", "   "}}),
              "State OAuth manquant — callback rejeté (CSRF).");
    EXPECT_EQ(ok("social_links_oauth_consume_state", {{"state", "  " + riot + " "}}), "riot");
    // The first consume removed the state, so the same value now fails exactly like one that was
    // never issued.
    EXPECT_EQ(err("social_links_oauth_consume_state", {{"state", riot}}), invalid);
    EXPECT_EQ(err("social_links_oauth_consume_state", {{"state", "0123456789abcdef0123456789abcdef"}}), invalid);

    // Issued now, consumed 598 s later: accepted; 602 s later: refused and gone.
    const auto young = state_of(start("epic"));
    const auto old = state_of(start("xbox"));
    // The two seconds on either side of 600 leave room for the time the test itself takes, as the
    // shifted clock keeps running.
    shift_clock(std::chrono::seconds(598));
    EXPECT_EQ(ok("social_links_oauth_consume_state", {{"state", young}}), "epic");
    shift_clock(std::chrono::seconds(602));
    EXPECT_EQ(err("social_links_oauth_consume_state", {{"state", old}}), invalid);
    EXPECT_EQ(backend_->runtime.states.find<OauthStates>()->pending.count(old), 0u);
    // A later start prunes what is ten minutes old.
    shift_clock(std::chrono::seconds(0));
    // pending is empty at this point: riot and epic were consumed, and the expired xbox state was
    // removed. This start stores one state at real time; the next runs 602 s later, prunes it and
    // leaves only its own.
    start("ea");
    shift_clock(std::chrono::seconds(602));
    start("ea");
    EXPECT_EQ(backend_->runtime.states.find<OauthStates>()->pending.size(), 1u);
}

TEST_F(SocialLinksTest, ListAndUnlink) {
    const auto alice = user("alice");
    const auto bob = user("bob");
    EXPECT_EQ(ok("social_links_list", {{"token", token(alice)}}), json::array());
    exec(
        "INSERT INTO user_social_links (user_id, provider, external_id, external_username, avatar_url, linked_at) "
        "VALUES (?, 'steam', '76561197960287930', 'Al', 'https://a.example/a.jpg', '2026-01-02 03:04:05'), "
        "(?, 'medal', 'm-1', NULL, NULL, '2026-02-01 00:00:00'), (?, 'steam', '76561197960287931', 'Bo', NULL, NOW())",
        alice, alice, bob);
    const auto list = ok("social_links_list", {{"token", " " + token(alice) + " "}});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(
        list[0].dump(),
        R"({"provider":"medal","external_id":"m-1","external_username":null,"avatar_url":null,"linked_at":"2026-02-01T00:00:00Z"})");
    EXPECT_EQ(list[1]["external_username"], "Al");
    EXPECT_EQ(err("social_links_unlink", {{"token", token(alice)}, {"provider", "twitch"}}),
              "Provider inconnu : twitch");
    // Unlinking a known provider that was never linked succeeds and changes nothing.
    EXPECT_EQ(ok("social_links_unlink", {{"token", token(alice)}, {"provider", "epic"}}), nullptr);
    EXPECT_EQ(ok("social_links_unlink", {{"token", token(alice)}, {"provider", " MEDAL"}}), nullptr);
    EXPECT_EQ(ok("social_links_list", {{"token", token(alice)}}).size(), 1u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_social_links WHERE user_id = " + std::to_string(bob)), 1);
    EXPECT_EQ(err("social_links_list", {{"token", "nope"}}), "Session expirée, reconnecte-toi");
    EXPECT_EQ(err("social_links_unlink", {{"token", "nope"}, {"provider", "steam"}}),
              "Session expirée, reconnecte-toi");
}

TEST_F(SocialLinksTest, NarrowProviderColumnIsWidened) {
    sql("DROP TABLE user_social_links");
    // A layout whose ENUM knows two providers only; the check at the end expects all eight.
    sql("CREATE TABLE user_social_links (id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, user_id INT NOT NULL, "
        "provider ENUM('steam','epic') NOT NULL, external_id VARCHAR(128) NOT NULL, external_username VARCHAR(128) "
        "NULL, avatar_url VARCHAR(512) NULL, linked_at TIMESTAMP NOT NULL DEFAULT current_timestamp(), UNIQUE KEY "
        "uniq_user_provider (user_id, provider))");
    // This must be a copy: restart destroys the back end before it uses its settings argument, so
    // a reference into backend_ would dangle.
    const auto settings = backend_->runtime.settings;
    restart(settings);  // a new process: the table step runs again
    const auto alice = user("alice");
    // The table step is not called directly; the command has to widen the column by itself.
    ok("social_links_list", {{"token", token(alice)}});
    EXPECT_EQ(text("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                   "TABLE_NAME = 'user_social_links' AND COLUMN_NAME = 'provider'"),
              "enum('steam','epic','battlenet','riot','xbox','psn','ea','medal')");
}

}  // namespace
}  // namespace qzn

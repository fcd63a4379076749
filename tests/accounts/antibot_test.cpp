// Anti-bot store, action limits, bot score, sign-up step and the small
// sign-in helpers, called directly on a back end's runtime.
#include <argon2.h>

#include "accounts/antibot.hpp"
#include "accounts/registration.hpp"
#include "accounts/signin_guards.hpp"
#include "accounts_support.hpp"
#include "platform/credentials.hpp"

namespace qzn::test {
namespace {

class AntibotTest : public AccountsTest {
protected:
    Ctx ctx() { return Ctx(backend_->runtime, "test"); }
    std::int32_t new_user(const std::string& name) {
        sql("INSERT INTO users (username, email, password) VALUES ('" + name + "', '" + name + "@example.com', '')");
        return static_cast<std::int32_t>(count("SELECT MAX(id) FROM users"));
    }
    std::string refusal(ActionKind kind, std::int32_t user) {
        auto c = ctx();
        try {
            check_action_rate(c, user, kind);
        } catch (const CommandError& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(AntibotTest, SchemaIsIdempotent) {
    auto c = ctx();
    ensure_antibot_schema(c);
    ensure_antibot_schema(c);
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME IN "
                    "('bot_signals','user_action_log','login_attempts','user_known_devices','bot_appeals',"
                    "'password_reset_cooldowns','twofa_attempts','abuse_events','bot_reports','sybil_alerts')"),
              10);
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
                    "'users' AND COLUMN_NAME IN ('device_fp','quarantine_until','quarantine_lifted_at',"
                    "'burst_penalty_until','trust_score_floor','bot_score','bot_score_updated_at','shadowbanned_at',"
                    "'suspended_at')"),
              9);
}

TEST_F(AntibotTest, QuarantineLimitsPostsAndBurstsHalveLimits) {
    auto c = ctx();
    ensure_antibot_schema(c);
    const std::int32_t fresh = new_user("fresh");
    sql("UPDATE users SET quarantine_until = NOW() + INTERVAL 48 HOUR WHERE id = " + std::to_string(fresh));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(refusal(ActionKind::PostCreate, fresh), "");
    EXPECT_EQ(refusal(ActionKind::PostCreate, fresh), "Limite atteinte : 3 posts par jour. Réessaie plus tard.");
    EXPECT_EQ(text("SELECT value FROM bot_signals WHERE signal_type = 'rate_limit_hit'"), "post_create:3/3");

    const std::int32_t old = new_user("old");
    for (int i = 0; i < 30; ++i) EXPECT_EQ(refusal(ActionKind::Reaction, old), "") << i;
    EXPECT_EQ(text("SELECT value FROM bot_signals WHERE signal_type = 'burst_detected'"), "reaction:30/60s");
    EXPECT_EQ(refusal(ActionKind::Reaction, old), "Limite atteinte : 15 réactions par minute. Réessaie plus tard.");

    // A run-out quarantine is lifted by the next state read.
    sql("UPDATE users SET quarantine_until = NOW() - INTERVAL 1 SECOND WHERE id = " + std::to_string(fresh));
    EXPECT_FALSE(quarantine_state(c, fresh).open);
    EXPECT_EQ(text("SELECT value FROM bot_signals WHERE signal_type = 'quarantine_lifted'"), "expired_48h");
}

TEST_F(AntibotTest, BotScoreWorkedExample) {
    auto c = ctx();
    ensure_antibot_schema(c);
    const std::int32_t user = new_user("scored");
    sql("UPDATE users SET created_at = NOW() - INTERVAL 10 DAY");
    for (auto [type, n] : {std::pair{"rate_limit_hit", 3}, {"burst_detected", 2}, {"device_fp_collision", 1}}) {
        for (int i = 0; i < n; ++i) record_bot_signal(c, user, type, std::nullopt);
    }
    EXPECT_EQ(recompute_bot_score(c, user).score, 24);
    for (int i = 0; i < 10; ++i) record_bot_signal(c, user, "sybil_ring_member", std::nullopt);
    for (auto type : {"typing_speed_paste", "mouse_zero_entropy", "signup_too_fast", "ato_fp_shared_with_other_user"}) {
        record_bot_signal(c, user, type, std::nullopt);
        record_bot_signal(c, user, type, std::nullopt);
    }
    const auto outcome = recompute_bot_score(c, user);  // 24 + 18 + 8 + 6 + 5 + 8 = 69
    EXPECT_EQ(outcome.score, 69);
    EXPECT_TRUE(outcome.flagged);
    EXPECT_FALSE(outcome.shadowbanned);
    EXPECT_EQ(text("SELECT value FROM bot_signals WHERE signal_type = 'flagged_validation_queue'"), "69");
}

TEST_F(AntibotTest, SignupSignalsAndSybilRing) {
    auto c = ctx();
    ensure_antibot_schema(c);
    const std::int32_t first = new_user("ring1");
    on_register(c, first, {"same-device", 2999, 25.0, 0.0009, "hcaptcha"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM bot_signals WHERE user_id = " + std::to_string(first)), 6);
    EXPECT_EQ(text("SELECT value FROM bot_signals WHERE signal_type = 'typing_speed_cps'"), "25.00");
    EXPECT_EQ(text("SELECT value FROM bot_signals WHERE signal_type = 'mouse_entropy'"), "0.0009");
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE quarantine_until > NOW() + INTERVAL 47 HOUR"), 1);
    const std::int32_t second = new_user("ring2");
    on_register(c, second, {"same-device", 3000, 25.01, 0.001, std::nullopt});
    EXPECT_EQ(text("SELECT value FROM bot_signals WHERE signal_type = 'device_fp_collision'"), "1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM bot_signals WHERE signal_type = 'typing_speed_paste'"), 1);
    const std::int32_t third = new_user("ring3");
    on_register(c, third, {"same-device", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    on_register(c, third, {"same-device", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    EXPECT_EQ(count("SELECT COUNT(*) FROM sybil_alerts WHERE resolved_at IS NULL"), 1);
    EXPECT_EQ(count("SELECT account_count FROM sybil_alerts"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE burst_penalty_until > NOW()"), 3);
}

TEST_F(AntibotTest, BrowserChallengeCases) {
    auto [nonce, token] = js_challenge();
    const std::string salt = backend_->runtime.settings.js_challenge_salt;
    auto issued = ok("bot_js_challenge_issue");
    EXPECT_EQ(issued["salt"].get<std::string>().size(), 19u);
    EXPECT_EQ(issued["nonce"].get<std::string>().find(':'), 10u);
    const auto stamp = std::stoll(nonce.substr(0, nonce.find(':')));
    std::string upper = token;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string old_nonce = std::to_string(stamp - 301);
    const std::string future_nonce = std::to_string(stamp + 60);
    struct Case {
        std::optional<std::string> nonce, answer;
        std::string expected;
    };
    const Case cases[] = {
        {nonce, token, ""},
        {nonce, upper, ""},
        {std::to_string(stamp), sha256_hex(std::to_string(stamp) + salt), ""},
        {nonce, std::nullopt, "Challenge JS manquant. Recharge la page."},
        {"  ", token, "Challenge JS manquant. Recharge la page."},
        {":abc", token, "Challenge JS malformé."},
        {"-:abc", token, "Challenge JS malformé."},
        {"12 3:abc", token, "Challenge JS malformé."},
        {old_nonce, sha256_hex(old_nonce + salt), "Challenge JS expiré. Recharge la page."},
        {future_nonce, sha256_hex(future_nonce + salt), "Challenge JS expiré. Recharge la page."},
        {nonce, std::string(64, 'a'), "Challenge JS invalide."},
    };
    auto context = ctx();
    for (const auto& c : cases) {
        std::string got;
        try {
            verify_js_challenge(context, c.nonce, c.answer);
        } catch (const CommandError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.expected) << c.nonce.value_or("<none>");
    }
}

TEST_F(AntibotTest, SmallHelpers) {
    EXPECT_EQ(fold_username("M0D3R4T0R"), "moderator");
    EXPECT_EQ(fold_username("admin 2"), "admin2");
    EXPECT_EQ(fold_username("éa"), "a");
    for (auto name : {"Adm1n", "r00t", "0wner", "A.D.M.I.N", "Qu3nzo", "quènzo"})
        EXPECT_TRUE(is_reserved_username(name));
    for (auto name : {"admin2", "administrators"}) EXPECT_FALSE(is_reserved_username(name));
    EXPECT_EQ(normalize_locale(std::string(" EN ")), "en");
    EXPECT_EQ(normalize_locale(std::string("en-US")), "fr");
    EXPECT_EQ(normalize_locale(std::nullopt), "fr");
    EXPECT_FALSE(valid_device_fp(std::string(65, 'x')));
    EXPECT_TRUE(valid_device_fp(std::string(64, 'x')));
}

TEST_F(AntibotTest, PasswordHashForms) {
    const std::string hashed = hash_password("");
    EXPECT_EQ(hashed.size(), 97u);
    EXPECT_NE(hash_password("pw"), hash_password("pw"));
    EXPECT_TRUE(verify_password(hashed, ""));
    // A stored string made with other parameters is checked with them.
    char other[256];
    const char salt[] = "0123456789abcdef";
    ASSERT_EQ(argon2i_hash_encoded(3, 65536, 4, "pw", 2, salt, 16, 32, other, sizeof other), ARGON2_OK);
    EXPECT_TRUE(verify_password(other, "pw"));
    EXPECT_FALSE(verify_password(other, "pw "));
    const std::string legacy = sha256_hex("pw");
    std::string upper = legacy;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(verify_password(legacy, "pw"));
    EXPECT_FALSE(verify_password(upper, "pw"));
    EXPECT_TRUE(is_sha256_hex(upper));
    EXPECT_FALSE(verify_password(legacy.substr(1), "pw"));
    EXPECT_FALSE(verify_password("$pbkdf2-sha256$29000$abc$def", "pw"));
    EXPECT_FALSE(verify_password("", ""));
    EXPECT_FALSE(verify_password("plain text", "plain text"));
}

TEST_F(AntibotTest, CredentialStoreEntries) {
    const std::string service = Settings::from_environment().credential_service;
    EXPECT_FALSE(platform::get_secret(service, "quenzo.test.entry"));
    EXPECT_FALSE(platform::delete_secret(service, "quenzo.test.entry"));
    platform::set_secret(service, "quenzo.test.entry", "first é");
    platform::set_secret(service, "quenzo.test.entry", "second é");
    EXPECT_EQ(platform::get_secret(service, "quenzo.test.entry"), "second é");
    EXPECT_TRUE(platform::delete_secret(service, "quenzo.test.entry"));
    EXPECT_FALSE(platform::get_secret(service, "quenzo.test.entry"));
}

}  // namespace
}  // namespace qzn::test

namespace qzn::test {
namespace {

// The post text filter: tag counts first, then links whose host holds a
// blocklisted fragment (lower-cased, trailing dots and leading "www." off).
TEST(PhishingFilter, TagsAndLinks) {
    const std::vector<std::string> blocklist = {"free-nitro-gift.com", "steamcommunlty.ru"};
    const std::string blocked = "Ce lien est marqué comme phishing par notre blocklist. Post refusé.";
    struct Case {
        const char* text;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {"@a @b @c @d @e #1 #2 #3 #4 #5 #6 #7 #8 #9 #10 @ #", std::nullopt},
        {"@a @b @c @d @e @f https://free-nitro-gift.com", "Trop de @mentions (6/5 max par post)."},
        {"#1 #2 #3 #4 #5 #6 #7 #8 #9 #10 #11", "Trop de #hashtags (11/10 max par post)."},
        {"voir HTTPS://WWW.www.Free-Nitro-Gift.COM./x?y", blocked},
        {"http://login.steamcommunlty.ru.evil.test#top", blocked},
        {"free-nitro-gift.com sans schéma", std::nullopt},
        {"https://example.com/free-nitro-gift.com", std::nullopt},
        {"a\u3000https://steamcommunlty.ru", blocked},
    };
    for (const auto& c : cases) EXPECT_EQ(phishing_refusal(c.text, blocklist), c.refusal) << c.text;
}

}  // namespace
}  // namespace qzn::test

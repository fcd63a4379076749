// Two-factor enrolment, the code at sign-in with its lock, and recovery by
// question or authenticator with the unknown-device cooldown.
#include <gmock/gmock.h>

#include "accounts/two_factor.hpp"
#include "accounts_support.hpp"

namespace qzn::test {
namespace {

class TwoFactorTest : public AccountsTest {
protected:
    // Registers an account with two-factor sign-in on; answers its secret.
    std::string enrolled_user(const std::string& email, const std::string& pseudo) {
        json me = register_user(email, pseudo, "password1");
        json setup = ok("auth_2fa_generate_secret", {{"account", pseudo}});
        const std::string secret = setup["secret_base32"];
        ok("auth_2fa_enroll", {{"token", me["token"]}, {"secretBase32", secret}, {"code", current_totp_code(secret)}});
        ok("auth_2fa_set_login_required", {{"token", me["token"]}, {"enabled", true}});
        return secret;
    }
    json code_args(const std::string& email, const std::string& code) {
        return json{{"email", email}, {"password", "password1"}, {"code", code}};
    }
};

TEST_F(TwoFactorTest, LoginNeedsTheCodeAndLocksAfterFiveWrongOnes) {
    const std::string secret = enrolled_user("kim@example.com", "kim");
    json pending = ok("auth_login", login_args("kim@example.com", "password1"));
    EXPECT_EQ(pending["requires_2fa"], true);
    EXPECT_EQ(pending["token"], "");
    EXPECT_EQ(pending["trust_score"], 0);

    const std::string right = current_totp_code(secret);
    const std::string wrong = right == "000000" ? "111111" : "000000";
    EXPECT_EQ(err("auth_login_2fa", code_args("kim@example.com", "12345")), "Le code doit faire exactement 6 chiffres");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(err("auth_login_2fa", code_args("kim@example.com", wrong)), "Code 2FA invalide");
    // 15 minutes in the second of the lock, 14 once a second has passed.
    EXPECT_THAT(err("auth_login_2fa", code_args(" KIM@example.com", current_totp_code(secret))),
                ::testing::AnyOf("Trop de codes 2FA erronés. Réessaie dans 15 min.",
                                 "Trop de codes 2FA erronés. Réessaie dans 14 min."));

    sql("UPDATE twofa_attempts SET locked_until = NOW() - INTERVAL 1 SECOND, window_start = NOW() - INTERVAL 16 "
        "MINUTE");
    json session = ok("auth_login_2fa", code_args("kim@example.com", current_totp_code(secret)));
    EXPECT_EQ(session["token"].get<std::string>().size(), 64u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM twofa_attempts"), 0);
}

// The two-factor lock belongs to the account, whatever case the letters of
// its address come in: five wrong codes under the stored spelling lock out
// the right code in capitals, and five wrong codes in capitals lock out the
// stored spelling. A spelling the address column only takes for it (accents,
// a full-width letter, ß for ss, zero-width spaces, past 64 characters)
// reaches no account, so it neither passes the lock nor adds to it.
TEST_F(TwoFactorTest, EverySpellingOfAnAddressSharesItsLock) {
    const std::string long_local(70, 'k');
    const struct {
        std::string stored;
        std::string capitals;
        std::vector<std::string> look_alikes;
    } accounts[] = {
        {"strasse.kim@example.com",
         "STRASSE.Kim@example.com",
         {"str\u00e4sse.k\u00efm@example.com", "strasse.\uff4bim@example.com", "stra\u00dfe.kim@example.com",
          "strasse.k\u200bim@example.com", "\u200bstrasse.kim@example.com", "strasse.kim@example.com \u200b"}},
        {long_local + "@example.com",
         std::string(70, 'K') + "@EXAMPLE.com",
         {long_local.substr(0, 67) + "\u0137kk@example.com", long_local + "\u200b@example.com",
          long_local + "@\uff45xample.com"}},
    };
    const std::string locked = "Trop de codes 2FA erronés. Réessaie dans ";
    const std::string no_account = "Email ou mot de passe incorrect";
    int n = 0;
    for (const auto& account : accounts) {
        SCOPED_TRACE(account.stored);
        const std::string secret = enrolled_user(account.stored, "kim" + std::to_string(++n));
        const std::string wrong = current_totp_code(secret) == "000000" ? "111111" : "000000";
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(err("auth_login_2fa", code_args(account.stored, wrong)), "Code 2FA invalide");
        EXPECT_EQ(err("auth_login_2fa", code_args(account.capitals, current_totp_code(secret))).rfind(locked, 0), 0u);
        for (const auto& other : account.look_alikes) {
            EXPECT_EQ(err("auth_login_2fa", code_args(other, current_totp_code(secret))), no_account) << other;
        }
        sql("DELETE FROM twofa_attempts");
        sql("DELETE FROM login_attempts");
        for (const auto& other : account.look_alikes) {
            EXPECT_EQ(err("auth_login_2fa", code_args(other, wrong)), no_account) << other;
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM twofa_attempts"), 0);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(err("auth_login_2fa", code_args(account.capitals, wrong)), "Code 2FA invalide");
        EXPECT_EQ(err("auth_login_2fa", code_args(account.stored, current_totp_code(secret))).rfind(locked, 0), 0u);
    }
}

// A lock filed under the typed address, as earlier versions (and clients
// not yet updated) file it, still holds; the right code once it has run out
// clears it with the account's count.
TEST_F(TwoFactorTest, ALockFiledUnderTheTypedAddressStillHolds) {
    const std::string secret = enrolled_user("lee@example.com", "lee");
    sql("INSERT INTO twofa_attempts (email, fail_count, window_start, locked_until) "
        "VALUES ('lee@example.com', 5, NOW(), NOW() + INTERVAL 10 MINUTE + INTERVAL 30 SECOND)");
    EXPECT_EQ(err("auth_login_2fa", code_args("Lee@example.com", current_totp_code(secret))),
              "Trop de codes 2FA erronés. Réessaie dans 10 min.");
    const std::string wrong = current_totp_code(secret) == "000000" ? "111111" : "000000";
    sql("UPDATE twofa_attempts SET locked_until = NOW() - INTERVAL 1 SECOND");
    EXPECT_EQ(err("auth_login_2fa", code_args("lee@example.com", wrong)), "Code 2FA invalide");
    EXPECT_EQ(count("SELECT COUNT(*) FROM twofa_attempts"), 2);
    ok("auth_login_2fa", code_args("lee@example.com", current_totp_code(secret)));
    EXPECT_EQ(count("SELECT COUNT(*) FROM twofa_attempts"), 0);
}

// A lock that cannot be read keeps even the right code back: read as no
// lock, it would let a guesser through while the read fails.
TEST_F(TwoFactorTest, AnUnreadableLockKeepsTheCodeBack) {
    const std::string secret = enrolled_user("ivy@example.com", "ivy");
    ok("auth_login", login_args("ivy@example.com", "password1"));
    sql("ALTER TABLE twofa_attempts RENAME COLUMN locked_until TO locked_elsewhere");
    const auto refused = err("auth_login_2fa", code_args("ivy@example.com", current_totp_code(secret)));
    sql("ALTER TABLE twofa_attempts RENAME COLUMN locked_elsewhere TO locked_until");
    EXPECT_EQ(refused, "Vérification de la limite impossible pour le moment, réessaie dans un instant.");
    EXPECT_EQ(ok("auth_login_2fa", code_args("ivy@example.com", current_totp_code(secret)))["token"]
                  .get<std::string>()
                  .size(),
              64u);
}

// A code whose try cannot be counted (the count's column renamed, so only
// the write fails) is refused with the sentence that the check cannot run
// now, the right one as the wrong ones: the lock is never passed and the
// right code never told apart. Once the count is written again, five wrong
// codes lock the address.
TEST_F(TwoFactorTest, ACodeThatCannotBeCountedIsRefused) {
    const std::string secret = enrolled_user("uma@example.com", "uma");
    const std::string unavailable = "Vérification de la limite impossible pour le moment, réessaie dans un instant.";
    const std::string right = current_totp_code(secret);
    const std::string wrong = right == "000000" ? "111111" : "000000";
    sql("ALTER TABLE twofa_attempts RENAME COLUMN fail_count TO fail_elsewhere");
    std::vector<std::string> answers;
    for (int i = 0; i < 9; ++i) answers.push_back(err("auth_login_2fa", code_args("uma@example.com", wrong)));
    answers.push_back(err("auth_login_2fa", code_args("uma@example.com", current_totp_code(secret))));
    sql("ALTER TABLE twofa_attempts RENAME COLUMN fail_elsewhere TO fail_count");
    for (const auto& answer : answers) EXPECT_EQ(answer, unavailable);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(err("auth_login_2fa", code_args("uma@example.com", wrong)), "Code 2FA invalide");
    EXPECT_EQ(err("auth_login_2fa", code_args("uma@example.com", current_totp_code(secret)))
                  .rfind("Trop de codes 2FA erronés. Réessaie dans ", 0),
              0u);
}

// A code is taken once: a second sign-in with it fails like a wrong code,
// on this client and on any other; the code of the next step is taken.
TEST_F(TwoFactorTest, CodeIsAcceptedOnce) {
    const std::string secret = enrolled_user("zoe@example.com", "zoe");
    const std::string code = current_totp_code(secret);
    ok("auth_login_2fa", code_args("zoe@example.com", code));
    EXPECT_EQ(err("auth_login_2fa", code_args("zoe@example.com", code)), "Code 2FA invalide");
    Backend other([url = database().url()] { return url; }, 2);
    const auto replay = test::call(other, "auth_login_2fa", code_args("zoe@example.com", code));
    EXPECT_FALSE(replay.ok);
    EXPECT_EQ(replay.error(), "Code 2FA invalide");

    const std::string next = current_totp_code(secret, 1);
    ok("auth_login_2fa", code_args("zoe@example.com", next));
    // Password recovery by authenticator draws on the same record.
    sql("INSERT INTO user_known_devices (user_id, device_fp) SELECT id, 'home-pc' FROM users");
    EXPECT_EQ(
        err("auth_forgot_password_totp",
            {{"email", "zoe@example.com"}, {"code", next}, {"newPassword", "brand new pw"}, {"deviceFp", "home-pc"}}),
        "Code d'authentification invalide");
}

TEST_F(TwoFactorTest, VerifyCodeCountsCharacters) {
    const std::string secret = ok("auth_2fa_generate_secret", {{"account", "ana"}})["secret_base32"];
    struct Case {
        std::string code, expected;
    };
    const Case cases[] = {
        {"\uff11\uff12\uff13\uff14\uff15\uff16", "Le code ne doit contenir que des chiffres"},  // full-width
        {"\uff11\uff12\uff13\uff14\uff15", "Le code doit faire exactement 6 chiffres"},
        {"12345", "Le code doit faire exactement 6 chiffres"},
        {"1234567", "Le code doit faire exactement 6 chiffres"},
        {"12\u00e9456", "Le code ne doit contenir que des chiffres"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(err("auth_2fa_verify_code", {{"secretBase32", secret}, {"code", c.code}, {"account", ""}}),
                  c.expected)
            << c.code;
    }
}

TEST_F(TwoFactorTest, CodeChecksAndFlags) {
    json me = register_user("lea@example.com", "lea", "password1");
    const std::string token = me["token"];
    EXPECT_EQ(err("auth_2fa_set_login_required", {{"token", token}, {"enabled", true}}),
              "Active d'abord la 2FA (scan du QR) avant ce réglage.");
    ok("auth_2fa_set_login_required", {{"token", token}, {"enabled", false}});
    json setup = ok("auth_2fa_generate_secret", {{"account", "léa x"}});
    EXPECT_EQ(setup["secret_base32"].get<std::string>().size(), 32u);
    EXPECT_EQ(setup["otpauth_url"].get<std::string>().rfind("otpauth://totp/Qu3nzo:l%C3%A9a%20x?secret=", 0), 0u);
    EXPECT_TRUE(setup["qr_png_base64"].get<std::string>().starts_with("iVBORw0KGgo"));
    EXPECT_EQ(err("auth_2fa_generate_secret", {{"account", "a:b"}}),
              "Initialisation TOTP : Account Name can't contain a colon. \"a:b\" contains a colon");
    // An account name is at most as long as an e-mail address; a longer one
    // is refused before its address and QR code are built.
    const struct {
        std::string account;
        std::string refusal;  // empty: answered
    } names[] = {
        {std::string(255, 'e'), ""},
        {" " + std::string(254, 'e') + "é ", ""},
        {std::string(256, 'e'), "Le champ « account » est trop long (max 255 caractères)."},
        {std::string(8388608, 'B'), "Le champ « account » est trop long (max 255 caractères)."},
        {std::string(1048576, ':'), "Le champ « account » est trop long (max 255 caractères)."},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.account.size());
        const auto result = call("auth_2fa_generate_secret", {{"account", n.account}});
        if (n.refusal.empty()) {
            EXPECT_TRUE(result.ok) << result.error();
        } else {
            EXPECT_EQ(result.error(), n.refusal);
        }
    }

    const std::string secret = setup["secret_base32"];
    struct Case {
        std::string secret, code, expected;
    };
    const Case cases[] = {
        {secret, "12 456", "Le code doit faire exactement 6 chiffres"},
        {secret, "１２３４５６", "Le code doit faire exactement 6 chiffres"},
        {"abcdefghijklmnopqrstuvwxyz", "123456", "Secret base32 invalide : Could not decode base32 secret."},
        {std::string(25, 'A'), "123456",
         "Initialisation TOTP : The length of the shared secret MUST be at least 128 bits. 120 bits is not enough"},
        {"", "123456", "Secret manquant"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(err("auth_2fa_enroll", {{"token", token}, {"secretBase32", c.secret}, {"code", c.code}}), c.expected)
            << c.code;
    }
    EXPECT_EQ(ok("auth_2fa_verify_code",
                 {{"secretBase32", secret}, {"code", current_totp_code(secret, -1)}, {"account", ""}}),
              true);
    EXPECT_EQ(
        ok("auth_2fa_verify_code", {{"secretBase32", secret}, {"code", current_totp_code(secret, 2)}, {"account", ""}}),
        false);
    EXPECT_EQ(err("auth_2fa_verify_code", {{"secretBase32", secret}, {"code", "12a456"}, {"account", ""}}),
              "Le code ne doit contenir que des chiffres");

    ok("auth_2fa_enroll",
       {{"token", token}, {"secretBase32", " " + secret + " "}, {"code", current_totp_code(secret)}});
    EXPECT_EQ(ok("auth_2fa_status", {{"token", token}}),
              (json{{"enrolled", true}, {"login_required", false}, {"recovery_enabled", true}}));
    ok("auth_2fa_disable_account", {{"token", token}});
    EXPECT_EQ(ok("auth_2fa_status", {{"token", token}}),
              (json{{"enrolled", false}, {"login_required", false}, {"recovery_enabled", false}}));
    EXPECT_EQ(err("auth_2fa_status", {{"token", "nope"}}), "Session invalide ou expirée");
}

TEST_F(TwoFactorTest, RecoveryByAuthenticatorWithCooldown) {
    const std::string secret = enrolled_user("max@example.com", "max");
    EXPECT_EQ(ok("auth_forgot_password_totp_available", {{"email", " max@example.com "}}), true);
    EXPECT_EQ(ok("auth_forgot_password_totp_available", {{"email", "nobody@example.com"}}), false);
    json args{{"email", "max@example.com"},
              {"code", current_totp_code(secret)},
              {"newPassword", "brand new pw"},
              {"deviceFp", "new-device"}};
    EXPECT_EQ(err("auth_forgot_password_totp", args),
              "Nouvel appareil détecté. Pour ta sécurité, le reset sera autorisé dans 24h. Un email t'a été envoyé.");
    sql("UPDATE password_reset_cooldowns SET unlocks_at = NOW() + INTERVAL 20 HOUR + INTERVAL 30 MINUTE");
    EXPECT_EQ(err("auth_forgot_password_totp", args),
              "Nouvel appareil détecté. Délai de sécurité : réessaie dans 20h.");
    sql("UPDATE password_reset_cooldowns SET unlocks_at = NOW() - INTERVAL 1 MINUTE");
    args["code"] = "12345";
    EXPECT_EQ(err("auth_forgot_password_totp", args), "Le code doit faire exactement 6 chiffres");
    args["code"] = current_totp_code(secret);
    EXPECT_TRUE(ok("auth_forgot_password_totp", args).is_null());
    EXPECT_EQ(err("auth_login", login_args("max@example.com", "password1")), "Email ou mot de passe incorrect");
}

TEST_F(TwoFactorTest, RecoveryBySecretQuestion) {
    register_user("ned@example.com", "ned", "password1");
    sql("UPDATE users SET secret_question = '  Ville natale ?', secret_answer_hash = '" + sha256_hex("lyon") +
        "', date_of_birth = '1990-04-05'");
    EXPECT_EQ(ok("auth_forgot_password_question", {{"email", " ned@example.com "}}), "  Ville natale ?");
    EXPECT_EQ(err("auth_forgot_password_question", {{"email", "nobody@example.com"}}),
              "Aucun compte ne correspond à cet email");
    // A device the account signed in from skips the cooldown.
    sql("INSERT INTO user_known_devices (user_id, device_fp) SELECT id, 'home-pc' FROM users");
    struct Case {
        std::string answer, birth, password, expected;
    };
    const Case cases[] = {
        {"", "1990-04-05", "brand new pw", "Tous les champs sont requis"},
        {"lyon", "1990-04-05", "short", "Mot de passe trop court (8 caractères minimum)"},
        {"paris", "1990-04-05", "brand new pw", "Réponse incorrecte"},
        {"  LYON ", "1990-4-5", "brand new pw", "Date de naissance incorrecte"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(err("auth_forgot_password_reset", {{"email", "ned@example.com"},
                                                     {"answer", c.answer},
                                                     {"birthDate", c.birth},
                                                     {"newPassword", c.password},
                                                     {"deviceFp", "home-pc"}}),
                  c.expected);
    }
    ok("auth_forgot_password_reset", {{"email", "ned@example.com"},
                                      {"answer", "  LYON "},
                                      {"birthDate", "1990-04-05"},
                                      {"newPassword", "brand new pw"},
                                      {"deviceFp", "home-pc"}});
    ok("auth_login", login_args("ned@example.com", "brand new pw"));
}

// The address column's collation takes an address with an accent, full-width
// letters, a zero-width space, a KELVIN SIGN for its "k" or a dotted capital
// I for its "i" for the account's own: none of them signs in or reaches the
// account's recovery. Its own address in capitals does. The account's known
// device is known to its own address only: from it, a look-alike first meets
// the reset's device cooldown, as any address without an account does, and
// once that has run out it still reaches no account.
TEST_F(TwoFactorTest, OnlyTheAccountsOwnAddressReachesItsSignInAndRecovery) {
    const std::string secret = enrolled_user("kevin@example.com", "kevin");
    sql("UPDATE users SET secret_question = 'Ville natale ?', secret_answer_hash = '" + sha256_hex("lyon") +
        "', date_of_birth = '1990-04-05'");
    sql("INSERT INTO user_known_devices (user_id, device_fp) SELECT id, 'home-pc' FROM users");
    struct Case {
        const char* what;
        std::string email;
        bool reaches;
    };
    const Case cases[] = {
        {"an accent", "k\u00e9vin@example.com", false},
        {"full-width letters", "\uff4b\uff45\uff56\uff49\uff4e@example.com", false},
        {"a zero-width space", "ke\u200bvin@example.com", false},
        {"a KELVIN SIGN", "\u212aevin@example.com", false},
        {"a dotted capital I", "KEV\u0130N@example.com", false},
        {"the address in capitals", "KEVIN@EXAMPLE.COM", true},
    };
    const std::string no_account = "Aucun compte ne correspond à cet email";
    const std::string wrong = "Email ou mot de passe incorrect";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sql("DELETE FROM login_attempts");
        const auto login = call("auth_login", login_args(c.email, "password1"));
        EXPECT_EQ(login.ok, c.reaches) << login.error();
        if (!c.reaches) {
            EXPECT_EQ(login.error(), wrong);
        }
        const auto second_step = call("auth_login_2fa", code_args(c.email, current_totp_code(secret)));
        EXPECT_EQ(second_step.ok, c.reaches) << second_step.error();
        if (!c.reaches) {
            EXPECT_EQ(second_step.error(), wrong);
        }
        const auto question = call("auth_forgot_password_question", {{"email", c.email}});
        EXPECT_EQ(question.ok ? question.value.get<std::string>() : question.error(),
                  c.reaches ? "Ville natale ?" : no_account);
        EXPECT_EQ(ok("auth_forgot_password_totp_available", {{"email", c.email}}), c.reaches);
        json totp{{"email", c.email},
                  {"code", current_totp_code(secret)},
                  {"newPassword", "brand new pw"},
                  {"deviceFp", "home-pc"}};
        if (!c.reaches) {
            EXPECT_TRUE(err("auth_forgot_password_totp", totp).starts_with("Nouvel appareil détecté."));
            sql("UPDATE password_reset_cooldowns SET unlocks_at = NOW() - INTERVAL 1 MINUTE");
            EXPECT_EQ(err("auth_forgot_password_totp", totp), no_account);
        }
        const auto reset = call("auth_forgot_password_reset", {{"email", c.email},
                                                               {"answer", "lyon"},
                                                               {"birthDate", "1990-04-05"},
                                                               {"newPassword", "password1"},
                                                               {"deviceFp", "home-pc"}});
        EXPECT_EQ(reset.ok ? std::string("reset") : reset.error(), c.reaches ? "reset" : no_account);
        // The next spelling meets the cooldown afresh.
        sql("DELETE FROM password_reset_cooldowns");
    }
}

TEST_F(TwoFactorTest, RecoveryCodesInTheCredentialStore) {
    EXPECT_TRUE(ok("auth_2fa_load_recovery_codes").is_null());
    EXPECT_EQ(ok("auth_2fa_consume_recovery_code", {{"code", "AAAAA-BBBBB"}}), false);
    json codes = ok("auth_2fa_generate_recovery_codes");
    ASSERT_EQ(codes["codes"].size(), 10u);
    const std::string first = codes["codes"][0];
    EXPECT_EQ(first.size(), 11u);
    EXPECT_EQ(first[5], '-');
    std::string lowered = first;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(ok("auth_2fa_consume_recovery_code", {{"code", "\t" + lowered + " "}}), true);
    EXPECT_EQ(ok("auth_2fa_consume_recovery_code", {{"code", first}}), false);
    json left = ok("auth_2fa_load_recovery_codes");
    EXPECT_EQ(left["codes"].size(), 9u);
    EXPECT_EQ(left["generated_at"], codes["generated_at"]);
    EXPECT_EQ(err("auth_2fa_consume_recovery_code", {{"code", "  "}}), "Code vide refusé");
    ok("auth_2fa_clear_recovery_codes");
    ok("auth_2fa_clear_recovery_codes");

    EXPECT_TRUE(ok("auth_2fa_load_secret").is_null());
    EXPECT_EQ(err("auth_2fa_save_secret", {{"secretBase32", " "}}), "Secret vide refusé");
    ok("auth_2fa_save_secret", {{"secretBase32", " JBSWY3DPEHPK3PXP "}});
    EXPECT_EQ(ok("auth_2fa_load_secret"), "JBSWY3DPEHPK3PXP");
    ok("auth_2fa_clear_secret");
    EXPECT_TRUE(ok("auth_2fa_load_secret").is_null());
}

}  // namespace
}  // namespace qzn::test

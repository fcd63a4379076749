// Registration, password sign-in, the stored session across a restart and
// the password and e-mail changes, through the dispatcher.
#include <cctype>
#include <future>
#include <vector>

#include "accounts/registration.hpp"
#include "accounts_support.hpp"
#include "core/text.hpp"
#include "core/texts.hpp"
#include "schema/bringup.hpp"
#include "support/seed.hpp"
#include "support/http_server.hpp"
#include "support/lock_waits.hpp"

namespace qzn::test {
namespace {

class SignInTest : public AccountsTest {};

TEST_F(SignInTest, RegisterLoginRestoreChangePassword) {
    json reg = register_user("  Alice@Example.COM ", "  alice  ", "correct horse");
    EXPECT_EQ(reg["display_name"], "alice");
    EXPECT_EQ(reg["requires_2fa"], false);
    EXPECT_EQ(reg["locale"], "fr");
    EXPECT_FALSE(reg.contains("ato_warning"));
    EXPECT_EQ(reg["token"].get<std::string>().size(), 64u);
    EXPECT_EQ(text("SELECT email FROM users"), "alice@example.com");
    EXPECT_EQ(text("SELECT password FROM users").substr(0, 30), "$argon2id$v=19$m=19456,t=2,p=1");

    json login = ok("auth_login", login_args("ALICE@example.com", "correct horse"));
    const std::string token = login["token"];
    EXPECT_NE(token, reg["token"]);
    EXPECT_EQ(login["user_id"], reg["user_id"]);
    EXPECT_TRUE(login["user_id"].is_string());
    EXPECT_EQ(count("SELECT COUNT(*) FROM app_sessions"), 2);
    // The shared table never holds a usable token.
    EXPECT_EQ(count("SELECT COUNT(*) FROM app_sessions WHERE token = '" + token + "'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM app_sessions WHERE token = '" + sha256_hex(token) + "'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM login_attempts WHERE success = 1"), 1);
    ok("auth_save_session", {{"session", login}});

    // A restart: a new process state finds the session in the credential store.
    backend_ = std::make_unique<Backend>([url = database().url()] { return url; }, 2);
    EXPECT_EQ(err("auth_change_password", {{"token", token}, {"currentPassword", "x"}, {"newPassword", "yyyyyyyy"}}),
              "Session expirée, reconnecte-toi");
    json restored = ok("auth_load_session");
    EXPECT_EQ(restored["token"], token);
    EXPECT_EQ(restored["display_name"], "alice");

    EXPECT_EQ(err("auth_change_password",
                  {{"token", " " + token + " "}, {"currentPassword", "wrong pass"}, {"newPassword", "new secret 1"}}),
              "Mot de passe actuel incorrect");
    EXPECT_TRUE(
        ok("auth_change_password",
           {{"token", " " + token + " "}, {"currentPassword", "correct horse"}, {"newPassword", "new secret 1"}})
            .is_null());
    EXPECT_EQ(err("auth_login", login_args("alice@example.com", "correct horse")), "Email ou mot de passe incorrect");
    ok("auth_login", login_args("alice@example.com", "new secret 1"));

    ok("auth_clear_session");
    EXPECT_TRUE(ok("auth_load_session").is_null());
    EXPECT_EQ(count("SELECT COUNT(*) FROM app_sessions WHERE token = '" + sha256_hex(token) + "'"), 0);
}

// The account of the configured owner address is marked as it registers,
// whether or not the process pinned the accounts it knew before: its tier
// and staff role read "owner" at once.
TEST_F(SignInTest, TheOwnerAccountIsMarkedAsItRegisters) {
    register_user("early@example.com", "early", "password1");  // the process's pins have run
    const auto& owner = backend_->runtime.settings.owner_email;
    ASSERT_FALSE(owner.empty());
    register_user(owner, "patron", "password1");
    EXPECT_EQ(text("SELECT CONCAT(tier, '/', staff_role) FROM users WHERE username = 'patron'"), "owner/owner");
    EXPECT_EQ(text("SELECT CONCAT(tier, '/', COALESCE(staff_role, '-')) FROM users WHERE username = 'early'"),
              "normal/-");
}

// The address column compares under a collation blind to accents, width
// and ignorable characters: an address it takes for the configured owner's
// is kept for the owner, not given to anyone else, so that the owner can
// still register his own. An address whose lower-casing would spell another
// in ASCII (a KELVIN SIGN for "k", a dotted capital I for "i") is no
// address. Only the owner's own address, in upper case here, marks the owner
// as it registers, after a restart and in the rank checks.
TEST_F(SignInTest, OnlyTheOwnersOwnAddressMarksTheOwner) {
    const auto owner = backend_->runtime.settings.owner_email;
    ASSERT_TRUE(owner.starts_with("owner@")) << owner;
    const auto forms = owner_address_forms(owner);
    const std::string kevin = "kevin@accept.test";
    const std::string taken = "__EMAIL_TAKEN__ Cette adresse email est réservée.";
    const std::string no_address = "Format d'email invalide";
    const std::string compatibility(texts::kEmailCompatibilityForm);
    const std::string invisible(texts::kEmailInvisibleCharacter);
    struct Case {
        const char* what;
        std::string configured;
        std::string email;
        std::string refusal;  // empty for the owner's own address
    };
    const Case cases[] = {
        {"an accent", owner, forms.accent, taken},
        {"full-width letters", owner, forms.full_width, compatibility},
        {"a zero-width space", owner, forms.zero_width, invisible},
        {"a KELVIN SIGN", kevin, "\u212aevin@accept.test", no_address},
        {"a dotted capital I", kevin, "KEV\u0130N@accept.test", no_address},
        {"the owner's own in upper case", owner, forms.upper, ""},
        {"the owner's own with a k in upper case", kevin, "KEVIN@ACCEPT.TEST", ""},
    };
    const auto url = database().url();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sql("DELETE FROM users");
        auto settings = Settings::from_environment();
        settings.owner_email = c.configured;
        Backend client([url] { return url; }, 2, settings);
        if (!c.refusal.empty()) {
            const auto refused = test::call(client, "auth_register", register_args(c.email, "patron", "password1"));
            EXPECT_EQ(refused.error(), c.refusal);
            EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 0);
            continue;
        }
        const auto registered = test::call(client, "auth_register", register_args(c.email, "patron", "password1"));
        ASSERT_TRUE(registered.ok) << registered.error();
        const auto id = std::stoi(registered.value["user_id"].get<std::string>());
        EXPECT_EQ(test::call(client, "me_staff_role", {{"token", registered.value["token"]}}).value, "owner");
        // A restart: a new client's start on the same database.
        Backend restarted([url] { return url; }, 2, settings);
        Ctx start(restarted.runtime, "test_start");
        ensure_schema_all(start);
        const auto token = sign_in(restarted, id, "patron");
        EXPECT_EQ(test::call(restarted, "me_staff_role", {{"token", token}}).value, "owner");
        EXPECT_EQ(text("SELECT CONCAT(tier, '/', staff_role) FROM users WHERE id = " + std::to_string(id)),
                  "owner/owner");
        // No super admin may act on the owner's account.
        auto conn = database().connect();
        const auto chief = seed_user(*conn, "chef", "chef@example.com");
        conn->exec("UPDATE users SET staff_role = 'super_admin' WHERE id = ?", chief);
        const auto change =
            test::call(restarted, "admin_set_staff_role",
                       {{"token", sign_in(restarted, chief, "chef")}, {"targetUserId", id}, {"newRole", "moderation"}});
        EXPECT_EQ(change.error(), "Autorité insuffisante sur ce compte staff.");
    }
}

// An address kept for the owner, or one that lower-casing would turn into
// another, cannot be taken by a change of address either, nor the owner's
// own: only a registration claims it (an account changing to it before the
// owner registered would become the owner and keep the owner out).
TEST_F(SignInTest, AChangeOfAddressTakesNoLookAlikeOfTheOwners) {
    const auto owner = backend_->runtime.settings.owner_email;
    const auto forms = owner_address_forms(owner);
    const json me = register_user("ivy@example.com", "ivy", "password1");
    const std::string taken = "__EMAIL_TAKEN__ Cette adresse email est réservée.";
    const std::pair<std::string, std::string> refused[] = {
        {forms.accent, taken},
        {forms.full_width, std::string(texts::kEmailCompatibilityForm)},
        {forms.zero_width, std::string(texts::kEmailInvisibleCharacter)},
        {"\u212aevin@accept.test", "Format d'email invalide"},
        {"IV\u0130@example.com", "Format d'email invalide"},
        {owner, taken},
        {forms.upper, taken},
        {"\u00a0" + owner, taken},
    };
    for (const auto& [email, refusal] : refused) {
        EXPECT_EQ(
            err("auth_change_email", {{"token", me["token"]}, {"currentPassword", "password1"}, {"newEmail", email}}),
            refusal)
            << email;
    }
    EXPECT_EQ(text("SELECT email FROM users"), "ivy@example.com");
    EXPECT_EQ(test::call(*backend_, "me_staff_role", {{"token", me["token"]}}).value, nullptr);
    // The owner then registers his own.
    const auto registered = register_user(forms.upper, "patron", "password1");
    EXPECT_EQ(test::call(*backend_, "me_staff_role", {{"token", registered["token"]}}).value, "owner");
}

// At a start the owner role stays with the account holding the owner's
// address only: an account given it while it held that address (an older
// client lets an address change to it, and pins it) and changed back, or
// given it by a statement around the client, gets back the role its last
// audited change gave it; so does one it promoted meanwhile. The owner's own
// audited promotion stays.
TEST_F(SignInTest, AtAStartOnlyTheOwnersAddressKeepsTheOwnerRole) {
    const auto owner = backend_->runtime.settings.owner_email;
    const auto id = [](const json& session) { return std::stoi(session["user_id"].get<std::string>()); };
    const auto squatter = id(register_user("squat@example.com", "squat", "password1"));
    const auto crony = id(register_user("crony@example.com", "crony", "password1"));
    const auto helper = id(register_user("helper@example.com", "helper", "password1"));
    auto conn = database().connect();
    const auto audited = [&](std::int32_t actor, std::int32_t target, const char* role) {
        conn->exec(
            "INSERT INTO admin_audit_log (actor_id, target_user, action, before_value, after_value) VALUES (?, ?, "
            "'set_staff_role', NULL, ?)",
            actor, target, role);
    };
    // The squatter held the owner's address (by an older client), was
    // pinned, promoted two accounts, and went back to his own address.
    conn->exec("UPDATE users SET staff_role = 'owner' WHERE id IN (?, ?, ?)", squatter, crony, helper);
    audited(squatter, crony, "owner");
    audited(squatter, helper, "admin");
    audited(squatter, helper, "moderation");
    const auto the_owner = register_user(owner, "patron", "password1");
    const auto delegate = id(register_user("delegate@example.com", "delegate", "password1"));
    ok("admin_set_staff_role", {{"token", the_owner["token"]}, {"targetUserId", delegate}, {"newRole", "owner"}});
    const auto url = database().url();
    Backend restarted([url] { return url; }, 2, backend_->runtime.settings);
    Ctx start(restarted.runtime, "test_start");
    ensure_schema_all(start);
    const auto role = [&](std::int32_t user) {
        return text("SELECT IFNULL(staff_role, 'none') FROM users WHERE id = " + std::to_string(user));
    };
    EXPECT_EQ(role(squatter), "none");
    EXPECT_EQ(role(crony), "none");
    EXPECT_EQ(role(helper), "moderation");
    EXPECT_EQ(role(id(the_owner)), "owner");
    EXPECT_EQ(role(delegate), "owner");
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE staff_role = 'owner'"), 2);
}

// The look-ups by address or name read the rows through the column's
// unique index, whatever the typed text, and compare the few they find
// (here 1 of 2 accounts, never a walk of the table).
TEST_F(SignInTest, LookUpsByAddressOrNameReadTheirIndex) {
    register_user("kevin@example.com", "kevin", "password1");
    register_user("zoe@example.com", "zoe", "password1");
    auto conn = database().connect();
    const std::pair<std::string, std::string> lookups[] = {
        {"SELECT id, email FROM users WHERE email = ?", "uniq_users_email"},
        {"SELECT id, username FROM users WHERE username = ?", "uniq_users_username"},
    };
    for (const auto& [sql_text, key] : lookups) {
        for (const std::string typed : {"KEVIN@EXAMPLE.COM", "k\u00e9vin@example.com", "\u212aevin", "zo\u00e9"}) {
            SCOPED_TRACE(sql_text + " " + typed);
            const auto plan = conn->query_one("EXPLAIN " + sql_text, typed);
            ASSERT_TRUE(plan);
            // A text the unique index finds no row for is read as a constant
            // through that index too, and the plan names no key then.
            const auto extra = plan->opt_str("Extra").value_or("");
            EXPECT_TRUE(plan->opt_str("key") == std::optional<std::string>(key) ||
                        extra.find("after reading const tables") != std::string::npos)
                << plan->opt_str("key").value_or("(none)") << " " << extra;
            EXPECT_NE(plan->opt_str("type").value_or(""), "ALL");
        }
    }
}

// Addresses kept before registration refused those that lower-casing turns
// into ASCII, or kept as typed by older releases, still sign in as they were
// typed then, in any case; their look-alikes do not.
TEST_F(SignInTest, AnAddressKeptBeforeStillSignsIn) {
    struct Case {
        const char* what;
        std::string stored;
        std::string typed;
        bool signs_in;
    };
    const Case cases[] = {
        {"a dotted capital I as it was typed", "kevi\u0307n@example.com", "KEV\u0130N@example.com", true},
        {"a dotted capital I, the plain letter", "kevi\u0307n@example.com", "kevin@example.com", false},
        {"capitals kept as typed", "Mixed.Case@Example.com", "mixed.case@EXAMPLE.COM", true},
        {"capitals kept as typed, an accent", "Mixed.Case@Example.com", "m\u00efxed.case@example.com", false},
        // Either normal form of an accented letter, stored or typed (some
        // keyboards send the letter and its accent apart).
        {"an accent kept composed, typed apart", "\u00e9lise@example.com", "E\u0301lise@example.com", true},
        {"an accent kept apart, typed composed", "e\u0301lise@example.com", "\u00c9lise@example.com", true},
        {"an accent kept composed, the plain letter", "\u00e9lise@example.com", "elise@example.com", false},
        // The small final sigma is the sigma in any case.
        {"a final sigma kept, typed in capitals", "\u03bd\u03b9\u03ba\u03bf\u03c2@\u03b9\u03b8\u03b1\u03ba\u03b7.gr",
         "\u039d\u0399\u039a\u039f\u03a3@\u0399\u0398\u0391\u039a\u0397.gr", true},
        {"a sigma kept, typed as a final sigma", "\u03bd\u03b9\u03ba\u03bf\u03c3@\u03b9\u03b8\u03b1\u03ba\u03b7.gr",
         "\u03bd\u03b9\u03ba\u03bf\u03c2@\u03b9\u03b8\u03b1\u03ba\u03b7.gr", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sql("DELETE FROM users");
        sql("DELETE FROM login_attempts");
        register_user("placeholder@example.com", "olduser", "password1");
        auto conn = database().connect();
        conn->exec("UPDATE users SET email = ?", c.stored);
        const auto login = call("auth_login", login_args(c.typed, "password1"));
        EXPECT_EQ(login.ok ? std::string("signed in") : login.error(),
                  c.signs_in ? "signed in" : "Email ou mot de passe incorrect");
    }
}

// An address registered in one normal form is kept composed, and signs in,
// recovers and names its account in the other one.
TEST_F(SignInTest, AnAddressTypedInTheOtherNormalFormReachesItsAccount) {
    register_user("E\u0301lise@example.com", "e\u0301lise", "password1");
    EXPECT_EQ(text("SELECT email FROM users"), "\u00e9lise@example.com");
    for (const std::string typed : {"\u00c9lise@example.com", "e\u0301lise@EXAMPLE.com"}) {
        SCOPED_TRACE(typed);
        EXPECT_TRUE(call("auth_login", login_args(typed, "password1")).ok);
        EXPECT_NE(call("auth_forgot_password_question", {{"email", typed}}).error(),
                  "Aucun compte ne correspond \u00e0 cet email");
    }
    EXPECT_EQ(err("auth_login", login_args("elise@example.com", "password1")), "Email ou mot de passe incorrect");
}

TEST_F(SignInTest, LegacyHashIsUpgradedOnLogin) {
    register_user("bob@example.com", "bob", "irrelevant1");
    sql("UPDATE users SET password = '" + sha256_hex("old-school pw") + "'");
    ok("auth_login", login_args("bob@example.com", "old-school pw"));
    const std::string stored = text("SELECT password FROM users");
    EXPECT_TRUE(stored.starts_with("$argon2id$"));
    EXPECT_TRUE(verify_password(stored, "old-school pw"));
    ok("auth_login", login_args("bob@example.com", "old-school pw"));
}

TEST_F(SignInTest, DuplicateAndReservedMarkers) {
    register_user("carol@example.com", "carol", "password1");
    struct Case {
        std::string email, pseudo, password, expected;
    };
    const Case cases[] = {
        {" CAROL@example.com ", "carol2", "password1", "__EMAIL_TAKEN__ Cet email est déjà associé à un compte"},
        {"other@example.com", "carol", "password1", "__USERNAME_TAKEN__ Ce pseudo est déjà pris"},
        {"x@example.com", "Adm1n", "password1", "__USERNAME_RESERVED__ Ce pseudo est réservé."},
        {"x@example.com", "r00t", "password1", "__USERNAME_RESERVED__ Ce pseudo est réservé."},
        {"x@example.com", "A.D.M.I.N", "password1", "__USERNAME_RESERVED__ Ce pseudo est réservé."},
        {"x@example.com", "quènzo", "password1", "__USERNAME_RESERVED__ Ce pseudo est réservé."},
        {"x@example.com", "   ", "abc", "Email, pseudo et mot de passe requis"},
        {"x@example.com", "admin", "seven77", "Mot de passe trop court (minimum 8 caractères)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(err("auth_register", register_args(c.email, c.pseudo, c.password)), c.expected) << c.pseudo;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
    register_user("dave@example.com", "admin2", "éééé");  // 8 bytes
}

TEST_F(SignInTest, LookAlikeLettersOfReservedNames) {
    struct Case {
        std::string name;
        bool reserved;
    };
    const Case cases[] = {
        {"\u0410dmin", true},                      // Cyrillic capital A
        {"\u0430dmin", true},                      // Cyrillic small a
        {"\u0410DM\u0406N", true},                 // Cyrillic A and Ukrainian I
        {"\u0410dm1n", true},                      // Cyrillic A and a leet digit
        {"r\u043e\u043et", true},                  // Cyrillic o twice
        {"\u03bfwner", true},                      // Greek omicron
        {"\u0455taff", true},                      // Cyrillic dze
        {"\u0405\u0443\u0455t\u0435m", true},      // Cyrillic S, u, s, e
        {"\uff41\uff44\uff4d\uff49\uff4e", true},  // full-width letters
        {"admin2", false},
        {"administrators", false},
        {"\u0410\u043b\u0438\u0441\u0430", false},  // a Cyrillic first name
        {"\u0391\u03bd\u03bd\u03b1", false},        // a Greek first name
    };
    for (const auto& c : cases) EXPECT_EQ(is_reserved_username(c.name), c.reserved) << c.name;
    EXPECT_EQ(err("auth_register", register_args("x@example.com", "\u0410dmin", "password1")),
              "__USERNAME_RESERVED__ Ce pseudo est réservé.");
}

// The name the deletion gives an erased account marks it as erased: nobody
// may take it, nor what the database's comparison of names (or a reader)
// takes for it, or his new account would answer "Session expirée" to every
// call.
TEST_F(SignInTest, TheErasedFormOfANameIsTakenByNobody) {
    const auto first = register_user("first@example.com", "first", "password1");
    const auto next_id = std::stoll(first["user_id"].get<std::string>()) + 1;
    struct Case {
        std::string name;
        bool reserved;
    };
    const Case cases[] = {
        {"deleted_" + std::to_string(next_id), true},
        {"deleted_12", true},
        {"DELETED_12", true},
        {"Délèted_12", true},            // accents
        {"ｄｅｌｅｔｅｄ＿１２", true},  // full width
        {"deleted_​12", true},         // a zero-width space
        {"de­leted_12", true},           // a soft hyphen
        {"deleted_١٢", true},            // Arabic-Indic digits
        {"dеlеtеd_12", true},            // Cyrillic e
        {"deleted_012", true},
        // Characters the comparison of names ignores, after the id.
        {"deleted_12\u0001", true},  // a control character
        {"deleted_12\u007f", true},  // DEL
        {"deleted_12\b", true},      // a backspace
        {"deleted_12\u20dd", true},  // an enclosing circle
        {"dele\u0001ted_12", true},
        {"deleted_", false},
        {"deleted", false},
        {"deleted12", false},
        {"deleted_12a", false},
        {"deleted_x", false},
        {"undeleted_12", false},
        {"deleted_fan", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_reserved_username(c.name), c.reserved) << c.name;
    for (const auto& name : {"deleted_" + std::to_string(next_id), std::string("DELETED_") + std::to_string(next_id),
                             "deleted_" + std::to_string(next_id) + "\u007f"}) {
        EXPECT_EQ(err("auth_register", register_args("x@example.com", name, "password1")),
                  "__USERNAME_RESERVED__ Ce pseudo est réservé.")
            << name;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
    register_user("fan@example.com", "deleted_fan", "password1");
}

// Two clients start on a database nobody used yet and each registers a first
// account at the same moment: both bring the schema up at once, and a late
// column the other client added first must stop neither.
TEST_F(SignInTest, TwoFirstRegistrationsOnAFreshDatabase) {
    for (int round = 0; round < 3; ++round) {
        TestDatabase fresh("FirstRegistrations");
        const std::string url = fresh.url();
        Backend first([url] { return url; }, 4);
        Backend second([url] { return url; }, 4);
        std::promise<void> start;
        std::shared_future<void> go = start.get_future().share();
        auto register_on = [&](Backend& backend, const std::string& name) {
            return std::async(std::launch::async, [&backend, name, go] {
                go.wait();
                return test::call(backend, "auth_register",
                                  register_args(name + "@example.com", name, "password " + name));
            });
        };
        auto one = register_on(first, "first" + std::to_string(round));
        auto two = register_on(second, "second" + std::to_string(round));
        start.set_value();
        const auto a = one.get();
        const auto b = two.get();
        EXPECT_TRUE(a.ok) << a.error();
        EXPECT_TRUE(b.ok) << b.error();
        EXPECT_EQ(fresh.connect()->query_one("SELECT COUNT(*) FROM users")->i64(0), 2);
    }
}

// Two registrations of one address, or one name, at the same moment both
// pass the counts (the password hash lies between them and the insert); the
// unique index refuses the second insert, whose caller reads the marker and
// sentence of the count, never the server's words.
TEST_F(SignInTest, TwoRegistrationsOfOneAddressOrNameAtOnce) {
    struct Case {
        const char* what;
        std::string first_email, first_pseudo, second_email, second_pseudo, expected;
    };
    std::vector<Case> cases;
    for (int round = 0; round < 3; ++round) {
        const auto n = std::to_string(round);
        cases.push_back({"address", "same" + n + "@example.com", "ivy" + n, "same" + n + "@example.com", "jon" + n,
                         "__EMAIL_TAKEN__ Cet email est déjà associé à un compte"});
        cases.push_back({"name", "kim" + n + "@example.com", "same" + n, "lou" + n + "@example.com", "same" + n,
                         "__USERNAME_TAKEN__ Ce pseudo est déjà pris"});
    }
    for (const auto& c : cases) {
        std::promise<void> start;
        std::shared_future<void> go = start.get_future().share();
        auto register_as = [&](const std::string& email, const std::string& pseudo) {
            return std::async(std::launch::async, [this, email, pseudo, go] {
                go.wait();
                return call("auth_register", register_args(email, pseudo, "password " + pseudo));
            });
        };
        auto one = register_as(c.first_email, c.first_pseudo);
        auto two = register_as(c.second_email, c.second_pseudo);
        start.set_value();
        const auto a = one.get();
        const auto b = two.get();
        EXPECT_NE(a.ok, b.ok) << c.what << ": " << a.error() << " / " << b.error();
        EXPECT_EQ((a.ok ? b : a).error(), c.expected) << c.what;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 6);
}

// An address that another account takes between a change's count and its
// update reads as taken too: a registration holds the address uncommitted
// while two changes to it count and wait on it, then commits. The holder
// writes no claim (an older client's registration), so it is the
// collation's unique index of the addresses that refuses the changes, as
// long as a client of those releases runs; once none does, such a race can
// at worst store twins, which the identity keys' fill names.
TEST_F(SignInTest, ChangesToAnAddressTakenMeanwhile) {
    older_client_runs();
    for (int round = 0; round < 3; ++round) {
        const auto n = std::to_string(round);
        const std::string first = register_user("mia" + n + "@example.com", "mia" + n, "password1")["token"];
        const std::string second = register_user("ned" + n + "@example.com", "ned" + n, "password1")["token"];
        const auto address = "pris" + n + "@example.com";
        auto holder = database().connect();
        holder->exec_text("BEGIN");
        holder->exec("INSERT INTO users (username, email, password) VALUES (?, ?, 'x')", "oto" + n, address);
        auto change = [&](const std::string& token) {
            return std::async(std::launch::async, [this, token, address] {
                return call("auth_change_email",
                            {{"token", token}, {"currentPassword", "password1"}, {"newEmail", address}});
            });
        };
        auto one = change(first);
        auto two = change(second);
        EXPECT_TRUE(test::wait_for_lock_waits(*holder, "UPDATE users SET email", 2));
        holder->exec_text("COMMIT");
        for (auto* answer : {&one, &two})
            EXPECT_EQ(answer->get().error(), "__EMAIL_TAKEN__ Cet email est déjà associé à un compte") << round;
        EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE email = '" + address + "'"), 1);
    }
}

TEST_F(SignInTest, LoginRefusals) {
    register_user("erin@example.com", "erin", "password1");
    auto args = login_args("erin@example.com", "password1");
    args["honeypot"] = "x";
    EXPECT_EQ(err("auth_login", args), "Email ou mot de passe incorrect");
    EXPECT_EQ(count("SELECT COUNT(*) FROM abuse_events WHERE signal_payload = 'login_email_confirm'"), 1);
    EXPECT_EQ(err("auth_login", {{"email", "erin@example.com"}, {"password", "password1"}}),
              "Challenge JS manquant. Recharge la page.");
    EXPECT_EQ(err("auth_login", {{"email", "  "}, {"password", "password1"}}), "Email et mot de passe requis");

    sql("UPDATE users SET trust_banned = 1, ban_until = NOW() - INTERVAL 1 MINUTE");
    ok("auth_login", login_args("erin@example.com", "password1"));  // the timed ban ran out
    sql("UPDATE users SET trust_banned = 1, ban_until = NULL, deletion_scheduled_at = NOW()");
    EXPECT_EQ(err("auth_login", login_args("erin@example.com", "password1")),
              "Compte suspendu. Contacte un administrateur.");
}

// A sign-in does the upkeep of its own account only (its timed ban that ran
// out, its daily trust): every other account, due as it may be, is left to
// the background loops, so that the call never grows with the platform.
TEST_F(SignInTest, ASignInKeepsUpOnlyItsOwnAccount) {
    register_user("gus@example.com", "gus", "password1");
    register_user("hal@example.com", "hal", "password1");
    sql("UPDATE users SET trust_banned = 1, ban_until = NOW() - INTERVAL 1 MINUTE, ban_reason = 'spam', "
        "trust_score = 40, trust_last_grant_at = NOW() - INTERVAL 2 DAY, gems = 0, "
        "last_gems_grant_at = NOW() - INTERVAL 2 DAY");
    ok("auth_login", login_args("gus@example.com", "password1"));
    const auto state = [&](const std::string& email) {
        return text(
            "SELECT CONCAT(trust_banned, ' ', COALESCE(ban_reason, '-'), ' ', trust_score, ' ', gems) FROM "
            "users WHERE email = '" +
            email + "'");
    };
    EXPECT_EQ(state("gus@example.com"), "0 - 50 0");
    EXPECT_EQ(state("hal@example.com"), "1 spam 40 0");
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger WHERE reason = 'daily_grant'"), 0);
}

// The failures here are filed under the typed address, as earlier versions
// (and clients not yet updated) file them: they still count.
TEST_F(SignInTest, ThrottleLocksAfterTenFailures) {
    register_user("fay@example.com", "fay", "password1");
    sql("INSERT INTO login_attempts (username, success, attempted_at) SELECT 'fay@example.com', 0, "
        "NOW() - INTERVAL 100 SECOND FROM seq_1_to_10");
    EXPECT_EQ(err("auth_login", login_args("fay@example.com", "password1")),
              "Trop de tentatives échouées. Réessaie dans 13 min.");
}

// The spellings of one address that the account look-up finds as one: case,
// accents, a full-width letter, ß for ss, zero-width spaces anywhere, and
// past the journal's 64 characters. `stored` is the address as registered.
struct Spelling {
    const char* what;
    std::string address;
};
struct AddressSpellings {
    const char* what;
    std::string stored;
    bool registered;
    std::vector<Spelling> others;
};
std::vector<AddressSpellings> spellings_of_one_address() {
    const std::string long_local(70, 'e');
    return {
        {"an account",
         "strasse.eve@example.com",
         true,
         {{"capitals", "Strasse.EVE@Example.COM"},
          {"accents", "str\u00e0sse.\u00e9v\u00e9@example.com"},
          {"a full-width letter", "\uff53trasse.eve@example.com"},
          {"\u00df for ss", "stra\u00dfe.eve@example.com"},
          {"a zero-width space inside", "stras\u200bse.eve@example.com"},
          {"a zero-width space first", "\u200bstrasse.eve@example.com"},
          {"a space and a zero-width space last", "strasse.eve@example.com \u200b"}}},
        {"an account past 64 characters",
         long_local + "@example.com",
         true,
         {{"\u00e9 for e past 64", long_local.substr(0, 66) + "\u00e9eee@example.com"},
          {"a zero-width space past 64", long_local + "\u200b@example.com"},
          {"a full-width letter past 64", long_local + "@\uff45xample.com"}}},
        {"an address without account",
         "strasse.nobody@example.com",
         false,
         {{"capitals", "STRASSE.Nobody@example.com"},
          {"accents", "str\u00e1sse.n\u00f3body@example.com"},
          {"a full-width letter", "strasse.nobod\uff59@example.com"},
          {"\u00df for ss", "stra\u00dfe.nobody@example.com"},
          {"a zero-width space inside", "strasse.no\u200bbody@example.com"},
          {"a space and a zero-width space last", "strasse.nobody@example.com \u200b"}}},
        {"an address without account past 64 characters",
         long_local + "@nowhere.example.com",
         false,
         {{"\u00e9 for e past 64", long_local.substr(0, 66) + "\u00e9eee@nowhere.example.com"},
          {"a zero-width space past 64", long_local + "@nowhere.\u200bexample.com"}}},
    };
}

// Every spelling of one identity (capitals) shares one failure count: ten
// failures under the stored spelling lock out the right password under it.
// A spelling the address column's collation only takes for it (accents,
// full-width letters, ß for ss, zero-width characters) is another address,
// whose failures are its own: it neither locks the stored one out nor is
// locked by it. An address without account is locked out alike, so the
// lock tells nothing of which addresses exist.
TEST_F(SignInTest, EverySpellingOfAnAddressSharesItsFailures) {
    const std::string locked = "Trop de tentatives échouées. Réessaie dans ";
    const std::string wrong = "Email ou mot de passe incorrect";
    int accounts = 0;
    for (const auto& group : spellings_of_one_address()) {
        SCOPED_TRACE(group.what);
        if (group.registered) register_user(group.stored, "eve" + std::to_string(++accounts), "password1");
        for (int i = 0; i < 10; ++i) EXPECT_EQ(err("auth_login", login_args(group.stored, "wrong")), wrong);
        const auto same = [&](const auto& other) { return identity_key(other.address) == identity_key(group.stored); };
        for (const auto& other : group.others) {
            const auto answer = err("auth_login", login_args(other.address, "password1"));
            EXPECT_EQ(answer.rfind(locked, 0) == 0, same(other)) << other.what << ": " << answer;
        }
        sql("DELETE FROM login_attempts");
        for (const auto& other : group.others) {
            for (int i = 0; i < 10; ++i) EXPECT_EQ(err("auth_login", login_args(other.address, "wrong")), wrong);
            const auto stored = call("auth_login", login_args(group.stored, "password1"));
            EXPECT_EQ(!stored.ok && stored.error().rfind(locked, 0) == 0, same(other)) << other.what;
            sql("DELETE FROM login_attempts");
        }
        // Only the address itself, its letters in any case, signs in.
        sql("DELETE FROM login_attempts");
        if (!group.registered) continue;
        for (const auto& other : group.others) {
            const auto login = call("auth_login", login_args(other.address, "password1"));
            if (other.what == std::string_view("capitals")) {
                EXPECT_TRUE(login.ok) << login.error();
            } else {
                EXPECT_EQ(login.error(), wrong) << other.what;
            }
        }
    }
}

// A failure count that cannot be read, or an address whose account (the
// key of its count) cannot be looked up, keeps the sign-in back with the
// sentence that the check cannot run now, never the server's words.
TEST_F(SignInTest, AnUnreadableThrottleKeepsTheSignInBack) {
    register_user("ida@example.com", "ida", "password1");
    const struct {
        const char* what;
        std::string table, column;
    } unreadable[] = {
        {"the failure count", "login_attempts", "attempted_at"},
        {"the account of the address", "identity_claims", "claimed_key"},
    };
    for (const auto& u : unreadable) {
        sql("ALTER TABLE " + u.table + " RENAME COLUMN " + u.column + " TO elsewhere");
        const auto refused = err("auth_login", login_args("ida@example.com", "password1"));
        sql("ALTER TABLE " + u.table + " RENAME COLUMN elsewhere TO " + u.column);
        EXPECT_EQ(refused, "Vérification de la limite impossible pour le moment, réessaie dans un instant.") << u.what;
        ok("auth_login", login_args("ida@example.com", "password1"));
    }
}

// An attempt the journal cannot file (here its insert fails on a renamed
// column, as under a revoked grant) is never let through uncounted: a wrong
// password and the right one alike answer that the check cannot run now,
// and nothing is signed in.
TEST_F(SignInTest, AnAttemptThatCannotBeFiledKeepsTheSignInBack) {
    register_user("una@example.com", "una", "password1");
    const std::string unavailable = "Vérification de la limite impossible pour le moment, réessaie dans un instant.";
    sql("ALTER TABLE login_attempts RENAME COLUMN device_fp TO device_elsewhere");
    const struct {
        std::string password;
    } attempts[] = {{"wrong1"}, {"wrong2"}, {"password1"}, {"wrong3"}, {"password1"}};
    std::vector<std::string> answers;
    for (const auto& a : attempts) answers.push_back(err("auth_login", login_args("una@example.com", a.password)));
    const auto sessions = count("SELECT COUNT(*) FROM app_sessions");
    sql("ALTER TABLE login_attempts RENAME COLUMN device_elsewhere TO device_fp");
    for (const auto& answer : answers) EXPECT_EQ(answer, unavailable);
    EXPECT_EQ(sessions, count("SELECT COUNT(*) FROM app_sessions"));
    ok("auth_login", login_args("una@example.com", "password1"));
}

// Values past their column are cut or keyed before they are filed: an
// address longer than the journal's column is counted (and locked out) like
// any other, two such addresses apart; a fingerprint past 64 characters
// keeps the honeypot's event.
TEST_F(SignInTest, LongValuesAreFiledWithinTheirColumns) {
    const std::string local(80, 'l');
    const std::string first = local + "1@example.com";
    const std::string second = local + "2@example.com";
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(err("auth_login", login_args(first, "wrong")), "Email ou mot de passe incorrect");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM login_attempts WHERE success = 0"), 10);
    EXPECT_EQ(err("auth_login", login_args(first, "wrong")).rfind("Trop de tentatives échouées. Réessaie dans ", 0),
              0u);
    EXPECT_EQ(err("auth_login", login_args(second, "wrong")), "Email ou mot de passe incorrect");

    const std::string fingerprint(100, 'f');
    auto args = login_args("vic@example.com", "password1");
    args["honeypot"] = "x";
    args["deviceFp"] = fingerprint;
    EXPECT_EQ(err("auth_login", args), "Email ou mot de passe incorrect");
    EXPECT_EQ(count("SELECT COUNT(*) FROM abuse_events WHERE signal_payload = 'login_email_confirm' AND device_fp = '" +
                    fingerprint.substr(0, 64) + "'"),
              1);
}

TEST_F(SignInTest, ChangeEmailChecks) {
    json me = register_user("gus@example.com", "gus", "password1");
    register_user("hal@example.com", "hal", "password1");
    const std::string token = me["token"];
    struct Case {
        std::string email, password, expected;
    };
    const Case cases[] = {
        {"  ", "password1", "Email requis"},
        {"no-at.example.com", "password1", "Format d'email invalide"},
        {"a@b@c.com", "password1", "Format d'email invalide"},
        {"@example.com", "password1", "Format d'email invalide"},
        {"a@example", "password1", "Format d'email invalide"},
        {"a b@example.com", "password1", "Format d'email invalide"},
        {"HAL@example.com", "wrong", "Mot de passe actuel incorrect"},
        {"HAL@example.com", "password1", "__EMAIL_TAKEN__ Cet email est déjà associé à un compte"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(err("auth_change_email", {{"token", token}, {"currentPassword", c.password}, {"newEmail", c.email}}),
                  c.expected)
            << c.email;
    }
    ok("auth_change_email", {{"token", token}, {"currentPassword", "password1"}, {"newEmail", " Gus2@Example.com "}});
    EXPECT_EQ(text("SELECT email FROM users WHERE username = 'gus'"), "gus2@example.com");
}

TEST_F(SignInTest, BreachedPasswordIsRefusedWhenTheServiceAnswers) {
    // SHA-1 of "password1" is E38AD214943DAAD1D64C102FAEC29DE4AFE9DA3D.
    test::RouteHttpServer range([](const std::string&) {
        return test::HttpAnswer{200,
                                "0018A45C4D1DEF81644B54AB7F969B88D65:1\r\n214943daad1d64c102faec29de4afe9da3d:9\r\n"};
    });
    ::setenv("QZN_PWNED_RANGE_URL", range.url().c_str(), 1);
    // Settings are read once, when the client starts.
    backend_ = std::make_unique<Backend>([url = database().url()] { return url; }, 4);
    EXPECT_EQ(err("auth_register", register_args("ivy@example.com", "ivy", "password1")),
              "Ce mot de passe a été retrouvé dans une fuite publique. Choisis-en un autre.");
    EXPECT_EQ(range.targets().back(), "/range/E38AD");
    register_user("ivy@example.com", "ivy", "another pw");
}

TEST_F(SignInTest, DeviceChecksAndPresence) {
    auto args = register_args("kay@example.com", "kay", "password1");
    args["deviceFp"] = std::string(65, 'x');  // too long: counts as absent
    register_user_with(args);
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE device_fp IS NULL"), 1);

    auto login = [&](const std::string& fp, const std::string& country) {
        auto a = login_args("kay@example.com", "password1");
        a["deviceFp"] = fp;
        a["countryHint"] = country;
        return ok("auth_login", a);
    };
    json first = login(" pc-1 ", "fr");
    EXPECT_EQ(first["ato_warning"],
              (json{{"device_unknown", true}, {"country_changed", false}, {"fp_collision_other_user", false}}));
    EXPECT_FALSE(login("pc-1", "FR").contains("ato_warning"));
    json moved = login("pc-1", " be ");
    EXPECT_EQ(moved["ato_warning"]["country_changed"], true);
    EXPECT_EQ(text("SELECT value FROM bot_signals WHERE signal_type = 'ato_country_changed'"), "FR->be");
    EXPECT_EQ(text("SELECT last_status FROM user_profiles"), "online");
    sql("UPDATE user_profiles SET last_status = 'invisible'");
    login("pc-1", "be");
    EXPECT_EQ(text("SELECT last_status FROM user_profiles"), "invisible");
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_profiles"), 1);
}

TEST_F(SignInTest, StoredSessionForms) {
    json me = register_user("jo@example.com", "jo", "password1");
    EXPECT_EQ(err("auth_save_session", {{"session", {{"token", "  "}, {"user_id", "1"}, {"display_name", "jo"}}}}),
              "Token vide refusé par le Keychain");
    EXPECT_FALSE(call("auth_save_session", {{"session", {{"token", "t"}, {"user_id", 1}, {"display_name", "jo"}}}}).ok);
    ok("auth_save_session", {{"session", json::array({me["token"], me["user_id"], "jo"})}});
    json loaded = ok("auth_load_session");
    EXPECT_EQ(loaded["nickname"], "");
    EXPECT_EQ(loaded["tier"], "normal");
    EXPECT_EQ(loaded["trust_score"], 50);
    // An unconfirmed token restores nothing.
    ok("auth_save_session", {{"session", {{"token", "feed"}, {"user_id", me["user_id"]}, {"display_name", "jo"}}}});
    EXPECT_TRUE(ok("auth_load_session").is_null());
    // A record whose user id does not read is answered as stored, unrestored.
    ok("auth_save_session", {{"session", {{"token", me["token"]}, {"user_id", " 1"}, {"display_name", "jo"}}}});
    EXPECT_EQ(ok("auth_load_session")["user_id"], " 1");
    // An expired row restores nothing.
    ok("auth_save_session", {{"session", me}});
    sql("UPDATE app_sessions SET expires_at = NOW() - INTERVAL 1 SECOND");
    EXPECT_TRUE(ok("auth_load_session").is_null());
    ok("auth_clear_session");
    ok("auth_clear_session");
}

}  // namespace
}  // namespace qzn::test

// Who is who: the stored identity keys of addresses and names, their claims,
// the fill of the rows written without them, and the twins stored apart.
#include <future>
#include <vector>

#include "accounts/identity_keys.hpp"
#include "accounts_support.hpp"
#include "core/derived_columns.hpp"
#include "core/settings.hpp"
#include "support/call.hpp"
#include "core/texts.hpp"
#include "schema/bringup.hpp"
#include "support/older_releases.hpp"
#include "support/race.hpp"
#include "support/seed.hpp"
#include "support/slow_factor.hpp"

namespace qzn::test {
namespace {

class IdentityKeysTest : public AccountsTest {
protected:
    // The background fill's slices, until every row written around the
    // client has its keys.
    void fill_keys() {
        Ctx ctx(backend_->runtime, "test_fill");
        for (int slice = 0; slice < 1000 && fill_identity_keys_slice(ctx.db()); ++slice) {
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE email_key IS NULL OR username_key IS NULL"), 0);
    }
    std::string signs_in(const std::string& email, const std::string& password) {
        const auto r = call("auth_login", login_args(email, password));
        return r.ok ? r.value["user_id"].get<std::string>() : r.error();
    }
    std::string id_of(const json& session) { return session["user_id"].get<std::string>(); }
    // The unique indexes over the addresses or the names.
    std::int64_t uniques() {
        return count(
            "SELECT COUNT(DISTINCT INDEX_NAME) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
            "AND TABLE_NAME = 'users' AND COLUMN_NAME IN ('email', 'username') AND NON_UNIQUE = 0");
    }
    // A client's start, with a window of a minute.
    void start() {
        auto settings = Settings::from_environment();
        settings.release_window = std::chrono::seconds(60);
        Backend client([url = database().url()] { return url; }, 2, std::move(settings));
        Ctx ctx(client.runtime, "test_start");
        ensure_identity_keys(ctx);
    }
};

const std::string kEmailTaken = "__EMAIL_TAKEN__ Cet email est déjà associé à un compte";
const std::string kNameTaken = "__USERNAME_TAKEN__ Ce pseudo est déjà pris";

// A look-alike of an address registered first takes nothing from its owner:
// the forms that read as other letters are refused with their reason, and
// the owner then registers and signs in to an account of his own.
TEST_F(IdentityKeysTest, ALookAlikeRegisteredFirstTakesNothing) {
    const std::string real = "alice.squat@accept.test";
    const std::pair<std::string, std::string> squats[] = {
        {"\uff41lice.squat@accept.test", std::string(texts::kEmailCompatibilityForm)},
        {"ali\u200bce.squat@accept.test", std::string(texts::kEmailInvisibleCharacter)},
        {"alice.s\ufb06uat@accept.test", std::string(texts::kEmailCompatibilityForm)},
        {"alice.squat\u202e@accept.test", std::string(texts::kEmailInvisibleCharacter)},
        {"alice.squat@accept.test\u00ad", std::string(texts::kEmailInvisibleCharacter)},
    };
    for (const auto& [squat, refusal] : squats) {
        SCOPED_TRACE(squat);
        EXPECT_EQ(err("auth_register", register_args(squat, "squatter", "password1")), refusal);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 0);
    const auto owner = register_user(real, "alice", "password1");
    EXPECT_EQ(signs_in("ALICE.Squat@accept.test", "password1"), id_of(owner));
}

// Addresses stored around the client in letters the collation does not fold
// (a capital sharp s, Cherokee and Georgian capitals) are keyed by the
// fill: they sign in as stored and in small letters, and no newcomer
// registers the same identity.
TEST_F(IdentityKeysTest, ARowTheCollationCannotFoldIsReachedByItsKey) {
    struct Case {
        const char* what;
        std::string stored, small;
    };
    const Case cases[] = {
        {"a capital sharp s", "GRO\u1e9eE.KEY@accept.test", "gro\u00dfe.key@accept.test"},
        {"Cherokee capitals", "\u13a0\u13a1\u13a2.key@accept.test", "\uab70\uab71\uab72.key@accept.test"},
        {"Georgian capitals", "\u1c90\u1c91.key@accept.test", "\u10d0\u10d1.key@accept.test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sql("DELETE FROM users");
        sql("DELETE FROM login_attempts");
        const auto owner = id_of(register_user("placeholder@accept.test", "keyowner", "password1"));
        // Plain SQL, as an older tool would write it: the key goes empty.
        database().connect()->exec("UPDATE users SET email = ?", c.stored);
        EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE email_key IS NULL"), 1);
        fill_keys();
        EXPECT_EQ(signs_in(c.stored, "password1"), owner);
        EXPECT_EQ(signs_in(c.small, "password1"), owner);
        EXPECT_EQ(err("auth_register", register_args(c.small, "newcomer", "password2")), kEmailTaken);
        EXPECT_EQ(signs_in(c.small, "password2"), "Email ou mot de passe incorrect");
        EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
    }
}

// Two names that fold equal are one name: the second registration is
// refused, and a look-up by name (the group transfer's, the mentions') finds
// the account in the other case.
TEST_F(IdentityKeysTest, TwoNamesThatFoldEqualAreOneName) {
    struct Case {
        const char* what;
        std::string first, second;
    };
    const Case cases[] = {
        {"a sharp s and its capital", "Gro\u00dfmeister", "GRO\u1e9eMEISTER"},
        {"Cherokee small letters and capitals", "\uab73\uab83\uab79", "\u13a3\u13b3\u13a9"},
        {"Georgian and Mtavruli", "\u10d2\u10d8\u10dd", "\u1c92\u1c98\u1c9d"},
        {"an accent typed apart", "Andre\u0301", "ANDR\u00c9"},
    };
    Ctx ctx(backend_->runtime, "test");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto suffix = std::to_string(n++);
        const auto first = id_of(register_user("first" + suffix + "@accept.test", c.first, "password1"));
        EXPECT_EQ(err("auth_register", register_args("second" + suffix + "@accept.test", c.second, "password1")),
                  kNameTaken);
        const auto found = account_by_identity(ctx, IdentityKind::Username, "id, username", c.second);
        ASSERT_TRUE(found);
        EXPECT_EQ(std::to_string(found->i64(0)), first);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 4);
    // A name that only the collation equates is another one.
    EXPECT_FALSE(account_by_identity(ctx, IdentityKind::Username, "id", "Andre"));
}

// Registrations of one identity sent together, in other spellings, while
// the collation's unique index of the names is missing (as while it builds
// in the background): one account each time.
TEST_F(IdentityKeysTest, RegistrationsOfOneIdentityAtOnceMakeOneAccount) {
    sql("ALTER TABLE users DROP INDEX IF EXISTS uniq_users_username");
    struct Case {
        std::string first_email, first_name, second_email, second_name, refusal;
    };
    std::vector<Case> cases;
    for (int round = 0; round < 4; ++round) {
        const auto n = std::to_string(round);
        cases.push_back(
            {"a" + n + "@accept.test", "Stra\u00dfe" + n, "b" + n + "@accept.test", "STRA\u1e9eE" + n, kNameTaken});
        cases.push_back(
            {"a" + n + "@accept.test", "Jos\u00e9" + n, "b" + n + "@accept.test", "jose\u0301" + n, kNameTaken});
        cases.push_back({"\u00e9t\u00e9" + n + "@accept.test", "summer" + n, "E\u0301TE\u0301" + n + "@accept.test",
                         "winter" + n, kEmailTaken});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first_name + " / " + c.second_name);
        sql("DELETE FROM users");
        std::promise<void> start;
        std::shared_future<void> go = start.get_future().share();
        auto register_as = [&](const std::string& email, const std::string& name) {
            return std::async(std::launch::async, [this, email, name, go] {
                go.wait();
                return call("auth_register", register_args(email, name, "password1"));
            });
        };
        auto one = register_as(c.first_email, c.first_name);
        auto two = register_as(c.second_email, c.second_name);
        start.set_value();
        const auto a = one.get();
        const auto b = two.get();
        EXPECT_NE(a.ok, b.ok) << a.error() << " / " << b.error();
        EXPECT_EQ((a.ok ? b : a).error(), c.refusal);
        EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
    }
}

// Two rows of one identity stored apart before the keys (by plain SQL, or
// an older release): the older keeps the identity, the younger is named to
// the operator and signed in as nobody, whichever password is typed.
TEST_F(IdentityKeysTest, TwinsStoredApartAreNamedAndNeverSignedInAsTheOther) {
    const auto older = id_of(register_user("placeholder1@accept.test", "twinone", "password1"));
    const auto younger = id_of(register_user("placeholder2@accept.test", "twintwo", "password2"));
    auto conn = database().connect();
    conn->exec("UPDATE users SET email = ? WHERE id = ?", "gro\u00df.twin@accept.test", std::stoi(older));
    conn->exec("UPDATE users SET email = ? WHERE id = ?", "GRO\u1e9e.TWIN@accept.test", std::stoi(younger));
    fill_keys();
    EXPECT_EQ(text("SELECT CONCAT(user_id, '/', kind, '/', holder_id) FROM identity_key_twins"),
              younger + "/1/" + older);
    for (const std::string typed : {"gro\u00df.twin@accept.test", "GRO\u1e9e.TWIN@accept.test"}) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(signs_in(typed, "password1"), older);
        EXPECT_EQ(signs_in(typed, "password2"), "Email ou mot de passe incorrect");
    }
    // An account written without keys is reachable before the fill gets to
    // it, through the collation's index.
    seed_user(*conn, "olderclient", "older.client@accept.test");
    conn->exec("UPDATE users SET password = ? WHERE username = 'olderclient'", hash_password("password3"));
    EXPECT_NE(signs_in("Older.Client@accept.test", "password3").find_first_not_of("0123456789"), 0u);
    EXPECT_EQ(err("auth_register", register_args("OLDER.client@accept.test", "other", "password1")), kEmailTaken);
    EXPECT_EQ(err("auth_register", register_args("x@accept.test", "OlderClient", "password1")), kNameTaken);
}

// A row written around the client (plain SQL) beside a running client of
// the release right before, which claims the shared fill's turn every time
// and keys nothing: this release's own loop keys it within seconds, and a
// registration that comes before that keys it first; either way its owner
// keeps the identity and signs in, and the newcomer is refused.
TEST_F(IdentityKeysTest, ARowWrittenAroundTheClientIsKeyedAndKeptBesideThePreviousRelease) {
    OlderTurnKeeper previous(database().url(), loops_of_a06c3090());
    auto mine = client_of(database(), 4);
    RunningLoops loops(*mine, {"fill_derived_columns", "fill_identity_keys", "census_turn_holders"});
    const auto hash = hash_password("password1");
    const auto written = [&](const std::string& name, const std::string& email) {
        return std::to_string(database()
                                  .connect()
                                  ->exec("INSERT INTO users (username, nickname, email, password) VALUES (?, ?, ?, ?)",
                                         name, name, email, hash)
                                  .last_insert_id);
    };
    // Left to the loops.
    const auto ludwig = written("ludwig", "LUDWIẞ.KEPT@accept.test");
    EXPECT_TRUE(poll_until(
        [&] { return count("SELECT COUNT(*) FROM users WHERE email_key IS NULL OR username_key IS NULL") == 0; },
        std::chrono::seconds(5)));
    EXPECT_EQ(err("auth_register", register_args("ludwiß.kept@accept.test", "newcomer", "password2")), kEmailTaken);
    // A newcomer at once, before any pass.
    const auto strasse = written("strasse", "STRAẞE.KEPT@accept.test");
    EXPECT_EQ(err("auth_register", register_args("straße.kept@accept.test", "newcomer", "password2")), kEmailTaken);
    for (const auto& [typed, owner] :
         {std::pair{"ludwiß.kept@accept.test", ludwig}, std::pair{"STRAẞE.KEPT@accept.test", strasse}}) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(signs_in(typed, "password1"), owner);
        EXPECT_EQ(signs_in(typed, "password2"), "Email ou mot de passe incorrect");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM identity_key_twins"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 2);
}

// An address change is held to the same rule as a registration: a row
// written around the client (by plain SQL, beside the release right before,
// which takes the shared fill's turn and keys nothing) keeps its address
// against an account that changes to it before any pass of the keys' loop.
// The change is refused, the row's owner signs in with either spelling, and
// the account refused keeps its own address.
TEST_F(IdentityKeysTest, AnAddressChangeToARowWrittenAroundTheClientIsRefused) {
    OlderTurnKeeper previous(database().url(), loops_of_a06c3090());
    const auto mover = register_user("mover@accept.test", "mover", "password2");
    fill_keys();
    const auto hash = hash_password("password1");
    const struct {
        std::string name, stored, typed;
    } cases[] = {
        {"ludwig", "LUDWIẞ.MOVED@accept.test", "ludwiß.moved@accept.test"},
        {"rene", "RENE\u0301.MOVED@accept.test", "Ren\u00e9.Moved@accept.test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto owner =
            std::to_string(database()
                               .connect()
                               ->exec("INSERT INTO users (username, nickname, email, password) VALUES (?, ?, ?, ?)",
                                      c.name, c.name, c.stored, hash)
                               .last_insert_id);
        EXPECT_EQ(err("auth_change_email",
                      {{"token", mover["token"]}, {"currentPassword", "password2"}, {"newEmail", c.typed}}),
                  kEmailTaken);
        EXPECT_EQ(signs_in(c.typed, "password1"), owner);
        EXPECT_EQ(signs_in(c.stored, "password1"), owner);
        EXPECT_EQ(signs_in(c.typed, "password2"), "Email ou mot de passe incorrect");
    }
    EXPECT_EQ(text("SELECT email FROM users WHERE username = 'mover'"), "mover@accept.test");
    EXPECT_EQ(signs_in("mover@accept.test", "password2"), id_of(mover));
    EXPECT_EQ(count("SELECT COUNT(*) FROM identity_key_twins"), 0);
}

// An owner address written decomposed (NFD) in the settings still lets the
// owner register, in either form, and marks the account.
TEST_F(IdentityKeysTest, AnOwnerAddressWrittenDecomposedLetsTheOwnerRegister) {
    const auto url = database().url();
    for (const std::string typed : {"\u00e9lodie.owner@accept.test", "E\u0301LODIE.owner@accept.test"}) {
        SCOPED_TRACE(typed);
        sql("DELETE FROM users");
        ::setenv("QZN_OWNER_EMAIL", "E\u0301lodie.Owner@accept.test", 1);
        const auto settings = Settings::from_environment();
        ::unsetenv("QZN_OWNER_EMAIL");
        Backend client([url] { return url; }, 2, settings);
        const auto registered = test::call(client, "auth_register", register_args(typed, "patronne", "password1"));
        ASSERT_TRUE(registered.ok) << registered.error();
        EXPECT_EQ(test::call(client, "me_staff_role", {{"token", registered.value["token"]}}).value, "owner");
    }
}

// A right-to-left override or another character shown as nothing is
// refused in a name as in an address, and nothing is stored.
TEST_F(IdentityKeysTest, InvisibleAndReversingCharactersAreRefused) {
    const std::string invisible_name(texts::kUsernameInvisibleCharacter);
    const std::string invisible_email(texts::kEmailInvisibleCharacter);
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"rlo\u202egnp.exe@accept.test", "rlo", invisible_email},
        {"rlo@accept.test", "rlo\u202egnp", invisible_name},
        {"rlo@accept.test", "r\u2066l\u2069o", invisible_name},
        {"rlo@accept.test", "r\u200dlo", invisible_name},
        {"rlo@accept.test", "\uff52lo", std::string(texts::kUsernameCompatibilityForm)},
        // What the profiles of RFC 8265 leave out besides: line and
        // paragraph separators, unassigned code points, private use,
        // noncharacters and a combining mark with nothing before it.
        {"rlo\u2028x@accept.test", "rlo", invisible_email},
        {"rlo@accept.test", "r\u2029lo", invisible_name},
        {"rlo\u0378@accept.test", "rlo", invisible_email},
        {"rlo@accept.test", "rl\u0378o", invisible_name},
        {"rlo\ue000@accept.test", "rlo", invisible_email},
        {"rlo@accept.test", "r\ue000lo", invisible_name},
        {"rlo\ufdd0@accept.test", "rlo", invisible_email},
        {"rlo@accept.test", "rlo\uffff", invisible_name},
        {"\u0301rlo@accept.test", "rlo", invisible_email},
        {"rlo@accept.test", "\u0301rlo", invisible_name},
    };
    for (const auto& [email, name, refusal] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(err("auth_register", register_args(email, name, "password1")), refusal);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 0);
    const auto me = register_user("rlo@accept.test", "rlo", "password1");
    EXPECT_EQ(err("auth_change_email",
                  {{"token", me["token"]}, {"currentPassword", "password1"}, {"newEmail", "rlo\u202e@accept.test"}}),
              invisible_email);
    for (const char* changed : {"rlo\u2028x@accept.test", "rlo\u0378@accept.test", "\u0301rlo@accept.test"}) {
        SCOPED_TRACE(changed);
        EXPECT_EQ(
            err("auth_change_email", {{"token", me["token"]}, {"currentPassword", "password1"}, {"newEmail", changed}}),
            invisible_email);
    }
    EXPECT_EQ(text("SELECT email FROM users"), "rlo@accept.test");
}

// The collation's unique indexes of the addresses and names stay while a
// client of the releases before the keys was seen within the window, and
// are then made plain indexes under the same names, once: an accent added
// no longer keeps the address without it out, and an older client's start
// that adds its unique index again finds the name taken.
TEST_F(IdentityKeysTest, TheCollationsUniqueIndexesGoOnceNoOlderClientRuns) {
    const auto plain_names = [&] {
        return count(
            "SELECT COUNT(DISTINCT INDEX_NAME) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
            "AND TABLE_NAME = 'users' AND INDEX_NAME IN ('uniq_users_email', 'uniq_users_username') AND NON_UNIQUE "
            "= 1");
    };
    const auto contracted = [&] {
        return count("SELECT COUNT(*) FROM layout_contractions WHERE area = 'users_identity'");
    };
    // The database as the releases before the keys left it, one of their
    // clients running (it does not name the accounts' layout).
    older_client_runs();
    start();
    EXPECT_EQ(uniques(), 2);
    EXPECT_EQ(contracted(), 0);
    register_user("al\u00edce.kept@accept.test", "alicekept", "password1");
    EXPECT_EQ(err("auth_register", register_args("alice.kept@accept.test", "alicekept2", "password1")), kEmailTaken);

    // Its last sighting now past the window.
    sql("UPDATE client_releases SET seen_at = UTC_TIMESTAMP(3) - INTERVAL 2 MINUTE WHERE client_key = REPEAT('a', "
        "32)");
    start();
    EXPECT_EQ(uniques(), 0);
    EXPECT_EQ(plain_names(), 2);
    EXPECT_EQ(contracted(), 1);
    const auto accented = id_of(register_user("al\u00edce@accept.test", "al\u00edce", "password1"));
    const auto alice = id_of(register_user("alice@accept.test", "alice", "password2"));
    EXPECT_NE(accented, alice);
    EXPECT_EQ(signs_in("alice@accept.test", "password2"), alice);
    EXPECT_EQ(signs_in("al\u00edce@accept.test", "password1"), accented);
    EXPECT_EQ(signs_in("alice@accept.test", "password1"), "Email ou mot de passe incorrect");
    // The identity is still the key's: one spelling of it, one account.
    EXPECT_EQ(err("auth_register", register_args("ALICE@accept.test", "alice3", "password3")), kEmailTaken);
    EXPECT_EQ(err("auth_register", register_args("alice3@accept.test", "ALICE", "password3")), kNameTaken);

    // An older client started late adds its unique index of the names again
    // (the name is taken: nothing is added) and counts, then inserts.
    try {
        sql("ALTER TABLE `users` ADD UNIQUE INDEX `uniq_users_username` (`username`)");
        ADD_FAILURE() << "the name was free";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.code(), 1061u) << e.what();
    }
    EXPECT_EQ(uniques(), 0);

    // A later start sends no schema statement: an index taken away meanwhile
    // is not made again.
    sql("ALTER TABLE users DROP INDEX uniq_users_username");
    start();
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
                    "TABLE_NAME = 'users' AND INDEX_NAME = 'uniq_users_username'"),
              0);
}

// A registration as e9e35fa0 and 46ea7002 make one (their
// src/accounts/registration.cpp): a count of the address and of the name
// under the collation, then an insert that their unique indexes may refuse.
// Their insert ran in a transaction step, which runs it again after a
// deadlock or a lock wait lost to the other registration (up to five runs).
bool registered_as_before_the_keys(TestDatabase& database, const std::string& email, const std::string& name) {
    auto conn = database.connect();
    if (conn->query_one("SELECT COUNT(*) FROM users WHERE email = ?", email)->i64(0) > 0) return false;
    if (conn->query_one("SELECT COUNT(*) FROM users WHERE username = ?", name)->i64(0) > 0) return false;
    for (int run = 1;; ++run) {
        try {
            conn->exec(
                "INSERT INTO users (username, nickname, email, password, app_version, trust_score, locale) VALUES "
                "(?, ?, ?, ?, 'e9e35fa0', 100, 'fr')",
                name, name, email, hash_password("password1"));
            return true;
        } catch (const db::DbError& e) {
            if (e.is_duplicate_key()) return false;
            if (!e.is_conflict() || run == 5) throw;
        }
    }
}

// This release started beside clients of e9e35fa0 and 46ea7002, which write
// no row of the releases but claim the loops' turns: the collation's unique
// indexes stay, so a pair of registrations of one identity sent at once
// through an older client and this one, or twice through the older one,
// makes one account; they go once those clients stopped.
TEST_F(IdentityKeysTest, TheCollationsUniqueIndexesStayBesideReleasesThatNameNone) {
    sql("DELETE FROM layout_contractions");
    sql("DELETE FROM client_releases");
    sql("ALTER TABLE users DROP INDEX IF EXISTS uniq_users_email, ADD UNIQUE INDEX uniq_users_email (email), DROP "
        "INDEX IF EXISTS uniq_users_username, ADD UNIQUE INDEX uniq_users_username (username)");
    {
        const auto claimers = [&] {
            return count(
                       "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                       "TABLE_NAME = 'background_task_turns'") == 1
                       ? count(
                             "SELECT COUNT(DISTINCT LEFT(claimed_by, 16)) FROM background_task_turns WHERE "
                             "claimed_by IS NOT NULL")
                       : 0;
        };
        // The oldest holds its turns before the other starts, which then
        // holds the two loops the oldest has not.
        OlderTurnKeeper oldest(database().url(), loops_of_46ea7002());
        ASSERT_TRUE(poll_until([&] { return claimers() == 1; }, std::chrono::seconds(10)));
        OlderTurnKeeper older(database().url(), loops_of_e9e35fa0());
        ASSERT_TRUE(poll_until([&] { return claimers() == 2; }, std::chrono::seconds(10)));
        start();
        EXPECT_EQ(uniques(), 2);
        EXPECT_EQ(count("SELECT COUNT(*) FROM layout_contractions WHERE area = 'users_identity'"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM client_releases WHERE release_name = 'unnamed (loop turns)' AND "
                        "accounts_layout = 1 AND posts_search_layout = 1"),
                  2);

        struct Pair {
            const char* what;
            std::string first_email, first_name, second_email, second_name;
            bool both_older = false;
        };
        const Pair pairs[] = {
            {"one spelling", "race.one@accept.test", "raceone", "race.one@accept.test", "raceone2"},
            {"capitals", "race.two@accept.test", "racetwo", "RACE.Two@accept.test", "racetwo2"},
            {"NFC and NFD", "réce.three@accept.test", "racethree", "réce.three@accept.test", "racethree2"},
            {"one name", "race.four@accept.test", "racefour", "race.four2@accept.test", "RaceFour"},
            {"a double submit through the older client", "race.five@accept.test", "racefive", "race.five@accept.test",
             "racefive", true},
        };
        for (const auto& pair : pairs) {
            SCOPED_TRACE(pair.what);
            sql("DELETE FROM users");
            for (int round = 0; round < 3; ++round) {
                sql("DELETE FROM users");
                sql("DELETE FROM identity_claims");
                std::promise<void> go_promise;
                std::shared_future<void> go = go_promise.get_future().share();
                auto older_one = std::async(std::launch::async, [&, go] {
                    go.wait();
                    return registered_as_before_the_keys(database(), pair.first_email, pair.first_name);
                });
                auto second = std::async(std::launch::async, [&, go] {
                    go.wait();
                    if (pair.both_older)
                        return registered_as_before_the_keys(database(), pair.second_email, pair.second_name);
                    return call("auth_register", register_args(pair.second_email, pair.second_name, "password1")).ok;
                });
                go_promise.set_value();
                const bool a = older_one.get();
                const bool b = second.get();
                EXPECT_NE(a, b);
                EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
                // The one told ok signs in with its password.
                const auto& email = a ? pair.first_email : pair.second_email;
                EXPECT_NE(signs_in(email, "password1").find_first_not_of("0123456789"), 0u);
            }
        }
    }
    // Both stopped, their last claims out of the window: the indexes go.
    sql("UPDATE client_releases SET seen_at = UTC_TIMESTAMP(3) - INTERVAL 2 MINUTE");
    sql("UPDATE background_task_turns SET next_due_at = NOW(3) - INTERVAL 2 MINUTE");
    start();
    EXPECT_EQ(uniques(), 0);
}

// Freshly started clients register accounts from several threads while
// another client brings the schema up: each client's first registration
// sets up the search it indexes the account in, and none of them waits for
// the other's schema change (the lock wait is 5 s) nor is refused.
TEST_F(IdentityKeysTest, AFreshClientsRegistrationsBesideAnotherClientsStartAreServedAtOnce) {
    constexpr int kThreadsEach = 3;
    std::vector<std::unique_ptr<Backend>> clients;
    for (int i = 0; i < 2; ++i) clients.push_back(client_of(database(), 8));
    auto starting = client_of(database(), 4);
    struct Answer {
        std::chrono::steady_clock::duration took{};
        CallResult result;
    };
    std::vector<Answer> answers(2 * kThreadsEach);
    std::vector<std::function<CallResult()>> calls;
    for (int i = 0; i < 2 * kThreadsEach; ++i) {
        calls.push_back([&, i] {
            const auto n = std::to_string(i);
            const auto start = std::chrono::steady_clock::now();
            answers[i].result = test::call(*clients[i % 2], "auth_register",
                                           register_args("fresh" + n + "@accept.test", "fresh" + n, "password1"));
            answers[i].took = std::chrono::steady_clock::now() - start;
            return CallResult{};
        });
    }
    std::string start_failure;
    calls.push_back([&] {
        auto ctx = routine_ctx(*starting);
        try {
            starting->runtime.upkeep.schema(ctx);
        } catch (const std::exception& e) {
            start_failure = e.what();
        }
        return CallResult{};
    });
    race(calls);

    EXPECT_EQ(start_failure, "");
    const auto budget = scaled(std::chrono::milliseconds(2500));
    for (std::size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(answers[i].result.ok) << answers[i].result.error();
        EXPECT_LT(answers[i].took, budget);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE email LIKE 'fresh%'"), 2 * kThreadsEach);
}

// Two accounts whose addresses the column's collation takes for one (an
// accent, ß for ss) are two for the sign-in's lock: 25 wrong passwords on
// either address lock that account at the 11th, and the other still signs
// in with its own.
TEST_F(IdentityKeysTest, TheSignInLockHoldsTheAccountOfTheAddressOnly) {
    struct Case {
        std::string guessed, other;
    };
    const Case cases[] = {
        {"c\u00e9cile.lock@accept.test", "cecile.lock@accept.test"},
        {"cecile.lock@accept.test", "c\u00e9cile.lock@accept.test"},
        {"stra\u00dfe.lock@accept.test", "strasse.lock@accept.test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guessed);
        sql("DELETE FROM users");
        sql("DELETE FROM identity_claims");
        sql("DELETE FROM login_attempts");
        const auto guessed = id_of(register_user(c.guessed, "guessed", "password1"));
        const auto other = id_of(register_user(c.other, "other", "password2"));
        for (int attempt = 1; attempt <= 25; ++attempt) {
            SCOPED_TRACE(attempt);
            const auto answer = signs_in(c.guessed, "wrong-password");
            if (attempt <= 10) {
                EXPECT_EQ(answer, "Email ou mot de passe incorrect");
            } else {
                EXPECT_EQ(answer.rfind("Trop de tentatives \u00e9chou\u00e9es. R\u00e9essaie dans ", 0), 0u) << answer;
            }
        }
        EXPECT_EQ(signs_in(c.guessed, "password1").rfind("Trop de tentatives", 0), 0u);
        EXPECT_EQ(signs_in(c.other, "password2"), other);
        EXPECT_NE(guessed, other);
    }
}

// The reset's new-device cooldown holds from the device of an account whose
// address the collation equates with the victim's: the device is that
// account's, not the victim's, so the reset waits and the password stays.
TEST_F(IdentityKeysTest, TheResetFromALookAlikesDeviceWaits) {
    const std::string victim = "c\u00e9cile.reset@accept.test";
    const std::string look_alike = "cecile.reset@accept.test";
    const auto victim_id = id_of(register_user(victim, "victim", "password1"));
    const auto attacker_id = id_of(register_user(look_alike, "attacker", "password2"));
    sql("INSERT INTO user_known_devices (user_id, device_fp) VALUES (" + attacker_id + ", 'attacker-device')");
    const auto reset = [&](const std::string& email) {
        return err("auth_forgot_password_reset", {{"email", email},
                                                  {"answer", "a guess"},
                                                  {"birthDate", "2000-01-01"},
                                                  {"newPassword", "brand-new-password9"},
                                                  {"deviceFp", "attacker-device"}});
    };
    // The device is the attacker's own: his reset goes on to the answer.
    EXPECT_EQ(reset(look_alike), "R\u00e9ponse incorrecte");
    EXPECT_EQ(reset(victim),
              "Nouvel appareil d\u00e9tect\u00e9. Pour ta s\u00e9curit\u00e9, le reset sera autoris\u00e9 dans 24h. Un "
              "email t'a \u00e9t\u00e9 envoy\u00e9.");
    EXPECT_EQ(reset(victim).rfind(
                  "Nouvel appareil d\u00e9tect\u00e9. D\u00e9lai de s\u00e9curit\u00e9 : r\u00e9essaie dans ", 0),
              0u);
    EXPECT_EQ(signs_in(victim, "password1"), victim_id);
}

}  // namespace
}  // namespace qzn::test

#include <gtest/gtest.h>

#include "accounts/passwords.hpp"
#include "parties/party_chat_tables.hpp"
#include "parties/party_roles.hpp"
#include "schema/bringup.hpp"
#include "social/dm_groups.hpp"
#include "staff/sanctions.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"
#include "support/slow_factor.hpp"
#include "support/source_paths.hpp"
#include "support/tcp_relay.hpp"
#include "support/test_db.hpp"

namespace qzn {
namespace {

using namespace std::chrono_literals;

// A sign-in with a fresh browser challenge.
json login_args(const std::string& email) {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string nonce = std::to_string(now) + ":00112233445566778899aabb";
    return {{"email", email},
            {"password", "motdepasse"},
            {"jsNonce", nonce},
            {"jsToken", sha256_hex(nonce + Settings::from_environment().js_challenge_salt)}};
}

// `url` with another account and password.
std::string with_account(const std::string& url, const std::string& user, const std::string& password) {
    const auto o = db::parse_db_url(url);
    return fmt::format("mysql://{}:{}@{}:{}/{}", user, password, o.host, o.port, o.database);
}

// An account of the test server that exists while this lives, with the
// rights `grants` gives it (none when empty).
class ServerAccount {
public:
    ServerAccount(db::Connection& admin, const std::string& user, const std::string& grants = {})
        : admin_(admin), user_(user) {
        admin_.exec_text("DROP USER IF EXISTS '" + user_ + "'@'%'");
        admin_.exec_text("CREATE USER '" + user_ + "'@'%' IDENTIFIED BY '" + kPassword + "'");
        if (!grants.empty()) admin_.exec_text("GRANT " + grants + " TO '" + user_ + "'@'%'");
    }
    ~ServerAccount() {
        try {
            admin_.exec_text("DROP USER IF EXISTS '" + user_ + "'@'%'");
        } catch (const std::exception&) {
            // The server goes away with the test run anyway.
        }
    }
    static constexpr const char* kPassword = "mot-de-passe-du-test";

private:
    db::Connection& admin_;
    std::string user_;
};

// A client that was running when its database server stopped: its pool and
// its sessions are there, every new connection is refused.
class DatabaseDownTest : public ::testing::Test {
protected:
    void SetUp() override {
        database_ = std::make_unique<test::TestDatabase>("db_down");
        const auto direct = database_->url();
        const auto options = db::parse_db_url(direct);
        relay_ = std::make_unique<test::TcpRelay>(static_cast<int>(options.port));
        const auto port = fmt::format(":{}/", options.port);
        std::string through = direct;
        through.replace(through.find(port), port.size(), fmt::format(":{}/", relay_->port()));
        backend_ = std::make_unique<Backend>([through] { return through; }, 4);
        auto ctx = test::routine_ctx(*backend_);
        ensure_schema_all(ctx);
        auto conn = database_->connect();
        user_ = test::seed_user(*conn, "coupe", "coupe@example.com");
        recipient_ = test::seed_user(*conn, "destinataire", "destinataire@example.com");
        token_ = test::sign_in(*backend_, user_, "coupe");
        conn->exec("INSERT INTO posts (user_id, content) VALUES (?, 'Bonjour')", user_);
        post_id_ = static_cast<std::int64_t>(conn->query_one("SELECT MAX(id) FROM posts")->i64(0));
        before_cut(*conn);
        stop_server();
    }

    // What a test needs from the database while the server is still there.
    virtual void before_cut(db::Connection&) {}
    // How the server goes away once the test's rows are there.
    virtual void stop_server() { relay_->cut(); }

    // The command's answer and how long it took.
    std::pair<test::CallResult, std::chrono::milliseconds> timed(const std::string& name, json args) {
        const auto started = std::chrono::steady_clock::now();
        auto r = test::call(*backend_, name, std::move(args));
        return {r, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)};
    }

    std::unique_ptr<test::TestDatabase> database_;
    std::unique_ptr<test::TcpRelay> relay_;
    std::unique_ptr<Backend> backend_;
    std::int32_t user_ = 0;
    std::int32_t recipient_ = 0;
    std::string token_;
    std::int64_t post_id_ = 0;
};

// The sign-in's upkeep steps each ignore their failure: they must not each
// wait for the server before the login says it is down.
TEST_F(DatabaseDownTest, SignInSaysAtOnceThatTheServerIsDown) {
    const auto [r, took] = timed("auth_login", login_args("coupe@example.com"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error(), db::kDbUnreachable);
    EXPECT_LT(took, 5s);
}

// A client pointed at a database the server lacks, or at one where the base
// schema was never loaded, says which step is missing, in French, at every
// call (never the server's text), and works as soon as the step is done.
TEST(DatabaseNotSetUp, EveryCallNamesTheMissingStep) {
    test::TestDatabase empty("not_set_up", true);
    const auto missing_name = empty.name() + "_absente";
    auto missing_url = empty.url();
    missing_url.replace(missing_url.find(empty.name()), empty.name().size(), missing_name);
    struct Case {
        const char* what;
        std::string url;
        std::string text;
    };
    // An account the server does not know, a known one with another
    // password, and one that signs in but holds no right on the database
    // (as with a misspelt database name): the server refuses each with its
    // own English text.
    const auto admin = empty.connect();
    const auto known_user = db::parse_db_url(empty.url()).user;
    const auto stranger = fmt::format("qzt_inconnu_{}", ::getpid());
    const auto rightless = fmt::format("qzt_sans_droits_{}", ::getpid());
    const ServerAccount without_rights(*admin, rightless);
    const Case cases[] = {
        {"no database", missing_url, fmt::format(fmt::runtime(db::kDbMissing), missing_name)},
        {"no such account", with_account(empty.url(), stranger, "motdepasse"),
         fmt::format(fmt::runtime(db::kDbAccountRefused), stranger)},
        {"wrong password", with_account(empty.url(), known_user, "pas-le-bon"),
         fmt::format(fmt::runtime(db::kDbAccountRefused), known_user)},
        {"no rights on the database", with_account(empty.url(), rightless, ServerAccount::kPassword),
         fmt::format(fmt::runtime(db::kDbNoGrants), rightless, empty.name())},
        {"no base schema", empty.url(), fmt::format(fmt::runtime(db::kDbWithoutSchema), empty.name())},
    };
    const auto login = login_args("personne@example.com");
    std::vector<std::unique_ptr<Backend>> clients;
    for (const auto& c : cases) {
        clients.push_back(std::make_unique<Backend>([url = c.url] { return url; }, 2));
        // A sign-in, and figures that would otherwise read as zeros.
        for (const auto& [command, args] : {std::pair<const char*, json>{"auth_login", login},
                                            std::pair<const char*, json>{"transparency_stats", json::object()}}) {
            for (int call = 0; call < 2; ++call) {
                const auto r = test::call(*clients.back(), command, args);
                EXPECT_FALSE(r.ok) << c.what << ": " << command;
                EXPECT_EQ(r.error(), c.text) << c.what << ": " << command << ", call " << call;
            }
        }
    }
    // Once the operator loads the base schema, the running client serves.
    test::load_sql_file(*empty.connect(), test::source_dir() + "/db/schema.sql");
    const auto r = test::call(*clients.back(), "auth_login", login);
    EXPECT_EQ(r.error().find("Connexion base de données"), std::string::npos) << r.error();
}

// A database dropped under a running client, made again, then given its
// base schema: meanwhile every call names the step that is missing (never
// the server's "Table doesn't exist"), and once the schema is back the
// client serves without a restart, its schema steps (late columns, module
// tables) run again.
TEST(DatabaseNotSetUp, ADatabaseMadeAgainServesWithoutARestart) {
    ::setenv("QZN_PWNED_RANGE_URL", "http://127.0.0.1:1", 1);
    ::setenv("QZN_PUBLIC_IP_URL", "http://127.0.0.1:1", 1);
    test::TestDatabase database("made_again");
    const auto name = database.name();
    Backend client([url = database.url()] { return url; }, 2);
    int registrations = 0;
    const auto register_args = [&] {
        const auto pseudo = fmt::format("joueur{}", ++registrations);
        auto args = login_args(pseudo + "@example.com");
        args["pseudo"] = pseudo;
        args["password"] = "un mot de passe " + pseudo;
        return args;
    };
    const auto registered = [&] {
        const auto r = test::call(client, "auth_register", register_args());
        EXPECT_TRUE(r.ok) << r.error();
        return r.ok ? r.value.value("token", std::string()) : std::string();
    };
    const auto calls = [&](const std::string& token) {
        return std::vector<std::pair<const char*, json>>{
            {"auth_register", register_args()},
            {"privacy_get", {{"token", token}}},
            {"presence_heartbeat", {{"token", token}}},
        };
    };
    const auto token = registered();
    ASSERT_FALSE(token.empty());

    auto admin = database.connect();
    struct Phase {
        const char* what;
        std::string statement;
        std::string text;
    };
    const Phase phases[] = {
        {"dropped", "DROP DATABASE `" + name + "`", fmt::format(fmt::runtime(db::kDbMissing), name)},
        {"made again without its schema",
         "CREATE DATABASE `" + name + "` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci",
         fmt::format(fmt::runtime(db::kDbWithoutSchema), name)},
    };
    for (const auto& phase : phases) {
        admin->exec_text(phase.statement);
        for (const auto& [command, args] : calls(token)) {
            for (int call = 0; call < 2; ++call) {
                const auto r = test::call(client, command, args);
                EXPECT_FALSE(r.ok) << phase.what << ": " << command;
                EXPECT_EQ(r.error(), phase.text) << phase.what << ": " << command << ", call " << call;
            }
        }
    }

    test::load_sql_file(*database.connect(), test::source_dir() + "/db/schema.sql");
    const auto again = registered();
    ASSERT_FALSE(again.empty());
    for (const auto& [command, args] : calls(again)) {
        const auto r = test::call(client, command, args);
        EXPECT_TRUE(r.ok) << "schema back: " << command << ": " << r.error();
    }
}

// A sanction that cannot be read keeps the text back without telling the
// author that he is barred.
TEST_F(DatabaseDownTest, SanctionChecksDoNotAccuseTheAuthor) {
    const std::pair<const char*, json> cases[] = {
        {"posts_create", {{"token", token_}, {"content", "Bonjour"}, {"scope", "world"}}},
        {"posts_comment_create", {{"token", token_}, {"postId", post_id_}, {"content", "Merci"}}},
    };
    for (const auto& [command, args] : cases) {
        const auto [r, took] = timed(command, args);
        EXPECT_FALSE(r.ok) << command;
        EXPECT_NE(r.error(), kBannedFromPosting) << command;
        EXPECT_NE(r.error().find(db::kDbUnreachable), std::string::npos) << command << ": " << r.error();
        EXPECT_LT(took, 5s) << command;
    }
}

// A block or a message policy that cannot be read keeps the message back,
// and the sender reads that the server is unreachable, not that the
// recipient refuses him.
TEST_F(DatabaseDownTest, MessageChecksDoNotAccuseTheRecipient) {
    const auto r =
        test::call(*backend_, "dm_send", {{"token", token_}, {"recipientId", recipient_}, {"content", "Salut"}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error(), db::kDbUnreachable);
}

// A client whose user holds his rights in the database: the owner of a
// group with a member, the host of a party of that group with its roles and
// a channel category, a member of a group conversation, a moderation staff
// member.
class DatabaseDownChecksTest : public DatabaseDownTest {
protected:
    void before_cut(db::Connection& conn) override {
        conn.exec("INSERT INTO `groups` (id, name, created_by) VALUES (?, 'Coupure', ?)", kGroup, user_);
        conn.exec("INSERT INTO group_members (group_id, user_id, role) VALUES (?, ?, 'owner'), (?, ?, 'member')",
                  kGroup, user_, kGroup, recipient_);
        party_id_ = static_cast<std::int64_t>(
            conn.exec("INSERT INTO group_parties (group_id, host_user_id, title, capacity, public_code) VALUES (?, ?, "
                      "'Soirée', 4, 'COUPURE1')",
                      kGroup, user_)
                .last_insert_id);
        conn.exec("INSERT INTO group_party_members (party_id, user_id) VALUES (?, ?), (?, ?)", party_id_, user_,
                  party_id_, recipient_);
        auto ctx = test::routine_ctx(*backend_);
        ensure_party_roles_tables(ctx);
        seed_default_party_roles(conn, party_id_, user_);
        member_role_id_ = conn.query_one("SELECT id FROM party_roles WHERE party_id = ? AND name = ?", party_id_,
                                         kPartyMemberRoleName)
                              ->i64(0);
        ensure_party_chat_tables(ctx);
        category_id_ = static_cast<std::int64_t>(
            conn.exec("INSERT INTO party_channel_categories (party_id, name) VALUES (?, 'Salons')", party_id_)
                .last_insert_id);
        ensure_dm_group_tables(ctx);
        conversation_id_ = static_cast<std::int64_t>(
            conn.exec("INSERT INTO dm_groups (name, owner_id) VALUES ('Coupure', ?)", user_).last_insert_id);
        conn.exec("INSERT INTO dm_group_members (group_id, user_id) VALUES (?, ?)", conversation_id_, user_);
        conn.exec("UPDATE users SET staff_role = 'moderation' WHERE id = ?", user_);
        // Each reading command runs once while the server is there: the
        // tables it makes on its first call exist, and it answers the user.
        for (const auto& c : cases()) {
            if (c.read_only) {
                EXPECT_TRUE(test::call(*backend_, c.command, c.args).ok) << c.command;
            }
        }
        for (const auto& [command, args] : reads()) EXPECT_TRUE(test::call(*backend_, command, args).ok) << command;
    }

    struct Case {
        const char* command;
        json args;
        bool read_only;
    };
    std::vector<Case> cases() const {
        const json group = {{"token", token_}, {"groupId", kGroup}};
        const json party = {{"token", token_}, {"partyId", party_id_}};
        return {
            {"group_about", group, true},
            {"channels_list", group, true},
            {"channel_categories_list", group, true},
            {"group_activity_feed", group, true},
            {"group_kick_member",
             {{"token", token_}, {"groupId", kGroup}, {"userId", std::to_string(recipient_)}},
             false},
            {"group_tournament_matches", party, true},
            {"party_category_rename", {{"token", token_}, {"categoryId", category_id_}, {"name", "Vocaux"}}, false},
            {"party_role_assign",
             {{"token", token_}, {"roleId", member_role_id_}, {"targetUserId", recipient_}},
             false},
            {"dm_group_messages_list", {{"token", token_}, {"groupId", conversation_id_}}, true},
            {"admin_list_users", {{"token", token_}}, true},
        };
    }

    // Searches, counters and lists that leave out what a failed statement
    // would have given them: each finds something here while the server is
    // there ("cou" matches the user, his group, party and post).
    std::vector<std::pair<const char*, json>> reads() const {
        return {
            {"search_global", {{"query", "cou"}, {"limit", 5}}},
            {"search_global", {{"query", ""}}},
            {"search_global", {{"query", "#cou"}}},
            {"universal_search", {{"query", "cou"}}},
            {"profile_stats", {{"targetUserId", user_}}},
            {"profile_viewers", {{"token", token_}, {"profileUserId", user_}}},
            {"group_invite_list", {{"token", token_}, {"groupId", kGroup}}},
            {"globe_stats", json::object()},
        };
    }

    static constexpr const char* kGroup = "C0UPURE00001";
    std::int64_t party_id_ = 0;
    std::int64_t conversation_id_ = 0;
    std::int64_t member_role_id_ = 0;
    std::int64_t category_id_ = 0;
};

// A right, a membership, a rank, a role or the party of a category or of a
// role that cannot be read refuses no one: the user who holds it reads that
// the server is unreachable, not that he is no member, no moderator or no
// staff, nor that the party's category or role is gone.
TEST_F(DatabaseDownChecksTest, UnreadRightsSayTheServerIsUnreachable) {
    for (const auto& c : cases()) {
        const auto r = test::call(*backend_, c.command, c.args);
        EXPECT_FALSE(r.ok) << c.command;
        EXPECT_EQ(r.error(), db::kDbUnreachable) << c.command;
    }
}

// A search, a counter or a list whose read met the lost server fails with
// its sentence: it never answers that nothing matches, that the user has no
// posts, friends or viewers, or that a group has no invite codes.
TEST_F(DatabaseDownChecksTest, ReadsThatMetTheLostServerNeverAnswerEmpty) {
    for (const auto& [command, args] : reads()) {
        const auto r = test::call(*backend_, command, args);
        EXPECT_FALSE(r.ok) << command << " " << args.dump() << " answered " << r.value.dump();
        if (!r.ok) {
            EXPECT_EQ(r.error(), db::kDbUnreachable) << command << " " << args.dump();
        }
    }
}

// The same client while its server stops answering without closing anything
// (a paused process, a frozen host): each test freezes it when it needs.
class DatabaseFrozenChecksTest : public DatabaseDownChecksTest {
protected:
    void stop_server() override {}
};

// A right, a membership or a change read on a connection opened before the
// server stopped answering: the user reads the sentence once the
// statement's bound has passed, not when the server comes back.
TEST_F(DatabaseFrozenChecksTest, ACallOnAPausedServerAnswersWithinTheStatementBound) {
    const json group = {{"token", token_}, {"groupId", kGroup}};
    const std::pair<const char*, json> cases[] = {
        {"group_about", group},
        {"group_kick_member", {{"token", token_}, {"groupId", kGroup}, {"userId", std::to_string(recipient_)}}},
        {"admin_list_users", {{"token", token_}}},
    };
    for (const auto& [command, args] : cases) {
        relay_->thaw();
        // The pool's connection is opened, and used, before the server stops.
        ASSERT_TRUE(test::poll_until([&] { return test::call(*backend_, "group_about", group).ok; }, 10s)) << command;
        ASSERT_TRUE(test::pool_at_rest(*backend_)) << command;
        relay_->freeze();
        const auto [r, took] = timed(command, args);
        relay_->thaw();
        EXPECT_FALSE(r.ok) << command;
        EXPECT_EQ(r.error(), db::kDbUnreachable) << command;
        EXPECT_GE(took, db::kStatementTimeout - 1s) << command;
        EXPECT_LT(took, test::scaled(db::kStatementTimeout + 10s)) << command;
    }
}

// Whichever step met the lost server (a statement of a list, a module's
// own step), the user reads the server's sentence alone: no statement, no
// step name before it.
TEST_F(DatabaseDownTest, ListsAnswerTheSentenceWithoutTheirStep) {
    const std::pair<const char*, json> cases[] = {
        {"friends_list", {{"token", token_}}},
        {"friend_requests_outgoing", {{"token", token_}}},
        {"friend_requests_incoming", {{"token", token_}}},
        {"group_party_members", {{"token", token_}, {"partyId", 1}}},
        {"notifications_list", {{"token", token_}}},
        // Figures and a heartbeat that met the lost server: never zeros, never
        // a heartbeat said recorded.
        {"transparency_stats", json::object()},
        {"presence_heartbeat", {{"token", token_}}},
    };
    for (const auto& [command, args] : cases) {
        const auto [r, took] = timed(command, args);
        EXPECT_FALSE(r.ok) << command;
        EXPECT_EQ(r.error(), db::kDbUnreachable) << command;
    }
}

}  // namespace
}  // namespace qzn

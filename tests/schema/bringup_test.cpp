#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "app/startup.hpp"
#include "core/client_releases.hpp"
#include "core/db_steps.hpp"
#include "core/derived_columns.hpp"
#include "core/errors.hpp"
#include "core/group_member_counts.hpp"
#include "core/schema_changes.hpp"
#include "schema/bringup.hpp"
#include "schema/migrations.hpp"
#include "support/call.hpp"
#include "support/schema_change_counters.hpp"
#include "support/test_db.hpp"

namespace qzn {
namespace {

const std::vector<std::string> kSixVersions = {"v1_0_0_init",      "v1_1_0_groupes",       "v1_2_0_friendships",
                                               "v1_5_0_media_hub", "v1_6_0_tickets_trust", "v1_6_0_tv_channels"};

// Tables the migrations create; every one must exist after a first bring-up.
const std::vector<std::string> kMigrationTables = {
    "schema_migrations",  "post_bookmarks",      "gems_ledger",      "notifications",    "subscriptions",
    "user_games",         "activity_stats",      "journal_qrcodes",  "group_banners",    "group_games",
    "group_member_roles", "user_nicknames",      "user_emoticons",   "dm_messages_v2",   "group_admin_perms",
    "group_categories",   "friendships",         "journals",         "journal_chapters", "articles",
    "watch_parties",      "watch_party_viewers", "highlights",       "video_channels",   "videos_published",
    "user_ip_seen",       "tv_channels",         "tv_channel_items",
};

class BringUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        database_ = std::make_unique<test::TestDatabase>(info->name());
        conn_ = database_->connect();
        backend_ = new_backend();
    }

    std::unique_ptr<Backend> new_backend() const {
        const std::string url = database_->url();
        return std::make_unique<Backend>([url] { return url; }, 1);
    }

    // Runs the bring-up in `backend`; answers the error text, or "" on success.
    static std::string bring_up(Backend& backend) {
        Ctx ctx(backend.runtime, "schema_test");
        try {
            ensure_schema_all(ctx);
            return "";
        } catch (const CommandError& e) {
            return e.what();
        }
    }

    std::vector<std::string> recorded_versions() const {
        std::vector<std::string> out;
        for (const auto& row : conn_->query("SELECT version FROM schema_migrations ORDER BY version")) {
            out.push_back(row.str(0));
        }
        return out;
    }

    std::set<std::string> tables() const {
        std::set<std::string> out;
        for (const auto& row :
             conn_->query("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()")) {
            out.insert(row.str(0));
        }
        return out;
    }

    std::string column_type(std::string_view table, std::string_view column) const {
        auto row = conn_->query_one(
            "SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? "
            "AND COLUMN_NAME = ?",
            table, column);
        return row ? row->str(0) : "";
    }

    bool has_index(std::string_view table, std::string_view index) const {
        return conn_
                   ->query(
                       "SELECT 1 FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? "
                       "AND INDEX_NAME = ?",
                       table, index)
                   .size() > 0;
    }

    // The schema changes a back end's connections sent, every connection its
    // pool opened counting its own statements.
    static std::vector<std::string> schema_changes_sent(Backend& backend) {
        auto pool = backend.runtime.pool.get();
        EXPECT_EQ(pool->idle_count(), pool->size());
        std::vector<db::PooledConnection> all;
        for (unsigned i = pool->size(); i > 0; --i) all.push_back(pool->acquire());
        test::StatementCounters sent;
        for (auto& conn : all)
            for (const auto& [name, count] : test::statement_counters(*conn, "SESSION")) sent[name] += count;
        return test::schema_changes_between({}, sent);
    }

    // A client of a release before the identity keys runs beside: the
    // collation's unique index of the names is still the one it relies on,
    // and is made (or not) as it was before those keys.
    void older_client_runs() const {
        Ctx ctx(backend_->runtime, "schema_test");
        ensure_client_releases(ctx);
        conn_->exec_text(
            "INSERT INTO client_releases (client_key, release_name, posts_search_layout, started_at, seen_at) VALUES "
            "(REPEAT('a', 32), 'older', 2, UTC_TIMESTAMP(3), UTC_TIMESTAMP(3))");
    }
    std::int64_t insert_user(std::string_view username, std::string_view email) const {
        return static_cast<std::int64_t>(
            conn_->exec("INSERT INTO users (username, email, password) VALUES (?, ?, 'x')", username, email)
                .last_insert_id);
    }

    std::unique_ptr<test::TestDatabase> database_;
    std::unique_ptr<db::Connection> conn_;
    std::unique_ptr<Backend> backend_;
};

TEST_F(BringUpTest, FreshDatabaseRecordsSixVersionsAndCreatesEveryTable) {
    const auto owner = insert_user("patron", db::owner_email());
    const auto player = insert_user("joueur", "joueur@example.com");
    // A server left at its default collation: tables that name none would
    // not join with `groups` on group ids.
    conn_->exec_text("ALTER DATABASE `" + database_->name() + "` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci");

    ASSERT_EQ(bring_up(*backend_), "");
    EXPECT_EQ(recorded_versions(), kSixVersions);
    const auto present = tables();
    for (const auto& t : kMigrationTables) EXPECT_TRUE(present.count(t)) << t;
    EXPECT_TRUE(backend_->runtime.ensured.is_ensured("schema_all"));

    // Late columns and index of users.
    EXPECT_EQ(column_type("users", "locale"), "varchar(8)");
    EXPECT_EQ(column_type("users", "twofa_secret"), "varchar(64)");
    EXPECT_EQ(column_type("users", "twofa_login_required"), "tinyint(1)");
    EXPECT_EQ(column_type("users", "twofa_recovery_enabled"), "tinyint(1)");
    EXPECT_EQ(column_type("users", "tier"), "enum('normal','contributor','official','owner')");
    EXPECT_TRUE(has_index("users", "uniq_users_username"));

    // Data steps: trust reset (new accounts start lower), owner promoted,
    // nicknames filled.
    auto row = conn_->query_one("SELECT tier, trust_score, gems, nickname FROM users WHERE id = ?", owner);
    EXPECT_EQ(row->str(0), "owner");
    EXPECT_EQ(row->i32(1), 100);
    EXPECT_EQ(row->i32(2), 0);
    EXPECT_EQ(row->str(3), "patron");
    row = conn_->query_one("SELECT tier, trust_score FROM users WHERE id = ?", player);
    EXPECT_EQ(row->str(0), "normal");
    EXPECT_EQ(row->i32(1), 100);

    // Group ids are text and join with `groups` without a collation clash.
    for (const char* table : {"group_banners", "group_games", "group_member_roles", "group_admin_perms",
                              "group_categories", "watch_parties"}) {
        auto column = conn_->query_one(
            "SELECT COLUMN_TYPE, COLLATION_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
            "TABLE_NAME = ? AND COLUMN_NAME = 'group_id'",
            table);
        ASSERT_TRUE(column) << table;
        EXPECT_EQ(column->str(0), "varchar(64)") << table;
        EXPECT_EQ(column->str(1), "utf8mb4_unicode_ci") << table;
    }
    conn_->exec_text("INSERT INTO `groups` (id, name) VALUES ('0A1B2C3D4E5F', 'Escouade')");
    conn_->exec_text("INSERT INTO group_games (group_id, game) VALUES ('0A1B2C3D4E5F', 'cs2')");
    conn_->exec_text(
        "INSERT INTO group_member_roles (group_id, user_id, game, role) VALUES ('0A1B2C3D4E5F', 1, 'cs2', 'igl')");
    EXPECT_EQ(conn_
                  ->query("SELECT g.name FROM `groups` g JOIN group_games gg ON gg.group_id = g.id "
                          "JOIN group_member_roles r ON r.group_id = g.id")
                  .size(),
              1u);
}

TEST_F(BringUpTest, SecondRunInProcessRunsNoSql) {
    ASSERT_EQ(bring_up(*backend_), "");
    conn_->exec_text("DROP TABLE schema_migrations");
    EXPECT_EQ(bring_up(*backend_), "");
    EXPECT_FALSE(tables().count("schema_migrations"));
}

// A client starting on a database that another client brought up finds every
// table, column and index in place and sends no schema change: on a cluster
// each one runs on every node, and one that fails fails on each of them.
TEST_F(BringUpTest, AStartOnABroughtUpDatabaseSendsNoSchemaChange) {
    ASSERT_EQ(bring_up(*backend_), "");
    // The first start made the schema: its changes are counted.
    EXPECT_NE(schema_changes_sent(*backend_), std::vector<std::string>{});
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        auto next_process = new_backend();
        ASSERT_EQ(bring_up(*next_process), "");
        EXPECT_EQ(schema_changes_sent(*next_process), std::vector<std::string>{});
    }
}

// The first calls of the commands whose queue or catalogue reads an index of
// `groups` find it made by the bring-up, with the columns it holds: a schema
// change sent while other clients read that table interrupts their reads, on
// every node of a cluster.
TEST_F(BringUpTest, FirstCallsOnABroughtUpDatabaseSendNoSchemaChange) {
    ASSERT_EQ(bring_up(*backend_), "");
    EXPECT_TRUE(has_index("groups", "idx_groups_official_status"));
    const auto staff = static_cast<std::int32_t>(insert_user("revue", "revue@example.com"));
    // A staff role that the next start keeps: an owner role without the
    // owner's address is taken back there.
    conn_->exec("UPDATE users SET staff_role = 'moderation' WHERE id = ?", staff);
    auto next_process = new_backend();
    ASSERT_EQ(bring_up(*next_process), "");
    const auto token = generate_session_token();
    insert_session(*next_process->runtime.states.find<SessionState>(), token, staff, "revue");
    const char* const commands[] = {"group_official_requests_list", "groups_list_my_official_games"};
    for (const auto* command : commands) {
        const auto r = test::call(*next_process, command, {{"token", token}});
        EXPECT_TRUE(r.ok) << command << ": " << r.error();
    }
    EXPECT_EQ(schema_changes_sent(*next_process), std::vector<std::string>{});
}

// No generated column that an index holds is virtual: the server computes
// such a column again whenever it purges an old version of a row. A
// database whose columns an older client made virtual has them made stored
// at the next start, once, each table in one statement, and the start
// after that sends nothing.
// The look-up columns of the core tables are plain ones that triggers keep
// (a stored generated column would be added by a copy of the table); the
// rows written before the bring-up get theirs from the background fill.
// Those that an older client made virtual stay so: the client never copies
// a core table. Other tables' indexed virtual columns are made stored once.
TEST_F(BringUpTest, LookUpColumnsAreKeptByTriggersAndCoreTablesAreNeverCopied) {
    const auto early = insert_user("ancien", "ancien@example.com");
    conn_->exec("UPDATE users SET app_version = 'x' WHERE id = ?", early);
    conn_->exec_text("INSERT INTO posts (user_id, content, city, country) VALUES (1, 'avant', ' Lyon ', 'France')");
    conn_->exec_text("INSERT INTO `groups` (id, name) VALUES ('0A1B2C3D4E5F', 'Rocket League: Pros')");
    ASSERT_EQ(bring_up(*backend_), "");
    const auto indexed_virtual = [&] {
        std::vector<std::string> out;
        for (const auto& row : conn_->query(
                 "SELECT DISTINCT CONCAT(c.TABLE_NAME, '.', c.COLUMN_NAME) FROM information_schema.COLUMNS c JOIN "
                 "information_schema.STATISTICS s ON s.TABLE_SCHEMA = c.TABLE_SCHEMA AND s.TABLE_NAME = c.TABLE_NAME "
                 "AND s.COLUMN_NAME = c.COLUMN_NAME WHERE c.TABLE_SCHEMA = DATABASE() AND c.EXTRA LIKE '%VIRTUAL%' "
                 "ORDER BY 1"))
            out.push_back(row.str(0));
        return out;
    };
    EXPECT_EQ(indexed_virtual(), std::vector<std::string>{});
    const auto generated = conn_->query_one(
        "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND COLUMN_NAME IN "
        "('city_key', 'department_key', 'country_key', 'last_city_key', 'last_country_key', "
        "'last_country_code_key', 'party_name_slug') AND EXTRA LIKE '%GENERATED%'");
    EXPECT_EQ(generated->i64(0), 0);
    // Written now, by whoever: the triggers fill the columns.
    conn_->exec_text(
        "INSERT INTO posts (user_id, content, city, department, country) VALUES (1, 'après', ' Paris', "
        "'Nord ', ' FRANCE ')");
    conn_->exec("UPDATE users SET last_city = ' Lille ', last_country_code = ' fr' WHERE id = ?", early);
    conn_->exec_text("INSERT INTO `groups` (id, name) VALUES ('0A1B2C3D4E60', 'Don''t Starve')");
    EXPECT_EQ(conn_
                  ->query_one("SELECT CONCAT_WS('|', city_key, department_key, country_key) FROM posts WHERE "
                              "content = 'après'")
                  ->str(0),
              "paris|nord|france");
    EXPECT_EQ(
        conn_->query_one("SELECT CONCAT_WS('|', last_city_key, last_country_code_key) FROM users WHERE id = ?", early)
            ->str(0),
        "Lille|FR");
    EXPECT_EQ(conn_->query_one("SELECT party_name_slug FROM `groups` WHERE id = '0A1B2C3D4E60'")->str(0),
              "dont-starve");
    // Written before: a small table's are filled at once.
    EXPECT_EQ(conn_->query_one("SELECT city_key FROM posts WHERE content = 'avant'")->str(0), "lyon");
    EXPECT_EQ(conn_->query_one("SELECT party_name_slug FROM `groups` WHERE id = '0A1B2C3D4E5F'")->str(0),
              "rocket-league-pros");
    EXPECT_EQ(conn_->query_one("SELECT COUNT(*) FROM derived_column_fills WHERE done = 0")->i64(0), 0);
    // A platform's, by the background loop's passes.
    conn_->exec_text("DROP TRIGGER posts_place_keys_on_insert");
    conn_->exec_text("DROP TRIGGER posts_place_keys_on_update");
    conn_->exec_text("UPDATE posts SET city_key = NULL, department_key = NULL, country_key = NULL");
    conn_->exec_text("UPDATE derived_column_fills SET done = 0, last_key = NULL WHERE name = 'posts_place_keys'");
    {
        Ctx ctx(backend_->runtime, "schema_test");
        fill_derived_columns(ctx);
    }
    EXPECT_EQ(conn_->query_one("SELECT GROUP_CONCAT(city_key ORDER BY id) FROM posts")->str(0), "lyon,paris");
    EXPECT_EQ(conn_->query_one("SELECT COUNT(*) FROM derived_column_fills WHERE done = 0")->i64(0), 0);

    // The columns as an older client made them.
    conn_->exec_text(
        "ALTER TABLE posts DROP INDEX idx_posts_city_key, DROP INDEX idx_posts_department_key, DROP INDEX "
        "idx_posts_country_key, DROP COLUMN city_key, DROP COLUMN department_key, DROP COLUMN country_key, ADD COLUMN "
        "city_key VARCHAR(128) AS (LOWER(TRIM(city))) VIRTUAL, ADD COLUMN department_key VARCHAR(128) AS "
        "(LOWER(TRIM(department))) VIRTUAL, ADD COLUMN country_key VARCHAR(128) AS (LOWER(TRIM(country))) VIRTUAL, "
        "ADD INDEX idx_posts_city_key (city_key, created_at), ADD INDEX idx_posts_department_key (department_key, "
        "created_at), ADD INDEX idx_posts_country_key (country_key, created_at)");
    conn_->exec_text(
        "ALTER TABLE group_parties DROP INDEX idx_party_public_live, DROP INDEX idx_party_public_game_live, DROP "
        "INDEX idx_party_group_live, DROP COLUMN live, ADD COLUMN live TINYINT(1) AS (status <> 'ended') VIRTUAL, "
        "ADD INDEX idx_party_public_live (visibility, live, created_at), ADD INDEX idx_party_public_game_live "
        "(visibility, game_slug, live, created_at), ADD INDEX idx_party_group_live (group_id, live, created_at)");
    EXPECT_EQ(indexed_virtual().size(), 4U);

    auto older = new_backend();
    ASSERT_EQ(bring_up(*older), "");
    EXPECT_EQ(schema_changes_sent(*older), std::vector<std::string>{"Com_alter_table +1"});
    EXPECT_EQ(indexed_virtual(),
              (std::vector<std::string>{"posts.city_key", "posts.country_key", "posts.department_key"}));
    for (const auto& [table, index] :
         {std::pair{"posts", "idx_posts_country_key"}, std::pair{"group_parties", "idx_party_public_game_live"}})
        EXPECT_TRUE(has_index(table, index)) << index;
    auto next = new_backend();
    ASSERT_EQ(bring_up(*next), "");
    EXPECT_EQ(schema_changes_sent(*next), std::vector<std::string>{});
}

// The core tables hold the platform's rows before the first start: the
// bring-up changes them in place (the server's own table id stays) and
// sends each change to them with an algorithm that holds none of their
// writes; a change the server could only make by a copy is not sent.
TEST_F(BringUpTest, CoreTablesAreChangedInPlaceAndNeverByACopy) {
    const auto table_ids = [&] {
        std::map<std::string, std::int64_t> out;
        for (const auto& row : conn_->query(
                 "SELECT NAME, TABLE_ID FROM information_schema.INNODB_SYS_TABLES WHERE NAME LIKE CONCAT(DATABASE(), "
                 "'/%')"))
            out[row.str(0).substr(row.str(0).find('/') + 1)] = row.i64(1);
        return out;
    };
    // Enough rows for the changes to go out in their online forms, which a
    // small table does not need.
    const auto rows = kSmallCoreTableRows + 5000;
    conn_->exec(
        "INSERT INTO users (username, email, password) SELECT CONCAT('u', seq), CONCAT('u', seq, '@x.test'), "
        "'x' FROM seq_1_to_100000 WHERE seq <= ?",
        rows);
    conn_->exec(
        "INSERT INTO posts (user_id, content, city) SELECT seq, 'avant', 'Lyon' FROM seq_1_to_100000 WHERE "
        "seq <= ?",
        rows);
    conn_->exec(
        "INSERT INTO `groups` (id, name) SELECT CONCAT('G', seq), CONCAT('g', seq) FROM seq_1_to_100000 "
        "WHERE seq <= ?",
        rows);
    conn_->exec_text("ANALYZE TABLE users, posts, `groups`");
    const auto before = table_ids();
    ASSERT_EQ(bring_up(*backend_), "");
    const auto after = table_ids();
    for (const auto& [table, id] : before) {
        ASSERT_TRUE(is_core_table(table)) << table;
        EXPECT_EQ(after.at(table), id) << table << " was rebuilt";
    }
    EXPECT_EQ(before.size(), 12U);

    auto conn = database_->connect();
    struct Case {
        const char* sql;
        bool sent;
    };
    const Case cases[] = {
        {"ALTER TABLE posts ADD COLUMN IF NOT EXISTS probe_a INT NULL", true},
        {"CREATE INDEX IF NOT EXISTS idx_probe_a ON posts (probe_a)", true},
        {"ALTER TABLE posts ADD FULLTEXT INDEX ft_probe (content)", false},
        {"ALTER TABLE posts ADD COLUMN probe_b INT AS (likes + 1) PERSISTENT", false},
        {"ALTER TABLE posts MODIFY COLUMN media_type VARCHAR(8) NOT NULL DEFAULT 'none'", false},
        {"ALTER TABLE `groups` ADD COLUMN probe_c INT NULL AFTER `name`", true},
    };
    for (const auto& c : cases) {
        const auto posts_id = table_ids().at("posts");
        bool sent = true;
        try {
            exec_online_change(*conn, c.sql);
        } catch (const BlockingChange&) {
            sent = false;
        }
        EXPECT_EQ(sent, c.sent) << c.sql;
        EXPECT_EQ(table_ids().at("posts"), posts_id) << c.sql;
    }
    EXPECT_FALSE(has_index("posts", "ft_probe"));
    EXPECT_EQ(column_type("posts", "media_type"), "varchar(16)");
    // Any other table takes the change as it comes.
    exec_online_change(*conn, "ALTER TABLE post_comments ADD FULLTEXT INDEX ft_probe (content)");
    EXPECT_TRUE(has_index("post_comments", "ft_probe"));
}

TEST_F(BringUpTest, NewProcessSkipsRecordedMigrations) {
    ASSERT_EQ(bring_up(*backend_), "");
    const auto uid = insert_user("ana", "ana@example.com");
    conn_->exec("UPDATE users SET gems = 42, trust_score = 12 WHERE id = ?", uid);
    conn_->exec("INSERT INTO notifications (user_id, kind, title) VALUES (?, 'info', 'Bonjour')", uid);

    auto next_process = new_backend();
    ASSERT_EQ(bring_up(*next_process), "");
    auto row = conn_->query_one("SELECT gems, trust_score FROM users WHERE id = ?", uid);
    EXPECT_EQ(row->i32(0), 42);
    EXPECT_EQ(row->i32(1), 12);
    EXPECT_EQ(conn_->query("SELECT id FROM notifications").size(), 1u);
    EXPECT_EQ(recorded_versions(), kSixVersions);
}

TEST_F(BringUpTest, RerunAfterFailureResumes) {
    // A banner table from elsewhere without the accent column: the second
    // migration cannot place its new column and stops there.
    conn_->exec_text("CREATE TABLE group_banners (group_id VARCHAR(64) NOT NULL PRIMARY KEY)");
    const auto error = bring_up(*backend_);
    EXPECT_EQ(error.rfind("v1_1_0_groupes stmt failed [ALTER TABLE `group_banners` ADD COLUMN IF NOT EXISTS "
                          "`theme_text_hex` VARCHAR(16]: ",
                          0),
              0u)
        << error;
    EXPECT_EQ(recorded_versions(), std::vector<std::string>{"v1_0_0_init"});
    EXPECT_FALSE(backend_->runtime.ensured.is_ensured("schema_all"));

    conn_->exec_text("ALTER TABLE group_banners ADD COLUMN theme_accent VARCHAR(16) NULL");
    EXPECT_EQ(bring_up(*backend_), "");
    EXPECT_EQ(recorded_versions(), kSixVersions);
    EXPECT_TRUE(backend_->runtime.ensured.is_ensured("schema_all"));
}

TEST_F(BringUpTest, DuplicateUsernamesSkipTheUniqueIndex) {
    older_client_runs();
    insert_user("twin", "a@example.com");
    insert_user("twin", "b@example.com");
    insert_user("solo", "c@example.com");
    testing::internal::CaptureStderr();
    const auto error = bring_up(*backend_);
    const auto log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, "");
    EXPECT_NE(log.find("[migrations] ⚠️ 1 pseudo(s) en doublon dans `users` — index UNIQUE non posé. Le check "
                       "applicatif reste actif. Nettoyer manuellement puis relancer pour verrouiller l'unicité."),
              std::string::npos)
        << log;
    EXPECT_FALSE(has_index("users", "uniq_users_username"));
    EXPECT_EQ(recorded_versions(), kSixVersions);
}

// On a platform's accounts the unique index of the names is left to the
// background builds, and the bring-up reads no account to count duplicates:
// a build that meets duplicates is given up there with a warning (the next
// start tries once more), one that meets none is made.
TEST_F(BringUpTest, OnAPlatformsAccountsTheNamesIndexIsBuiltInTheBackground) {
    older_client_runs();
    conn_->exec_text(
        "INSERT INTO users (username, email, password) SELECT CONCAT('joueur', seq), CONCAT('j', seq, '@x.fr'), 'x' "
        "FROM seq_1_to_200500");
    conn_->exec_text("UPDATE users SET username = 'joueur1' WHERE id = 2");
    // The server's estimate of the rows, which decides, varies around their
    // count: more rows until it is past the bound.
    for (int more = 1; more <= 10; ++more) {
        conn_->exec_text("ANALYZE TABLE users");
        if (estimated_table_rows(*conn_, "users") > kDeferredBuildRows) break;
        conn_->exec_text(
            fmt::format("INSERT INTO users (username, email, password) SELECT CONCAT('joueur{0}x', seq), "
                        "CONCAT('j{0}x', seq, '@x.fr'), 'x' FROM seq_1_to_50000",
                        more));
    }
    ASSERT_GT(estimated_table_rows(*conn_, "users"), kDeferredBuildRows);
    testing::internal::CaptureStderr();
    EXPECT_EQ(bring_up(*backend_), "");
    const auto log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("en doublon"), std::string::npos) << log;
    EXPECT_FALSE(has_index("users", "uniq_users_username"));
    const auto build = [](Backend& backend) {
        Ctx ctx(backend.runtime, "schema_test");
        testing::internal::CaptureStderr();
        fill_derived_columns(ctx);
        return testing::internal::GetCapturedStderr();
    };
    const auto given_up = build(*backend_);
    EXPECT_NE(given_up.find("not built, the rows hold duplicates of its key"), std::string::npos) << given_up;
    EXPECT_FALSE(has_index("users", "uniq_users_username"));
    EXPECT_EQ(build(*backend_).find("uniq_users_username"), std::string::npos) << "given up until the next start";
    // Once the names are told apart, the next start's build makes it.
    conn_->exec_text("UPDATE users SET username = 'joueur1bis' WHERE id = 2");
    auto next = new_backend();
    EXPECT_EQ(bring_up(*next), "");
    build(*next);
    EXPECT_TRUE(has_index("users", "uniq_users_username"));
}

TEST_F(BringUpTest, ExistingUniqueUsernameIndexIsKept) {
    older_client_runs();
    conn_->exec_text("ALTER TABLE users ADD UNIQUE INDEX users_name_once (username)");
    ASSERT_EQ(bring_up(*backend_), "");
    EXPECT_TRUE(has_index("users", "users_name_once"));
    EXPECT_FALSE(has_index("users", "uniq_users_username"));
}

// An older tier column without 'owner' and an owner account already in
// place: the value is added before any promotion, so one run gets through on
// a strict server and the owner ends up with the owner tier.
TEST_F(BringUpTest, OwnerTierValueComesBeforeAnyPromotion) {
    conn_->exec_text(
        "ALTER TABLE users ADD COLUMN tier ENUM('normal','contributor','official') NOT NULL DEFAULT 'normal'");
    const auto owner = insert_user("patron", db::owner_email());
    ASSERT_EQ(bring_up(*backend_), "");
    EXPECT_EQ(column_type("users", "tier"), "enum('normal','contributor','official','owner')");
    EXPECT_EQ(conn_->query_one("SELECT tier FROM users WHERE id = ?", owner)->str(0), "owner");
    EXPECT_EQ(recorded_versions(), kSixVersions);
}

// Two clients starting together on a database where v1_0_0_init is not yet
// recorded: its one-off data steps must run exactly once.
TEST_F(BringUpTest, ConcurrentBringUpsRunTheDataStepsOnce) {
    ASSERT_EQ(bring_up(*backend_), "");
    const auto uid = insert_user("ana", "ana@example.com");
    conn_->exec("UPDATE users SET nickname = 'ana' WHERE id = ?", uid);
    conn_->exec_text("CREATE TABLE probe_updates (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY)");
    // Fires once per account row that each data-step UPDATE touches.
    conn_->exec_text(
        "CREATE TRIGGER count_gem_resets AFTER UPDATE ON users FOR EACH ROW "
        "INSERT INTO probe_updates VALUES (NULL)");

    for (int round = 0; round < 3; ++round) {
        conn_->exec_text("DELETE FROM schema_migrations");
        conn_->exec_text("DELETE FROM probe_updates");
        auto first = new_backend();
        auto second = new_backend();
        std::string e1, e2;
        std::thread t1([&] { e1 = bring_up(*first); });
        std::thread t2([&] { e2 = bring_up(*second); });
        t1.join();
        t2.join();
        EXPECT_EQ(e1, "");
        EXPECT_EQ(e2, "");
        EXPECT_EQ(recorded_versions(), kSixVersions);
        // One account: the trust and gem resets, in one statement, once.
        EXPECT_EQ(conn_->query("SELECT id FROM probe_updates").size(), 1u) << "round " << round;
    }
}

// Another client writes posts all through a first bring-up, on sessions its
// pool opened before the bring-up made the tables and triggers the posts'
// writes then meet: every write is served, and lands once.
TEST_F(BringUpTest, WritesOfAnotherClientDuringAFirstBringUpAreEachServedOnce) {
    const auto author = insert_user("voisin", "voisin@example.com");
    auto other = new_backend();
    std::atomic<bool> brought_up{false};
    std::atomic<int> written{0};
    std::vector<std::string> failures;
    std::thread writer([&] {
        Ctx ctx(other->runtime, "writer");
        // A few more after the bring-up, on the sessions it left stale.
        for (int after = 0; after < 5; after += brought_up.load() ? 1 : 0) {
            const int n = written.load() + 1;
            try {
                db_transaction_step("another client's post", [&] {
                    ctx.db().exec("INSERT INTO posts (user_id, content, country) VALUES (?, ?, 'France')", author,
                                  fmt::format("post {}", n));
                });
            } catch (const std::exception& e) {
                failures.push_back(fmt::format("post {}: {}", n, e.what()));
            }
            written.store(n);
        }
    });
    // The bring-up starts once the other client's sessions are open.
    while (written.load() == 0) std::this_thread::yield();
    const auto error = bring_up(*backend_);
    brought_up.store(true);
    writer.join();
    ASSERT_EQ(error, "");
    EXPECT_EQ(failures, std::vector<std::string>{});
    const auto landed =
        conn_->query_one("SELECT COUNT(*), COUNT(DISTINCT content) FROM posts WHERE user_id = ?", author);
    EXPECT_EQ(landed->i64(0), written.load());
    EXPECT_EQ(landed->i64(1), written.load());
}

// The accounts written before the first start get their user name as
// nickname a keyed slice at a time: each slice only the accounts of its key
// range that have none, the fill's place kept between slices, so that the
// loop of another client goes on where one stopped.
TEST_F(BringUpTest, NicknamesOfOlderAccountsAreFilledInKeyedSlices) {
    ASSERT_EQ(bring_up(*backend_), "");
    conn_->exec_text(
        "INSERT INTO users (username, email, password) SELECT CONCAT('ancien', seq), CONCAT('ancien', seq, "
        "'@example.com'), 'x' FROM seq_1_to_2500");
    const auto first = conn_->query_one("SELECT MIN(id) FROM users")->i64(0);
    conn_->exec("UPDATE users SET nickname = 'Choisi' WHERE id = ?", first + 1500);
    start_row_fill(*conn_, "users_nickname");
    const auto without = [&] { return conn_->query_one("SELECT COUNT(*) FROM users WHERE nickname IS NULL")->i64(0); };
    ASSERT_EQ(without(), 2499);

    EXPECT_TRUE(fill_derived_columns_slice(*backend_->runtime.pool.get(), "users_nickname"));
    EXPECT_EQ(without(), 2249);
    EXPECT_EQ(conn_->query_one("SELECT COUNT(*) FROM users WHERE id < ? AND nickname = username", first + 250)->i64(0),
              250);

    // Another client's loop finishes it.
    auto next = new_backend();
    ASSERT_EQ(bring_up(*next), "");
    Ctx ctx(next->runtime, "fill");
    fill_derived_columns(ctx);
    EXPECT_EQ(without(), 0);
    EXPECT_EQ(conn_->query_one("SELECT nickname FROM users WHERE id = ?", first + 1500)->str(0), "Choisi");
    EXPECT_EQ(conn_->query_one("SELECT done FROM derived_column_fills WHERE name = 'users_nickname'")->i64(0), 1);
}

TEST_F(BringUpTest, OwnerRoleBackfillIsIdempotent) {
    // The custom-role tables as their module creates them, on a database left
    // at the server's default collation.
    conn_->exec_text("ALTER DATABASE `" + database_->name() + "` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci");
    Ctx ctx(backend_->runtime, "schema_test");
    const auto& plan = backend_->runtime.schema_plan;
    const auto step =
        std::find_if(plan.begin(), plan.end(), [](const auto& s) { return s.name == "ensure_custom_roles_tables"; });
    ASSERT_TRUE(step != plan.end() && step->run);
    step->run(ctx);
    conn_->exec_text(
        "INSERT INTO `groups` (id, name, created_by) VALUES ('AAAAAAAAAAAA', 'Un', 1), "
        "('BBBBBBBBBBBB', 'Deux', 2), ('CCCCCCCCCCCC', 'Trois', 3)");
    // Group B's owner is missing from the members.
    conn_->exec_text(
        "INSERT INTO group_members (group_id, user_id, role) VALUES ('AAAAAAAAAAAA', 1, 'owner'), "
        "('AAAAAAAAAAAA', 5, 'member'), ('CCCCCCCCCCCC', 3, 'owner')");
    conn_->exec_text(
        "INSERT INTO group_custom_roles (group_id, name, permissions_json) VALUES "
        "('CCCCCCCCCCCC', 'Owner', '[]')");

    backfill_owner_role(ctx);
    backfill_owner_role(ctx);

    EXPECT_EQ(conn_->query("SELECT group_id FROM group_custom_roles WHERE name = 'Owner'").size(), 3u);
    auto a = conn_->query_one(
        "SELECT color, permissions_json, position, auto_on_join, emoji FROM group_custom_roles WHERE group_id = "
        "'AAAAAAAAAAAA'");
    EXPECT_EQ(a->to_json(), json({{"color", "#f59e0b"},
                                  {"permissions_json",
                                   R"(["manage_channels","manage_messages","manage_roles","kick_members",)"
                                   R"("ban_members","invite_create","send_messages","connect_voice","speak_voice",)"
                                   R"("stream_voice","use_emoji","pin_messages","read_message_history",)"
                                   R"("create_forum_category","create_channel_category","manage_guild"])"},
                                  {"position", 0},
                                  {"auto_on_join", 0},
                                  {"emoji", "👑"}}));
    // The role that was already there is left as it was.
    EXPECT_EQ(
        conn_->query_one("SELECT permissions_json FROM group_custom_roles WHERE group_id = 'CCCCCCCCCCCC'")->str(0),
        "[]");
    std::vector<std::string> links;
    for (const auto& row : conn_->query("SELECT m.group_id, m.user_id FROM group_member_custom_roles m JOIN "
                                        "group_custom_roles r ON r.id = m.role_id ORDER BY m.group_id"))
        links.push_back(row.str(0) + "/" + std::to_string(row.i32(1)));
    EXPECT_EQ(links, (std::vector<std::string>{"AAAAAAAAAAAA/1", "CCCCCCCCCCCC/3"}));
}

TEST(SchemaSteps, OneTableNamesEveryStepInOrder) {
    Backend backend([] { return std::string(); }, 1);
    const auto& steps = backend.runtime.schema_plan;
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().name, "schema_migrations");
    std::set<std::string_view> names;
    for (const auto& s : steps) EXPECT_TRUE(names.insert(s.name).second) << "twice: " << s.name;
    // Every step is bound by the module that owns it: none waits any more.
    std::string unbound;
    for (auto name : missing_schema_steps(backend.runtime)) unbound += std::string(name) + " ";
    EXPECT_EQ(unbound, "");
    // The module steps that must follow each other.
    auto position = [&](std::string_view name) {
        return std::find_if(steps.begin(), steps.end(), [&](const BoundSchemaStep& s) { return s.name == name; }) -
               steps.begin();
    };
    EXPECT_LT(position("ensure_tier_columns"), position("ensure_staff_role_column"));
    EXPECT_LT(position("ensure_staff_role_column"), position("take_back_stray_owner_roles"));
    EXPECT_LT(position("ensure_admin_audit_table"), position("take_back_stray_owner_roles"));
    EXPECT_LT(position("ensure_reports_table"), position("ensure_trust_ban_schema"));
    EXPECT_LT(position("ensure_custom_roles_tables"), position("backfill_owner_role"));
    EXPECT_LT(position("ensure_journals_group_column"), position("versioned_migrations"));
    // The steps of the modules that create their tables on first use follow
    // the migrations; none of them stops the bring-up.
    const auto migrations = position("versioned_migrations");
    EXPECT_LT(migrations, position("ensure_party_tables"));
    EXPECT_LT(migrations, position("ensure_channel_subscriptions_table"));
    EXPECT_LT(migrations, position("ensure_post_tables"));
    EXPECT_LT(migrations, position("journals_group_column_after_migrations"));
    for (auto i = migrations + 1; i < static_cast<std::ptrdiff_t>(steps.size()); ++i)
        EXPECT_EQ(steps[i].on_failure, OnFailure::Ignore) << steps[i].name;
}

// Clients of the last three releases on one database, started in any order.
// Each older start is played as the statements it sends about the triggers
// this release retired: the two releases before this one drop a trigger of
// a retired name that they find on its table (`count_group_member_added` and
// the others of the first member counts, the first posts' first triggers);
// the one before them makes its own form of each where the name is missing
// on its table, and starts the counts' and the relations' fills again. At
// every moment the counts are exact and a first post raises no follower in
// its statement; a start of this release sends no schema change.
TEST_F(BringUpTest, ThreeReleasesStartedInTurnKeepCountsExactAndPostsBounded) {
    ASSERT_EQ(bring_up(*backend_), "");
    struct Retired {
        const char* table;
        const char* name;
        // The trigger as the oldest of the three releases makes it.
        const char* older;
    };
    const Retired retired[] = {
        {"group_members", "count_group_member_added",
         "CREATE TRIGGER IF NOT EXISTS `count_group_member_added` AFTER INSERT ON `group_members` FOR EACH ROW UPDATE "
         "`groups` SET member_count = member_count + 1 WHERE id = NEW.group_id AND NEW.group_trust_banned = 0"},
        {"group_members", "count_group_member_removed",
         "CREATE TRIGGER IF NOT EXISTS `count_group_member_removed` AFTER DELETE ON `group_members` FOR EACH ROW "
         "UPDATE `groups` SET member_count = member_count - 1 WHERE id = OLD.group_id AND OLD.group_trust_banned = 0"},
        {"group_members", "count_group_member_changed",
         "CREATE TRIGGER IF NOT EXISTS `count_group_member_changed` AFTER UPDATE ON `group_members` FOR EACH ROW "
         "BEGIN IF OLD.group_id <> NEW.group_id OR (OLD.group_trust_banned = 0) <> (NEW.group_trust_banned = 0) THEN "
         "UPDATE `groups` SET member_count = member_count - 1 WHERE id = OLD.group_id AND OLD.group_trust_banned = 0; "
         "UPDATE `groups` SET member_count = member_count + 1 WHERE id = NEW.group_id AND NEW.group_trust_banned = 0; "
         "END IF; END"},
        {"feed_author_heads", "feed_relations_heads_made",
         "CREATE TRIGGER IF NOT EXISTS `feed_relations_heads_made` AFTER INSERT ON `feed_author_heads` FOR EACH ROW "
         "BEGIN IF COALESCE(NEW.public_at, NEW.friends_at, NEW.followers_at) IS NOT NULL THEN UPDATE user_follows SET "
         "followee_shows = 1 WHERE followee_id = NEW.user_id AND followee_shows = 0; UPDATE friendships SET "
         "user_a_shows = 1 WHERE user_a = NEW.user_id AND user_a_shows = 0; UPDATE friendships SET user_b_shows = 1 "
         "WHERE user_b = NEW.user_id AND user_b_shows = 0; END IF; END"},
        {"feed_author_heads", "feed_relations_heads_raised",
         "CREATE TRIGGER IF NOT EXISTS `feed_relations_heads_raised` AFTER UPDATE ON `feed_author_heads` FOR EACH ROW "
         "BEGIN IF COALESCE(NEW.public_at, NEW.friends_at, NEW.followers_at) IS NOT NULL AND NOT "
         "COALESCE(OLD.public_at, "
         "OLD.friends_at, OLD.followers_at) IS NOT NULL THEN UPDATE user_follows SET followee_shows = 1 WHERE "
         "followee_id = NEW.user_id AND followee_shows = 0; UPDATE friendships SET user_a_shows = 1 WHERE user_a = "
         "NEW.user_id AND user_a_shows = 0; UPDATE friendships SET user_b_shows = 1 WHERE user_b = NEW.user_id AND "
         "user_b_shows = 0; END IF; END"},
    };
    const auto on_table = [&](const Retired& r) {
        return conn_
                   ->query(
                       "SELECT 1 FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() AND "
                       "EVENT_OBJECT_TABLE = ? AND TRIGGER_NAME = ?",
                       r.table, r.name)
                   .size() > 0;
    };
    enum class Release { Current, RightBefore, TwoBack, ThreeBack };
    const auto start = [&](Release release) {
        switch (release) {
            case Release::Current: {
                auto next_process = new_backend();
                ASSERT_EQ(bring_up(*next_process), "");
                EXPECT_EQ(schema_changes_sent(*next_process), std::vector<std::string>{});
                break;
            }
            case Release::RightBefore:
            case Release::TwoBack:
                for (const auto& r : retired)
                    if (on_table(r)) conn_->exec_text(std::string("DROP TRIGGER IF EXISTS `") + r.name + "`");
                break;
            case Release::ThreeBack: {
                bool made = false;
                for (const auto& r : retired) {
                    if (on_table(r)) continue;
                    conn_->exec_text(r.older);
                    made = true;
                }
                if (made) {
                    conn_->exec_text(
                        "UPDATE group_member_counts_fill SET stage = 1, next_after = '' WHERE name = 'groups'");
                    conn_->exec_text(
                        "UPDATE feed_relations_fill SET stage = 0, last_follower = -2147483648, last_followee = "
                        "-2147483648, last_friendship = 0 WHERE name = 'feed_relations'");
                }
                break;
            }
        }
    };

    const auto counted_off = [&] {
        return conn_
            ->query_one(
                "SELECT COUNT(*) FROM `groups` g WHERE g.member_count <> (SELECT COUNT(*) FROM group_members m WHERE "
                "m.group_id = g.id AND m.group_trust_banned = 0)")
            ->i64(0);
    };
    // Groups of 1, 5 and 3 members.
    const std::pair<const char*, int> groups[] = {{"TROISA", 1}, {"TROISB", 5}, {"TROISC", 3}};
    for (const auto& [id, members] : groups) {
        conn_->exec("INSERT INTO `groups` (id, name) VALUES (?, ?)", id, id);
        for (int m = 0; m < members; ++m)
            conn_->exec("INSERT INTO group_members (group_id, user_id) VALUES (?, ?)", id, 7000 + m);
    }
    ASSERT_EQ(counted_off(), 0);

    const std::pair<const char*, Release> order[] = {
        {"right before", Release::RightBefore}, {"three back", Release::ThreeBack},
        {"current", Release::Current},          {"two back", Release::TwoBack},
        {"three back", Release::ThreeBack},     {"right before", Release::RightBefore},
        {"two back", Release::TwoBack},         {"three back", Release::ThreeBack},
        {"current", Release::Current},          {"three back", Release::ThreeBack},
        {"right before", Release::RightBefore}, {"current", Release::Current},
    };
    int step = 0;
    for (const auto& [name, release] : order) {
        ++step;
        SCOPED_TRACE(std::to_string(step) + ": a start of the release " + name);
        start(release);
        for (const auto& r : retired) EXPECT_FALSE(on_table(r)) << r.name;
        // Every membership change moves its group's count once.
        for (const auto& [id, members] : groups) {
            conn_->exec("INSERT INTO group_members (group_id, user_id) VALUES (?, ?)", id, 8000 + step);
            conn_->exec("UPDATE group_members SET group_trust_banned = 1 WHERE group_id = ? AND user_id = ?", id,
                        8000 + step);
            conn_->exec("UPDATE group_members SET group_trust_banned = 0 WHERE group_id = ? AND user_id = ?", id,
                        8000 + step);
            conn_->exec("DELETE FROM group_members WHERE group_id = ? AND user_id = ?", id, 8000 + step);
        }
        EXPECT_EQ(counted_off(), 0);
        // A first post of an author of 600 followers queues the raise of
        // their rows rather than writing them in its statement.
        const auto author = insert_user("auteur" + std::to_string(step), "auteur" + std::to_string(step) + "@ex.fr");
        conn_->exec(
            "INSERT INTO user_follows (follower_id, followee_id) SELECT 100000 + 1000 * ? + seq, ? FROM seq_1_to_600",
            step, author);
        conn_->exec("INSERT INTO posts (user_id, content) VALUES (?, 'premier')", author);
        EXPECT_EQ(
            conn_->query_one("SELECT COUNT(*) FROM user_follows WHERE followee_id = ? AND followee_shows = 1", author)
                ->i64(0),
            0);
    }
    for (const auto& [id, members] : groups)
        EXPECT_EQ(conn_->query_one("SELECT member_count FROM `groups` WHERE id = ?", id)->i64(0), members) << id;
}

// A database where the oldest release made its triggers beside this
// release's before this one held their names apart (each membership counted
// twice since): the next start of this release drops them, takes their names
// and counts the groups again.
TEST_F(BringUpTest, AStartMendsTheRetiredTriggersAnOlderStartBroughtBack) {
    ASSERT_EQ(bring_up(*backend_), "");
    for (const char* name : {"count_group_member_added", "count_group_member_removed", "count_group_member_changed"})
        conn_->exec_text(std::string("DROP TRIGGER IF EXISTS `") + name + "`");
    conn_->exec_text(
        "CREATE TRIGGER `count_group_member_added` AFTER INSERT ON `group_members` FOR EACH ROW UPDATE `groups` SET "
        "member_count = member_count + 1 WHERE id = NEW.group_id AND NEW.group_trust_banned = 0");
    conn_->exec_text("INSERT INTO `groups` (id, name) VALUES ('DOUBLE', 'Double')");
    for (int m = 0; m < 3; ++m)
        conn_->exec("INSERT INTO group_members (group_id, user_id) VALUES ('DOUBLE', ?)", 7100 + m);
    const auto kept = [&] { return conn_->query_one("SELECT member_count FROM `groups` WHERE id = 'DOUBLE'")->i64(0); };
    ASSERT_EQ(kept(), 6);

    auto next_process = new_backend();
    ASSERT_EQ(bring_up(*next_process), "");
    EXPECT_EQ(conn_
                  ->query_one("SELECT EVENT_OBJECT_TABLE FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = "
                              "DATABASE() AND TRIGGER_NAME = 'count_group_member_added'")
                  ->str(0),
              kRetiredTriggersTable);
    {
        Ctx ctx(next_process->runtime, "schema_test");
        for (int batch = 0; batch < 100 && fill_group_member_counts_batch(ctx); ++batch) {
        }
    }
    EXPECT_EQ(kept(), 3);
    conn_->exec("INSERT INTO group_members (group_id, user_id) VALUES ('DOUBLE', ?)", 7200);
    EXPECT_EQ(kept(), 4);
}

}  // namespace
}  // namespace qzn

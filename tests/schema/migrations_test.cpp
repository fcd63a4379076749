/*
 * Checks how migration scripts are cut into statements, run and recorded. The splitting tests work
 * on strings and the stored migration list alone, while the other two each open their own database
 * and run real SQL. A failing statement or query is expected to surface as CommandError, whose
 * text must begin with a fixed prefix.
 */
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "schema/migrations.hpp"
#include "support/test_db.hpp"

namespace qzn {
namespace {

struct SplitCase {
    const char* name;
    std::string script;
    std::vector<std::string> statements;
};

TEST(SplitSqlScript, Cases) {
    // Statements end only where a semicolon closes a line, and quotes are not tracked. So "SELECT
    // 'a;\nb';" is cut inside its literal into "SELECT 'a" and "b'", and a migration must not end
    // a line with a semicolon inside a literal.
    const SplitCase cases[] = {
        {"empty", "", {}},
        {"only comments and blanks", "-- a\n\n   \n  -- b\n--\n", {}},
        {"one line", "SELECT 1;\n", {"SELECT 1"}},
        {"last line without line feed", "SELECT 1;\nSELECT 2", {"SELECT 1", "SELECT 2"}},
        {"crlf line ends", "SELECT 1;\r\nSELECT\r\n 2;\r\n", {"SELECT 1", "SELECT\n 2"}},
        {"indentation kept inside",
         "CREATE TABLE t (\n  a INT,\n  b INT\n);\n",
         {"CREATE TABLE t (\n  a INT,\n  b INT\n)"}},
        {"comment between lines dropped", "SELECT\n-- note\n  1;\n", {"SELECT\n  1"}},
        {"indented comment dropped", "SELECT\n    -- note\n1;", {"SELECT\n1"}},
        {"dash comment after code stays", "SELECT 1 -- trailing;\n", {"SELECT 1 -- trailing"}},
        {"single dash is code", "-\nSELECT 1;", {"-\nSELECT 1"}},
        {"two semicolons both removed", "SELECT 1;;\n", {"SELECT 1"}},
        {"semicolon then spaces kept", "SELECT 1;  \nSELECT 2;", {"SELECT 1;", "SELECT 2"}},
        {"semicolon mid line does not split", "SELECT 1; SELECT 2\nFROM t;", {"SELECT 1; SELECT 2\nFROM t"}},
        {"semicolon in literal at line end splits", "SELECT 'a;\nb';", {"SELECT 'a", "b'"}},
        {"lone semicolon gives nothing", ";\n  ;\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_sql_script(c.script), c.statements) << c.name;
}

TEST(SplitSqlScript, StoredScriptsYieldTheirStatementCounts) {
    // Rows are matched by position, so a migration added, reordered or given another statement
    // needs its row changed here too.
    const std::pair<std::string_view, std::size_t> expected[] = {
        {"v1_0_0_init", 18},     {"v1_1_0_groupes", 5},       {"v1_2_0_friendships", 1},
        {"v1_5_0_media_hub", 8}, {"v1_6_0_tickets_trust", 9}, {"v1_6_0_tv_channels", 2},
    };
    // Stops the test on a size mismatch, since the loop below indexes both lists with one counter.
    ASSERT_EQ(migrations().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(migrations()[i].version, expected[i].first);
        EXPECT_EQ(split_sql_script(migrations()[i].script).size(), expected[i].second) << expected[i].first;
    }
}

TEST(RunSqlMigration, StopsAtFirstFailureWithShortenedStatement) {
    test::TestDatabase database("run_sql_migration", true);
    auto conn = database.connect();
    // 103 characters long, so the 80-character cut falls inside the quoted padding, before the
    // table name.
    const std::string long_select =
        "SELECT `missing_column_with_a_long_name`, 'padding text to pass eighty characters' FROM `nowhere_table`";
    const std::string script = "CREATE TABLE a (x INT);\n" + long_select + ";\nCREATE TABLE b (x INT);\n";
    try {
        run_sql_migration(*conn, "v9", script);
        FAIL() << "no error";
    } catch (const CommandError& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("v9 stmt failed [" + long_select.substr(0, 80) + "]: ", 0), 0u) << message;
        // The shortened statement no longer holds this name, so it must come from the database's
        // own error text.
        EXPECT_NE(message.find("nowhere_table"), std::string::npos) << message;
    }
    // The statement before the failure stays applied; the one after never ran.
    EXPECT_EQ(conn->query("SHOW TABLES LIKE 'a'").size(), 1u);
    EXPECT_EQ(conn->query("SHOW TABLES LIKE 'b'").size(), 0u);
}

TEST(MigrationRecord, MissingTableAndDoubleRecord) {
    test::TestDatabase database("migration_record", true);
    auto conn = database.connect();
    try {
        // Called before the table is created, so the query itself has to fail.
        is_migration_applied(*conn, "v1");
        FAIL() << "no error";
    } catch (const CommandError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("schema_migrations select: ", 0), 0u) << e.what();
    }
    // The primary key on version would reject a plain second insert of "v1", which is what the
    // repeated mark below exercises.
    conn->exec_text(
        "CREATE TABLE schema_migrations (version VARCHAR(32) NOT NULL PRIMARY KEY, applied_at TIMESTAMP NOT NULL "
        "DEFAULT current_timestamp())");
    EXPECT_FALSE(is_migration_applied(*conn, "v1"));
    mark_migration_applied(*conn, "v1");
    mark_migration_applied(*conn, "v1");  // already recorded: no error
    EXPECT_TRUE(is_migration_applied(*conn, "v1"));
    EXPECT_FALSE(is_migration_applied(*conn, "v2"));
}

}  // namespace
}  // namespace qzn

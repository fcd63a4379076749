#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/db.hpp"
#include "core/schema_changes.hpp"
#include "support/test_db.hpp"

namespace qzn {
namespace {

class SchemaChangesTest : public ::testing::Test {
protected:
    void SetUp() override {
        database_ = std::make_unique<test::TestDatabase>("schema_changes", true);
        conn_ = database_->connect();
        conn_->exec_text(
            "CREATE TABLE `shaped` (`id` INT NOT NULL, `label` VARCHAR(16) NULL, PRIMARY KEY (`id`), "
            "KEY `idx_label` (`label`)) ENGINE=InnoDB");
        conn_->exec_text(
            "CREATE TRIGGER `shaped_labelled` BEFORE INSERT ON `shaped` FOR EACH ROW SET @shaped = NEW.id");
    }

    // The schema changes this connection sent so far.
    std::int64_t sent() const {
        std::int64_t total = 0;
        for (const char* counter : {"Com_alter_table", "Com_create_table", "Com_create_index", "Com_drop_table"})
            total +=
                std::stoll(conn_->query_text(std::string("SHOW SESSION STATUS LIKE '") + counter + "'").at(0).str(1));
        return total;
    }
    std::int64_t triggers_made() const {
        return std::stoll(conn_->query_text("SHOW SESSION STATUS LIKE 'Com_create_trigger'").at(0).str(1));
    }
    std::int64_t reads() const {
        return std::stoll(conn_->query_text("SHOW SESSION STATUS LIKE 'Com_select'").at(0).str(1));
    }

    std::unique_ptr<test::TestDatabase> database_;
    std::unique_ptr<db::Connection> conn_;
};

// A change runs while its table, column or index is not as it would leave
// it; a statement the reader does not follow always runs.
TEST_F(SchemaChangesTest, AChangeIsLackingUntilItsWorkIsDone) {
    struct Case {
        const char* statement;
        bool lacking;
    };
    const Case cases[] = {
        {"CREATE TABLE IF NOT EXISTS `shaped` (`id` INT NOT NULL PRIMARY KEY)", false},
        {"CREATE TABLE IF NOT EXISTS shaped_later (id INT NOT NULL PRIMARY KEY)", true},
        {"ALTER TABLE `shaped` ADD COLUMN IF NOT EXISTS `label` VARCHAR(16) NULL", false},
        {"ALTER TABLE shaped ADD COLUMN IF NOT EXISTS LABEL VARCHAR(16) NULL;", false},
        {"ALTER TABLE `shaped` ADD COLUMN `label` VARCHAR(16) NULL", false},
        {"ALTER TABLE `shaped` ADD COLUMN IF NOT EXISTS `note` TEXT NULL", true},
        {"ALTER TABLE `shaped` ADD COLUMN IF NOT EXISTS `label` VARCHAR(16) NULL, ADD COLUMN IF NOT EXISTS `note` "
         "TEXT NULL",
         true},
        // Commas inside a type, a default and an expression part no clauses.
        {"ALTER TABLE `shaped` ADD COLUMN IF NOT EXISTS `label` ENUM('a','b') NOT NULL DEFAULT 'a,b', ADD INDEX IF "
         "NOT EXISTS `idx_label` (`label`, `id`)",
         false},
        {"ALTER TABLE `shaped` ADD INDEX IF NOT EXISTS `idx_label` (`label`)", false},
        {"ALTER TABLE `shaped` ADD UNIQUE KEY `uniq_label` (`label`)", true},
        {"CREATE INDEX IF NOT EXISTS idx_label ON shaped (label)", false},
        {"CREATE UNIQUE INDEX IF NOT EXISTS `uniq_label` ON `shaped` (`label`)", true},
        {"ALTER TABLE `shaped` DROP INDEX `idx_label`", true},
        {"ALTER TABLE `shaped` DROP INDEX IF EXISTS `idx_gone`", false},
        {"ALTER TABLE `shaped` DROP COLUMN IF EXISTS `gone`", false},
        {"DROP TABLE IF EXISTS `shaped`", true},
        {"DROP TABLE IF EXISTS `never_made`", false},
        {"CREATE TRIGGER IF NOT EXISTS `shaped_labelled` BEFORE INSERT ON `shaped` FOR EACH ROW SET NEW.label = 'y'",
         false},
        {"CREATE TRIGGER IF NOT EXISTS Shaped_Labelled AFTER UPDATE ON shaped FOR EACH ROW BEGIN END", false},
        {"CREATE TRIGGER IF NOT EXISTS `shaped_counted` AFTER DELETE ON `shaped` FOR EACH ROW BEGIN DO 1; END", true},
        // Not followed, or on a missing table: it runs as it always did.
        {"ALTER TABLE `shaped` MODIFY COLUMN `label` VARCHAR(16) NULL", true},
        {"ALTER TABLE `shaped` ADD INDEX (`label`)", true},
        {"ALTER TABLE `never_made` ADD COLUMN IF NOT EXISTS `label` INT NULL", true},
        {"ALTER TABLE `never_made` DROP INDEX IF EXISTS `idx_label`", true},
        {"CREATE TABLE `shaped` (`id` INT NOT NULL PRIMARY KEY)", true},
        {"CREATE TRIGGER `shaped_labelled` BEFORE INSERT ON `shaped` FOR EACH ROW SET NEW.label = 'y'", true},
        {"CREATE TRIGGER IF NOT EXISTS `t` BEFORE INSERT ON `never_made` FOR EACH ROW SET NEW.id = 1", true},
        {"INSERT INTO shaped (id) VALUES (1)", true},
    };
    for (const auto& c : cases) EXPECT_EQ(schema_lacks(*conn_, c.statement), c.lacking) << c.statement;
}

// A virtual generated column made again as a stored one, with its indexes,
// by one statement: sent while the column is virtual (or missing), once,
// and then never again, with or without an open reading; the column's
// values and its index are there after it.
TEST_F(SchemaChangesTest, AVirtualColumnIsMadeStoredOnce) {
    conn_->exec_text(
        "ALTER TABLE `shaped` ADD COLUMN `label_key` VARCHAR(16) AS (LOWER(TRIM(`label`))) VIRTUAL, ADD INDEX "
        "`idx_label_key` (`label_key`, `id`)");
    conn_->exec_text("INSERT INTO shaped (id, label) VALUES (1, ' Lyon '), (2, NULL)");
    const std::string convert =
        "ALTER TABLE `shaped` DROP INDEX IF EXISTS `idx_label_key`, DROP COLUMN IF EXISTS `label_key`, ADD COLUMN "
        "`label_key` VARCHAR(16) AS (LOWER(TRIM(`label`))) PERSISTENT, ADD INDEX `idx_label_key` (`label_key`, `id`)";
    struct Case {
        std::string statement;
        bool lacking;
    };
    const Case before[] = {
        {convert, true},
        // Added as it stands: there already, whatever its kind.
        {"ALTER TABLE `shaped` ADD COLUMN IF NOT EXISTS `label_key` VARCHAR(16) AS (LOWER(TRIM(`label`))) VIRTUAL",
         false},
        // A stored column is not there while the column is virtual.
        {"ALTER TABLE `shaped` ADD COLUMN IF NOT EXISTS `label_key` VARCHAR(16) AS (LOWER(`label`)) STORED", true},
        // Dropped and not added again: a drop still.
        {"ALTER TABLE `shaped` DROP INDEX IF EXISTS `idx_label_key`, ADD INDEX `idx_other` (`id`)", true},
        {"ALTER TABLE `shaped` DROP COLUMN IF EXISTS `label_key`, ADD COLUMN `other_key` INT NULL", true},
    };
    for (const auto& c : before) EXPECT_EQ(schema_lacks(*conn_, c.statement), c.lacking) << c.statement;
    const auto sent_before = sent();
    {
        SchemaShapes shapes;
        exec_schema_change(*conn_, convert);
        exec_schema_change(*conn_, convert);
        exec_schema_change(*conn_, "CREATE INDEX IF NOT EXISTS `idx_label_key` ON `shaped` (`label_key`, `id`)");
    }
    exec_schema_change(*conn_, convert);
    EXPECT_EQ(sent() - sent_before, 1);
    const auto shape = read_table_shape(*conn_, "shaped");
    EXPECT_FALSE(shape.virtual_columns.count("label_key"));
    EXPECT_TRUE(shape.indexes.count("idx_label_key"));
    EXPECT_FALSE(schema_lacks(*conn_, convert));
    EXPECT_EQ(conn_->query_text("SELECT GROUP_CONCAT(COALESCE(label_key, '-') ORDER BY id) FROM shaped").at(0).str(0),
              "lyon,-");
    EXPECT_EQ(conn_
                  ->query_text("SELECT EXTRA FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                               "TABLE_NAME = 'shaped' AND COLUMN_NAME = 'label_key'")
                  .at(0)
                  .str(0),
              "STORED GENERATED");
    // On a table without the column the same statement makes it.
    conn_->exec_text("ALTER TABLE `shaped` DROP COLUMN `label_key`");
    EXPECT_TRUE(schema_lacks(*conn_, convert));
    exec_schema_change(*conn_, convert);
    EXPECT_FALSE(schema_lacks(*conn_, convert));
}

// While a reading is open the database is read once; a change sent through
// it has its table read again, and a schema statement sent around it has
// everything read again, so an index dropped meanwhile is added back.
TEST_F(SchemaChangesTest, AnOpenReadingReadsOnceAndAgainAfterAChange) {
    const auto triggers_before = triggers_made();
    SchemaShapes shapes;
    const auto sent_before = sent();
    const auto reads_before = reads();
    exec_schema_change(*conn_, "CREATE TABLE IF NOT EXISTS `shaped` (`id` INT NOT NULL PRIMARY KEY)");
    exec_schema_change(*conn_, "ALTER TABLE `shaped` ADD COLUMN IF NOT EXISTS `label` VARCHAR(16) NULL");
    exec_schema_change(*conn_, "ALTER TABLE `shaped` ADD INDEX IF NOT EXISTS `idx_label` (`label`)");
    EXPECT_EQ(sent() - sent_before, 0);
    EXPECT_EQ(reads() - reads_before, 2);  // the columns, then the indexes and triggers of every table

    exec_schema_change(*conn_, "ALTER TABLE `shaped` ADD COLUMN IF NOT EXISTS `note` TEXT NULL");
    exec_schema_change(*conn_, "ALTER TABLE `shaped` ADD COLUMN IF NOT EXISTS `note` TEXT NULL");
    exec_schema_change(*conn_, "ALTER TABLE `shaped` ADD INDEX IF NOT EXISTS `idx_note` (`note`(8))");
    EXPECT_EQ(sent() - sent_before, 2);
    EXPECT_EQ(reads() - reads_before, 3);
    EXPECT_EQ(read_table_shape(*conn_, "shaped").column_types.at("note"), "text");

    conn_->exec_text("ALTER TABLE `shaped` DROP INDEX `idx_label`");
    exec_schema_change(*conn_, "ALTER TABLE `shaped` ADD INDEX IF NOT EXISTS `idx_label` (`label`)");
    EXPECT_EQ(sent() - sent_before, 4);
    EXPECT_TRUE(read_table_shape(*conn_, "shaped").indexes.count("idx_label"));

    // A trigger is read with the rest: made once, then found there.
    const std::string trigger =
        "CREATE TRIGGER IF NOT EXISTS `shaped_counted` AFTER DELETE ON `shaped` FOR EACH ROW BEGIN DO 1; END";
    exec_schema_change(*conn_, trigger);
    exec_schema_change(*conn_, trigger);
    EXPECT_EQ(triggers_made() - triggers_before, 1);
    EXPECT_TRUE(read_table_shape(*conn_, "shaped").triggers.count("shaped_counted"));
    EXPECT_TRUE(read_table_shape(*conn_, "shaped").triggers.count("shaped_labelled"));
}

// An account without the TRIGGER right: the first trigger goes out and is
// refused; while its grants and the server's settings stay as they were,
// no trigger is sent again, on any connection, and each is refused with the
// server's code. Once it holds the right, the next one is made.
TEST_F(SchemaChangesTest, ARefusedTriggerIsNotSentAgainUntilTheRightsChange) {
    const auto account = database_->name();
    conn_->exec_text("DROP USER IF EXISTS '" + account + "'@'127.0.0.1'");
    conn_->exec_text("CREATE USER '" + account + "'@'127.0.0.1' IDENTIFIED BY 'sans-trigger'");
    conn_->exec_text("GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, INDEX, DROP, REFERENCES ON `" + account +
                     "`.* TO '" + account + "'@'127.0.0.1'");
    const auto full = test::server_url();
    const auto url = "mysql://" + account + ":sans-trigger" + full.substr(full.find('@')) + account;
    const auto limited = [&] {
        return std::make_unique<db::Connection>(db::parse_db_url(url),
                                                std::chrono::steady_clock::now() + std::chrono::seconds(10));
    };
    const auto sent_by = [](db::Connection& conn) {
        return std::stoll(conn.query_text("SHOW SESSION STATUS LIKE 'Com_create_trigger'").at(0).str(1));
    };
    const std::string on_shaped =
        "CREATE TRIGGER IF NOT EXISTS `shaped_removed` AFTER DELETE ON `shaped` FOR EACH ROW SET @gone = OLD.id";
    const std::string on_other =
        "CREATE TRIGGER IF NOT EXISTS `other_added` AFTER INSERT ON `other` FOR EACH ROW SET @added = NEW.id";
    conn_->exec_text("CREATE TABLE `other` (`id` INT NOT NULL PRIMARY KEY) ENGINE=InnoDB");
    struct Case {
        const char* what;
        const std::string& trigger;
        std::int64_t sent;
    };
    const Case refused[] = {
        {"the first refusal", on_shaped, 1},
        {"the same trigger again", on_shaped, 0},
        {"a trigger on another table", on_other, 1},
        {"that one again", on_other, 0},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        // Each on a connection of its own, as at each start.
        auto conn = limited();
        const auto before = sent_by(*conn);
        try {
            exec_schema_change(*conn, c.trigger);
            ADD_FAILURE() << "made without the right";
        } catch (const db::DbError& e) {
            EXPECT_TRUE(is_refused_trigger(e)) << e.code() << " " << e.cause();
        }
        EXPECT_EQ(sent_by(*conn) - before, c.sent);
    }
    EXPECT_EQ(std::stoll(conn_->query_text("SELECT COUNT(*) FROM schema_refusals").at(0).str(0)), 2);
    // The right granted: the grants changed, so the trigger goes out again.
    conn_->exec_text("GRANT TRIGGER ON `" + account + "`.* TO '" + account + "'@'127.0.0.1'");
    auto conn = limited();
    exec_schema_change(*conn, on_shaped);
    EXPECT_EQ(sent_by(*conn), 1);
    EXPECT_TRUE(read_table_shape(*conn_, "shaped").triggers.count("shaped_removed"));
    conn_->exec_text("DROP USER '" + account + "'@'127.0.0.1'");
}

}  // namespace
}  // namespace qzn

// Bringing an older group layout up to date, then doing nothing more.
#include "groups/group_schema.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn::test {
namespace {

// Works on the tables directly, through a connection of its own, because the test has to rebuild
// an old layout before the schema code sees it.
class GroupSchemaTest : public BackendTest {
protected:
    // Gives the bare type name, without length, and an empty string when the column does not
    // exist, so it also serves as an existence check.
    std::string column_type(const std::string& table, const std::string& column) {
        auto row = conn->query_one(
            "SELECT DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? AND "
            "COLUMN_NAME = ?",
            table, column);
        return row ? row->str(0) : std::string();
    }
    std::vector<std::string> column(const std::string& query) {
        std::vector<std::string> out;
        for (const auto& row : conn->query(query)) out.push_back(row.str(0));
        return out;
    }
    void run_schema(Backend& backend) {
        auto ctx = routine_ctx(backend);
        ensure_groups_schema(ctx);
    }
    // Null until the test opens it; the query helpers above need it open.
    std::unique_ptr<db::Connection> conn;
};

TEST_F(GroupSchemaTest, LegacyLayoutIsConvertedAndRepairedOnce) {
    conn = database().connect();
    conn->exec_text("DROP TABLE group_members");
    conn->exec_text(
        "CREATE TABLE group_members (group_id VARCHAR(64) NOT NULL, user_id INT NOT NULL, role "
        "ENUM('owner','admin','moderator','member') NOT NULL DEFAULT 'member', PRIMARY KEY (group_id, user_id)) "
        "DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci");
    // The table is left half upgraded: some later columns are present already and others are not,
    // so each one has to be added only where it is absent.
    conn->exec_text(
        "ALTER TABLE `groups` MODIFY COLUMN icon TEXT NULL, ADD COLUMN kind ENUM('game','community') NOT NULL "
        "DEFAULT 'community', ADD COLUMN is_official TINYINT(1) NULL, ADD COLUMN country CHAR(2) NULL");
    // Each name tries one outcome of removing the emoji prefix: already plain, stripped form taken
    // by the first row, strippable with extra spaces, nothing left after the prefix, and no space
    // after it. The last two rows pair a game group with a community group, both with a country.
    conn->exec_text(
        "INSERT INTO `groups` (id, name, kind, country) VALUES "
        "('000000000001', 'Alpha', 'community', NULL), ('000000000002', '\xF0\x9F\x8E\xAE Alpha', 'community', NULL), "
        "('000000000003', '\xF0\x9F\x8E\xAE  Beta ', 'community', NULL), "
        "('000000000004', '\xF0\x9F\x8E\xAE   ', 'community', NULL), "
        "('000000000005', '\xF0\x9F\x8E\xAEGamma', 'community', NULL), "
        "('000000000006', 'Counter Strike: 2', 'game', 'FR'), ('000000000007', 'Ville', 'community', 'FR')");
    conn->exec_text(
        "INSERT INTO group_games (group_id, game, display_name) VALUES ('000000000006', 'csgo', 'CS'), "
        "('000000000007', 'x', 'X')");
    conn->exec_text("INSERT INTO group_members (group_id, user_id, role) VALUES ('000000000001', 1, 'owner')");

    run_schema(*backend_);
    EXPECT_EQ(column_type("groups", "icon"), "longtext");
    EXPECT_EQ(column_type("group_members", "role"), "varchar");
    EXPECT_EQ(column_type("group_members", "group_trust_banned"), "tinyint");
    for (const char* late : {"banner_url", "theme_accent", "city", "latitude", "longitude", "theme_config",
                             "home_config", "official_status", "official_requested_by", "official_requested_at"}) {
        EXPECT_FALSE(column_type("groups", late).empty()) << late;
    }
    // The change from ENUM to VARCHAR has to carry the stored value over.
    EXPECT_EQ(conn->query_one("SELECT role FROM group_members")->str(0), "owner");
    // Only the third name changes, to "Beta", trimmed on both sides. The second would duplicate
    // "Alpha", the fourth would become blank, and the fifth has no space after the emoji.
    EXPECT_EQ(column("SELECT name FROM `groups` ORDER BY id"),
              (std::vector<std::string>{"Alpha", "\xF0\x9F\x8E\xAE Alpha", "Beta", "\xF0\x9F\x8E\xAE   ",
                                        "\xF0\x9F\x8E\xAEGamma", "Counter Strike: 2", "Ville"}));
    // A game group's key is rebuilt from the group's name, "Counter Strike: 2" giving
    // "counter-strike-2"; the community group keeps its "x".
    EXPECT_EQ(column("SELECT CONCAT(group_id, ':', game) FROM group_games ORDER BY group_id"),
              (std::vector<std::string>{"000000000006:counter-strike-2", "000000000007:x"}));
    // The country is cleared for the game group alone; COALESCE makes that null visible as "-".
    EXPECT_EQ(column("SELECT COALESCE(country, '-') FROM `groups` WHERE id IN ('000000000006', '000000000007') "
                     "ORDER BY id"),
              (std::vector<std::string>{"-", "FR"}));
    EXPECT_EQ(column("SHOW TABLES LIKE 'group_bans'").size(), 1u);
    // Column order matters in an index, hence the sort by position. The old table had no
    // created_at, so this also shows that the column was added first.
    EXPECT_EQ(column("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX) FROM information_schema.STATISTICS "
                     "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'group_members' AND INDEX_NAME = "
                     "'idx_group_members_joined'"),
              std::vector<std::string>{"group_id,created_at"});

    // Once done in this process, nothing runs again.
    conn->exec_text("DROP TABLE group_bans");
    // The dropped table is the probe: had any creation step run again, it would be back.
    run_schema(*backend_);
    EXPECT_TRUE(column("SHOW TABLES LIKE 'group_bans'").empty());
    // A new process runs every step again, harmlessly.
    const std::string url = database().url();
    // The second Backend lives in the same process yet repeats the steps, so the record of having
    // run belongs to the Backend. The URL is captured by value and does not depend on the fixture.
    Backend next([url] { return url; }, 1);
    run_schema(next);
    EXPECT_EQ(column("SHOW TABLES LIKE 'group_bans'").size(), 1u);
    EXPECT_EQ(column_type("group_members", "role"), "varchar");
    // Repeating the repairs leaves an already converted name as it was.
    EXPECT_EQ(column("SELECT name FROM `groups` WHERE id = '000000000003'"), std::vector<std::string>{"Beta"});
}

}  // namespace
}  // namespace qzn::test

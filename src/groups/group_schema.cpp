/*
 * Brings the group tables of an existing database to the shape the group commands need, then
 * repairs old data in them. ensure_groups_schema is the one entry, called by commands and
 * registered as a schema step, and ensure_once guards it under the key "groups". Columns, indexes
 * and types are probed in information_schema before a change is sent, so an up-to-date database
 * mostly sees reads. Failed structure changes stop the run, whereas renames and data repairs are
 * best effort and logged. The order of the steps matters, because later ones use what earlier ones
 * add.
 */
#include "groups/group_schema.hpp"

#include <array>
#include <string>

#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "search/name_writes.hpp"
#include "search/tables.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"groups"};

// One column to add when it is missing. The probe uses table and column, the change uses add;
// nothing ties them together, so all three must name the same column.
struct LateColumn {
    std::string_view table;
    std::string_view column;
    std::string_view add;
};

// In the order they are probed and added.
constexpr std::array kLateColumns = {
    LateColumn{"groups", "kind",
               "ALTER TABLE `groups` ADD COLUMN `kind` ENUM('game','community') NOT NULL DEFAULT "
               "'community'"},
    LateColumn{"groups", "banner_url", "ALTER TABLE `groups` ADD COLUMN `banner_url` VARCHAR(500) NULL"},
    LateColumn{"groups", "theme_accent", "ALTER TABLE `groups` ADD COLUMN `theme_accent` VARCHAR(16) NULL"},
    LateColumn{"groups", "is_official", "ALTER TABLE `groups` ADD COLUMN `is_official` TINYINT(1) NOT NULL DEFAULT 0"},
    LateColumn{"groups", "country", "ALTER TABLE `groups` ADD COLUMN `country` CHAR(2) NULL"},
    LateColumn{"groups", "city", "ALTER TABLE `groups` ADD COLUMN `city` VARCHAR(120) NULL"},
    LateColumn{"groups", "latitude", "ALTER TABLE `groups` ADD COLUMN `latitude` DECIMAL(9,6) NULL"},
    LateColumn{"groups", "longitude", "ALTER TABLE `groups` ADD COLUMN `longitude` DECIMAL(9,6) NULL"},
    LateColumn{"groups", "theme_config", "ALTER TABLE `groups` ADD COLUMN `theme_config` TEXT NULL"},
    LateColumn{"groups", "home_config", "ALTER TABLE `groups` ADD COLUMN `home_config` TEXT NULL"},
    LateColumn{"groups", "official_status", "ALTER TABLE `groups` ADD COLUMN `official_status` VARCHAR(16) NULL"},
    LateColumn{"groups", "official_requested_by", "ALTER TABLE `groups` ADD COLUMN `official_requested_by` INT NULL"},
    LateColumn{"groups", "official_requested_at",
               "ALTER TABLE `groups` ADD COLUMN `official_requested_at` DATETIME NULL"},
    LateColumn{"group_members", "created_at",
               "ALTER TABLE `group_members` ADD COLUMN `created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP"},
    LateColumn{"group_members", "group_trust_banned",
               "ALTER TABLE `group_members` ADD COLUMN `group_trust_banned` TINYINT(1) NOT NULL DEFAULT 0"},
};

// DATABASE() limits the count to the connection's current schema, so a table of the same name in
// another schema does not hide a missing column.
constexpr std::string_view kCountColumn =
    "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? AND "
    "COLUMN_NAME = ?";
constexpr std::string_view kColumnType =
    "SELECT DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? AND "
    "COLUMN_NAME = ?";

// The activity feed lists a group's newest joins: read from this index, not
// by sorting every membership of the group.
constexpr std::string_view kCountIndex =
    "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? AND "
    "INDEX_NAME = ?";
// group_id comes first, so the rows of one group lie together, ordered by created_at within the
// group.
constexpr std::string_view kAddJoinedIndex =
    "ALTER TABLE `group_members` ADD INDEX `idx_group_members_joined` (`group_id`, `created_at`)";
// The staff's queue of official requests reads the pending groups in request
// order from this index. It comes with the columns it holds, at the
// bring-up: a schema change sent while clients serve interrupts their reads
// of the table on every node of a cluster.
constexpr std::string_view kAddOfficialRequestsIndex =
    "ALTER TABLE `groups` ADD INDEX `idx_groups_official_status` (`official_status`, `official_requested_at`)";

struct LateIndex {
    std::string_view table;
    std::string_view index;
    std::string_view add;
};
// Both indexes contain columns from kLateColumns, so they can only be added after that list has
// been applied.
constexpr std::array kLateIndexes = {
    LateIndex{"group_members", "idx_group_members_joined", kAddJoinedIndex},
    LateIndex{"groups", "idx_groups_official_status", kAddOfficialRequestsIndex},
};

// The row every admission and every ban of one user in one group writes
// first (see `hold_membership_guard`).
constexpr std::string_view kCreateMemberGuards =
    "CREATE TABLE IF NOT EXISTS `group_member_guards` ("
    "`group_id` VARCHAR(100) NOT NULL, "
    "`user_id` INT NOT NULL, "
    "`turns` BIGINT NOT NULL DEFAULT 0, "
    "PRIMARY KEY (`group_id`, `user_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// A column whose stored type is not one of `accepted` is converted.
struct TypeFix {
    std::string_view table;
    std::string_view column;
    // Type names in small letters and without a length, as DATA_TYPE gives them: "varchar", not
    // "varchar(16)". The length is therefore not compared. Empty entries fill the array and are
    // skipped.
    std::array<std::string_view, 3> accepted;
    std::string_view modify;
    std::string_view label;
};

// MEDIUMTEXT is left alone because it already holds about 16 million bytes. TEXT is converted, as
// it ends at 65535 bytes while a 2 MiB picture in Base64 takes about 2.8 million characters.
constexpr TypeFix kIconType{"groups",
                            "icon",
                            {"longtext", "mediumtext", ""},
                            "ALTER TABLE `groups` MODIFY COLUMN `icon` LONGTEXT NULL",
                            "ALTER groups modify icon LONGTEXT"};
// An ENUM column, for example, is not in the accepted list and becomes VARCHAR, which takes role
// names without a further change of the table.
constexpr TypeFix kRoleType{"group_members",
                            "role",
                            {"char", "text", "varchar"},
                            "ALTER TABLE `group_members` MODIFY COLUMN `role` VARCHAR(16) NOT NULL DEFAULT 'member'",
                            "ALTER group_members modify role VARCHAR"};
constexpr TypeFix kGameGroupIdType{"group_games",
                                   "group_id",
                                   {"char", "text", "varchar"},
                                   "ALTER TABLE `group_games` MODIFY COLUMN `group_id` VARCHAR(64) NOT NULL",
                                   "ALTER group_games modify group_id VARCHAR"};

// The pattern and kEmojiPrefix must spell the same bytes, four for the emoji and one for the
// space: the query finds the candidates, the prefix confirms and measures what is cut.
constexpr std::string_view kEmojiNamed = "SELECT id, name FROM `groups` WHERE name LIKE '\xF0\x9F\x8E\xAE %'";
constexpr std::string_view kEmojiPrefix = "\xF0\x9F\x8E\xAE ";
// The group's own id is left out, so only a different group counts as bearing the name.
constexpr std::string_view kCountOtherNamed = "SELECT COUNT(*) FROM `groups` WHERE name = ? AND id <> ?";
constexpr std::string_view kRename = "UPDATE `groups` SET name = ? WHERE id = ?";

// The game key of a game group is its name with spaces as hyphens, without
// colons and apostrophes, in small letters.
constexpr std::string_view kRepairs[] = {
    "INSERT IGNORE INTO group_games (group_id, game, display_name) SELECT g.id, LOWER(REPLACE(REPLACE(REPLACE(g.name, "
    "' ', '-'), ':', ''), '''', '')), g.name FROM "
    "`groups` g WHERE g.kind = 'game' AND COALESCE(g.is_official, 0) = 1 AND NOT EXISTS (SELECT 1 FROM group_games "
    "gg WHERE gg.group_id = g.id)",
    "DELETE gg FROM group_games gg JOIN `groups` g ON g.id = gg.group_id WHERE g.kind = 'game' AND LOWER(gg.game) "
    "<> LOWER(REPLACE(REPLACE(REPLACE(g.name, ' ', '-'), ':', ''), '''', ''))",
    "INSERT IGNORE INTO group_games (group_id, game, display_name) SELECT g.id, LOWER(REPLACE(REPLACE(REPLACE(g.name, "
    "' ', '-'), ':', ''), '''', '')), g.name FROM "
    "`groups` g WHERE g.kind = 'game' AND NOT EXISTS (SELECT 1 FROM group_games gg WHERE gg.group_id = g.id)",
    "UPDATE `groups` SET country = NULL, city = NULL, latitude = NULL, longitude = NULL WHERE kind = 'game' AND "
    "(country IS NOT NULL OR city IS NOT NULL OR latitude IS NOT NULL OR longitude IS NOT NULL)",
    "UPDATE group_parties p JOIN `groups` g ON g.id = p.group_id SET p.location_country = NULL, p.location_city = "
    "NULL, p.location_latitude = NULL, p.location_longitude = NULL WHERE g.kind = 'game' AND (p.location_country IS "
    "NOT NULL OR p.location_city IS NOT NULL OR p.location_latitude IS NOT NULL OR p.location_longitude IS NOT NULL)",
    "CREATE TABLE IF NOT EXISTS `group_bans` ("
    "`group_id` VARCHAR(64) NOT NULL, "
    "`user_id` INT NOT NULL, "
    "`reason` VARCHAR(500) NULL, "
    "`banned_by` INT NULL, "
    "`banned_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "`expires_at` TIMESTAMP NULL DEFAULT NULL, "
    "PRIMARY KEY (`group_id`, `user_id`), "
    "KEY `idx_group_bans_user` (`user_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci",
};

void add_late_column(Ctx& ctx, const LateColumn& late) {
    const auto count = db_step(fmt::format("{}.{} introspect", late.table, late.column), [&] {
        auto row = ctx.db().query_one(kCountColumn, late.table, late.column);
        return row ? row->i64(0) : 0;
    });
    if (count > 0) return;
    auto conn = ctx.db().acquire();
    // Caught here rather than wrapped in db_step, because the error code must be seen before the
    // error becomes a message.
    try {
        exec_online_change(*conn, late.add);
    } catch (const db::DbError& e) {
        // Another client may add the column between the probe and this ALTER. The column is then
        // there, which is all that was wanted.
        if (is_duplicate_column_error(e)) return;
        fail("ALTER {} add {}: {}", late.table, late.column, e.what());
    }
}

void fix_column_type(Ctx& ctx, const TypeFix& fix) {
    auto row = db_step(fmt::format("{}.{} introspect", fix.table, fix.column),
                       [&] { return ctx.db().query_one(kColumnType, fix.table, fix.column); });
    // No row means that the table or the column does not exist; there is nothing to convert, and
    // the step passes.
    if (!row) return;
    // Put in small letters to match the accepted list whatever case the server answers in.
    const auto type = to_lower_ascii(row->str(0));
    for (auto accepted : fix.accepted)
        if (!accepted.empty() && type == accepted) return;
    auto conn = ctx.db().acquire();
    db_step(fix.label, [&] { exec_online_change(*conn, fix.modify); });
}

void add_late_index(Ctx& ctx, const LateIndex& late) {
    const auto count = db_step(fmt::format("{} index introspect", late.table), [&] {
        auto row = ctx.db().query_one(kCountIndex, late.table, late.index);
        return row ? row->i64(0) : 0;
    });
    // STATISTICS has one row for each column of an index, so a present two-column index counts 2;
    // the test must be "more than 0", not "equal to 1".
    if (count > 0) return;
    auto conn = ctx.db().acquire();
    db_step(fmt::format("ALTER {} add index", late.table), [&] { exec_schema_change(*conn, late.add); });
}

// "🎮 Name" becomes "Name" unless another group already bears it.
void strip_emoji_prefixes(Ctx& ctx) {
    auto& pool = ctx.db();
    // The search's tables first: a rename rewrites what the search knows.
    best_effort(kLog, "search index", [&] { ensure_search_index(ctx); });
    const auto rows = best_effort(kLog, "emoji names read", [&] { return pool.query(kEmojiNamed); });
    // Without the list of names nothing is renamed, and the schema steps that follow still run.
    if (!rows) return;
    for (const auto& row : *rows) {
        const auto id = row.str(0);
        const auto name = row.str(1);
        // LIKE compares by collation, and some MySQL collations treat different emoji as equal.
        // This byte test keeps a name that begins with another emoji from losing it.
        if (!name.starts_with(kEmojiPrefix)) continue;
        // Spaces around the rest go too: the prefix followed by " Chess " gives "Chess".
        const std::string rest(trim_ws(std::string_view(name).substr(kEmojiPrefix.size())));
        // A name made of nothing but the prefix is kept, since the group would otherwise end up
        // without a name.
        if (rest.empty()) continue;
        // Each group has its own best_effort, so one failed rename does not stop the others. The
        // return inside leaves only this lambda, and the loop goes on.
        best_effort(kLog, "emoji name fix", [&] {
            // Asked anew for each row, so earlier renames count. Of two groups named "🎮 Chess",
            // the first becomes "Chess" and the second keeps its emoji.
            auto taken = pool.query_one(kCountOtherNamed, rest, id);
            if (taken && taken->i64(0) > 0) return;
            // The new name and its search entry share one transaction, and commit is reached only
            // when both writes succeeded; the search thus does not keep the old name beside a
            // renamed group.
            auto tx = pool.begin();
            tx->exec(kRename, rest, id);
            index_group_for_search(ctx, *tx, id);
            tx.commit();
        });
    }
}

// A table that does not exist yet (parties come with a later module) has
// nothing to repair; any other failure is logged and the next repair runs.
// The bans table is created only while it is missing.
void run_repairs(Ctx& ctx) {
    auto conn = ctx.db().acquire();
    // The order of the statements counts. Rows whose key does not match the group's name are
    // deleted first, and the next insert gives a fresh row to game groups left with none. As an
    // example of the key, "Kid's Duel: Two" becomes "kids-duel-two".
    for (auto statement : kRepairs) {
        best_effort(kLog, "group data repair", [&] {
            try {
                if (schema_lacks(*conn, statement)) exec_online_change(*conn, statement);
            } catch (const db::DbError& e) {
                // Rethrown so that best_effort sees it; swallowing each code here would hide real
                // failures from the log.
                if (e.code() != kNoSuchTable) throw;
            }
        });
    }
}

}  // namespace

bool is_duplicate_column_error(const db::DbError& e) {
    // 1060 is MySQL's error number for a duplicate column name.
    return e.code() == 1060;
}

void ensure_groups_schema(Ctx& ctx) {
    ensure_once(ctx, "groups", [&] {
        // Columns come first: the indexes, the repairs and the search for game groups by kind all
        // name columns from this list.
        for (const auto& late : kLateColumns) add_late_column(ctx, late);
        for (const auto& late : kLateIndexes) add_late_index(ctx, late);
        fix_column_type(ctx, kIconType);
        // Must run before run_repairs, which derives game keys from group names. With the prefix
        // still in place, "🎮 Chess" would give the key "🎮-chess", and a correct "chess" row would
        // be deleted as not matching.
        strip_emoji_prefixes(ctx);
        fix_column_type(ctx, kRoleType);
        // Also before the repairs, because they insert group ids into this column and join on it.
        fix_column_type(ctx, kGameGroupIdType);
        run_repairs(ctx);
        auto conn = ctx.db().acquire();
        // IF NOT EXISTS leaves a present table and its rows as they are. Unlike the repairs, this
        // is not best effort, since admissions and bans write to this table first.
        db_step("group_member_guards create", [&] { return exec_schema_change(*conn, kCreateMemberGuards); });
    });
}

const ModuleDescriptor& group_schema_module() {
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_groups_schema", ensure_groups_schema}};
    // The empty braces stand for the commands: this module offers none, only the schema step.
    static constexpr ModuleDescriptor kModule{"group_schema", {}, kSteps};
    return kModule;
}

}  // namespace qzn

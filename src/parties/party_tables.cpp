#include "parties/party_tables.hpp"

#include <algorithm>

#include "core/db_steps.hpp"
#include "core/group_deletion.hpp"
#include "core/log.hpp"
#include "core/random.hpp"
#include "core/text.hpp"
#include "groups/group_identity.hpp"
#include "parties/party_records.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"parties"};

constexpr std::string_view kCreateParties =
    "CREATE TABLE IF NOT EXISTS `group_parties` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`group_id` VARCHAR(100) NOT NULL COLLATE utf8mb4_unicode_ci, "
    "`party_type` VARCHAR(32) NOT NULL DEFAULT 'community', "
    "`host_user_id` INT(11) NOT NULL, "
    "`title` VARCHAR(200) NOT NULL, "
    "`game_slug` VARCHAR(64) NULL, "
    "`status` VARCHAR(16) NOT NULL DEFAULT 'open', "
    "`capacity` INT NULL, "
    "`connection_info` VARCHAR(200) NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "INDEX `idx_party_group` (`group_id`, `status`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kAddConnectionInfo =
    "ALTER TABLE `group_parties` ADD COLUMN `connection_info` VARCHAR(200) NULL";

struct LateColumn {
    std::string_view name;
    std::string_view definition;
};

// The columns later clients added, in the order they are added.
constexpr LateColumn kLateColumns[] = {
    {"description", "TEXT NULL"},
    {"admin_user_ids", "VARCHAR(500) NULL"},
    {"rcon_config_id", "BIGINT NULL"},
    {"docker_container_id", "VARCHAR(120) NULL"},
    {"mm_queue_id", "BIGINT NULL"},
    {"tournament_id", "BIGINT NULL"},
    {"visibility", "VARCHAR(16) NOT NULL DEFAULT 'group'"},
    {"public_code", "VARCHAR(8) NULL"},
    {"location_country", "CHAR(2) NULL"},
    {"location_city", "VARCHAR(120) NULL"},
    {"location_latitude", "DECIMAL(9,6) NULL"},
    {"location_longitude", "DECIMAL(9,6) NULL"},
    {"join_code", "VARCHAR(120) NULL"},
    {"join_password", "VARCHAR(120) NULL"},
};

constexpr std::string_view kCountMissingCodes =
    "SELECT COUNT(*) FROM group_parties WHERE public_code IS NULL OR public_code = ''";
constexpr std::string_view kSelectMissingCodes =
    "SELECT id FROM group_parties WHERE public_code IS NULL OR public_code = ''";
constexpr std::string_view kSetCode = "UPDATE group_parties SET public_code = ? WHERE id = ?";

constexpr std::string_view kCountCodeIndex =
    "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
    "'group_parties' AND INDEX_NAME = 'uniq_party_public_code'";
constexpr std::string_view kAddCodeIndex =
    "ALTER TABLE `group_parties` ADD UNIQUE INDEX `uniq_party_public_code` (`public_code`)";

constexpr std::string_view kAddHostIndex =
    "ALTER TABLE `group_parties` ADD INDEX IF NOT EXISTS `idx_party_host` (`host_user_id`, `status`)";

constexpr std::string_view kReadCollation =
    "SELECT COLLATION_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? AND "
    "COLUMN_NAME = ? LIMIT 1";

struct CollatedColumn {
    std::string_view table;
    std::string_view column;
    std::string_view modify;
};
constexpr CollatedColumn kCollatedColumns[] = {
    {"group_parties", "group_id",
     "ALTER TABLE `group_parties` MODIFY COLUMN `group_id` VARCHAR(100) NOT NULL COLLATE utf8mb4_unicode_ci"},
};

constexpr std::string_view kCreateMembers =
    "CREATE TABLE IF NOT EXISTS `group_party_members` ("
    "`party_id` BIGINT NOT NULL, "
    "`user_id` INT(11) NOT NULL, "
    "`joined_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`party_id`, `user_id`), "
    "INDEX `idx_party_member_user` (`user_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// (`party_id`, `round`, `slot`) is unique: a round's match is drawn once,
// whichever of two racing reports draws it.
constexpr std::string_view kCreateMatches =
    "CREATE TABLE IF NOT EXISTS `group_party_matches` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`party_id` BIGINT NOT NULL, "
    "`round` INT NOT NULL, "
    "`slot` INT NOT NULL, "
    "`player_a` INT(11) NOT NULL, "
    "`player_b` INT(11) NULL, "
    "`winner_id` INT(11) NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "UNIQUE INDEX `idx_match_party_round` (`party_id`, `round`, `slot`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kCreateOffers =
    "CREATE TABLE IF NOT EXISTS `party_transfer_offers` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`party_id` BIGINT NOT NULL, "
    "`from_user_id` INT(11) NOT NULL, "
    "`to_user_id` INT(11) NOT NULL, "
    "`status` VARCHAR(16) NOT NULL DEFAULT 'pending', "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "`responded_at` TIMESTAMP NULL, "
    "PRIMARY KEY (`id`), "
    "INDEX `idx_pto_party` (`party_id`, `status`), "
    "INDEX `idx_pto_to` (`to_user_id`, `status`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kCreateInvitations =
    "CREATE TABLE IF NOT EXISTS `party_invitations` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`party_id` BIGINT NOT NULL, "
    "`from_user_id` INT(11) NOT NULL, "
    "`to_user_id` INT(11) NOT NULL, "
    "`status` VARCHAR(16) NOT NULL DEFAULT 'pending', "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "`responded_at` TIMESTAMP NULL, "
    "PRIMARY KEY (`id`), "
    "INDEX `idx_party_inv_party` (`party_id`, `status`), "
    "INDEX `idx_party_inv_to` (`to_user_id`, `status`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kCountCode = "SELECT COUNT(*) FROM group_parties WHERE public_code = ?";

constexpr int kCodeAttempts = 10;

std::string public_code_on(db::Connection& conn) {
    for (int attempt = 1; attempt <= kCodeAttempts; ++attempt) {
        auto code = draw_party_code();
        const auto taken = best_effort(kLog, "public code check", [&] {
            auto row = conn.query_one(kCountCode, code);
            return row ? row->i64(0) : std::int64_t{0};
        });
        if (!taken || *taken == 0) return code;
    }
    fail("Impossible de générer un code public unique (10 collisions consécutives).");
}

void add_late_columns(db::Connection& conn) {
    if (!column_exists(conn, "group_parties", "connection_info")) {
        // This one predates the duplicate-column tolerance: a race fails
        // once and the next call finds the column.
        db_step("ALTER group_parties add connection_info", [&] { exec_schema_change(conn, kAddConnectionInfo); });
    }
    for (const auto& column : kLateColumns) add_missing_column(conn, "group_parties", column.name, column.definition);
}

// Rows from older clients without a code get one; a row whose draw fails
// keeps its empty code until a later process tries again.
void backfill_public_codes(db::Connection& conn) {
    const auto missing = best_effort(kLog, "public code count", [&] {
        auto row = conn.query_one(kCountMissingCodes);
        return row ? row->i64(0) : std::int64_t{0};
    });
    if (missing.value_or(0) == 0) return;
    const auto rows = best_effort(kLog, "public code rows", [&] { return conn.query(kSelectMissingCodes); });
    if (!rows) return;
    for (const auto& row : *rows) {
        const auto id = row.i64(0);
        const auto code = best_effort(kLog, "public code draw", [&] { return public_code_on(conn); });
        if (!code) continue;
        best_effort(kLog, "public code update", [&] { conn.exec(kSetCode, *code, id); });
    }
}

void ensure_code_index(db::Connection& conn) {
    const auto present = best_effort(kLog, "public code index probe", [&] {
        auto row = conn.query_one(kCountCodeIndex);
        return row ? row->i64(0) : std::int64_t{0};
    });
    if (present.value_or(0) > 0) return;
    best_effort(kLog, "public code index", [&] { exec_schema_change(conn, kAddCodeIndex); });
}

void ensure_group_id_collation(db::Connection& conn) {
    for (const auto& entry : kCollatedColumns) {
        const auto collation = best_effort(kLog, "group_id collation probe", [&] {
            auto row = conn.query_one(kReadCollation, entry.table, entry.column);
            return row ? row->str(0) : std::string();
        });
        if (collation && *collation == "utf8mb4_unicode_ci") continue;
        best_effort(kLog, "group_id collation", [&] { conn.exec_text(entry.modify); });
    }
}

}  // namespace

bool is_party_host_group(std::string_view group_id) {
    return group_id.size() == kPartyHostGroupId.size() && to_lower_ascii(group_id) == to_lower_ascii(kPartyHostGroupId);
}

bool is_party_kind(std::string_view kind) {
    return std::find(std::begin(kPartyKinds), std::end(kPartyKinds), kind) != std::end(kPartyKinds);
}

void ensure_party_tables(Ctx& ctx) {
    // The parties' statements read whether their group is being deleted.
    ensure_group_deletion_tables(ctx);
    ensure_once(ctx, "group_parties", [&] {
        auto conn = ctx.db().acquire();
        db_step("group_parties create", [&] { exec_schema_change(*conn, kCreateParties); });
        add_late_columns(*conn);
        backfill_public_codes(*conn);
        ensure_code_index(*conn);
        ensure_group_id_collation(*conn);
        // The parties a host holds, read when his account is deleted.
        db_step("group_parties host index", [&] { exec_schema_change(*conn, kAddHostIndex); });
        db_step("group_party_members create", [&] { exec_schema_change(*conn, kCreateMembers); });
        db_step("group_party_matches create", [&] { exec_schema_change(*conn, kCreateMatches); });
        // Listings match a party's game with the official group of that game
        // through the indexed name slug of `groups`.
        ensure_party_group_slug_column(ctx);
    });
}

void ensure_transfer_offers_table(Ctx& ctx) {
    ensure_once(ctx, "party_transfer_offers", [&] {
        db_step("party_transfer_offers create", [&] { exec_schema_change(*ctx.db().acquire(), kCreateOffers); });
    });
}

void ensure_party_invitations_table(Ctx& ctx) {
    ensure_once(ctx, "party_invitations", [&] {
        db_step("party_invitations create", [&] { exec_schema_change(*ctx.db().acquire(), kCreateInvitations); });
    });
}

std::string draw_party_code() {
    std::string code;
    code.reserve(kPartyCodeLength);
    for (std::size_t i = 0; i < kPartyCodeLength; ++i)
        code.push_back(kPartyCodeAlphabet[secure_random_below(kPartyCodeAlphabet.size())]);
    return code;
}

std::string new_party_public_code(Ctx& ctx) {
    return public_code_on(*ctx.db().acquire());
}

constexpr std::size_t kMaxPartyDescription = 500;

// The description without control characters other than line feed, cut to
// its first 500 remaining characters.
std::string clean_party_description(std::string_view text) {
    std::string out;
    std::size_t kept = 0;
    std::size_t start = 0;
    bool first = true;
    while (start <= text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        if (!first) {
            if (kept >= kMaxPartyDescription) break;
            out.push_back('\n');
            ++kept;
        }
        first = false;
        const auto line = strip_controls_truncate(text.substr(start, end - start), kMaxPartyDescription - kept);
        kept += utf8_length(line);
        out += line;
        if (end == text.size()) break;
        start = end + 1;
    }
    return out;
}

}  // namespace qzn

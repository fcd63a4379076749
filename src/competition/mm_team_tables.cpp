/*
 * Brings the database schema of team matchmaking up to date on one connection, in a fixed order:
 * the queue, the matches with their later columns and then the indexes over them, then the
 * remaining tables. Tables are created only if absent, and later columns and indexes are added
 * only when missing, so a run over a half-built schema picks up where the last one stopped. Each
 * statement runs inside a labelled step, which is how an error names the part that failed.
 */
#include "competition/mm_team_tables.hpp"

#include "core/db_steps.hpp"

namespace qzn {

namespace {

// Besides the lookup and age indexes, the queue list reads one group and game
// by waiting time, and the pairing pass reads the waiting entries in its
// pairing order: each has an index that serves its order too.
constexpr std::string_view kCreateQueue =
    "CREATE TABLE IF NOT EXISTS `mm_team_queue` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`party_id` BIGINT NOT NULL, "
    "`group_id` VARCHAR(100) NOT NULL, "
    "`game_slug` VARCHAR(64) NOT NULL, "
    "`mode` VARCHAR(16) NOT NULL, "
    "`team_size` INT NOT NULL, "
    "`avg_rating_at_join` INT NOT NULL DEFAULT 1500, "
    "`status` VARCHAR(16) NOT NULL DEFAULT 'waiting', "
    "`joined_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "`match_id` BIGINT NULL, "
    "PRIMARY KEY (`id`), "
    "UNIQUE KEY `uk_mm_team_queue_party` (`party_id`), "
    "INDEX `idx_mm_team_queue_lookup` (`group_id`, `game_slug`, `mode`, `status`), "
    "INDEX `idx_mm_team_queue_age` (`status`, `joined_at`), "
    "INDEX `idx_mm_team_queue_list` (`group_id`, `game_slug`, `status`, `joined_at`), "
    "INDEX `idx_mm_team_queue_pairing` (`status`, `group_id`, `game_slug`, `mode`, `avg_rating_at_join`, `joined_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The history lists matches newest first, overall or for one game: two
// indexes on the creation time keep a page from sorting the whole table.
constexpr std::string_view kCreateMatch =
    "CREATE TABLE IF NOT EXISTS `mm_team_match` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`game_slug` VARCHAR(64) NOT NULL, "
    "`mode` VARCHAR(16) NOT NULL, "
    "`team_a_party_id` BIGINT NOT NULL, "
    "`team_b_party_id` BIGINT NOT NULL, "
    "`team_a_avg_rating` INT NOT NULL, "
    "`team_b_avg_rating` INT NOT NULL, "
    "`host_user_id` INT(11) NULL, "
    "`host_score` INT NULL, "
    "`host_vpn_ip` VARCHAR(64) NULL, "
    "`dedicated_container_id` VARCHAR(128) NULL, "
    "`selected_map` VARCHAR(64) NULL, "
    "`selected_mode` VARCHAR(32) NULL, "
    "`status` VARCHAR(24) NOT NULL DEFAULT 'pending', "
    "`winner_team` VARCHAR(1) NULL, "
    "`started_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "`ended_at` TIMESTAMP NULL, "
    "PRIMARY KEY (`id`), "
    "INDEX `idx_mm_team_match_lookup` (`game_slug`, `mode`, `status`), "
    "INDEX `idx_mm_team_match_party_a` (`team_a_party_id`), "
    "INDEX `idx_mm_team_match_party_b` (`team_b_party_id`), "
    "INDEX `idx_mm_team_match_host` (`host_user_id`), "
    "INDEX `idx_mm_team_match_started` (`started_at`), "
    "INDEX `idx_mm_team_match_game_started` (`game_slug`, `started_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// A column of `mm_team_match` that its CREATE statement does not list, so new and old databases
// both gain it through the same path.
struct LateColumn {
    std::string_view name;
    // Type, nullability and default together. The default decides what rows already stored
    // receive: 0 for `is_tournament`, NULL for the nullable ones. A match whose two group columns
    // are NULL is not found by a group's history.
    std::string_view definition;
};

// Added after the creation, so they stand last and in this order. The two
// group columns keep the groups of the two parties as they were when the
// match was made: a match stays in its group's history after the parties
// themselves are cleaned up.
constexpr LateColumn kLateMatchColumns[] = {
    {"is_tournament", "TINYINT(1) NOT NULL DEFAULT 0"},
    {"tournament_match_id", "VARCHAR(64) NULL"},
    {"team_a_group_id", "VARCHAR(100) NULL"},
    {"team_b_group_id", "VARCHAR(100) NULL"},
};

// The name is what the lookup searches for, while `add` is the whole ALTER statement. Both must
// spell the index alike: with different names the lookup would keep answering 0 and a later run
// would try to add an index that already exists.
struct LateIndex {
    std::string_view name;
    std::string_view add;
};

// A group's history reads each side by group and creation time.
constexpr LateIndex kLateMatchIndexes[] = {
    {"idx_mm_team_match_group_a",
     "ALTER TABLE `mm_team_match` ADD INDEX `idx_mm_team_match_group_a` (`team_a_group_id`, `started_at`)"},
    {"idx_mm_team_match_group_b",
     "ALTER TABLE `mm_team_match` ADD INDEX `idx_mm_team_match_group_b` (`team_b_group_id`, `started_at`)"},
};

// STATISTICS holds one row per indexed column, so an existing two-column index counts 2, not 1.
// DATABASE() keeps a table of the same name in another schema out of the count.
constexpr std::string_view kCountMatchIndex =
    "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
    "'mm_team_match' AND INDEX_NAME = ?";

// The key allows a player once per match, on one team. It starts with the match, so finding a
// player's matches needs the separate index on `user_id`. The rating after the match, the result
// and the three statistics stay NULL until written.
constexpr std::string_view kCreateMembers =
    "CREATE TABLE IF NOT EXISTS `mm_team_match_members` ("
    "`match_id` BIGINT NOT NULL, "
    "`user_id` INT(11) NOT NULL, "
    "`team` VARCHAR(1) NOT NULL, "
    "`rating_before` INT NOT NULL, "
    "`rating_after` INT NULL, "
    "`result` VARCHAR(16) NULL, "
    "`kills` INT NULL, "
    "`deaths` INT NULL, "
    "`score` INT NULL, "
    "PRIMARY KEY (`match_id`, `user_id`), "
    "INDEX `idx_mm_team_match_members_user` (`user_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The key refuses a second row for the same step of a match, and it also serves reading the steps
// of one match in order.
constexpr std::string_view kCreateVotes =
    "CREATE TABLE IF NOT EXISTS `mm_vote_actions` ("
    "`match_id` BIGINT NOT NULL, "
    "`step` INT NOT NULL, "
    "`team` VARCHAR(1) NOT NULL, "
    "`action` VARCHAR(16) NOT NULL, "
    "`target` VARCHAR(64) NOT NULL, "
    "`by_user_id` INT(11) NOT NULL, "
    "`acted_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`match_id`, `step`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// At most one agreement per party and user. The second index serves lookups by user alone, which
// the key cannot, as it starts with the party.
constexpr std::string_view kCreateOptIn =
    "CREATE TABLE IF NOT EXISTS `mm_team_party_opt_in` ("
    "`party_id` BIGINT NOT NULL, "
    "`user_id` INT(11) NOT NULL, "
    "`opted_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`party_id`, `user_id`), "
    "INDEX `idx_mm_team_opt_in_user` (`user_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// One probe per player and match. The network values may be NULL when unknown, but `score` may
// not, so sorting by score has a number for each row.
constexpr std::string_view kCreateCandidates =
    "CREATE TABLE IF NOT EXISTS `mm_host_candidates` ("
    "`match_id` BIGINT NOT NULL, "
    "`user_id` INT(11) NOT NULL, "
    "`vpn_ip` VARCHAR(64) NULL, "
    "`vpn_iface` VARCHAR(32) NULL, "
    "`ping_ms_avg` INT NULL, "
    "`packet_loss_pct` INT NULL, "
    "`uptime_sec` BIGINT NULL, "
    "`score` INT NOT NULL DEFAULT 0, "
    "`elected` TINYINT(1) NOT NULL DEFAULT 0, "
    "PRIMARY KEY (`match_id`, `user_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// `table` only labels the step, as in "mm_team_queue create"; the table really created is the one
// named in `sql`, so the two must be kept in line.
void create_table(db::Connection& conn, std::string_view table, std::string_view sql) {
    db_step(fmt::format("{} create", table), [&] { exec_schema_change(conn, sql); });
}

// Looks before adding, because a plain ADD INDEX fails when the name is already taken.
void add_match_index(db::Connection& conn, const LateIndex& index) {
    db_step(fmt::format("mm_team_match index {}", index.name), [&] {
        auto row = conn.query_one(kCountMatchIndex, index.name);
        // No row is treated like a count of 0, so the index is then added as well.
        if (!row || row->i64(0) == 0) exec_schema_change(conn, index.add);
    });
}

}  // namespace

void ensure_mm_team_tables(Ctx& ctx) {
    ensure_once(ctx, "mm_team_tables", [&] {
        auto conn = ctx.db().acquire();
        create_table(*conn, "mm_team_queue", kCreateQueue);
        create_table(*conn, "mm_team_match", kCreateMatch);
        // The columns must come before the indexes below: those cover `team_a_group_id` and
        // `team_b_group_id`, which the CREATE statement does not contain.
        for (const auto& column : kLateMatchColumns)
            add_missing_column(*conn, "mm_team_match", column.name, column.definition);
        for (const auto& index : kLateMatchIndexes) add_match_index(*conn, index);
        create_table(*conn, "mm_team_match_members", kCreateMembers);
        create_table(*conn, "mm_vote_actions", kCreateVotes);
        create_table(*conn, "mm_team_party_opt_in", kCreateOptIn);
        create_table(*conn, "mm_host_candidates", kCreateCandidates);
    });
}

// Both arrays of the descriptor are static, so the returned reference stays valid for the whole
// run. The empty second member means this module offers no commands, only the schema step.
const ModuleDescriptor& mm_team_tables_module() {
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_mm_team_tables", ensure_mm_team_tables}};
    static constexpr ModuleDescriptor kModule{"mm_team_tables", {}, kSteps};
    return kModule;
}

}  // namespace qzn

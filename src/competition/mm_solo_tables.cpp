/*
 * Creates the solo matchmaking tables and converts their rows into the records the solo commands
 * return. A caller runs ensure_matchmaking_tables before its first query, then passes the rows it
 * has read to a converter. The converters depend on the column names and aliases in the caller's
 * SELECT, above all `ts` for the formatted time, and put defaults in place of columns that give no
 * value.
 */
#include "competition/mm_solo_tables.hpp"

namespace qzn {

namespace {

// The primary key allows one row per player and game. IF NOT EXISTS leaves a table that is already
// there untouched, so a column or index edited in this text does not reach a database created
// earlier.
constexpr std::string_view kCreateRatings =
    "CREATE TABLE IF NOT EXISTS `matchmaking_ratings` ("
    "`user_id` INT(11) NOT NULL, "
    "`game_slug` VARCHAR(64) NOT NULL, "
    "`rating` INT NOT NULL DEFAULT 1500, "
    "`games_played` INT NOT NULL DEFAULT 0, "
    "`wins` INT NOT NULL DEFAULT 0, "
    "`last_match_at` TIMESTAMP NULL DEFAULT NULL, "
    "PRIMARY KEY (`user_id`, `game_slug`), "
    // The leaderboard reads a game's rows best first.
    "INDEX `idx_mm_ratings_board` (`game_slug`, `rating`, `games_played`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kCreateQueue =
    "CREATE TABLE IF NOT EXISTS `matchmaking_queue` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`user_id` INT(11) NOT NULL, "
    "`group_id` VARCHAR(100) NOT NULL, "
    "`game_slug` VARCHAR(64) NOT NULL, "
    "`mode` VARCHAR(16) NOT NULL DEFAULT 'solo', "
    "`rating_at_join` INT NOT NULL DEFAULT 1500, "
    "`status` VARCHAR(16) NOT NULL DEFAULT 'waiting', "
    "`match_id` BIGINT NULL, "
    "`party_id` BIGINT NULL, "
    "`joined_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "INDEX `idx_mm_lookup` (`status`, `group_id`, `game_slug`, `mode`, `joined_at`), "
    "INDEX `idx_mm_user` (`user_id`, `status`), "
    // The status poll reads a player's newest entries first.
    "INDEX `idx_mm_user_recent` (`user_id`, `joined_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// A player's history reads his matches on either side newest first, so each
// side's index carries the start time.
constexpr std::string_view kCreateMatches =
    "CREATE TABLE IF NOT EXISTS `matchmaking_matches` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`group_id` VARCHAR(100) NOT NULL, "
    "`game_slug` VARCHAR(64) NOT NULL, "
    "`mode` VARCHAR(16) NOT NULL, "
    "`party_id` BIGINT NULL, "
    "`player_a` INT(11) NOT NULL, "
    "`player_b` INT(11) NOT NULL, "
    "`rating_a_before` INT NOT NULL, "
    "`rating_b_before` INT NOT NULL, "
    "`rating_a_after` INT NULL, "
    "`rating_b_after` INT NULL, "
    "`winner_user_id` INT(11) NULL, "
    "`started_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "`ended_at` TIMESTAMP NULL DEFAULT NULL, "
    "PRIMARY KEY (`id`), "
    "INDEX `idx_mm_match_a` (`player_a`, `started_at`), "
    "INDEX `idx_mm_match_b` (`player_b`, `started_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

struct TableStep {
    std::string_view label;
    std::string_view sql;
};

// Run in array order. The tables have no foreign keys between them, so the order decides only
// which ones exist after a failure.
constexpr TableStep kTables[] = {
    {"matchmaking_ratings create", kCreateRatings},
    {"matchmaking_queue create", kCreateQueue},
    {"matchmaking_matches create", kCreateMatches},
};

}  // namespace

void ensure_matchmaking_tables(Ctx& ctx) {
    ensure_once(ctx, "matchmaking", [&] {
        auto conn = ctx.db().acquire();
        // A failing statement ends the loop: if the queue's fails, the ratings table stays and the
        // matches table is not tried.
        for (const auto& table : kTables) db_step(table.label, [&] { exec_schema_change(*conn, table.sql); });
    });
}

SoloQueueEntry solo_queue_entry_of(const db::Row& row) {
    // The values fill SoloQueueEntry by position, so they must keep the order of its fields;
    // swapping two of the same type, such as match_id and party_id, would still compile.
    return SoloQueueEntry{i64_or(row, "id"),
                          i32_or(row, "user_id"),
                          str_or(row, "group_id"),
                          str_or(row, "game_slug"),
                          str_or(row, "mode", "solo"),
                          i32_or(row, "rating_at_join", kMmDefaultRating),
                          str_or(row, "status", "waiting"),
                          str_or(row, "ts"),
                          opt_i64_or_none(row, "match_id"),
                          opt_i64_or_none(row, "party_id")};
}

// The game comes from the argument rather than the row, so a query for a single game need not
// select it.
MatchmakingRating rating_row_of(const db::Row& row, std::string_view game_slug, std::int32_t rating_fallback) {
    return MatchmakingRating{std::string(game_slug), i32_or(row, "rating", rating_fallback),
                             i32_or(row, "games_played"), i32_or(row, "wins"), opt_str_or_none(row, "ts")};
}

}  // namespace qzn

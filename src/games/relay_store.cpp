/*
 * Holds the tables and the shared reads and writes that the session, joining and payout commands
 * build on. A command first has the tables created, then opens or loads a session, and the loader
 * turns the row into a record seen from the caller's side. That conversion doubles as the
 * membership check; require_relay_member does the same check where no record is needed. Functions
 * that take a connection run on the one given, so they can be part of a caller's transaction.
 */
#include "games/relay_store.hpp"

#include "core/db_steps.hpp"
#include "core/game_slug.hpp"
#include "core/guards.hpp"

namespace qzn {

namespace {

// A NULL guest_user means the place is free. The unique code covers sessions of every status, so
// an ended session keeps its code.
constexpr std::string_view kCreateSessions =
    "CREATE TABLE IF NOT EXISTS `minigame_sessions` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`code` VARCHAR(12) NOT NULL, "
    "`game_slug` VARCHAR(64) NOT NULL, "
    "`host_user` INT(11) NOT NULL, "
    "`guest_user` INT(11) NULL DEFAULT NULL, "
    "`source` VARCHAR(16) NOT NULL DEFAULT 'code', "
    "`status` VARCHAR(16) NOT NULL DEFAULT 'open', "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "UNIQUE INDEX `uniq_mn_code` (`code`), "
    "INDEX `idx_mn_status` (`status`, `game_slug`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// Waiting entries are served oldest first (the primary key breaks ties of
// one second); a player's own entries are read newest first.
constexpr std::string_view kCreateQueue =
    "CREATE TABLE IF NOT EXISTS `minigame_mm_queue` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`user_id` INT(11) NOT NULL, "
    "`game_slug` VARCHAR(64) NOT NULL, "
    "`status` VARCHAR(16) NOT NULL DEFAULT 'waiting', "
    "`session_id` BIGINT NULL DEFAULT NULL, "
    "`joined_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "INDEX `idx_mnq_lookup` (`status`, `game_slug`, `joined_at`), "
    "INDEX `idx_mnq_user` (`user_id`, `status`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// One row per player and session: the primary key turns a second push into an overwrite through ON
// DUPLICATE KEY UPDATE, so no history builds up.
constexpr std::string_view kCreateNetstate =
    "CREATE TABLE IF NOT EXISTS `minigame_netstate` ("
    "`session_id` BIGINT NOT NULL, "
    "`user_id` INT(11) NOT NULL, "
    "`payload` MEDIUMTEXT NOT NULL, "
    "`updated_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`session_id`, `user_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// The key is the session alone, without the players: the INSERT IGNORE of a second settlement
// changes no row, whichever player calls.
constexpr std::string_view kCreateSettlements =
    "CREATE TABLE IF NOT EXISTS `minigame_duel_settlements` ("
    "`session_id` BIGINT NOT NULL, "
    "`loser_user` INT(11) NOT NULL, "
    "`winner_user` INT(11) NOT NULL, "
    "`stake` INT(11) NOT NULL, "
    "`settled_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`session_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
constexpr std::string_view kCreateThemeRewards =
    "CREATE TABLE IF NOT EXISTS `quiz_theme_session_rewards` ("
    "`session_id` BIGINT NOT NULL, "
    "`author_user` INT(11) NOT NULL, "
    "`used_by` INT(11) NOT NULL, "
    "`rewarded_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`session_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

struct TableStep {
    std::string_view label;
    std::string_view statement;
};
// A table that exists is left as it is, so editing a CREATE text changes nothing in a database
// that already has the table. No statement refers to another table, so their order is free.
constexpr TableStep kTables[] = {
    {"minigame_sessions create", kCreateSessions},
    {"minigame_mm_queue create", kCreateQueue},
    {"minigame_netstate create", kCreateNetstate},
    {"minigame_duel_settlements create", kCreateSettlements},
    {"quiz_theme_session_rewards create", kCreateThemeRewards},
};

const std::string kSelectSession =
    fmt::format("SELECT {} FROM {} WHERE s.id = ? LIMIT 1", kRelaySessionColumns, kRelaySessionFrom);
constexpr std::string_view kCancelWaiting =
    "UPDATE minigame_mm_queue SET status = 'cancelled' WHERE user_id = ? AND status = 'waiting'";
constexpr std::string_view kCodeHeld = "SELECT COUNT(*) FROM minigame_sessions WHERE code = ?";
constexpr std::string_view kSelectPlayers = "SELECT host_user, guest_user FROM minigame_sessions WHERE id = ? LIMIT 1";

}  // namespace

json minigame_session_json(const MinigameSession& s) {
    return record_value(s);
}

void ensure_minigame_net_tables(Ctx& ctx) {
    ensure_once(ctx, "minigame_net", [&] {
        auto conn = ctx.db().acquire();
        for (const auto& table : kTables) db_step(table.label, [&] { exec_schema_change(*conn, table.statement); });
    });
}

// The record depends on who asks: with host 4 and guest 9, user 4 gets role "host" and opponent 9,
// user 9 gets "guest" and opponent 4, and user 5 fails. A host still alone gets an empty
// opponent_id.
MinigameSession minigame_session_from_row(const db::Row& row, std::int64_t session_id, std::int32_t user_id) {
    MinigameSession s;
    s.host_user = i32_or(row, "host_user", 0);
    s.guest_user = opt_i32_or_none(row, "guest_user");
    if (user_id == s.host_user) {
        s.role = "host";
        s.opponent_id = s.guest_user;
    } else if (s.guest_user && *s.guest_user == user_id) {
        s.role = "guest";
        s.opponent_id = s.host_user;
    } else {
        fail(kRelayNotMember);
    }
    s.id = i64_or(row, "id", session_id);
    s.code = str_or(row, "code");
    s.game_slug = str_or(row, "game_slug");
    s.status = str_or(row, "status", "open");
    s.source = str_or(row, "source", "code");
    if (s.opponent_id) s.opponent_pseudo = opt_str_or_none(row, "opponent_pseudo");
    return s;
}

MinigameSession load_minigame_session(db::Connection& conn, std::int64_t session_id, std::int32_t user_id) {
    // user_id fills a placeholder in the shared column and join text, which stands before the id
    // of the WHERE, so the order of the two arguments matters.
    auto row = db_step("SELECT session", [&] { return conn.query_one(kSelectSession, user_id, session_id); });
    if (!row) fail(kRelaySessionMissing);
    return minigame_session_from_row(*row, session_id, user_id);
}

// Takes a connection of its own and so does not see what a caller's open transaction has yet to
// commit; inside one, use the other overload.
MinigameSession load_minigame_session(Ctx& ctx, std::int64_t session_id, std::int32_t user_id) {
    auto conn = ctx.db().acquire();
    return load_minigame_session(*conn, session_id, user_id);
}

std::string open_relay_game(Ctx& ctx, std::string_view raw_slug) {
    auto slug = validate_game_slug(raw_slug);
    if (!slug) fail(kRelayBadGame);
    ensure_minigame_net_tables(ctx);
    return std::move(*slug);
}

// Covers the user's entries of every game and leaves 'matched' ones alone. Having none to cancel
// is no error.
void cancel_waiting_requests(db::Connection& conn, std::int32_t user_id, std::string_view label) {
    db_step(label, [&] { conn.exec(kCancelWaiting, user_id); });
}

// The insert callback has to let a DbError through unlabelled, so that the catch can add
// insert_label. The code check carries its own label, which tells the two failures apart.
std::int64_t insert_session_with_code(db::Connection& conn, const CodeDraw& draw, std::string_view insert_label,
                                      const std::function<db::ExecResult(const std::string&)>& insert) {
    const auto held = [&](const std::string& code) {
        return db_step("code unique check", [&] {
            auto row = conn.query_one(kCodeHeld, code);
            return row && row->i64(0) > 0;
        });
    };
    try {
        return insert_with_fresh_code(draw, held, [&](const std::string& code) {
            return static_cast<std::int64_t>(insert(code).last_insert_id);
        });
    } catch (const db::DbError& e) {
        fail_db_step(insert_label, e);
    }
}

void require_relay_member(db::Connection& conn, std::int64_t session_id, std::int32_t user_id) {
    auto row = db_step("SELECT session", [&] { return conn.query_one(kSelectPlayers, session_id); });
    if (!row) fail(kRelaySessionMissing);
    const auto guest = opt_i32_or_none(*row, "guest_user");
    // An empty optional differs from every number, so a session without a guest admits its host
    // alone.
    if (i32_or(*row, "host_user", 0) != user_id && guest != user_id) fail(kRelayNotMember);
}

}  // namespace qzn

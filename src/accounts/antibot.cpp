/*
 * Holds back automated accounts: it caps actions over rolling windows, keeps new accounts in
 * quarantine, and turns recorded signals into a score that can shadowban or suspend. Rate limits,
 * sign-up checks and the honeypot add rows to `bot_signals`, and the score recomputation reads
 * weighted types back from there. Caps are checked either on pooled connections or on the caller's
 * transaction, where a guard row makes concurrent calls of one user wait for each other. The added
 * tables and `users` columns must exist before these queries run. Link screening and the
 * proof-of-work challenge stand apart and touch no table.
 */
#include "accounts/antibot.hpp"

#include <algorithm>
#include <chrono>

#include <unicode/utf8.h>

#include "accounts/bot_reports.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/sql_text.hpp"
#include "core/text.hpp"
#include "core/random.hpp"

namespace qzn {
namespace {

constexpr Logger kLog{"bots"};

struct TableStep {
    std::string_view name;
    std::string_view ddl;
};

// IF NOT EXISTS lets the list run again on a database that has the tables, but it also leaves an
// existing table as it is: a column or key changed here does not reach such a database. The
// composite keys follow the counting queries, with the compared columns first and the time range
// last, as in `idx_ual_user_action`.
constexpr TableStep kAntibotTables[] = {
    {"bot_signals",
     "CREATE TABLE IF NOT EXISTS bot_signals ("
     "id BIGINT NOT NULL AUTO_INCREMENT, user_id INT NOT NULL, signal_type VARCHAR(48) NOT NULL, "
     "value VARCHAR(255) NULL, recorded_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, PRIMARY KEY (id), "
     "KEY idx_bot_signals_user (user_id, recorded_at), KEY idx_bot_signals_type (signal_type, recorded_at)"
     ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"},
    {"user_action_log",
     "CREATE TABLE IF NOT EXISTS user_action_log ("
     "id BIGINT NOT NULL AUTO_INCREMENT, user_id INT NOT NULL, action_type VARCHAR(32) NOT NULL, "
     "recorded_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, PRIMARY KEY (id), "
     "KEY idx_ual_user_action (user_id, action_type, recorded_at), KEY idx_ual_recent (recorded_at)"
     ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"},
    {"login_attempts",
     "CREATE TABLE IF NOT EXISTS login_attempts ("
     "id BIGINT NOT NULL AUTO_INCREMENT, username VARCHAR(64) NOT NULL, success TINYINT NOT NULL DEFAULT 0, "
     "device_fp VARCHAR(64) NULL, attempted_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, PRIMARY KEY (id), "
     "KEY idx_la_username_recent (username, attempted_at), KEY idx_la_user_fail (username, success, attempted_at)"
     ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"},
    {"user_known_devices",
     "CREATE TABLE IF NOT EXISTS user_known_devices ("
     "user_id INT NOT NULL, device_fp VARCHAR(64) NOT NULL, country_hint VARCHAR(8) NULL, "
     "tz_offset_minutes INT NULL, first_seen_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, "
     "last_seen_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, PRIMARY KEY (user_id, device_fp)"
     ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"},
    {"bot_appeals",
     "CREATE TABLE IF NOT EXISTS bot_appeals ("
     "id BIGINT NOT NULL AUTO_INCREMENT, user_id INT NOT NULL, q1_answer TEXT NULL, q2_answer TEXT NULL, "
     "q3_answer TEXT NULL, opened_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, sla_until DATETIME NOT NULL, "
     "decided_at DATETIME NULL, decided_by INT NULL, outcome VARCHAR(16) NULL, PRIMARY KEY (id), "
     "KEY idx_appeals_open (decided_at, sla_until), KEY idx_appeals_user (user_id)"
     ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"},
    {"password_reset_cooldowns",
     "CREATE TABLE IF NOT EXISTS password_reset_cooldowns ("
     "email VARCHAR(255) NOT NULL, device_fp VARCHAR(64) NOT NULL, unlocks_at DATETIME NOT NULL, "
     "PRIMARY KEY (email, device_fp)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"},
    {"twofa_attempts",
     "CREATE TABLE IF NOT EXISTS twofa_attempts ("
     "email VARCHAR(255) NOT NULL, fail_count INT NOT NULL DEFAULT 0, "
     "window_start DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, locked_until DATETIME NULL, PRIMARY KEY (email)"
     ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"},
    {"abuse_events",
     "CREATE TABLE IF NOT EXISTS abuse_events ("
     "id BIGINT NOT NULL AUTO_INCREMENT, user_id INT NULL, event_type VARCHAR(48) NOT NULL, ip VARCHAR(64) NULL, "
     "device_fp VARCHAR(64) NULL, signal_payload TEXT NULL, created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, "
     "PRIMARY KEY (id), KEY idx_ae_type (event_type, created_at), KEY idx_ae_user (user_id, created_at), "
     "KEY idx_ae_recent (created_at)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"},
    {"bot_reports",
     "CREATE TABLE IF NOT EXISTS bot_reports ("
     "id BIGINT NOT NULL AUTO_INCREMENT, reporter_id INT NOT NULL, target_id INT NOT NULL, reason VARCHAR(255) NULL, "
     "created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, PRIMARY KEY (id), "
     "KEY idx_br_target_recent (target_id, created_at), UNIQUE KEY uniq_reporter_target (reporter_id, target_id)"
     ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"},
    // One row per user and limited action, written by every action that a
    // count must hold back (see `hold_quarantine_post_cap`).
    {"user_action_guards",
     "CREATE TABLE IF NOT EXISTS user_action_guards ("
     "user_id INT NOT NULL, action_type VARCHAR(32) NOT NULL, turns BIGINT NOT NULL DEFAULT 0, "
     "PRIMARY KEY (user_id, action_type)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"},
    {"sybil_alerts",
     "CREATE TABLE IF NOT EXISTS sybil_alerts ("
     "id BIGINT NOT NULL AUTO_INCREMENT, device_fp VARCHAR(64) NOT NULL, user_ids TEXT NOT NULL, "
     "account_count INT NOT NULL, opened_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, resolved_at DATETIME NULL, "
     "PRIMARY KEY (id), UNIQUE KEY uniq_fp_open (device_fp, resolved_at)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"},
};

// `name` is what the schema check looks up, so it must equal the column that `add_statement` adds.
// With a mismatch the lookup would find nothing and the ALTER would run again on a table that
// already has the column.
struct ColumnStep {
    std::string_view name;
    std::string_view add_statement;
};

// Each column is nullable or has a default, so adding it to a table with accounts in it needs no
// value for the existing rows.
constexpr ColumnStep kAntibotUserColumns[] = {
    {"device_fp", "ALTER TABLE users ADD COLUMN device_fp VARCHAR(64) NULL"},
    {"quarantine_until", "ALTER TABLE users ADD COLUMN quarantine_until DATETIME NULL"},
    {"quarantine_lifted_at", "ALTER TABLE users ADD COLUMN quarantine_lifted_at DATETIME NULL"},
    {"burst_penalty_until", "ALTER TABLE users ADD COLUMN burst_penalty_until DATETIME NULL"},
    {"trust_score_floor", "ALTER TABLE users ADD COLUMN trust_score_floor TINYINT NOT NULL DEFAULT 0"},
    {"bot_score", "ALTER TABLE users ADD COLUMN bot_score TINYINT NOT NULL DEFAULT 0"},
    {"bot_score_updated_at", "ALTER TABLE users ADD COLUMN bot_score_updated_at DATETIME NULL"},
    {"shadowbanned_at", "ALTER TABLE users ADD COLUMN shadowbanned_at DATETIME NULL"},
    {"suspended_at", "ALTER TABLE users ADD COLUMN suspended_at DATETIME NULL"},
};

// DATABASE() limits the lookup to the current schema; a `users` table in another schema of the
// same server would otherwise be counted too.
constexpr std::string_view kProbeUsersColumn =
    "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'users' "
    "AND COLUMN_NAME = ?";

constexpr std::string_view kInsertSignal = "INSERT INTO bot_signals (user_id, signal_type, value) VALUES (?, ?, ?)";
constexpr std::string_view kCountSignals = "SELECT COUNT(*) FROM bot_signals WHERE user_id = ? AND signal_type = ?";
constexpr std::string_view kCountSignalsWindow =
    "SELECT COUNT(*) FROM bot_signals WHERE user_id = ? AND signal_type = ? "
    "AND recorded_at >= DATE_SUB(NOW(), INTERVAL ? SECOND)";
constexpr std::string_view kCountActions =
    "SELECT COUNT(*) FROM user_action_log WHERE user_id = ? AND action_type = ? "
    "AND recorded_at >= DATE_SUB(NOW(), INTERVAL ? SECOND)";
// The day is a rolling 24 hours, not a calendar day: a post made at 23:00 still counts until 23:00
// the next day.
constexpr std::string_view kCountPostsToday =
    "SELECT COUNT(*) FROM posts WHERE user_id = ? AND created_at >= (NOW() - INTERVAL 1 DAY)";
// Always changes the row, so that the write reaches every node of a cluster.
constexpr std::string_view kTakeActionGuard =
    "INSERT INTO user_action_guards (user_id, action_type, turns) VALUES (?, ?, 1) ON DUPLICATE KEY UPDATE turns = "
    "turns + 1";
constexpr std::string_view kPurgeAbuseEvents =
    "DELETE FROM abuse_events WHERE created_at < DATE_SUB(NOW(), INTERVAL ? DAY)";

// The account's standing comes with the caps: an action of an account that
// is gone or being deleted is refused here at once, before the session's
// next recheck would.
constexpr std::string_view kRateFlagsHead =
    "SELECT (u.quarantine_lifted_at IS NULL AND u.quarantine_until IS NOT NULL AND u.quarantine_until > NOW()) AS "
    "in_q, (u.burst_penalty_until IS NOT NULL AND u.burst_penalty_until > NOW()) AS penalty, ";
constexpr std::string_view kRateFlagsTail = " AS kept FROM users u WHERE u.id = ? LIMIT 1";
// `effective_cap` reads the result by position: 0 is the open quarantine, 1 the burst penalty, 2
// whether the account is kept. A lifted quarantine gives 0 in the first column even when its end
// date is still ahead.
constexpr std::string_view kRateFlags = sql_join<kRateFlagsHead, kAccountKept, kRateFlagsTail>;
// The action is logged only while the account is kept, reading its row under
// a shared lock: the first step of a deletion, which marks the row, waits for
// a log line being written (whose row the deletion's batches then remove),
// and a line written after it finds the mark and is not written at all.
constexpr std::string_view kLogActionHead =
    "INSERT INTO user_action_log (user_id, action_type) SELECT u.id, ? FROM users u WHERE u.id = ? AND ";
constexpr std::string_view kLogActionTail = " LOCK IN SHARE MODE";
// The action name comes before the user id here, the reverse of the counting queries. When the
// account is not kept, the SELECT yields no row, the insert writes nothing, and callers read zero
// affected rows as a refusal.
constexpr std::string_view kLogAction = sql_join<kLogActionHead, kAccountKept, kLogActionTail>;
// A running penalty is extended rather than restarted: with 10 minutes left it becomes 40, while a
// missing or past date gives 30 minutes from now.
constexpr std::string_view kStartBurstPenalty =
    "UPDATE users SET burst_penalty_until = GREATEST(COALESCE(burst_penalty_until, NOW()), NOW()) + INTERVAL 30 MINUTE "
    "WHERE id = ?";

// `left_s` is NULL for an account without a quarantine and zero or negative once the end has
// passed, so the reader can tell "never set" from "expired".
constexpr std::string_view kReadQuarantine =
    "SELECT (quarantine_lifted_at IS NULL) AS still_open, "
    "CASE WHEN quarantine_until IS NULL THEN NULL ELSE TIMESTAMPDIFF(SECOND, NOW(), quarantine_until) END AS left_s "
    "FROM users WHERE id = ? LIMIT 1";
// The IS NULL condition keeps the date of the first lift when two callers lift the same
// quarantine.
constexpr std::string_view kLiftQuarantine =
    "UPDATE users SET quarantine_lifted_at = NOW() WHERE id = ? AND quarantine_lifted_at IS NULL";

constexpr std::string_view kAccountAgeDays = "SELECT TIMESTAMPDIFF(DAY, created_at, NOW()) FROM users WHERE id = ?";
constexpr std::string_view kCountTwofaSecret =
    "SELECT COUNT(*) FROM users WHERE id = ? AND twofa_secret IS NOT NULL AND twofa_secret <> ''";
constexpr std::string_view kCountLifted =
    "SELECT COUNT(*) FROM users WHERE id = ? AND quarantine_lifted_at IS NOT NULL";
constexpr std::string_view kTrustFloor = "SELECT trust_score_floor FROM users WHERE id = ?";
// The two dates are set but never cleared here: a later, lower score changes `bot_score` and
// leaves an earlier shadowban or suspension, with its first date, in place.
constexpr std::string_view kApplyBotScore =
    "UPDATE users SET bot_score = ?, bot_score_updated_at = NOW(), "
    "shadowbanned_at = CASE WHEN ? = 1 AND shadowbanned_at IS NULL THEN NOW() ELSE shadowbanned_at END, "
    "suspended_at = CASE WHEN ? = 1 AND suspended_at IS NULL THEN NOW() ELSE suspended_at END WHERE id = ?";

// The sum is capped before it is stored, so a score of 70 becomes 100 and not 120. A shadowban
// date that is already set is kept.
constexpr std::string_view kHoneypotScore =
    "UPDATE users SET bot_score = LEAST(100, COALESCE(bot_score, 0) + 50), bot_score_updated_at = NOW(), "
    "shadowbanned_at = COALESCE(shadowbanned_at, NOW()) WHERE id = ?";

constexpr std::string_view kSetQuarantine =
    "UPDATE users SET device_fp = ?, quarantine_until = DATE_ADD(NOW(), INTERVAL ? HOUR) WHERE id = ?";
constexpr std::string_view kCountSharedFingerprint = "SELECT COUNT(*) FROM users WHERE device_fp = ? AND id <> ?";
// Unlike the shared-fingerprint count, this does not exclude the account being registered, so the
// size of the result is the size of the whole group.
constexpr std::string_view kRecentAccountsOfFingerprint =
    "SELECT id FROM users WHERE device_fp = ? AND created_at >= DATE_SUB(NOW(), INTERVAL 24 HOUR)";
constexpr std::string_view kMarkSybilMember =
    "UPDATE users SET trust_score_floor = 0, burst_penalty_until = DATE_ADD(NOW(), INTERVAL 24 HOUR) WHERE id = ?";
// A unique key treats NULL `resolved_at` values as distinct, so the open
// alert of a fingerprint is found and updated explicitly.
constexpr std::string_view kFindOpenSybilAlert =
    "SELECT id FROM sybil_alerts WHERE device_fp = ? AND resolved_at IS NULL LIMIT 1";
constexpr std::string_view kUpdateSybilAlert = "UPDATE sybil_alerts SET user_ids = ?, account_count = ? WHERE id = ?";
constexpr std::string_view kInsertSybilAlert =
    "INSERT INTO sybil_alerts (device_fp, user_ids, account_count) VALUES (?, ?, ?) "
    "ON DUPLICATE KEY UPDATE user_ids = VALUES(user_ids), account_count = VALUES(account_count)";

// `base_limit` is the figure before the quarantine or normal multiplier. `burst_threshold` is
// counted over `kBurstWindowSeconds` whatever `window_seconds` says.
struct ActionLimit {
    ActionKind kind;
    std::string_view name;
    std::int64_t window_seconds;
    std::int64_t base_limit;
    std::int64_t burst_threshold;
    std::string_view label;
};

// `name` is stored in the action log and the guard table, so renaming one cuts the count off from
// the rows already written. It must also fit their VARCHAR(32).
constexpr ActionLimit kActionLimits[] = {
    {ActionKind::PostCreate, "post_create", 86400, 3, 6, "posts"},
    {ActionKind::DmSend, "dm_send", 86400, 20, 10, "messages privés"},
    {ActionKind::Follow, "follow", 86400, 5, 8, "abonnements"},
    {ActionKind::Reaction, "reaction", 60, 10, 30, "réactions"},
    {ActionKind::GroupJoin, "group_join", 86400, 1, 3, "adhésions de groupe"},
};

constexpr std::int64_t kQuarantineMultiplier = 1;
constexpr std::int64_t kNormalMultiplier = 3;
constexpr std::int64_t kBurstWindowSeconds = 60;
constexpr std::int64_t kQuarantinePostCap = 3;
constexpr std::int64_t kQuarantineHours = 48;
constexpr std::int64_t kAbuseEventDays = 180;

// A kind that has no row in the table is named, capped and logged as `post_create`, the first
// entry.
const ActionLimit& limit_of(ActionKind kind) {
    for (const auto& limit : kActionLimits) {
        if (limit.kind == kind) return limit;
    }
    return kActionLimits[0];
}

// No window means that signals count however old they are. `cap` bounds what one type can add, so
// repeating a single signal stops raising the score.
struct SignalWeight {
    std::string_view type;
    std::optional<std::int64_t> window_seconds;
    std::int64_t points;
    std::int64_t cap;
};

// Five `rate_limit_hit` rows within a day give 5 * 6 = 30, the cap, and a sixth adds nothing. The
// two highest caps make 30 + 24 = 54, under the 60 that flags an account, so at least three types
// are needed; with the third highest it is 72, still under the shadowban at 75. The type texts
// must match what the recorders write.
constexpr SignalWeight kSignalWeights[] = {
    {"burst_detected", 86400, 4, 24},
    {"rate_limit_hit", 86400, 6, 30},
    {"device_fp_collision", std::nullopt, 8, 16},
    {"sybil_ring_member", std::nullopt, 6, 18},
    {"ato_fp_shared_with_other_user", std::nullopt, 4, 8},
    {"typing_speed_paste", std::nullopt, 8, 8},
    {"mouse_zero_entropy", std::nullopt, 6, 6},
    {"signup_too_fast", std::nullopt, 5, 5},
};

// A single-number read whose failure means "no value".
std::optional<std::int64_t> read_number(Ctx& ctx, std::string_view sql, std::int32_t user_id) {
    // `best_effort` wraps the optional in another optional, and `value_or` flattens the two: a
    // failed query, a missing row and a NULL column all come back as no value.
    return best_effort(kLog, "bot_score fact",
                       [&] {
                           auto row = ctx.db().query_one(sql, user_id);
                           return row ? row->opt_i64(0) : std::nullopt;
                       })
        .value_or(std::nullopt);
}

}  // namespace

// The tables come first, then the columns. `users` is not created here, so it must exist before
// this step. Both halves can be repeated, so a run that stopped midway can be taken up again from
// the start.
void ensure_antibot_schema(Ctx& ctx) {
    ensure_once(ctx, "antibot_schema", [&] {
        auto conn = ctx.db().acquire();
        for (const auto& table : kAntibotTables) {
            db_step(fmt::format("{} create", table.name), [&] { return exec_schema_change(*conn, table.ddl); });
        }
        for (const auto& column : kAntibotUserColumns) {
            const auto present = db_step(fmt::format("schema introspection {}", column.name), [&] {
                auto row = conn->query_one(kProbeUsersColumn, column.name);
                return row ? row->i64(0) : 0;
            });
            // The lookup stands in for an "if not exists" on the column: an ALTER that adds a
            // column already present would fail.
            if (present != 0) continue;
            db_step(fmt::format("ALTER users add {}", column.name),
                    [&] { exec_schema_change(*conn, column.add_statement); });
        }
    });
}

// The row goes through `ctx.db()` and not through a caller's transaction, so it stays even if that
// transaction is rolled back. A failed insert is reported in the result and does not stop the
// action being judged.
bool record_bot_signal(Ctx& ctx, std::int32_t user_id, std::string_view signal_type,
                       const std::optional<std::string>& value) {
    return best_effort(kLog, "bot_signals insert", [&] { ctx.db().exec(kInsertSignal, user_id, signal_type, value); });
}

std::int64_t count_bot_signals(Ctx& ctx, std::int32_t user_id, std::string_view signal_type,
                               std::optional<std::int64_t> window_seconds) {
    // A failed count reads as 0, so a database fault can lower a bot score but not raise it
    // through this path.
    return best_effort(kLog, "bot_signals count",
                       [&] {
                           auto row = window_seconds ? ctx.db().query_one(kCountSignalsWindow, user_id, signal_type,
                                                                          *window_seconds)
                                                     : ctx.db().query_one(kCountSignals, user_id, signal_type);
                           return row ? row->i64(0) : 0;
                       })
        .value_or(0);
}

std::string_view action_kind_name(ActionKind kind) {
    return limit_of(kind).name;
}

// A missing row counts as 0, but a failed query gets no such default, unlike in
// `count_bot_signals`: this number decides whether an action passes, and a made-up 0 would let it
// through.
std::int64_t count_user_actions(Ctx& ctx, std::int32_t user_id, ActionKind kind, std::int64_t window_seconds) {
    const auto row = db_step("count_actions", [&] {
        return ctx.db().query_one(kCountActions, user_id, action_kind_name(kind), window_seconds);
    });
    return row ? row->i64(0) : 0;
}

std::int64_t count_posts_today(Ctx& ctx, std::int32_t user_id) {
    const auto row = db_step("count posts today", [&] { return ctx.db().query_one(kCountPostsToday, user_id); });
    return row ? row->i64(0) : 0;
}

void purge_abuse_events(Ctx& ctx) {
    best_effort(kLog, "abuse_events purge", [&] { ctx.db().exec(kPurgeAbuseEvents, kAbuseEventDays); });
}

namespace {

// The cap in force for an account, from its rate flags (`kRateFlags`): an
// account gone or being deleted is refused; a new account's cap is lower, and
// a burst penalty halves it.
std::int64_t effective_cap(Ctx& ctx, std::int32_t user_id, const ActionLimit& limit,
                           const std::optional<db::Row>& flags) {
    // The lines below dereference `flags`, so the refusal must not return when the row is missing.
    if (!flags || !flags->boolean(2)) refuse_account_out_of_standing(ctx, user_id);
    const bool in_quarantine = flags->boolean(0);
    const bool penalty = flags->boolean(1);
    // For private messages the base of 20 gives 20 a day in quarantine and 20 * 3 = 60 after it; a
    // penalty turns these into 10 and 30. The floor of 1 matters for group joins in quarantine,
    // where 1 / 2 would round down to 0 and block them altogether.
    std::int64_t effective = limit.base_limit * (in_quarantine ? kQuarantineMultiplier : kNormalMultiplier);
    if (penalty) effective = std::max<std::int64_t>(1, effective / 2);
    return effective;
}

void refuse_past_cap(Ctx& ctx, std::int32_t user_id, const ActionLimit& limit, std::int64_t used,
                     std::int64_t effective) {
    // `used` holds the actions already logged, without the one being asked for. With a cap of 3,
    // calls that find 0, 1 or 2 pass, and the one that finds 3 is refused.
    if (used < effective) return;
    record_bot_signal(ctx, user_id, "rate_limit_hit", fmt::format("{}:{}/{}", limit.name, used, effective));
    fail("Limite atteinte : {} {} {}. Réessaie plus tard.", effective, limit.label,
         limit.window_seconds < 86400 ? "par minute" : "par jour");
}

}  // namespace

// Checks the cap without logging the action, so a caller can refuse early and spend nothing of the
// user's allowance. The schema step must come first, because the flags query reads columns which
// that step adds.
void screen_action_rate(Ctx& ctx, std::int32_t user_id, ActionKind kind) {
    ensure_antibot_schema(ctx);
    const ActionLimit& limit = limit_of(kind);
    const auto flags = db_step("effective_cap read", [&] { return ctx.db().query_one(kRateFlags, user_id); });
    const auto effective = effective_cap(ctx, user_id, limit, flags);
    refuse_past_cap(ctx, user_id, limit, count_user_actions(ctx, user_id, kind, limit.window_seconds), effective);
}

// The cap is tested before the action is logged, so refused attempts do not use up the window or
// count towards a burst.
void check_action_rate(Ctx& ctx, std::int32_t user_id, ActionKind kind) {
    screen_action_rate(ctx, user_id, kind);
    const ActionLimit& limit = limit_of(kind);
    const auto logged = db_step("record_action", [&] { return ctx.db().exec(kLogAction, limit.name, user_id); });
    if (logged.affected_rows == 0) refuse_account_out_of_standing(ctx, user_id);
    // This count runs after the insert and includes the current action, which still goes through;
    // the penalty touches the following ones. For a settled account the sixth post within 60
    // seconds reaches the threshold, the cap falls from 9 to 9 / 2 = 4, and a seventh post is
    // refused because 6 are already used.
    const std::int64_t recent = count_user_actions(ctx, user_id, kind, kBurstWindowSeconds);
    if (recent < limit.burst_threshold) return;
    db_step("burst penalty set", [&] { return ctx.db().exec(kStartBurstPenalty, user_id); });
    record_bot_signal(ctx, user_id, "burst_detected", fmt::format("{}:{}/60s", limit.name, recent));
}

// Does the work of `check_action_rate` inside the caller's transaction, so the log row and the
// action are committed or rolled back together. It does not ensure the schema itself, so the
// tables must already be there.
void hold_action_rate(Ctx& ctx, db::Connection& tx, std::int32_t user_id, ActionKind kind) {
    const ActionLimit& limit = limit_of(kind);
    // Counting has to use `tx`: the row logged below is not committed yet, and another connection
    // would not see it.
    const auto count_on_tx = [&](std::int64_t window_seconds) {
        const auto row =
            tx_step("count_actions", [&] { return tx.query_one(kCountActions, user_id, limit.name, window_seconds); });
        return row ? row->i64(0) : 0;
    };
    // The upsert locks the row of this user and action until the transaction ends, so a second
    // call waits here and then counts what the first one committed. It must precede the reads:
    // under InnoDB's repeatable read the first plain SELECT fixes the snapshot, and one taken
    // before the wait would miss the other call's row.
    tx_step("record_action", [&] { tx.exec(kTakeActionGuard, user_id, limit.name); });
    const auto flags = tx_step("effective_cap read", [&] { return tx.query_one(kRateFlags, user_id); });
    const auto effective = effective_cap(ctx, user_id, limit, flags);
    refuse_past_cap(ctx, user_id, limit, count_on_tx(limit.window_seconds), effective);
    const auto logged = tx_step("record_action", [&] { return tx.exec(kLogAction, limit.name, user_id); });
    if (logged.affected_rows == 0) refuse_account_out_of_standing(ctx, user_id);
    const std::int64_t recent = count_on_tx(kBurstWindowSeconds);
    if (recent < limit.burst_threshold) return;
    tx_step("burst penalty set", [&] { return tx.exec(kStartBurstPenalty, user_id); });
    // This signal is part of the transaction and disappears with a rolled-back action, whereas the
    // `rate_limit_hit` of a refusal is written outside it and stays.
    tx_step("bot_signals insert", [&] {
        return tx.exec(kInsertSignal, user_id, "burst_detected", fmt::format("{}:{}/60s", limit.name, recent));
    });
}

QuarantineState quarantine_state(Ctx& ctx, std::int32_t user_id) {
    const auto row = db_step("read quarantine", [&] { return ctx.db().query_one(kReadQuarantine, user_id); });
    // A missing account, a quarantine already lifted and one that was never set all give the
    // default state.
    if (!row || !row->boolean(0) || row->is_null(1)) return {};
    const std::int64_t left = row->i64(1);
    if (left > 0) return {true, left};
    // An expired quarantine is closed by the first read that notices it. If the lift fails, the
    // account is still reported as free, and the next read tries again because
    // `quarantine_lifted_at` is still NULL.
    best_effort(kLog, "", [&] { lift_quarantine(ctx, user_id, "expired_48h"); });
    return {};
}

// `quarantine_until` keeps its value; the lift date alone ends the quarantine. It also earns the
// account 10 points off in `recompute_bot_score`.
void lift_quarantine(Ctx& ctx, std::int32_t user_id, std::string_view reason) {
    db_step("lift quarantine", [&] { return ctx.db().exec(kLiftQuarantine, user_id); });
    record_bot_signal(ctx, user_id, "quarantine_lifted", std::string(reason));
}

namespace {

[[noreturn]] void refuse_quarantine_post(Ctx& ctx, std::int32_t user_id) {
    record_bot_signal(ctx, user_id, "quarantine_post_cap_hit", std::nullopt);
    fail("Nouveau compte : tu peux poster {} fois par jour pendant ta période d'accueil (48h).", kQuarantinePostCap);
}

}  // namespace

// Counts rows of `posts`, not of the action log, and takes no lock, so two simultaneous posts can
// both read the same count. `hold_quarantine_post_cap` is the form that makes them wait.
void enforce_quarantine_post_cap(Ctx& ctx, std::int32_t user_id) {
    if (!quarantine_state(ctx, user_id).open) return;
    if (count_posts_today(ctx, user_id) < kQuarantinePostCap) return;
    refuse_quarantine_post(ctx, user_id);
}

void hold_quarantine_post_cap(Ctx& ctx, db::Connection& tx, std::int32_t user_id) {
    // The state is read outside `tx`, and accounts without an open quarantine leave here before
    // they touch the guard row, so they do not queue on it.
    if (!quarantine_state(ctx, user_id).open) return;
    constexpr std::string_view kLabel = "count posts today";
    // This is the same guard row that `hold_action_rate` takes for posts, so the two checks also
    // wait for each other. It has to be locked before the count for the count to include a post
    // that was just committed.
    tx_step(kLabel, [&] { tx.exec(kTakeActionGuard, user_id, action_kind_name(ActionKind::PostCreate)); });
    const auto row = tx_step(kLabel, [&] { return tx.query_one(kCountPostsToday, user_id); });
    if ((row ? row->i64(0) : 0) < kQuarantinePostCap) return;
    refuse_quarantine_post(ctx, user_id);
}

BotScoreOutcome recompute_bot_score(Ctx& ctx, std::int32_t user_id) {
    ensure_antibot_schema(ctx);
    std::int64_t raw = 0;
    for (const auto& weight : kSignalWeights) {
        raw +=
            std::min(count_bot_signals(ctx, user_id, weight.type, weight.window_seconds) * weight.points, weight.cap);
    }
    // These credits take off up to 35 points in all. An unreadable value gives no credit, so a
    // failed read leaves the score higher rather than lower. The age is in whole days and counts
    // from the eighth.
    if (auto age = read_number(ctx, kAccountAgeDays, user_id); age && *age >= 8) raw -= 10;
    if (auto count = read_number(ctx, kCountTwofaSecret, user_id); count && *count > 0) raw -= 10;
    if (auto count = read_number(ctx, kCountLifted, user_id); count && *count > 0) raw -= 10;
    if (auto floor = read_number(ctx, kTrustFloor, user_id); floor && *floor >= 31) raw -= 5;

    BotScoreOutcome outcome;
    // The levels are nested and use the raw sum, before clamping. A raw 82 is flagged and
    // shadowbanned but not suspended; a raw 95 is all three.
    outcome.flagged = raw >= 60;
    outcome.shadowbanned = raw >= 75;
    outcome.suspended = raw >= 90;
    // The raw sum can range from -35, credits alone, to 115, all signal caps together; the stored
    // score stays within 0 to 100.
    outcome.score = std::clamp<std::int64_t>(raw, 0, 100);
    db_step("apply bot_score", [&] {
        return ctx.db().exec(kApplyBotScore, outcome.score, outcome.shadowbanned, outcome.suspended, user_id);
    });
    const std::string value = std::to_string(outcome.score);
    // These types have no entry in `kSignalWeights`, so the result of one computation does not
    // feed the next.
    if (outcome.flagged) record_bot_signal(ctx, user_id, "flagged_validation_queue", value);
    if (outcome.shadowbanned) record_bot_signal(ctx, user_id, "auto_shadowbanned", value);
    if (outcome.suspended) record_bot_signal(ctx, user_id, "auto_suspended", value);
    return outcome;
}

void record_honeypot_hit(Ctx& ctx, std::optional<std::int32_t> user_id, std::string_view field,
                         const std::optional<std::string>& device_fp) {
    // A schema failure is swallowed here so that the hit can still be recorded in tables that
    // already exist.
    best_effort(kLog, "", [&] { ensure_antibot_schema(ctx); });
    record_abuse_event(ctx, user_id, "honeypot_hit", std::nullopt, device_fp, std::string(field));
    // A hit without an account leaves just the abuse event, since signals and scores need a user
    // id.
    if (!user_id) return;
    record_bot_signal(ctx, *user_id, "honeypot_hit", std::string(field));
    best_effort(kLog, "honeypot bot_score", [&] { ctx.db().exec(kHoneypotScore, *user_id); });
}

void on_register(Ctx& ctx, std::int32_t user_id, const SignupBehaviour& b) {
    ensure_antibot_schema(ctx);
    // This stores the fingerprint on the account, so it must run before the group query below,
    // which finds the new account through that column.
    db_step("set quarantine", [&] { return ctx.db().exec(kSetQuarantine, b.device_fp, kQuarantineHours, user_id); });
    if (b.signup_duration_ms) {
        const std::string value = std::to_string(*b.signup_duration_ms);
        record_bot_signal(ctx, user_id, "signup_duration_ms", value);
        // The measured time is kept under a type that has no weight, and the judgement under one
        // that has: 2999 ms adds `signup_too_fast`, 3000 ms does not.
        if (*b.signup_duration_ms <= 2999) record_bot_signal(ctx, user_id, "signup_too_fast", value);
    }
    if (b.typing_speed_cps) {
        const std::string value = fmt::format("{:.2f}", *b.typing_speed_cps);
        record_bot_signal(ctx, user_id, "typing_speed_cps", value);
        // The comparison uses the unrounded speed, so 25.004 counts as pasted although it is
        // recorded as "25.00".
        if (*b.typing_speed_cps > 25.0) record_bot_signal(ctx, user_id, "typing_speed_paste", value);
    }
    if (b.mouse_entropy) {
        record_bot_signal(ctx, user_id, "mouse_entropy", fmt::format("{:.4f}", *b.mouse_entropy));
        if (*b.mouse_entropy < 0.001) record_bot_signal(ctx, user_id, "mouse_zero_entropy", std::nullopt);
    }
    if (b.captcha_method) record_bot_signal(ctx, user_id, "captcha_method", b.captcha_method);
    if (!b.device_fp) return;
    const std::string& fp = *b.device_fp;

    const auto sharing = best_effort(kLog, "shared fingerprint count", [&] {
                             auto row = ctx.db().query_one(kCountSharedFingerprint, fp, user_id);
                             return row ? row->i64(0) : 0;
                         }).value_or(0);
    if (sharing > 0) record_bot_signal(ctx, user_id, "device_fp_collision", std::to_string(sharing));
    const auto ring =
        best_effort(kLog, "sybil ring read", [&] { return ctx.db().query(kRecentAccountsOfFingerprint, fp); });
    // The group includes the new account, so marking starts with the third account of a
    // fingerprint within 24 hours. A pair leaves only the collision signal.
    if (!ring || ring->size() <= 2) return;
    std::string ids;
    for (const auto& row : *ring) {
        if (!ids.empty()) ids += ',';
        ids += std::to_string(row.i32(0));
    }
    // Every registration that passes the check marks the whole group again, earlier members
    // included. If five accounts register within the 24 hours, the first one gets a signal at the
    // third, fourth and fifth, which makes 3 * 6 = 18 points, the cap of that type.
    for (const auto& row : *ring) {
        best_effort(kLog, "sybil member mark", [&] { ctx.db().exec(kMarkSybilMember, row.i32(0)); });
        record_bot_signal(ctx, row.i32(0), "sybil_ring_member", fp);
    }
    const auto count = static_cast<std::int64_t>(ring->size());
    // An open alert is overwritten with the current group, so one fingerprint keeps one open alert
    // while its group grows. A failure here leaves the marks above in place.
    best_effort(kLog, "sybil alert", [&] {
        if (auto open = ctx.db().query_one(kFindOpenSybilAlert, fp)) {
            ctx.db().exec(kUpdateSybilAlert, ids, count, open->i64(0));
        } else {
            ctx.db().exec(kInsertSybilAlert, fp, ids, count);
        }
    });
}

namespace {

constexpr std::size_t kMentionLimit = 5;
constexpr std::size_t kHashtagLimit = 10;

// The words of a text, split at Unicode white space.
std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    std::size_t start = std::string_view::npos;
    while (i < text.size()) {
        const auto at = i;
        UChar32 c = 0;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        auto next = static_cast<std::int32_t>(i);
        // U8_NEXT moves past at least one byte and sets `c` negative for ill-formed input. Broken
        // bytes therefore stay inside a word and the loop still ends. The offsets are 32-bit,
        // which bounds the length of the text.
        U8_NEXT(bytes, next, static_cast<std::int32_t>(text.size()), c);
        i = static_cast<std::size_t>(next);
        const bool blank = c >= 0 && is_unicode_white_space(static_cast<char32_t>(c));
        if (blank) {
            // `start` is npos between words, so a run of several blanks adds no empty word.
            if (start != std::string_view::npos) words.push_back(text.substr(start, at - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = at;
        }
    }
    if (start != std::string_view::npos) words.push_back(text.substr(start));
    return words;
}

// The host of a lower-cased http(s) link, without trailing dots and leading
// "www." parts; empty for anything else.
std::string link_host(std::string_view word) {
    for (std::string_view scheme : {"http://", "https://"}) {
        if (!word.starts_with(scheme)) continue;
        auto host = word.substr(scheme.size());
        // The path, query and fragment have to go first: trailing dots of the host stand at the
        // end of the text only after this cut.
        host = host.substr(0, host.find_first_of("/?#"));
        while (host.ends_with('.')) host.remove_suffix(1);
        while (host.starts_with("www.")) host.remove_prefix(4);
        return std::string(host);
    }
    return {};
}

}  // namespace

std::optional<std::string> phishing_refusal(std::string_view text, std::span<const std::string> blocklist) {
    const auto words = words_of(text);
    const auto count_tagged = [&](char mark) {
        // A lone mark is not counted, and a word counts once however many marks it holds. Exactly
        // 5 mentions or 10 hashtags pass; the next one is refused.
        return static_cast<std::size_t>(std::count_if(
            words.begin(), words.end(), [&](std::string_view w) { return w.size() > 1 && w.front() == mark; }));
    };
    if (const auto mentions = count_tagged('@'); mentions > kMentionLimit)
        return fmt::format("Trop de @mentions ({}/{} max par post).", mentions, kMentionLimit);
    if (const auto hashtags = count_tagged('#'); hashtags > kHashtagLimit)
        return fmt::format("Trop de #hashtags ({}/{} max par post).", hashtags, kHashtagLimit);
    for (const auto word : words) {
        // Lower-casing makes the scheme test and the blocklist match ignore the case of the post,
        // so blocklist entries must be in lower case to match. `link_host` returns its own string
        // because the lower-cased word is a temporary that ends with this statement.
        const auto host = link_host(to_lower_unicode(word));
        if (host.empty()) continue;
        for (const auto& entry : blocklist) {
            // An entry matches anywhere in the host, so a listed domain also covers its
            // subdomains. An empty entry would be found in every host and refuse any link, hence
            // the first test.
            if (!entry.empty() && host.find(entry) != std::string::npos)
                return std::string("Ce lien est marqué comme phishing par notre blocklist. Post refusé.");
        }
    }
    return std::nullopt;
}

void check_phishing_links(Ctx& ctx, std::string_view text) {
    // The refusal is passed as an argument, not as the format string, so braces in it would not be
    // interpreted.
    if (auto refusal = phishing_refusal(text, ctx.settings().phishing_blocklist)) fail("{}", *refusal);
}

namespace {

// A fresh challenge for the page's proof of work.
struct JsChallenge {
    std::string nonce;
    std::string salt;
};
// The pointer is not read; its type alone selects this overload.
constexpr std::string_view record_name(const JsChallenge*) {
    return "JsChallenge";
}
template <typename V, typename R>
requires same_record<R, JsChallenge>
void visit(V& v, R& r) {
    v.field("nonce", r.nonce);
    v.field("salt", r.salt);
}

JsChallenge bot_js_challenge_issue(Ctx& ctx, const Caller&, const NoArgs&) {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The nonce is the Unix time in seconds, a colon, and 12 random bytes in hexadecimal. The
    // random part keeps nonces issued within the same second apart, and a clock set before 1970
    // gives 0 instead of a negative number.
    const std::string nonce = fmt::format("{}:{}", std::max<std::int64_t>(0, now), hex_encode(secure_random_bytes(12)));
    return JsChallenge{nonce, ctx.settings().js_challenge_salt};
}

}  // namespace

const ModuleDescriptor& antibot_module() {
    // The arrays are static because the returned descriptor refers to them after the function has
    // ended. The challenge command is bound with `Needs::None`, and its handler ignores the
    // caller.
    static constexpr CommandBinding kCommands[] = {
        {.name = "bot_js_challenge_issue", .fn = bind<bot_js_challenge_issue>(), .needs = Needs::None},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_antibot_schema", ensure_antibot_schema}};
    static constexpr ModuleDescriptor kModule{"antibot", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn

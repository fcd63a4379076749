/*
 * Keeps the moderators, bans, chat reports and action log of each streamer's channel in MySQL, and
 * answers the commands that act on them. A command takes its caller from the session, makes sure
 * the tables exist, then reads or writes. A moderator goes from a 'pending' row to an 'active' one
 * by accepting, and the row is deleted on refusal or revocation. Commands that also leave a log
 * entry or a notification write it with the main change in one transaction, which may run again
 * after a write conflict. Reports are filed by viewers and resolved by the streamer or an active
 * moderator.
 */
#include "streaming/stream_moderation.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "social/notifications.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"stream-moderation"};

// The primary key allows one row per streamer and moderator, which is what makes kUpsertInvitation
// update a repeated invitation instead of adding another. The second index serves lookups that
// start from the moderator, as in kListReports and kReportReachable.
constexpr std::string_view kCreateModerators =
    "CREATE TABLE IF NOT EXISTS `stream_moderators` ("
    "`streamer_id` INT(11) NOT NULL, "
    "`moderator_id` INT(11) NOT NULL, "
    "`status` VARCHAR(16) NOT NULL DEFAULT 'pending', "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`streamer_id`, `moderator_id`), "
    "INDEX `idx_strmod_mod` (`moderator_id`, `status`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// One ban per streamer and user through `uniq_ban`. The chat's posting command reads this table
// too, so a change to these columns affects stream_chat.cpp as well.
constexpr std::string_view kCreateBans =
    "CREATE TABLE IF NOT EXISTS `stream_bans` ("
    "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
    "`streamer_id` INT(11) NOT NULL, "
    "`banned_user_id` INT(11) NOT NULL, "
    "`reason` VARCHAR(255) NOT NULL DEFAULT '', "
    "`created_by` INT(11) NOT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "UNIQUE KEY `uniq_ban` (`streamer_id`, `banned_user_id`), "
    "INDEX `idx_banned` (`banned_user_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// `target_user_id` may be NULL for an action without a target. insert_mod_log leaves
// `target_message_id` at NULL.
constexpr std::string_view kCreateModLog =
    "CREATE TABLE IF NOT EXISTS `stream_mod_log` ("
    "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
    "`streamer_id` INT(11) NOT NULL, "
    "`actor_id` INT(11) NOT NULL, "
    "`action` VARCHAR(32) NOT NULL, "
    "`target_user_id` INT(11) NULL, "
    "`target_message_id` BIGINT NULL, "
    "`detail` VARCHAR(255) NOT NULL DEFAULT '', "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "INDEX `idx_streamer` (`streamer_id`, `created_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// `uniq_report` lets a viewer hold one report per message, and kFileReport relies on it. MySQL
// treats NULLs in a unique key as distinct, so reports without a message id do not collide: each
// one adds a row.
constexpr std::string_view kCreateReports =
    "CREATE TABLE IF NOT EXISTS `stream_chat_reports` ("
    "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
    "`streamer_id` INT(11) NOT NULL, "
    "`message_id` BIGINT NULL, "
    "`reporter_id` INT(11) NOT NULL, "
    "`target_user_id` INT(11) NULL, "
    "`target_pseudo` VARCHAR(64) NOT NULL DEFAULT '', "
    "`message_excerpt` VARCHAR(512) NOT NULL DEFAULT '', "
    "`reason` VARCHAR(280) NOT NULL DEFAULT '', "
    "`status` VARCHAR(16) NOT NULL DEFAULT 'pending', "
    "`resolved_by` INT(11) NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "UNIQUE KEY `uniq_report` (`streamer_id`, `message_id`, `reporter_id`), "
    "INDEX `idx_report_streamer` (`streamer_id`, `status`, `created_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// A table's creation statement with the label its failure is reported under.
struct TableStep {
    std::string_view label;
    std::string_view statement;
};

// In this order: a failure stops the run at its table.
constexpr TableStep kTableSteps[] = {
    {"stream_moderators create", kCreateModerators},
    {"stream_bans create", kCreateBans},
    {"stream_mod_log create", kCreateModLog},
    {"stream_chat_reports create", kCreateReports},
};

constexpr std::string_view kInsertModLog =
    "INSERT INTO stream_mod_log (streamer_id, actor_id, action, target_user_id, detail) VALUES (?, ?, ?, ?, ?)";
constexpr std::string_view kActiveModerator =
    "SELECT COUNT(*) FROM stream_moderators WHERE streamer_id = ? AND moderator_id = ? AND status = 'active'";
// A user whose name is NULL reads as "(inconnu)" here; a user without a row gives no row, and
// lookup_pseudo then puts kUnknownPseudo in its place.
constexpr std::string_view kPseudo = "SELECT COALESCE(username, '(inconnu)') FROM users WHERE id = ? LIMIT 1";
constexpr std::string_view kUnknownPseudo = "(inconnu)";

// --- Moderators -------------------------------------------------------------
//
// Listed users show the avatar of their most recently updated profile row
// (the highest id among equals; a user may have several rows), read through
// the profiles' (user_id, updated_at) key one user at a time. Times are epoch
// milliseconds of whole seconds.

constexpr std::string_view kUserExists = "SELECT id FROM users WHERE id = ? LIMIT 1";
// Bound as streamer, then moderator. An invitation passes the caller first and its target second;
// a response passes the streamer first and the caller second.
constexpr std::string_view kModeratorStatus =
    "SELECT status FROM stream_moderators WHERE streamer_id = ? AND moderator_id = ?";
// An acceptance may land between the invitation's check and this statement:
// an 'active' row then stays active (and keeps its time) instead of being
// demoted back to an invitation. `created_at` is assigned first, while
// `status` still holds the old value.
constexpr std::string_view kUpsertInvitation =
    "INSERT INTO stream_moderators (streamer_id, moderator_id, status) VALUES (?, ?, 'pending') "
    "ON DUPLICATE KEY UPDATE created_at = IF(status = 'active', created_at, CURRENT_TIMESTAMP), "
    "status = IF(status = 'active', status, 'pending')";
// Does not look at the status itself: stream_mod_respond has to find the row 'pending' before it
// runs this.
constexpr std::string_view kAcceptInvitation =
    "UPDATE stream_moderators SET status = 'active' WHERE streamer_id = ? AND moderator_id = ?";
// Matches a row in either status, so it serves a refusal, a revocation and the withdrawal of an
// invitation not yet answered.
constexpr std::string_view kDeleteModerator =
    "DELETE FROM stream_moderators WHERE streamer_id = ? AND moderator_id = ?";
// The streamer (second value 1) sees every row; anyone else only the active
// moderators.
constexpr std::string_view kListModerators =
    "SELECT m.moderator_id AS user_id, COALESCE(u.username, '(supprimé)') AS pseudo, "
    "(SELECT p.avatar FROM user_profiles p WHERE p.user_id = m.moderator_id "
    "ORDER BY p.updated_at DESC, p.id DESC LIMIT 1) AS avatar_url, m.status AS status, "
    "CAST(UNIX_TIMESTAMP(m.created_at) * 1000 AS SIGNED) AS created_at "
    "FROM stream_moderators m LEFT JOIN users u ON u.id = m.moderator_id "
    "WHERE m.streamer_id = ? AND (? = 1 OR m.status = 'active') ORDER BY m.status ASC, u.username ASC";

// --- Bans, reports and log ----------------------------------------------------

constexpr std::string_view kListBans =
    "SELECT b.banned_user_id AS user_id, COALESCE(u.username, '(supprimé)') AS pseudo, "
    "(SELECT p.avatar FROM user_profiles p WHERE p.user_id = b.banned_user_id "
    "ORDER BY p.updated_at DESC, p.id DESC LIMIT 1) AS avatar_url, b.reason AS reason, "
    "CAST(UNIX_TIMESTAMP(b.created_at) * 1000 AS SIGNED) AS created_at "
    "FROM stream_bans b LEFT JOIN users u ON u.id = b.banned_user_id "
    "WHERE b.streamer_id = ? ORDER BY b.created_at DESC";
constexpr std::string_view kLiftBan = "DELETE FROM stream_bans WHERE streamer_id = ? AND banned_user_id = ?";
// The channels whose reports the caller manages (his own and those he is an
// active moderator of) come first; each is then read through the reports'
// streamer key. Pending reports first, newest first within each group.
constexpr std::string_view kListReports =
    "SELECT r.id AS id, r.streamer_id AS streamer_id, COALESCE(su.username, '(inconnu)') AS streamer_pseudo, "
    "COALESCE(ru.username, '(inconnu)') AS reporter_pseudo, r.target_pseudo AS target_pseudo, "
    "r.message_excerpt AS message_excerpt, r.reason AS reason, r.status AS status, "
    "CAST(UNIX_TIMESTAMP(r.created_at) * 1000 AS SIGNED) AS created_at "
    "FROM (SELECT CAST(? AS SIGNED) AS sid UNION "
    "SELECT streamer_id FROM stream_moderators WHERE moderator_id = ? AND status = 'active') c "
    "JOIN stream_chat_reports r ON r.streamer_id = c.sid "
    "LEFT JOIN users su ON su.id = r.streamer_id LEFT JOIN users ru ON ru.id = r.reporter_id "
    "ORDER BY r.status <> 'pending', r.id DESC LIMIT ?";
// Gives a row only when the report exists and the caller is its streamer or an active moderator of
// that channel. FOR UPDATE holds the row until the transaction ends, so it has to run on the same
// connection and in the same transaction as kResolveReport.
constexpr std::string_view kReportReachable =
    "SELECT id FROM stream_chat_reports WHERE id = ? AND (streamer_id = ? OR streamer_id IN "
    "(SELECT streamer_id FROM stream_moderators WHERE moderator_id = ? AND status = 'active')) FOR UPDATE";
constexpr std::string_view kResolveReport = "UPDATE stream_chat_reports SET status = ?, resolved_by = ? WHERE id = ?";
// `target_pseudo` has no fallback text, unlike the actor: it stays NULL when the entry has no
// target or the target's account is gone.
constexpr std::string_view kListModLog =
    "SELECT l.id AS id, l.action AS action, COALESCE(a.username, '(inconnu)') AS actor_pseudo, "
    "t.username AS target_pseudo, l.detail AS detail, CAST(UNIX_TIMESTAMP(l.created_at) * 1000 AS SIGNED) AS "
    "created_at FROM stream_mod_log l LEFT JOIN users a ON a.id = l.actor_id "
    "LEFT JOIN users t ON t.id = l.target_user_id WHERE l.streamer_id = ? ORDER BY l.id DESC LIMIT ?";

// --- Chat reports filed by viewers ------------------------------------------------

constexpr std::string_view kReportedMessage = "SELECT user_id, pseudo, content FROM stream_chat_messages WHERE id = ?";
// When the same viewer reports the same message again, the existing row takes the new reason,
// excerpt and name, and goes back to 'pending' with a fresh time, even if it had been resolved.
// Its id and `target_user_id` stay as they were.
constexpr std::string_view kFileReport =
    "INSERT INTO stream_chat_reports (streamer_id, message_id, reporter_id, target_user_id, target_pseudo, "
    "message_excerpt, reason, status) VALUES (?, ?, ?, ?, ?, ?, ?, 'pending') ON DUPLICATE KEY UPDATE reason = "
    "VALUES(reason), message_excerpt = VALUES(message_excerpt), target_pseudo = VALUES(target_pseudo), status = "
    "'pending', created_at = CURRENT_TIMESTAMP";

// These three limits equal the widths of the `target_pseudo`, `message_excerpt` and `reason`
// columns. Raise a column along with its limit: in strict mode MySQL refuses a longer value, and
// the report would be lost.
constexpr std::size_t kTargetPseudoChars = 64;
constexpr std::size_t kExcerptChars = 512;
constexpr std::size_t kReasonChars = 280;

constexpr std::int64_t kDefaultListLimit = 100;
constexpr std::int64_t kMaxListLimit = 500;
// The values a report may be given. 'pending' is among them, so a resolved report can be opened
// again.
constexpr std::array<std::string_view, 3> kReportStatuses = {"pending", "dismissed", "actioned"};

// A side row (notification, log entry) written inside the caller's
// transaction: its failure is logged and dropped, except a write conflict,
// which has rolled the whole transaction back: it goes up so that the whole
// transaction runs again, rather than let the command answer a success that
// was never committed.
template <typename Write>
void side_row(std::string_view label, Write&& write) {
    // Only database errors are caught; anything else thrown by the write goes up and ends the
    // transaction. The caught error is rethrown with a bare throw, so the code above sees the
    // original conflict.
    try {
        write();
    } catch (const db::DbError& e) {
        if (is_deadlock(e)) throw;
        kLog.warn("{}: {}", label, e.what());
    }
}

// Every command needs the pool and the tables once the session is checked.
void open_tables(Ctx& ctx) {
    ctx.require_db();
    ensure_stream_moderation_tables(ctx);
}

// Absent gives 100, 0 or a negative number gives 1, and 9000 gives 500.
std::int64_t effective_limit(const std::optional<std::int64_t>& limit) {
    return limit ? std::clamp(*limit, std::int64_t{1}, kMaxListLimit) : kDefaultListLimit;
}

// The main write of a command and its side rows (notification, log entry)
// commit together on one connection; a failing side row is dropped inside
// the transaction without undoing the main write.
template <typename Write>
void write_in_one_transaction(Ctx& ctx, std::string_view label, Write&& write) {
    // The transaction is opened inside the repeated step, so that a rerun starts on a fresh one.
    // `write` may therefore run more than once: it should do nothing but write through the
    // connection it is handed. A statement sent through ctx.db() instead would fall outside the
    // transaction.
    db_transaction_step(label, [&] {
        auto tx = db_step(label, [&] { return ctx.db().begin(); });
        write(*tx);
        // Reached only when `write` returns; a failure thrown in it leaves without committing.
        db_step(label, [&] { tx.commit(); });
    });
}

// json_quote adds the quotes around the name, so the format has none there; doubled braces print
// as single ones. Streamer 7 named neo gives {"streamer_id":7,"streamer_pseudo":"neo"}.
std::string invitation_payload(std::int32_t streamer, std::string_view pseudo) {
    return fmt::format("{{\"streamer_id\":{},\"streamer_pseudo\":{}}}", streamer, json_quote(pseudo));
}

// One moderator or invited user, with the user id as text and the time in epoch milliseconds.
struct StreamModeratorRow {
    std::string user_id;
    std::string pseudo;
    std::optional<std::string> avatar_url;
    std::string status;
    std::int64_t created_at = 0;
};
constexpr std::string_view record_name(const StreamModeratorRow*) {
    return "StreamModeratorRow";
}
template <typename V, typename R>
requires same_record<R, StreamModeratorRow>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("avatar_url", r.avatar_url);
    v.field("status", r.status);
    v.field("created_at", r.created_at);
}

// The values are given in the order of the struct's fields, several of which are plain strings:
// swapping two of them would still compile. The column names are the aliases of kListModerators.
StreamModeratorRow moderator_row(const db::Row& row) {
    return StreamModeratorRow{std::to_string(i32_or(row, "user_id")), str_or(row, "pseudo"),
                              opt_str_or_none(row, "avatar_url"), str_or(row, "status", "active"),
                              i64_or(row, "created_at")};
}

// One ban of the caller's channel; `avatar_url` is empty when the user has no profile row or no
// avatar.
struct StreamBanRow {
    std::string user_id;
    std::string pseudo;
    std::optional<std::string> avatar_url;
    std::string reason;
    std::int64_t created_at = 0;
};
constexpr std::string_view record_name(const StreamBanRow*) {
    return "StreamBanRow";
}
template <typename V, typename R>
requires same_record<R, StreamBanRow>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("avatar_url", r.avatar_url);
    v.field("reason", r.reason);
    v.field("created_at", r.created_at);
}

StreamBanRow ban_row(const db::Row& row) {
    return StreamBanRow{std::to_string(i32_or(row, "user_id")), str_or(row, "pseudo"),
                        opt_str_or_none(row, "avatar_url"), str_or(row, "reason"), i64_or(row, "created_at")};
}

// One report as the moderation panel lists it. `id` stays a number because
// stream_chat_report_resolve takes it back as one, while the streamer's id travels as text.
struct StreamChatReportRow {
    std::int64_t id = 0;
    std::string streamer_id;
    std::string streamer_pseudo;
    std::string reporter_pseudo;
    std::string target_pseudo;
    std::string message_excerpt;
    std::string reason;
    std::string status;
    std::int64_t created_at = 0;
};
constexpr std::string_view record_name(const StreamChatReportRow*) {
    return "StreamChatReportRow";
}
template <typename V, typename R>
requires same_record<R, StreamChatReportRow>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("streamer_id", r.streamer_id);
    v.field("streamer_pseudo", r.streamer_pseudo);
    v.field("reporter_pseudo", r.reporter_pseudo);
    v.field("target_pseudo", r.target_pseudo);
    v.field("message_excerpt", r.message_excerpt);
    v.field("reason", r.reason);
    v.field("status", r.status);
    v.field("created_at", r.created_at);
}

// Filled in field order from the aliases of kListReports; a row without a status reads as
// "pending".
StreamChatReportRow report_row(const db::Row& row) {
    return StreamChatReportRow{i64_or(row, "id"),
                               std::to_string(i32_or(row, "streamer_id")),
                               str_or(row, "streamer_pseudo"),
                               str_or(row, "reporter_pseudo"),
                               str_or(row, "target_pseudo"),
                               str_or(row, "message_excerpt"),
                               str_or(row, "reason"),
                               str_or(row, "status", "pending"),
                               i64_or(row, "created_at")};
}

struct StreamModLogRow {
    std::int64_t id = 0;
    std::string action;
    std::string actor_pseudo;
    // Empty for an entry without a target or whose target no longer has an account.
    std::optional<std::string> target_pseudo;
    std::string detail;
    std::int64_t created_at = 0;
};
constexpr std::string_view record_name(const StreamModLogRow*) {
    return "StreamModLogRow";
}
template <typename V, typename R>
requires same_record<R, StreamModLogRow>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("action", r.action);
    v.field("actor_pseudo", r.actor_pseudo);
    v.field("target_pseudo", r.target_pseudo);
    v.field("detail", r.detail);
    v.field("created_at", r.created_at);
}

StreamModLogRow mod_log_row(const db::Row& row) {
    return StreamModLogRow{i64_or(row, "id"),           str_or(row, "action"),
                           str_or(row, "actor_pseudo"), opt_str_or_none(row, "target_pseudo"),
                           str_or(row, "detail"),       i64_or(row, "created_at")};
}

// Turns a result set into answer records, keeping the order of the SQL statement. `Row` has to be
// named by the caller, since it appears in no parameter; `RowOf` is deduced.
template <typename Row, typename RowOf>
std::vector<Row> rows_of(const db::Rows& rows, RowOf&& row_of) {
    std::vector<Row> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(row_of(row));
    return out;
}

// The arguments: the token is read first, the session checked once the
// whole record is read.
struct StreamModInviteArgs {
    SessionToken token;
    std::int32_t target_user_id = 0;
};
constexpr std::string_view record_name(const StreamModInviteArgs*) {
    return "StreamModInviteArgs";
}
template <typename V, typename R>
requires same_record<R, StreamModInviteArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("targetUserId", r.target_user_id);
}

struct StreamModRespondArgs {
    SessionToken token;
    // The channel that sent the invitation; the invited user is the caller, so nobody can answer
    // for someone else.
    std::int32_t streamer_id = 0;
    bool accept = false;
};
constexpr std::string_view record_name(const StreamModRespondArgs*) {
    return "StreamModRespondArgs";
}
template <typename V, typename R>
requires same_record<R, StreamModRespondArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("streamerId", r.streamer_id);
    v.field("accept", r.accept);
}

// Carries no streamer id: the channel is the caller's own.
struct StreamModRevokeArgs {
    SessionToken token;
    std::int32_t moderator_id = 0;
};
constexpr std::string_view record_name(const StreamModRevokeArgs*) {
    return "StreamModRevokeArgs";
}
template <typename V, typename R>
requires same_record<R, StreamModRevokeArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("moderatorId", r.moderator_id);
}

struct StreamModListArgs {
    SessionToken token;
    // May name someone else's channel; stream_mod_list then answers the active moderators only.
    std::int32_t streamer_id = 0;
};
constexpr std::string_view record_name(const StreamModListArgs*) {
    return "StreamModListArgs";
}
template <typename V, typename R>
requires same_record<R, StreamModListArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("streamerId", r.streamer_id);
}

struct StreamBanLiftArgs {
    SessionToken token;
    std::int32_t banned_user_id = 0;
};
constexpr std::string_view record_name(const StreamBanLiftArgs*) {
    return "StreamBanLiftArgs";
}
template <typename V, typename R>
requires same_record<R, StreamBanLiftArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("bannedUserId", r.banned_user_id);
}

// Shared by the two lists that take a limit, the reports and the action log; effective_limit
// brings the value into range.
struct StreamModLimitArgs {
    SessionToken token;
    std::optional<std::int64_t> limit;
};
constexpr std::string_view record_name(const StreamModLimitArgs*) {
    return "StreamModLimitArgs";
}
template <typename V, typename R>
requires same_record<R, StreamModLimitArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("limit", r.limit);
}

struct StreamChatReportResolveArgs {
    SessionToken token;
    std::int64_t report_id = 0;
    std::string status;
};
constexpr std::string_view record_name(const StreamChatReportResolveArgs*) {
    return "StreamChatReportResolveArgs";
}
template <typename V, typename R>
requires same_record<R, StreamChatReportResolveArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("reportId", r.report_id);
    v.field("status", r.status);
}

}  // namespace

void ensure_stream_moderation_tables(Ctx& ctx) {
    // Other modules rely on this as well: the chat's ban check calls it before reading
    // `stream_bans`. The four statements run on one connection, in the order of kTableSteps.
    ensure_once(ctx, "stream_moderation", [&] {
        auto conn = ctx.db().acquire();
        for (const auto& step : kTableSteps)
            db_step(step.label, [&] { return exec_schema_change(*conn, step.statement); });
    });
}

// Meant for a connection with an open transaction, so that the entry commits with the action it
// describes. A failed insert is logged and dropped through side_row, but a deadlock is thrown on,
// so callers must let it pass up to the transaction step.
void insert_mod_log(db::Connection& conn, std::int32_t streamer_id, std::int32_t actor_id, std::string_view action,
                    std::optional<std::int32_t> target_user_id, std::string_view detail) {
    side_row("stream_mod_log insert",
             [&] { conn.exec(kInsertModLog, streamer_id, actor_id, action, target_user_id, detail); });
}

// An invitation still 'pending' does not count. It takes a connection rather than the context, so
// the check can be made inside a caller's transaction.
bool is_active_moderator(db::Connection& conn, std::int32_t streamer_id, std::int32_t moderator_id) {
    auto row = conn.query_one(kActiveModerator, streamer_id, moderator_id);
    // COUNT answers one row even when nothing matches, so the number decides, not the presence of
    // a row.
    return row && row->i64(0) > 0;
}

std::string lookup_pseudo(Ctx& ctx, std::int32_t user_id) {
    // The outer optional is empty when the read failed, the inner one when the user has no row.
    // Both end in the placeholder name, since a missing name should not stop the command that
    // wanted it.
    auto row = best_effort(kLog, "pseudo", [&] { return ctx.db().query_one(kPseudo, user_id); });
    if (!row || !*row) return std::string(kUnknownPseudo);
    auto name = (*row)->opt_str(0);
    return name ? std::move(*name) : std::string(kUnknownPseudo);
}

// Returns the text as a JSON string literal, quotes included. Quotes, backslashes and control
// characters are escaped; other bytes pass unchanged, so UTF-8 text stays UTF-8.
std::string json_quote(std::string_view text) {
    std::string out;
    // Room for the two quotes; escapes may still make the string grow.
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

namespace {

// Invites a user to moderate the caller's channel. Inviting someone whose invitation is still
// pending is allowed and renews its time; an active moderator is refused.
Nothing stream_mod_invite(Ctx& ctx, const Caller& me, const StreamModInviteArgs& r) {
    const auto target = r.target_user_id;
    const auto caller = me.user_id;
    if (target == caller) fail("Tu ne peux pas te désigner toi-même modérateur.");
    ctx.require_db();
    ensure_stream_moderation_tables(ctx);
    auto user = db_step("stream_mod_invite check user", [&] { return ctx.db().query_one(kUserExists, target); });
    if (!user || !user->opt_i32(0)) fail("Utilisateur introuvable.");
    require_target_account(ctx, target, "Utilisateur introuvable.");
    // This check is there for a clear refusal. An acceptance that lands after it is handled by
    // kUpsertInvitation, which leaves an active row alone.
    auto current =
        db_step("stream_mod_invite check", [&] { return ctx.db().query_one(kModeratorStatus, caller, target); });
    if (current && current->opt_str(0) == std::optional<std::string>("active"))
        fail("Cet utilisateur est déjà modérateur.");
    // Read ahead of the transaction, on the pool, so that a rerun does not repeat the lookup.
    const auto pseudo = lookup_pseudo(ctx, caller);
    // The notification tables are created before the transaction opens, because MySQL commits an
    // open transaction when a table is created in it. A failure here does not stop the invitation:
    // the notification is a side row and may be missing.
    best_effort(kLog, "", [&] { ensure_notifications_tables(ctx); });
    write_in_one_transaction(ctx, "stream_mod_invite insert", [&](db::Connection& tx) {
        db_step("stream_mod_invite insert", [&] { return tx.exec(kUpsertInvitation, caller, target); });
        side_row("stream_mod_invite notification", [&] {
            insert_notification(tx, target, "moderator_invite", "Invitation modérateur",
                                fmt::format("{} t'invite à modérer sa chaîne.", pseudo),
                                invitation_payload(caller, pseudo));
        });
        // Streamer and actor are both the caller here, since only the owner of a channel invites.
        insert_mod_log(tx, caller, caller, "mod-invite", target, "invitation envoyée");
    });
    return nullptr;
}

// Accepts or refuses the caller's pending invitation to a channel. Without a pending row it fails,
// which covers an invitation already accepted, withdrawn or never sent.
Nothing stream_mod_respond(Ctx& ctx, const Caller& me, const StreamModRespondArgs& r) {
    const auto streamer = r.streamer_id;
    const auto caller = me.user_id;
    open_tables(ctx);
    auto current =
        db_step("stream_mod_respond check", [&] { return ctx.db().query_one(kModeratorStatus, streamer, caller); });
    if (!current || current->opt_str(0) != std::optional<std::string>("pending"))
        fail("Aucune invitation de modération en attente.");
    const auto pseudo = lookup_pseudo(ctx, caller);
    if (r.accept) {
        best_effort(kLog, "", [&] { ensure_notifications_tables(ctx); });
        write_in_one_transaction(ctx, "stream_mod_respond accept", [&](db::Connection& tx) {
            db_step("stream_mod_respond accept", [&] { return tx.exec(kAcceptInvitation, streamer, caller); });
            side_row("stream_mod_respond notification", [&] {
                // Goes to the streamer, not to the caller, and carries an empty JSON object since
                // there is nothing to act on.
                insert_notification(tx, streamer, "system", "Modérateur accepté",
                                    fmt::format("{} a accepté de modérer ta chaîne.", pseudo), "{}");
            });
            // The entry belongs to the streamer's channel, while the caller is both the actor and
            // the target.
            insert_mod_log(tx, streamer, caller, "mod-accept", caller, "invitation acceptée");
        });
    } else {
        write_in_one_transaction(ctx, "stream_mod_respond refuse", [&](db::Connection& tx) {
            // A refusal deletes the row rather than marking it, so the streamer can invite the
            // same user again. It leaves a log entry but sends no notification.
            db_step("stream_mod_respond refuse", [&] { return tx.exec(kDeleteModerator, streamer, caller); });
            insert_mod_log(tx, streamer, caller, "mod-refuse", caller, "invitation refusée");
        });
    }
    return nullptr;
}

// Removes a moderator from the caller's own channel. The row goes whatever its status, so this
// also withdraws an invitation; removing someone who has no row succeeds as well.
Nothing stream_mod_revoke(Ctx& ctx, const Caller& me, const StreamModRevokeArgs& r) {
    const auto moderator = r.moderator_id;
    const auto caller = me.user_id;
    open_tables(ctx);
    write_in_one_transaction(ctx, "stream_mod_revoke", [&](db::Connection& tx) {
        db_step("stream_mod_revoke", [&] { return tx.exec(kDeleteModerator, caller, moderator); });
        insert_mod_log(tx, caller, caller, "mod-remove", moderator, "modérateur révoqué");
    });
    return nullptr;
}

// Any signed-in user may ask for any channel; what differs is the rows shown. Ascending status
// puts 'active' before 'pending', and names are sorted within each group.
std::vector<StreamModeratorRow> stream_mod_list(Ctx& ctx, const Caller& me, const StreamModListArgs& r) {
    const auto streamer = r.streamer_id;
    open_tables(ctx);
    // Bound to the second placeholder of kListModerators, where 1 opens the list to pending
    // invitations too.
    const bool own_channel = me.user_id == streamer;
    auto rows = db_step("stream_mod_list", [&] { return ctx.db().query(kListModerators, streamer, own_channel); });
    return rows_of<StreamModeratorRow>(rows, moderator_row);
}

// Only the caller's own channel: there is no argument to name another one, even for its
// moderators.
std::vector<StreamBanRow> stream_bans_list(Ctx& ctx, const Caller& me, const NoArgs&) {
    open_tables(ctx);
    auto rows = db_step("stream_bans_list", [&] { return ctx.db().query(kListBans, me.user_id); });
    return rows_of<StreamBanRow>(rows, ban_row);
}

// Lifts a ban on the caller's own channel. The user can post again at once, because the chat looks
// the ban up on every line.
Nothing stream_ban_lift(Ctx& ctx, const Caller& me, const StreamBanLiftArgs& r) {
    const auto banned = r.banned_user_id;
    const auto caller = me.user_id;
    open_tables(ctx);
    write_in_one_transaction(ctx, "stream_ban_lift", [&](db::Connection& tx) {
        db_step("stream_ban_lift", [&] { return tx.exec(kLiftBan, caller, banned); });
        insert_mod_log(tx, caller, caller, "unban", banned, "panel");
    });
    return nullptr;
}

std::vector<StreamChatReportRow> stream_chat_reports_list(Ctx& ctx, const Caller& me, const StreamModLimitArgs& r) {
    const auto limit = effective_limit(r.limit);
    const auto caller = me.user_id;
    open_tables(ctx);
    auto rows =
        db_step("stream_chat_reports_list", [&] { return ctx.db().query(kListReports, caller, caller, limit); });
    return rows_of<StreamChatReportRow>(rows, report_row);
}

// Sets the status of a report the caller may manage and records him as the one who resolved it.
// The status is checked before any database work.
Nothing stream_chat_report_resolve(Ctx& ctx, const Caller& me, const StreamChatReportResolveArgs& r) {
    const auto report = r.report_id;
    const auto caller = me.user_id;
    const auto status = trim_ws(r.status);
    if (std::find(kReportStatuses.begin(), kReportStatuses.end(), status) == kReportStatuses.end())
        fail("Statut invalide.");
    ctx.require_db();
    ensure_stream_moderation_tables(ctx);
    // The access check and the write are one transaction: the connection does
    // not report matched rows, so an UPDATE to the status a report already has
    // would look like a refusal if it were judged by its changed rows.
    write_in_one_transaction(ctx, "stream_chat_report_resolve", [&](db::Connection& tx) {
        auto reachable = db_step("stream_chat_report_resolve",
                                 [&] { return tx.query_one(kReportReachable, report, caller, caller); });
        // Thrown before the update, so nothing is written. One message covers both an unknown
        // report and one of a channel the caller does not manage.
        if (!reachable) fail("Signalement introuvable ou accès refusé.");
        db_step("stream_chat_report_resolve", [&] { return tx.exec(kResolveReport, status, caller, report); });
    });
    return nullptr;
}

// The newest entries of the caller's own channel; moderators of other channels do not get those
// channels' logs here.
std::vector<StreamModLogRow> stream_mod_log_list(Ctx& ctx, const Caller& me, const StreamModLimitArgs& r) {
    const auto limit = effective_limit(r.limit);
    open_tables(ctx);
    auto rows = db_step("stream_mod_log_list", [&] { return ctx.db().query(kListModLog, me.user_id, limit); });
    return rows_of<StreamModLogRow>(rows, mod_log_row);
}

// What a report stores about the reported line: the chat history's own
// author and text when the id names a stored line, else what the viewer's
// screen showed.
struct ReportedLine {
    // Taken from the stored line only; empty when the viewer's own values are used, since those
    // name no account.
    std::optional<std::int32_t> author;
    std::string pseudo;
    std::string excerpt;
};

// Starts from the viewer's values and replaces them with the stored ones where a line is found, so
// for a stored line the report quotes the chat itself and not what the reporter sent.
ReportedLine reported_line(Ctx& ctx, std::optional<std::int64_t> message_id, std::string pseudo, std::string excerpt) {
    ReportedLine line{std::nullopt, std::move(pseudo), std::move(excerpt)};
    if (!message_id) return line;
    // The chat table may not exist yet in this database: the report is then
    // filed with the viewer's values.
    auto row = best_effort(kLog, "reported message", [&] { return ctx.db().query_one(kReportedMessage, *message_id); });
    // Both a failed read and an unknown id fall back to the viewer's values; the report is filed
    // either way.
    if (!row || !*row) return line;
    const auto& found = **row;
    line.author = opt_i32_or_none(found, "user_id");
    // A blank stored name does not replace the viewer's, whereas stored content does replace the
    // excerpt whenever it is not NULL.
    if (auto name = opt_str_or_none(found, "pseudo"); name && !trim_ws(*name).empty()) line.pseudo = std::move(*name);
    if (auto content = opt_str_or_none(found, "content")) line.excerpt = std::move(*content);
    return line;
}

// The reported line's id: the chat answers ids as decimal texts ("+42" and
// " 42 " read 42; anything else names no line). The page's typed wrapper
// sends it as a JSON number, which is taken as the same id.
struct MessageId {
    std::optional<std::int64_t> id;

    using ts_form = std::optional<json>;
    static MessageId read_arg(const Args& a, std::string_view key) {
        const auto value = a.opt_value(key);
        if (!value) return {};
        // Has to be tested before is_number_integer, which is also true for unsigned numbers in
        // the JSON library.
        if (value->is_number_unsigned()) {
            const auto id = value->get<std::uint64_t>();
            // An id above 9223372036854775807 would turn negative in the cast below, so it is read
            // as naming no line.
            if (id > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return {};
            return {static_cast<std::int64_t>(id)};
        }
        if (value->is_number_integer()) return {value->get<std::int64_t>()};
        return {parse_decimal_i64(a.str(key))};
    }
};

struct StreamChatReportArgs {
    SessionToken token;
    std::int32_t streamer_id = 0;
    MessageId message_id;
    std::string target_pseudo;
    std::string message_excerpt;
    std::string reason;
};
constexpr std::string_view record_name(const StreamChatReportArgs*) {
    return "StreamChatReportArgs";
}
template <typename V, typename R>
requires same_record<R, StreamChatReportArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("streamerId", r.streamer_id);
    v.field("messageId", r.message_id);
    v.field("targetPseudo", r.target_pseudo);
    v.field("messageExcerpt", r.message_excerpt);
    v.field("reason", r.reason);
}

// Files the caller's report on a chat line, or renews the one he already filed on the same
// message. This is a single statement with no side rows, so it needs no transaction.
Nothing stream_chat_report(Ctx& ctx, const Caller& me, const StreamChatReportArgs& r) {
    const auto streamer = r.streamer_id;
    const auto message_id = r.message_id.id;
    const auto reporter = me.user_id;
    open_tables(ctx);
    auto line =
        reported_line(ctx, message_id, std::string(trim_ws(r.target_pseudo)), std::string(trim_ws(r.message_excerpt)));
    // Cut after reported_line, so the limits hold for the stored values as well as for the
    // viewer's. A name of 70 characters keeps its first 64, and an overlong text shortens the
    // report instead of failing it.
    const auto stored_pseudo = utf8_prefix(line.pseudo, kTargetPseudoChars);
    const auto stored_excerpt = utf8_prefix(line.excerpt, kExcerptChars);
    const auto stored_reason = utf8_prefix(trim_ws(r.reason), kReasonChars);
    db_step("stream_chat_report insert", [&] {
        // An absent message id or author is bound as an empty optional, for the two columns that
        // allow NULL.
        return ctx.db().exec(kFileReport, streamer, message_id, reporter, line.author, stored_pseudo, stored_excerpt,
                             stored_reason);
    });
    return nullptr;
}

}  // namespace

const ModuleDescriptor& stream_moderation_module() {
    // Each command asks for a session, which is where the `me` of its handler comes from. The
    // arrays are static because the descriptor, returned by reference, refers to them after the
    // call.
    static constexpr CommandBinding kCommands[] = {
        {.name = "stream_mod_invite", .fn = bind<stream_mod_invite>(), .needs = Needs::Session},
        {.name = "stream_mod_respond", .fn = bind<stream_mod_respond>(), .needs = Needs::Session},
        {.name = "stream_mod_revoke", .fn = bind<stream_mod_revoke>(), .needs = Needs::Session},
        {.name = "stream_mod_list", .fn = bind<stream_mod_list>(), .needs = Needs::Session},
        {.name = "stream_bans_list", .fn = bind<stream_bans_list>(), .needs = Needs::Session},
        {.name = "stream_ban_lift", .fn = bind<stream_ban_lift>(), .needs = Needs::Session},
        {.name = "stream_chat_reports_list", .fn = bind<stream_chat_reports_list>(), .needs = Needs::Session},
        {.name = "stream_chat_report_resolve", .fn = bind<stream_chat_report_resolve>(), .needs = Needs::Session},
        {.name = "stream_mod_log_list", .fn = bind<stream_mod_log_list>(), .needs = Needs::Session},
        {.name = "stream_chat_report", .fn = bind<stream_chat_report>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {
        {"ensure_stream_moderation_tables", ensure_stream_moderation_tables}};
    static constexpr ModuleDescriptor kModule{"stream_moderation", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn

#include "core/account_deletion.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "core/account_settings.hpp"
#include "core/db_steps.hpp"
#include "core/deletion_hooks.hpp"
#include "core/derived_columns.hpp"
#include "core/leases.hpp"
#include "core/schema_changes.hpp"
#include "core/sql_text.hpp"
#include "core/log.hpp"
#include "core/loop_wakeup.hpp"
#include "core/session.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"account deletion"};

constexpr std::string_view kCreateJobs =
    "CREATE TABLE IF NOT EXISTS `account_deletions` ("
    "`user_id` INT NOT NULL, "
    "`ending` VARCHAR(16) NOT NULL, "
    "`requested_at` DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`user_id`), KEY `idx_account_deletions_requested` (`requested_at`, `user_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// The accounts whose deletion began and whose hand-overs have not run yet,
// whichever client began it: the trigger records each account as its mark
// is set, also by a client of a release before the hand-overs, whose
// deletion job passes nothing on. A current client runs the hand-overs of
// each (`catch_up_hand_overs`), even after that job removed the account:
// the groups and parties are found through their owner and host of record.
// The account's column is not named as the account columns that a removal
// empties are (`user_id`, ...): the older release's removal would take the
// row with the account's other rows.
constexpr std::string_view kCreateHandOversDue =
    "CREATE TABLE IF NOT EXISTS `account_hand_overs` (`account_id` INT NOT NULL, `marked_at` DATETIME NOT NULL "
    "DEFAULT CURRENT_TIMESTAMP, PRIMARY KEY (`account_id`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE="
    "utf8mb4_unicode_ci";
constexpr std::string_view kHandOverDueTrigger =
    "CREATE TRIGGER IF NOT EXISTS `account_hand_over_due` AFTER UPDATE ON `users` FOR EACH ROW IF "
    "OLD.deletion_scheduled_at IS NULL AND NEW.deletion_scheduled_at IS NOT NULL THEN INSERT IGNORE INTO "
    "account_hand_overs (account_id) VALUES (NEW.id); END IF";
// The groups' ranks and the parties a deletion's first step found (the
// areas' triggers write them): their account columns are named as the due
// accounts' are, for the same reason.
constexpr std::string_view kCreateHandOverRanks =
    "CREATE TABLE IF NOT EXISTS `account_hand_over_ranks` (`account_id` INT NOT NULL, `group_id` VARCHAR(100) NOT "
    "NULL COLLATE utf8mb4_unicode_ci, `member_id` INT NOT NULL, `member_role` VARCHAR(32) NOT NULL, PRIMARY KEY "
    "(`account_id`, `group_id`, `member_id`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
constexpr std::string_view kCreateHandOverParties =
    "CREATE TABLE IF NOT EXISTS `account_hand_over_parties` (`account_id` INT NOT NULL, `party_id` BIGINT NOT NULL, "
    "PRIMARY KEY (`account_id`, `party_id`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
constexpr std::string_view kRecordHandOverDue = "INSERT IGNORE INTO account_hand_overs (account_id) VALUES (?)";
// An account is due while it is recorded there or while what its first step
// found is left; all of it goes with the account's hand-over.
constexpr std::string_view kHandOversDue =
    "SELECT account_id FROM account_hand_overs UNION SELECT account_id FROM account_hand_over_ranks UNION SELECT "
    "account_id FROM account_hand_over_parties ORDER BY account_id LIMIT 20";
constexpr std::string_view kHandOverDone[] = {
    "DELETE FROM account_hand_overs WHERE account_id = ?",
    "DELETE FROM account_hand_over_ranks WHERE account_id = ?",
    "DELETE FROM account_hand_over_parties WHERE account_id = ?",
};
constexpr std::string_view kHandOversLease = "account_hand_overs";
// What older clients removed before the trigger was there: one walk of the
// groups and of the parties, once for a database, in keyed slices, records
// the accounts named as the owner of record of a group that has no other
// owner, or as the host of a running party, that are gone or being deleted.
constexpr std::string_view kCreateHandOverWalk =
    "CREATE TABLE IF NOT EXISTS `account_hand_over_walk` (`name` VARCHAR(32) NOT NULL, `next_after` VARCHAR(64) NOT "
    "NULL, `done` TINYINT NOT NULL DEFAULT 0, PRIMARY KEY (`name`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 "
    "COLLATE=utf8mb4_unicode_ci";
constexpr std::string_view kStartHandOverWalk =
    "INSERT IGNORE INTO account_hand_over_walk (name, next_after) VALUES ('groups', ''), ('parties', '0')";
constexpr std::string_view kHandOverWalkLeft = "SELECT name, next_after FROM account_hand_over_walk WHERE done = 0";
constexpr std::string_view kHandOverWalkAdvance =
    "UPDATE account_hand_over_walk SET next_after = ?, done = ? WHERE name = ?";
constexpr std::int64_t kWalkSlice = 1000;
struct HandOverWalk {
    std::string_view name;
    // The last key of the slice after the cursor.
    std::string_view slice_end;
    // The accounts to hand over of the slice (cursor, last key).
    std::string_view found;
};
constexpr HandOverWalk kHandOverWalks[] = {
    {"groups", "SELECT MAX(id) FROM (SELECT id FROM `groups` WHERE id > ? ORDER BY id LIMIT ?) s",
     "SELECT DISTINCT g.created_by FROM `groups` g LEFT JOIN users u ON u.id = g.created_by WHERE g.id > ? AND g.id "
     "<= ? AND g.created_by IS NOT NULL AND (u.id IS NULL OR u.deletion_scheduled_at IS NOT NULL) AND NOT EXISTS "
     "(SELECT 1 FROM group_members m WHERE m.group_id = g.id AND m.role = 'owner' AND m.user_id <> g.created_by)"},
    {"parties", "SELECT MAX(id) FROM (SELECT id FROM group_parties WHERE id > ? ORDER BY id LIMIT ?) s",
     "SELECT DISTINCT p.host_user_id FROM group_parties p LEFT JOIN users u ON u.id = p.host_user_id WHERE p.id > ? "
     "AND p.id <= ? AND p.status NOT IN ('ended', 'closed') AND (u.id IS NULL OR u.deletion_scheduled_at IS NOT "
     "NULL)"},
};
constexpr std::chrono::seconds kHandOversLeaseTtl{60};

// The pieces of `able_heir_condition`.
constexpr std::string_view kAbleHeirKept =
    " AND COALESCE(gm.group_trust_banned, 0) = 0 AND u.deletion_scheduled_at IS NULL";
constexpr std::string_view kAbleHeirUnbanned =
    " AND NOT (u.trust_banned <> 0 AND (u.ban_until IS NULL OR u.ban_until > NOW()))";
constexpr std::string_view kAbleHeirUnflagged = " AND u.trust_banned = 0";
constexpr std::string_view kAbleHeirUnsuspended = " AND u.suspended_at IS NULL";
constexpr std::string_view kAbleHeirBanEndsSuspended = sql_join<kAbleHeirKept, kAbleHeirUnbanned, kAbleHeirUnsuspended>;
constexpr std::string_view kAbleHeirFlagOnlySuspended =
    sql_join<kAbleHeirKept, kAbleHeirUnflagged, kAbleHeirUnsuspended>;
constexpr std::string_view kAbleHeirBanEnds = sql_join<kAbleHeirKept, kAbleHeirUnbanned>;
constexpr std::string_view kAbleHeirFlagOnly = sql_join<kAbleHeirKept, kAbleHeirUnflagged>;

constexpr std::string_view kMarkDeleting =
    "UPDATE users SET deletion_scheduled_at = COALESCE(deletion_scheduled_at, NOW()) WHERE id = ?";
constexpr std::string_view kDeleteStoredSessions = "DELETE FROM app_sessions WHERE user_id = ?";
// A removal asked while an erasure is under way widens the job: the account
// then goes whole.
constexpr std::string_view kRecordJob =
    "INSERT INTO account_deletions (user_id, ending) VALUES (?, ?) "
    "ON DUPLICATE KEY UPDATE ending = IF(VALUES(ending) = 'remove', 'remove', ending)";
constexpr std::string_view kJobEnding = "SELECT ending FROM account_deletions WHERE user_id = ? FOR UPDATE";
// The job with whether its end is due: the first placeholder is the grace
// in seconds since the first step.
constexpr std::string_view kDueJobEnding =
    "SELECT ending, (requested_at <= NOW() - INTERVAL ? SECOND) AS due FROM account_deletions WHERE user_id = ? "
    "FOR UPDATE";
constexpr std::string_view kOldestJobs =
    "SELECT user_id, ending FROM account_deletions ORDER BY requested_at, user_id LIMIT 20";
constexpr std::string_view kEndJob = "DELETE FROM account_deletions WHERE user_id = ?";

constexpr std::string_view kAnonymiseAccount =
    "UPDATE users SET email = ?, username = ?, nickname = '[supprimé]', password = '', twofa_secret = NULL, "
    "device_fp = NULL WHERE id = ?";
constexpr std::string_view kRemoveAccount = "DELETE FROM users WHERE id = ?";

// The account's own rows, in the order they go; an erasure empties the
// first five (the rest of what the account wrote stays, under its
// anonymised id), a removal these eight first, then every other table that
// holds the account's id (`kUserColumns`). Each statement deletes one batch.
struct AccountTable {
    std::string name;
    std::string column = "user_id";
};
constexpr std::string_view kFirstTables[] = {
    "user_profiles",   "user_privacy", "user_social_links", "user_known_devices",
    "user_action_log", "user_ip_seen", "group_members",     "verification_requests",
};
constexpr std::size_t kErasedTables = 5;
constexpr std::string_view kExistingTables =
    "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME IN "
    "('user_profiles', 'user_privacy', 'user_social_links', 'user_known_devices', 'user_action_log', "
    "'user_ip_seen', 'group_members', 'verification_requests')";
// The columns that hold the id of the account a row is of, or between
// (a relation's two sides, a message's two ends, a call's or an
// invitation's two ends, a view by the account, the other side of a
// conversation, a like of one of its posts), in every module's tables as the
// catalogue has them: a removal empties each of them. A batch reads the
// account's rows through an index that the column leads; a column that
// leads none is given one, built online, before the job sweeps it
// (`ensure_sweep_indexes`).
//
// What a row only points at (a group's founder, a party's host) is not the
// account's row: it passes on before the batches (`AccountHandOvers`). The
// records kept
// for others name the account by its id and stay, as the staff's audit log
// keeps the accounts it names: a moderation log (who acted on a stream's
// chat, whom it aimed at), the reports and decisions of staff and
// moderators, the sanctions; a gone account reads there as an unknown one.
#define QZN_ACCOUNT_COLUMNS                                                                                    \
    "('user_id', 'user_a', 'user_b', 'follower_id', 'followee_id', 'sender_id', 'recipient_id', 'viewer_id', " \
    "'peer_id', 'from_user', 'to_user', 'from_user_id', 'to_user_id', 'post_user')"
// Rows of the account under a column of another name, in the tables that
// hold them: its channel subscriptions, either side; its listings (closed by
// the parties' hand-over before the batches); the views of its profile; its
// channel's moderators and its moderation of others' channels; the record
// of its lives' notices; its share codes.
#define QZN_NAMED_ACCOUNT_COLUMNS                                                                              \
    "(('channel_subscriptions', 'subscriber_id'), ('channel_subscriptions', 'streamer_id'), ('lfg_listings', " \
    "'host_user_id'), ('profile_views', 'profile_user_id'), ('stream_moderators', 'streamer_id'), "            \
    "('stream_moderators', 'moderator_id'), ('stream_live_notify_log', 'streamer_id'), ('journal_qr_links', "  \
    "'owner_id'), ('qu3nzo_qr_links', 'owner_id'))"
constexpr std::string_view kUserColumns =
    "SELECT DISTINCT s.TABLE_NAME, s.COLUMN_NAME FROM information_schema.STATISTICS s JOIN information_schema.TABLES "
    "t ON t.TABLE_SCHEMA = s.TABLE_SCHEMA AND t.TABLE_NAME = s.TABLE_NAME AND t.TABLE_TYPE = 'BASE TABLE' WHERE "
    "s.TABLE_SCHEMA = DATABASE() AND s.SEQ_IN_INDEX = 1 AND (s.COLUMN_NAME IN " QZN_ACCOUNT_COLUMNS
    " OR (s.TABLE_NAME, s.COLUMN_NAME) IN " QZN_NAMED_ACCOUNT_COLUMNS
    ") AND s.TABLE_NAME <> 'account_deletions' ORDER BY s.TABLE_NAME, s.COLUMN_NAME";
// The same columns that lead no index yet.
constexpr std::string_view kUnindexedUserColumns =
    "SELECT c.TABLE_NAME, c.COLUMN_NAME FROM information_schema.COLUMNS c JOIN information_schema.TABLES t ON "
    "t.TABLE_SCHEMA = c.TABLE_SCHEMA AND t.TABLE_NAME = c.TABLE_NAME AND t.TABLE_TYPE = 'BASE TABLE' WHERE "
    "c.TABLE_SCHEMA = DATABASE() AND (c.COLUMN_NAME IN " QZN_ACCOUNT_COLUMNS
    " OR (c.TABLE_NAME, c.COLUMN_NAME) IN " QZN_NAMED_ACCOUNT_COLUMNS
    ") AND c.TABLE_NAME NOT IN ('account_deletions', 'users') AND NOT EXISTS (SELECT 1 FROM "
    "information_schema.STATISTICS s WHERE s.TABLE_SCHEMA = c.TABLE_SCHEMA AND s.TABLE_NAME = c.TABLE_NAME AND "
    "s.COLUMN_NAME = c.COLUMN_NAME AND s.SEQ_IN_INDEX = 1) ORDER BY c.TABLE_NAME, c.COLUMN_NAME";
#undef QZN_ACCOUNT_COLUMNS
#undef QZN_NAMED_ACCOUNT_COLUMNS

// Tables whose rows a count of another row follows (a post's likes and
// comments): a batch takes its rows' keys and posts under lock, lowers each
// post's count by the rows it loses and deletes those rows, in one
// transaction, as the commands that remove one of them do.
struct CountedRows {
    std::string_view table;
    // The row's key, as a tuple of columns.
    std::string_view key;
    std::size_t key_columns;
    std::string_view count;
};
constexpr CountedRows kCountedRows[] = {
    {"post_likes", "`user_id`, `post_id`", 2, "likes"},
    {"post_comments", "`id`", 1, "comments"},
};

// The account's posts go with what others left on them (their likes,
// reactions, comments, bookmarks, votes and views), as a post's deletion
// takes them: a batch takes a few posts under lock, empties those rows in
// bounded statements (a post with more of them is finished by the next
// batches) and then deletes the posts.
constexpr std::string_view kPostSideTables[] = {
    "post_likes", "post_reactions", "post_comments", "post_bookmarks", "posts_poll_votes", "posts_polls", "post_views",
};
constexpr std::string_view kOwnPosts = "SELECT id FROM posts WHERE user_id = ? ORDER BY id LIMIT ? FOR UPDATE";

// Rows per statement: a few thousand index-ordered deletions take well under
// a second, far inside the server's bound on a statement.
constexpr std::int64_t kRowsPerBatch = 5000;
// Rows per batch of a table that a count follows: each post losing rows is
// one more statement of the batch's transaction.
constexpr std::int64_t kCountedRowsPerBatch = 500;
// The account's posts per batch, each with its others' rows.
constexpr std::int64_t kPostsPerBatch = 100;
// One pass of the loop runs this long at most.
constexpr std::chrono::seconds kDeletionPassBudget{3};

// "Table doesn't exist": the module that owns it never ran here.
constexpr unsigned kMissingTable = 1146;

// A name read from the catalogue, written into a statement: plain letters,
// digits and underscores only.
bool plain_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// The tables the deletion empties, in order: for an erasure the first five
// as listed (a missing one is skipped when its batch runs), for a removal
// the eight, then the others the catalogue names.
std::vector<AccountTable> tables_of(db::Connection& conn, DeletionEnd end) {
    std::vector<AccountTable> tables;
    const auto first = end == DeletionEnd::Remove ? std::size(kFirstTables) : kErasedTables;
    for (std::size_t i = 0; i < first; ++i) tables.push_back({std::string(kFirstTables[i])});
    if (end != DeletionEnd::Remove) return tables;
    for (const auto& row : db_step("account deletion tables", [&] { return conn.query(kUserColumns); })) {
        AccountTable table{row.str(0), row.str(1)};
        if (!plain_name(table.name) || !plain_name(table.column)) continue;
        const bool listed = std::any_of(tables.begin(), tables.end(), [&](const AccountTable& t) {
            return t.name == table.name && t.column == table.column;
        });
        if (!listed) tables.push_back(std::move(table));
    }
    return tables;
}

std::string_view ending_text(DeletionEnd end) {
    return end == DeletionEnd::Remove ? "remove" : "anonymise";
}
DeletionEnd ending_of(std::string_view text) {
    return text == "remove" ? DeletionEnd::Remove : DeletionEnd::Anonymise;
}

const CountedRows* counted_rows(std::string_view table) {
    for (const auto& counted : kCountedRows)
        if (counted.table == table) return &counted;
    return nullptr;
}

// One batch of the account's rows of `table`: the number deleted (0 for a
// table that was never created), and whether it filled its batch.
struct Batch {
    std::uint64_t deleted = 0;
    bool full = false;
};

// One batch of rows that a post's count follows, inside the open transaction
// `tx`: the rows are taken under lock, each post loses the rows it counted,
// and the rows go.
Batch delete_counted_batch(db::Connection& tx, const AccountTable& table, const CountedRows& counted,
                           std::int32_t user_id) {
    const auto rows = tx.query(fmt::format("SELECT {}, `post_id` FROM `{}` WHERE `{}` = ? LIMIT ? FOR UPDATE",
                                           counted.key, table.name, table.column),
                               user_id, kCountedRowsPerBatch);
    if (rows.empty()) return {};
    std::map<std::int64_t, std::int64_t> lost;
    std::vector<db::Value> keys;
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < counted.key_columns; ++i) keys.push_back(db::to_value(row.i64(i)));
        ++lost[row.i64(counted.key_columns)];
    }
    const auto count_change =
        fmt::format("UPDATE posts SET `{0}` = GREATEST(COALESCE(`{0}`, 0) - ?, 0) WHERE id = ?", counted.count);
    for (const auto& [post_id, n] : lost) tx.exec(count_change, n, post_id);
    const auto tuple = fmt::format("({})", db::placeholder_list(counted.key_columns));
    std::string tuples;
    for (std::size_t i = 0; i < rows.size(); ++i) tuples += (i == 0 ? "" : ", ") + tuple;
    tx.exec(fmt::format("DELETE FROM `{}` WHERE ({}) IN ({})", table.name, counted.key, tuples),
            std::span<const db::Value>(keys));
    return {rows.size(), rows.size() >= static_cast<std::size_t>(kCountedRowsPerBatch)};
}

// One batch of the account's posts with their others' rows, inside the open
// transaction `tx`.
Batch delete_posts_batch(db::Connection& tx, std::int32_t user_id) {
    const auto rows = tx.query(kOwnPosts, user_id, kPostsPerBatch);
    if (rows.empty()) return {};
    std::vector<db::Value> ids;
    for (const auto& row : rows) ids.push_back(db::to_value(row.i64(0)));
    const auto list = db::placeholder_list(ids.size());
    for (const auto side : kPostSideTables) {
        std::vector<db::Value> values = ids;
        values.push_back(db::to_value(kRowsPerBatch));
        try {
            const auto deleted = tx.exec(fmt::format("DELETE FROM `{}` WHERE post_id IN ({}) LIMIT ?", side, list),
                                         std::span<const db::Value>(values))
                                     .affected_rows;
            if (deleted >= static_cast<std::uint64_t>(kRowsPerBatch)) return {deleted, true};
        } catch (const db::DbError& e) {
            if (e.code() != kMissingTable) throw;
        }
    }
    tx.exec(fmt::format("DELETE FROM posts WHERE id IN ({})", list), std::span<const db::Value>(ids));
    return {rows.size(), rows.size() >= static_cast<std::size_t>(kPostsPerBatch)};
}

// One batch of the account's rows of `table`, in `conn`'s open transaction
// when `in_transaction` (a batch that moves other rows with its own takes
// one of its own otherwise).
Batch delete_batch(db::Connection& conn, const AccountTable& table, std::int32_t user_id, bool in_transaction) {
    try {
        std::function<Batch(db::Connection&)> moving;
        if (const auto* counted = counted_rows(table.name)) {
            moving = [&, counted](db::Connection& tx) { return delete_counted_batch(tx, table, *counted, user_id); };
        } else if (table.name == "posts" && table.column == "user_id") {
            moving = [&](db::Connection& tx) { return delete_posts_batch(tx, user_id); };
        }
        if (moving && in_transaction) return moving(conn);
        if (moving) {
            db::Transaction tx(conn);
            const auto batch = moving(*tx);
            tx.commit();
            return batch;
        }
        const auto statement = fmt::format("DELETE FROM `{}` WHERE `{}` = ? LIMIT ?", table.name, table.column);
        const auto deleted = conn.exec(statement, user_id, kRowsPerBatch).affected_rows;
        return {deleted, deleted >= static_cast<std::uint64_t>(kRowsPerBatch)};
    } catch (const db::DbError& e) {
        if (e.code() == kMissingTable) return {};
        if (e.is_conflict()) throw;
        fail_db_step(fmt::format("account deletion {}", table.name), e);
    }
}

// The account columns that lead no index of their table (those of plain
// names).
std::vector<AccountTable> unindexed_columns(db::Connection& conn) {
    std::vector<AccountTable> out;
    for (const auto& row : db_step("account deletion indexes", [&] { return conn.query(kUnindexedUserColumns); })) {
        AccountTable table{row.str(0), row.str(1)};
        if (plain_name(table.name) && plain_name(table.column)) out.push_back(std::move(table));
    }
    return out;
}

// Gives each column of the account's rows that leads no index one of its
// own, built online: a core table's through the online changes (past the
// deferred-build size, by the background builds), any other's in place while
// its writes go on. Answers whether every such column leads an index now;
// until then the job sweeps the others and does not end (a build the server
// refused is logged and tried again at the next pass).
bool ensure_sweep_indexes(Ctx& ctx, db::Connection& conn) {
    const auto unindexed = unindexed_columns(conn);
    if (unindexed.empty()) return true;
    for (const auto& table : unindexed) {
        const auto change = fmt::format("ALTER TABLE `{}` ADD INDEX IF NOT EXISTS `idx_{}_account_sweep` (`{}`)",
                                        table.name, table.column, table.column);
        kLog.info("indexing `{}`.`{}` for the removals of accounts", table.name, table.column);
        best_effort(kLog, fmt::format("index of {}.{}", table.name, table.column), [&] {
            try {
                if (is_core_table(table.name)) {
                    exec_schema_change(conn, change);
                } else {
                    conn.exec_text(change + ", ALGORITHM=INPLACE, LOCK=NONE");
                }
            } catch (const db::DbError& e) {
                if (e.code() != kMissingTable && !is_already_applied(e)) throw;
            }
        });
    }
    mark_deferred_builds(ctx);
    return unindexed_columns(conn).empty();
}

// The account leaves `users` here, renamed or removed, once none of its rows
// is left: whatever keeps the accounts' names beside `users` (an index of
// names) follows from this one place.
void end_account(Ctx& ctx, db::Connection& tx, std::int32_t user_id, DeletionEnd end) {
    if (end == DeletionEnd::Remove) {
        tx_step("account deletion users", [&] { return tx.exec(kRemoveAccount, user_id); });
        tx_step("account deletion users", [&] { ctx.state<DeletionSearchHooks>().forget_user(ctx, tx, user_id); });
        return;
    }
    const auto email = fmt::format("deleted_{}@{}", user_id, ctx.state<AccountSettings>().deleted_email_domain);
    tx_step("account deletion users",
            [&] { return tx.exec(kAnonymiseAccount, email, fmt::format("deleted_{}", user_id), user_id); });
    tx_step("account deletion users", [&] { ctx.state<DeletionSearchHooks>().index_user(ctx, tx, user_id); });
}

enum class JobState { Left, Done };

// How long after the first step the deletion may end: by then every client
// has read the account's standing again and refuses its sessions, so no
// command of the account starts any more. In whole seconds, as the job row
// keeps its time, with one more for the second it was written in.
std::int64_t end_grace_seconds(Ctx& ctx) {
    const auto period = ctx.sessions().standing_recheck();
    if (period <= MonoClock::duration::zero()) return 0;
    return std::chrono::ceil<std::chrono::seconds>(period).count() + 1;
}

// The last step, one transaction, once the grace since the first step has
// passed: the job row is locked (a widening to a removal waits, or is read),
// the last rows of each table go with it (rows written since the batches, by
// a command that was still running), and the account ends. Rows that still
// fill a batch leave the job for more passes.
JobState finish_job(Ctx& ctx, std::int32_t user_id) {
    ensure_deletion_search_tables(ctx);
    return db_transaction_step("account deletion end", [&] {
        auto tx = db_step("account deletion end", [&] { return ctx.db().begin(); });
        const auto job = tx_step("account deletion end",
                                 [&] { return tx->query_one(kDueJobEnding, end_grace_seconds(ctx), user_id); });
        if (!job) return JobState::Done;
        if (!job->boolean(1)) return JobState::Left;
        const auto end = ending_of(job->str(0));
        for (const auto& table : tables_of(*tx, end)) {
            if (delete_batch(*tx, table, user_id, true).full) {
                tx_step("account deletion end", [&] { tx.commit(); });
                return JobState::Left;
            }
        }
        tx_step("account deletion end", [&] { return tx->exec(kDeleteStoredSessions, user_id); });
        end_account(ctx, *tx, user_id, end);
        tx_step("account deletion end", [&] { return tx->exec(kEndJob, user_id); });
        tx_step("account deletion end", [&] { tx.commit(); });
        return JobState::Done;
    });
}

// Runs the areas' hand-overs of what the account founded or hosts in `tx`.
// Answers whether there were any to run.
bool hand_over_in(Ctx& ctx, db::Connection& tx, std::int32_t user_id) {
    const auto hand_overs = ctx.runtime().states.find<AccountHandOvers>();
    if (!hand_overs || hand_overs->steps.empty()) return false;
    for (const auto step : hand_overs->steps) step(ctx, tx, user_id);
    return true;
}

// The account is off those due, with what its first step found.
void mark_handed_over(db::Connection& tx, std::int32_t user_id, std::string_view label) {
    for (const auto done : kHandOverDone) tx_step(label, [&] { return tx.exec(done, user_id); });
}

void prepare_hand_overs(Ctx& ctx) {
    if (const auto hand_overs = ctx.runtime().states.find<AccountHandOvers>())
        for (const auto ready : hand_overs->prepare) ready(ctx);
}

// The hand-overs in a transaction of their own, which also takes the
// account off those due; false when they failed (logged), for the job or
// the catch-up to try again at the next pass.
bool hand_over(Ctx& ctx, std::int32_t user_id) {
    return best_effort(kLog, "hand-over", [&] {
        prepare_hand_overs(ctx);
        db_transaction_step("account hand-over", [&] {
            auto tx = ctx.db().begin();
            if (!hand_over_in(ctx, *tx, user_id)) return;
            mark_handed_over(*tx, user_id, "account hand-over");
            tx_step("account hand-over", [&] { tx.commit(); });
        });
        // A group with no one left to take it went to the group deletion.
        notify_loop_work(ctx);
    });
}

// Empties the account's tables batch by batch until `deadline`, then ends
// the deletion when all are empty.
JobState purge_job(Ctx& ctx, std::int32_t user_id, DeletionEnd end, std::chrono::steady_clock::time_point deadline) {
    if (!hand_over(ctx, user_id)) return JobState::Left;
    auto conn = db_step("account deletion", [&] { return ctx.db().acquire(); });
    const bool indexed = end != DeletionEnd::Remove || ensure_sweep_indexes(ctx, *conn);
    for (const auto& table : tables_of(*conn, end)) {
        while (
            db_transaction_step("account deletion", [&] { return delete_batch(*conn, table, user_id, false); }).full) {
            if (std::chrono::steady_clock::now() >= deadline) return JobState::Left;
        }
    }
    if (!indexed) return JobState::Left;
    return finish_job(ctx, user_id);
}

// One slice of the walk `walk` after `cursor`, in its transaction: the
// accounts found are recorded as due and the cursor moves. Answers the next
// cursor, or nothing once the walk is done.
std::optional<std::string> walk_hand_overs_slice(Ctx& ctx, const HandOverWalk& walk, const std::string& cursor) {
    return db_transaction_step("account hand-overs", [&]() -> std::optional<std::string> {
        auto tx = ctx.db().begin();
        std::optional<db::Row> end;
        try {
            end = tx->query_one(walk.slice_end, cursor, kWalkSlice);
        } catch (const db::DbError& e) {
            // The parties' tables were never made here: nothing to walk.
            if (e.code() != kMissingTable) throw;
        }
        if (!end || end->is_null(0)) {
            tx->exec(kHandOverWalkAdvance, cursor, 1, walk.name);
            tx.commit();
            return std::nullopt;
        }
        const auto last = end->str(0);
        for (const auto& row : tx->query(walk.found, cursor, last))
            if (!row.is_null(0)) tx->exec(kRecordHandOverDue, row.i32(0));
        tx->exec(kHandOverWalkAdvance, last, 0, walk.name);
        tx.commit();
        return last;
    });
}

// The walks left, under the hand-overs' lease, until done or `deadline`.
void walk_hand_overs(Ctx& ctx, std::chrono::steady_clock::time_point deadline) {
    for (const auto& left : db_step("account hand-overs", [&] { return ctx.db().query(kHandOverWalkLeft); })) {
        for (const auto& walk : kHandOverWalks) {
            if (walk.name != left.str(0)) continue;
            for (auto cursor = std::optional<std::string>(left.str(1)); cursor;
                 cursor = walk_hand_overs_slice(ctx, walk, *cursor)) {
                if (std::chrono::steady_clock::now() >= deadline) return;
            }
        }
    }
}

// The hand-overs still due, a few accounts a round under the lease, until
// none is left or the pass's time is spent. An account's row goes with its
// hand-overs; a failed one leaves it for the next pass.
void catch_up_hand_overs(Ctx& ctx, std::chrono::steady_clock::time_point deadline) {
    // A client without the areas of the hand-overs leaves them to one that has them.
    const auto hand_overs = ctx.runtime().states.find<AccountHandOvers>();
    if (!hand_overs || hand_overs->steps.empty()) return;
    auto& pool = ctx.db();
    if (db_step("account hand-overs", [&] { return pool.query(kHandOversDue); }).empty() &&
        db_step("account hand-overs", [&] { return pool.query(kHandOverWalkLeft); }).empty())
        return;
    const auto lease = Lease::try_take(pool, kHandOversLease, kHandOversLeaseTtl);
    if (!lease) return;
    walk_hand_overs(ctx, deadline);
    for (;;) {
        const auto due = db_step("account hand-overs", [&] { return pool.query(kHandOversDue); });
        if (due.empty()) return;
        bool any = false;
        for (const auto& row : due) {
            const auto user_id = row.i32(0);
            if (!hand_over(ctx, user_id)) continue;
            any = true;
            if (std::chrono::steady_clock::now() >= deadline) return;
        }
        if (!any) return;
    }
}

void purge_pass(Ctx& ctx) {
    purge_deleted_accounts(ctx, kDeletionPassBudget);
}

}  // namespace

namespace {

// The deletion's own tables: the bring-up's step, which runs before the
// areas of the hand-overs have made theirs.
void ensure_job_tables(Ctx& ctx) {
    ensure_once(ctx, "account_deletions", [&] {
        auto conn = ctx.db().acquire();
        db_step("account_deletions create", [&] { exec_schema_change(*conn, kCreateJobs); });
        db_step("account_deletions create", [&] { exec_schema_change(*conn, kCreateHandOversDue); });
        db_step("account_deletions create", [&] { exec_schema_change(*conn, kCreateHandOverWalk); });
        db_step("account_deletions create", [&] { exec_schema_change(*conn, kCreateHandOverRanks); });
        db_step("account_deletions create", [&] { exec_schema_change(*conn, kCreateHandOverParties); });
        db_step("account_deletions create", [&] { return conn->exec(kStartHandOverWalk); });
        make_hand_over_trigger(*conn, kHandOverDueTrigger, {},
                               "a deletion begun by a client of an older release is handed over only when a client "
                               "of this release runs its job");
    });
}

}  // namespace

void ensure_account_deletion_tables(Ctx& ctx) {
    ensure_job_tables(ctx);
    prepare_hand_overs(ctx);
}

void start_account_deletion(Ctx& ctx, db::Connection& tx, std::int32_t user_id, DeletionEnd end,
                            std::string_view label) {
    tx_step(label, [&] { return tx.exec(kMarkDeleting, user_id); });
    tx_step(label, [&] {
        try {
            tx.exec(kDeleteStoredSessions, user_id);
        } catch (const db::DbError& e) {
            // Stored sessions exist once a session was kept on this database.
            if (e.code() != kMissingTable) throw;
        }
    });
    tx_step(label, [&] { return tx.exec(kRecordJob, user_id, ending_text(end)); });
    // Handed over here, nothing is left due (the trigger recorded the
    // account as its mark was set); a client without the hand-overs leaves
    // them to the next client that has them.
    tx_step(label, [&] {
        if (hand_over_in(ctx, tx, user_id)) {
            mark_handed_over(tx, user_id, label);
        } else {
            tx.exec(kRecordHandOverDue, user_id);
        }
    });
}

void make_hand_over_trigger(db::Connection& conn, std::string_view create,
                            std::initializer_list<std::string_view> tables, std::string_view refused) {
    for (const auto table : tables)
        if (!db_step("account hand-over trigger", [&] { return read_table_shape(conn, table).exists; })) return;
    db_step("account hand-over trigger", [&] {
        try {
            exec_schema_change(conn, create);
        } catch (const db::DbError& e) {
            if (!is_refused_trigger(e)) throw;
            kLog.warn("{} (the account may not make the trigger on users: {})", refused, e.cause());
        }
    });
}

bool account_removal_pending(db::Connection& tx, std::int32_t user_id, std::string_view label) {
    const auto job = tx_step(label, [&] { return tx.query_one(kJobEnding, user_id); });
    return job && ending_of(job->str(0)) == DeletionEnd::Remove;
}

void account_deletion_started(Ctx& ctx, std::int32_t user_id) {
    revoke_user_sessions(ctx.sessions(), user_id);
    notify_loop_work(ctx);
}

std::vector<std::string> account_deletion_tables(Ctx& ctx, DeletionEnd end, std::string_view label) {
    const auto rows = db_step(label, [&] { return ctx.db().query(kExistingTables); });
    std::vector<std::string> present;
    const auto first = end == DeletionEnd::Remove ? std::size(kFirstTables) : kErasedTables;
    for (std::size_t i = 0; i < first; ++i) {
        const bool found =
            std::any_of(rows.begin(), rows.end(), [&](const db::Row& row) { return row.str(0) == kFirstTables[i]; });
        if (found) present.emplace_back(kFirstTables[i]);
    }
    return present;
}

std::string_view able_heir_condition(db::Connection& conn) {
    const auto users = read_table_shape(conn, "users");
    const bool ends = users.column_types.count("ban_until") > 0;
    if (users.column_types.count("suspended_at") > 0)
        return ends ? kAbleHeirBanEndsSuspended : kAbleHeirFlagOnlySuspended;
    return ends ? kAbleHeirBanEnds : kAbleHeirFlagOnly;
}

bool purge_deleted_accounts(Ctx& ctx, std::chrono::milliseconds budget) {
    ctx.require_db();
    ensure_account_deletion_tables(ctx);
    const auto started = std::chrono::steady_clock::now();
    const auto deadline =
        budget >= std::chrono::hours(24) ? std::chrono::steady_clock::time_point::max() : started + budget;
    best_effort(kLog, "hand-overs", [&] { catch_up_hand_overs(ctx, deadline); });
    for (;;) {
        const auto jobs = db_step("account deletion jobs", [&] { return ctx.db().query(kOldestJobs); });
        if (jobs.empty()) return true;
        bool ended_any = false;
        for (const auto& job : jobs) {
            const auto user_id = job.i32("user_id");
            // A job that fails (a table refusing its deletion) waits for the
            // next pass; the others go on.
            JobState state = JobState::Left;
            best_effort(kLog, "job", [&] { state = purge_job(ctx, user_id, ending_of(job.str("ending")), deadline); });
            ended_any = ended_any || state == JobState::Done;
            if (std::chrono::steady_clock::now() >= deadline) return false;
        }
        if (!ended_any) return false;
    }
}

const ModuleDescriptor& account_deletion_module() {
    static constexpr LoopBinding kLoops[] = {
        {"purge_deleted_accounts", purge_pass,
         "EXISTS (SELECT 1 FROM account_deletions) OR EXISTS (SELECT 1 FROM account_hand_overs) OR EXISTS (SELECT 1 "
         "FROM account_hand_over_walk WHERE done = 0) OR EXISTS (SELECT 1 FROM account_hand_over_ranks) OR EXISTS "
         "(SELECT 1 FROM account_hand_over_parties)"},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_account_deletion_tables", ensure_job_tables}};
    static constexpr ModuleDescriptor kModule{"account_deletion", {}, kSteps, kLoops};
    return kModule;
}

}  // namespace qzn

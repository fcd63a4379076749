/*
 * Carries support tickets from a user's form to the staff who handle them. Commands read their
 * arguments, make sure the tables exist, then write the ticket row and a matching status history
 * row in one transaction. Notifications go out after that commit, and the answer is read back from
 * the database, so a failed notification cannot undo a change. A ticket starts as open, and
 * through these commands it can move among in_progress, resolved and closed but not return to
 * open. Reporters and staff get separate views, built from two families of SELECT fragments and
 * matched to records by column alias.
 */
#include "staff/support_tickets.hpp"

#include <optional>
#include <span>
#include <vector>

#include "accounts/access.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/sql_text.hpp"
#include "core/text.hpp"
#include "social/notifications.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"support"};

// Besides the status and reporter indexes, the staff list of every status
// reads `idx_created` newest first instead of sorting every ticket.
constexpr std::string_view kCreateTickets =
    "CREATE TABLE IF NOT EXISTS `support_tickets` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`reporter_id` INT NOT NULL, "
    "`ticket_type` VARCHAR(16) NOT NULL, "
    "`target_user_id` INT NULL DEFAULT NULL, "
    "`subject` VARCHAR(180) NOT NULL, "
    "`body` TEXT NOT NULL, "
    "`status` ENUM('open','in_progress','resolved','closed') NOT NULL DEFAULT 'open', "
    "`assignee_id` INT NULL DEFAULT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "`updated_at` TIMESTAMP NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp(), "
    "PRIMARY KEY (`id`), "
    "KEY `idx_status_created` (`status`, `created_at`), "
    "KEY `idx_reporter` (`reporter_id`), "
    "KEY `idx_assignee` (`assignee_id`), "
    "KEY `idx_created` (`created_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// Tables made before the listing index existed.
constexpr std::string_view kAddCreatedIndex =
    "ALTER TABLE `support_tickets` ADD INDEX IF NOT EXISTS `idx_created` (`created_at`)";

// A null `from_status` marks the creation entry, which has no earlier status. `idx_ticket_created`
// serves the one read of this table: a single ticket's entries in time order.
constexpr std::string_view kCreateHistory =
    "CREATE TABLE IF NOT EXISTS `ticket_status_history` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`ticket_id` BIGINT NOT NULL, "
    "`actor_id` INT NULL DEFAULT NULL, "
    "`from_status` VARCHAR(16) NULL DEFAULT NULL, "
    "`to_status` VARCHAR(16) NOT NULL, "
    "`note` VARCHAR(1024) NULL DEFAULT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`id`), "
    "KEY `idx_ticket_created` (`ticket_id`, `created_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// Selects the account row only for its lock; the value read is not used.
constexpr std::string_view kLockTicketReporter = "SELECT id FROM users WHERE id = ? FOR UPDATE";
// The window slides with the clock rather than restarting at each full hour: at 10:30 it counts
// tickets created since 09:30.
constexpr std::string_view kCountRecentTickets =
    "SELECT COUNT(*) FROM support_tickets WHERE reporter_id = ? AND created_at >= NOW() - INTERVAL ? SECOND";
constexpr std::string_view kInsertTicket =
    "INSERT INTO support_tickets (reporter_id, ticket_type, target_user_id, subject, body) VALUES (?, ?, ?, ?, ?)";
constexpr std::string_view kInsertHistory =
    "INSERT INTO ticket_status_history (ticket_id, actor_id, from_status, to_status, note) VALUES (?, ?, ?, ?, ?)";
// Every staff member hears of a new ticket, the caller included when staff.
// The ids are read without locking (an INSERT ... SELECT would hold a shared
// lock on every scanned account while it runs), then written in one insert.
constexpr std::string_view kStaffIds =
    "SELECT id FROM users WHERE staff_role IN ('moderation', 'admin', 'super_admin', 'owner')";
// Ends right after VALUES; `notify_staff` appends one tuple per recipient, so the text cannot run
// as it stands.
constexpr std::string_view kNotifyStaffHead =
    "INSERT INTO notifications (user_id, kind, title, body, payload_json) VALUES ";
// Takes the recipient from the ticket itself, so callers need no reporter id. The placeholders are
// kind, title, body, payload, then ticket id; an id that matches no ticket inserts nothing.
constexpr std::string_view kNotifyReporter =
    "INSERT INTO notifications (user_id, kind, title, body, payload_json) "
    "SELECT reporter_id, ?, ?, ?, ? FROM support_tickets WHERE id = ?";
// The WHERE clause tests the status in the same statement that changes it. A matched row really
// changes, since its status was 'open', so the affected row count tells a won claim from a lost
// one.
constexpr std::string_view kClaim =
    "UPDATE support_tickets SET status = 'in_progress', assignee_id = ? WHERE id = ? AND status = 'open'";
constexpr std::string_view kLockStatus = "SELECT status FROM support_tickets WHERE id = ? FOR UPDATE";
// COALESCE keeps an assignee already set and otherwise names the staff member making the change:
// with assignee 7, a change by 9 leaves 7; with none, 9 becomes the assignee.
constexpr std::string_view kSetTicketStatus =
    "UPDATE support_tickets SET status = ?, assignee_id = COALESCE(assignee_id, ?) WHERE id = ?";

// DATE_FORMAT does no time zone conversion and the Z is plain text, so the stamps are true UTC
// only when the database session runs in UTC. The fragment ends with a space because the WHERE
// pieces joined to it start without one.
constexpr std::string_view kMyColumns =
    "SELECT t.id, t.ticket_type, t.target_user_id, tu.username AS target_username, t.subject, t.body, t.status, "
    "DATE_FORMAT(t.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at, "
    "DATE_FORMAT(t.updated_at, '%Y-%m-%dT%H:%i:%sZ') AS updated_at "
    "FROM support_tickets t LEFT JOIN users tu ON tu.id = t.target_user_id ";
// Matching the reporter as well as the id makes somebody else's ticket look like a missing row.
constexpr std::string_view kWhereMine = "WHERE t.id = ? AND t.reporter_id = ?";
constexpr std::string_view kWhereTicketReporter = "WHERE t.reporter_id = ? ORDER BY t.created_at DESC LIMIT 100";
constexpr std::string_view kFetchMy = sql_join<kMyColumns, kWhereMine>;
constexpr std::string_view kMyTickets = sql_join<kMyColumns, kWhereTicketReporter>;

// Stops at the alias `t` with no trailing space, because an index hint must stand directly after
// the table and before the joins. The pieces that follow each bring their own leading space.
constexpr std::string_view kFullColumns =
    "SELECT t.id, t.reporter_id, ru.username AS reporter_username, t.ticket_type, t.target_user_id, "
    "tu.username AS target_username, t.subject, t.body, t.status, t.assignee_id, au.username AS assignee_username, "
    "DATE_FORMAT(t.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at, "
    "DATE_FORMAT(t.updated_at, '%Y-%m-%dT%H:%i:%sZ') AS updated_at FROM support_tickets t";
// With its three joins the optimizer would rather sort every ticket than
// walk `idx_created` for the newest 500; the hint keeps the walk.
constexpr std::string_view kNewestOrderHint = " FORCE INDEX FOR ORDER BY (`idx_created`)";
// Left joins keep a ticket in the list when it has no target or assignee, or when an account row
// is gone; the username is then null.
constexpr std::string_view kFullJoins =
    " LEFT JOIN users ru ON ru.id = t.reporter_id LEFT JOIN users tu ON tu.id = t.target_user_id "
    "LEFT JOIN users au ON au.id = t.assignee_id";
constexpr std::string_view kWhereTicketId = " WHERE t.id = ?";
constexpr std::string_view kTicketsNewestFirst = " ORDER BY t.created_at DESC LIMIT 500";
// Needs no hint of its own shape: `idx_status_created` holds one status's tickets already ordered
// by date, so it can serve both the filter and the order.
constexpr std::string_view kWhereTicketStatus = " WHERE t.status = ? ORDER BY t.created_at DESC LIMIT 500";
constexpr std::string_view kFetchFull = sql_join<kFullColumns, kFullJoins, kWhereTicketId>;
constexpr std::string_view kAllTickets = sql_join<kFullColumns, kNewestOrderHint, kFullJoins, kTicketsNewestFirst>;
constexpr std::string_view kTicketsByStatus = sql_join<kFullColumns, kFullJoins, kWhereTicketStatus>;

// `created_at` has whole-second precision, so two changes within one second tie; the id then keeps
// them in insertion order.
constexpr std::string_view kHistory =
    "SELECT h.id, h.actor_id, au.username AS actor_username, h.from_status, h.to_status, h.note, "
    "DATE_FORMAT(h.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at FROM ticket_status_history h "
    "LEFT JOIN users au ON au.id = h.actor_id WHERE h.ticket_id = ? ORDER BY h.created_at ASC, h.id ASC";

constexpr std::string_view kNoRow = "no rows returned by a query that expected to return at least one row";

// Equal to the width of the `subject` column; raising one calls for raising the other.
constexpr std::size_t kSubjectLimit = 180;
// Far under what a TEXT column holds: 4000 characters of four bytes each make 16000 bytes, against
// 65535.
constexpr std::size_t kBodyLimit = 4000;
// Stays below the 1024 characters of the `note` column.
constexpr std::size_t kTicketNoteLimit = 1000;
constexpr std::int64_t kTicketFloodWindowSeconds = 3600;
// The number of tickets accepted per window: the eighth passes and the ninth is refused.
constexpr std::int64_t kTicketFloodLimit = 8;

// The ticket a user opens; the form also comes as an array of its four
// fields in order.
struct TicketCreateInput {
    std::string ticket_type;
    // Read only for type "user"; with another type a value sent here is ignored.
    std::optional<std::int32_t> target_user_id;
    std::string subject;
    std::string body;
};
constexpr std::string_view record_name(const TicketCreateInput*) {
    return "TicketCreateInput";
}
constexpr bool positional_form(const TicketCreateInput*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, TicketCreateInput>
void visit(V& v, R& r) {
    // The array form relies on the order type, target, subject, body, so moving a field changes
    // what positional callers send.
    v.field("ticketType", r.ticket_type);
    v.field("targetUserId", r.target_user_id);
    v.field("subject", r.subject);
    v.field("body", r.body);
}

struct TicketCreateArgs {
    // The creation command takes its user from the `Caller` it is handed and does not read this
    // token itself; the staff commands do use theirs.
    SessionToken token;
    TicketCreateInput input;
};
constexpr std::string_view record_name(const TicketCreateArgs*) {
    return "TicketCreateArgs";
}
template <typename V, typename R>
requires same_record<R, TicketCreateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("input", r.input);
}

struct TicketsListArgs {
    SessionToken token;
    // Absent means the same as "all".
    std::optional<std::string> status;
};
constexpr std::string_view record_name(const TicketsListArgs*) {
    return "TicketsListArgs";
}
template <typename V, typename R>
requires same_record<R, TicketsListArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("status", r.status);
}

struct TicketArgs {
    SessionToken token;
    std::int64_t ticket_id = 0;
};
constexpr std::string_view record_name(const TicketArgs*) {
    return "TicketArgs";
}
template <typename V, typename R>
requires same_record<R, TicketArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("ticketId", r.ticket_id);
}

// Carries the raw request; `support_ticket_set_status` trims and checks the status and shortens
// the note before anything is stored.
struct TicketSetStatusArgs {
    SessionToken token;
    std::int64_t ticket_id = 0;
    std::string new_status;
    std::optional<std::string> note;
};
constexpr std::string_view record_name(const TicketSetStatusArgs*) {
    return "TicketSetStatusArgs";
}
template <typename V, typename R>
requires same_record<R, TicketSetStatusArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("ticketId", r.ticket_id);
    v.field("newStatus", r.new_status);
    v.field("note", r.note);
}

// The staff view of a ticket.
struct SupportTicket {
    // The 64-bit id travels as text: a reader that keeps numbers as doubles would lose digits
    // above 2^53.
    std::string id;
    std::int32_t reporter_id = 0;
    std::optional<std::string> reporter_username;
    std::string ticket_type;
    std::optional<std::int32_t> target_user_id;
    std::optional<std::string> target_username;
    std::string subject;
    std::string body;
    std::string status;
    std::optional<std::int32_t> assignee_id;
    std::optional<std::string> assignee_username;
    std::string created_at;
    std::string updated_at;
};
constexpr std::string_view record_name(const SupportTicket*) {
    return "SupportTicket";
}
template <typename V, typename R>
requires same_record<R, SupportTicket>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("reporterId", r.reporter_id);
    v.field("reporterUsername", r.reporter_username);
    v.field("ticketType", r.ticket_type);
    v.field("targetUserId", r.target_user_id);
    v.field("targetUsername", r.target_username);
    v.field("subject", r.subject);
    v.field("body", r.body);
    v.field("status", r.status);
    v.field("assigneeId", r.assignee_id);
    v.field("assigneeUsername", r.assignee_username);
    v.field("createdAt", r.created_at);
    v.field("updatedAt", r.updated_at);
}

// The reporter's view of one of his tickets: never who handles it.
struct MyTicket {
    std::string id;
    std::string ticket_type;
    std::optional<std::string> target_username;
    std::string subject;
    std::string body;
    std::string status;
    std::string created_at;
    std::string updated_at;
};
constexpr std::string_view record_name(const MyTicket*) {
    return "MyTicket";
}
template <typename V, typename R>
requires same_record<R, MyTicket>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("ticketType", r.ticket_type);
    v.field("targetUsername", r.target_username);
    v.field("subject", r.subject);
    v.field("body", r.body);
    v.field("status", r.status);
    v.field("createdAt", r.created_at);
    v.field("updatedAt", r.updated_at);
}

// One status change as staff read it. The creation entry has no `from_status`, and a claim has no
// note.
struct TicketHistoryEntry {
    std::string id;
    std::optional<std::int32_t> actor_id;
    std::optional<std::string> actor_username;
    std::optional<std::string> from_status;
    std::string to_status;
    std::optional<std::string> note;
    std::string created_at;
};
constexpr std::string_view record_name(const TicketHistoryEntry*) {
    return "TicketHistoryEntry";
}
template <typename V, typename R>
requires same_record<R, TicketHistoryEntry>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("actorId", r.actor_id);
    v.field("actorUsername", r.actor_username);
    v.field("fromStatus", r.from_status);
    v.field("toStatus", r.to_status);
    v.field("note", r.note);
    v.field("createdAt", r.created_at);
}

// The initializers are positional and must follow the member order of the struct; several
// neighbours are strings, so a swap would still compile. Columns are looked up by name, so the
// aliases in `kFullColumns` must match while their order there is free.
SupportTicket support_ticket_of(const db::Row& row) {
    return SupportTicket{std::to_string(i64_or(row, "id")),
                         i32_or(row, "reporter_id"),
                         opt_str_or_none(row, "reporter_username"),
                         str_or(row, "ticket_type"),
                         opt_i32_or_none(row, "target_user_id"),
                         opt_str_or_none(row, "target_username"),
                         str_or(row, "subject"),
                         str_or(row, "body"),
                         str_or(row, "status"),
                         opt_i32_or_none(row, "assignee_id"),
                         opt_str_or_none(row, "assignee_username"),
                         str_or(row, "created_at"),
                         str_or(row, "updated_at")};
}

// Reads no assignee column, in line with `kMyColumns`, which does not select one. Initializer
// order follows the struct here too.
MyTicket my_ticket_of(const db::Row& row) {
    return MyTicket{std::to_string(i64_or(row, "id")),
                    str_or(row, "ticket_type"),
                    opt_str_or_none(row, "target_username"),
                    str_or(row, "subject"),
                    str_or(row, "body"),
                    str_or(row, "status"),
                    str_or(row, "created_at"),
                    str_or(row, "updated_at")};
}

TicketHistoryEntry ticket_history_of(const db::Row& row) {
    return TicketHistoryEntry{std::to_string(i64_or(row, "id")),
                              opt_i32_or_none(row, "actor_id"),
                              opt_str_or_none(row, "actor_username"),
                              opt_str_or_none(row, "from_status"),
                              str_or(row, "to_status"),
                              opt_str_or_none(row, "note"),
                              str_or(row, "created_at")};
}

// Turns a result set into records in the same order; an empty result gives an empty list. Callers
// pass the rows as a temporary, which lives until the call returns, and the records in `out` are
// what outlives it.
template <typename T>
std::vector<T> rows_of(const db::Rows& rows, T (*reader)(const db::Row&)) {
    std::vector<T> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(reader(row));
    return out;
}

// Both "other" and a value it does not know read as "Autre", so this cannot fail.
std::string_view ticket_type_label(std::string_view type) {
    if (type == "bug") return "Bug";
    if (type == "user") return "Utilisateur";
    return "Autre";
}

// Doubled braces are fmt's escape for a literal one: ticket 42 gives {"ticketId":42}. An integer
// needs no JSON escaping, which is why plain formatting is enough.
std::string ticket_payload(std::int64_t ticket_id) {
    return fmt::format("{{\"ticketId\":{}}}", ticket_id);
}

// Notifications only inform: a failing insert is logged and the command
// goes on with its answer.
template <typename... T>
void notify(Ctx& ctx, std::string_view label, std::string_view sql, T&&... values) {
    // Preparing the notification tables sits inside the guarded block as well, so a failure there
    // is treated like a failed insert. The values bind in the order they are passed, which must be
    // that of the statement's placeholders.
    best_effort(kLog, label, [&] {
        ensure_notifications_tables(ctx);
        ctx.db().exec(sql, std::forward<T>(values)...);
    });
}

// Builds one multi-row insert for the whole staff, with the ticket's subject as the notification
// body. The kind is written into each tuple, leaving four values per person: three staff members
// make 12 values. It is called once the ticket has committed.
void notify_staff(Ctx& ctx, std::string_view type, const std::string& subject, std::int64_t ticket_id) {
    best_effort(kLog, "ticket_received", [&] {
        ensure_notifications_tables(ctx);
        auto conn = ctx.db().acquire();
        const auto staff = conn->query(kStaffIds);
        // With no recipient the statement would end at VALUES, which is not valid SQL.
        if (staff.empty()) return;
        const auto title = fmt::format("Nouveau ticket [{}]", ticket_type_label(type));
        const auto payload = ticket_payload(ticket_id);
        std::string sql(kNotifyStaffHead);
        std::vector<db::Value> values;
        for (const auto& row : staff) {
            // `values` is empty only on the first pass, so each later tuple gets the comma that
            // separates it from the one before.
            sql += values.empty() ? "(?, 'ticket_received', ?, ?, ?)" : ", (?, 'ticket_received', ?, ?, ?)";
            // The list follows the tuple's placeholders: recipient, title, body, payload. Elements
            // of an initializer list are const, so `v` is a copy, and that copy is what gets
            // moved.
            for (auto v : {db::to_value(row.i32(0)), db::to_value(title), db::to_value(subject), db::to_value(payload)})
                values.push_back(std::move(v));
        }
        conn->exec(sql, std::span<const db::Value>(values));
    });
}

// Works on the connection it is given. Callers pass their open transaction, which is what ties the
// entry to the status change it records; another connection would commit it separately.
void insert_history(db::Connection& conn, std::int64_t ticket_id, std::int32_t actor,
                    const std::optional<std::string>& from, std::string_view to,
                    const std::optional<std::string>& note) {
    conn.exec(kInsertHistory, ticket_id, actor, from, to, note);
}

// The count and the insert run with the reporter's row locked, so one user's
// simultaneous creations queue up and the hourly limit holds for them too.
// The ticket and its first history row commit together.
std::int64_t store_ticket(Ctx& ctx, std::int32_t uid, const std::string& type, std::optional<std::int32_t> target,
                          const std::string& subject, const std::string& body) {
    auto tx = db_step("ticket insert", [&] { return ctx.db().begin(); });
    // Must come before the count. A second creation by the same user waits here until the first
    // transaction ends, and then counts the ticket that one added; counting first would let both
    // see 7 and both insert.
    db_step("anti-flood check", [&] { return tx->query(kLockTicketReporter, uid); });
    auto count =
        db_step("anti-flood check", [&] { return tx->query_one(kCountRecentTickets, uid, kTicketFloodWindowSeconds); });
    // Nothing has been inserted at this point, so a refusal leaves no trace of the attempt.
    if (count && count->i64(0) >= kTicketFloodLimit) {
        fail("Tu as déjà ouvert {} tickets cette heure. Réessaie plus tard.", kTicketFloodLimit);
    }
    auto inserted = db_step("ticket insert", [&] { return tx->exec(kInsertTicket, uid, type, target, subject, body); });
    // The generated id is needed before the commit, because the history row refers to it.
    const auto ticket_id = static_cast<std::int64_t>(inserted.last_insert_id);
    db_step("ticket insert", [&] {
        insert_history(*tx, ticket_id, uid, std::nullopt, "open", std::string("Ticket créé"));
        tx.commit();
    });
    return ticket_id;
}

// Reads back the committed ticket so that the answer carries the status and dates the database
// filled in. The row was just written, so finding none is reported as an error rather than as an
// empty answer.
MyTicket fetch_my(Ctx& ctx, std::int64_t ticket_id, std::int32_t uid) {
    auto row = db_step("ticket fetch_my", [&] { return ctx.db().query_one(kFetchMy, ticket_id, uid); });
    if (!row) fail("ticket fetch_my: {}", kNoRow);
    return my_ticket_of(*row);
}

// Answers a claim or a status change with the row as it stands after the commit, usernames
// included. It checks no right itself; both callers have passed `require_ticket_staff` first.
SupportTicket fetch_full(Ctx& ctx, std::int64_t ticket_id) {
    auto row = db_step("ticket fetch_full", [&] { return ctx.db().query_one(kFetchFull, ticket_id); });
    if (!row) fail("ticket fetch_full: {}", kNoRow);
    return support_ticket_of(*row);
}

// What every staff command checks once its arguments are read: the pool,
// the tables, then the caller's right.
std::int32_t require_ticket_staff(Ctx& ctx, const SessionToken& token) {
    ctx.require_db();
    ensure_support_tables(ctx);
    // The id returned becomes the assignee and the history actor in the commands that write; the
    // two that only read call this for the check alone.
    return require_capability(ctx, token, Capability::ModerateContent);
}

// Input is checked before the database is touched, so a bad form costs no connection. The order
// afterwards matters: the ticket commits in `store_ticket`, then staff are told, then the
// reporter's view is read back.
MyTicket support_ticket_create(Ctx& ctx, const Caller& me, const TicketCreateArgs& r) {
    const auto& input = r.input;
    const auto uid = me.user_id;
    const auto type = validate_ticket_type(input.ticket_type);
    const auto subject = truncate_trimmed(input.subject, kSubjectLimit);
    // Tested after trimming, so a subject made only of spaces is refused too.
    if (subject.empty()) fail("Le sujet est requis.");
    const auto body = truncate_trimmed(input.body, kBodyLimit);
    if (body.empty()) fail("Le message est requis.");
    std::optional<std::int32_t> target;
    // A target is kept only for a report about a user; a "bug" sent with target 12 is stored with
    // a null target.
    if (type == "user") {
        if (!input.target_user_id) fail("Sélectionne l'utilisateur concerné.");
        if (*input.target_user_id == uid) fail("Tu ne peux pas te signaler toi-même.");
        target = input.target_user_id;
    }
    ctx.require_db();
    ensure_support_tables(ctx);
    const auto ticket_id = store_ticket(ctx, uid, type, target, subject, body);
    notify_staff(ctx, type, subject, ticket_id);
    return fetch_my(ctx, ticket_id, uid);
}

// Returns at most the 100 newest tickets of the caller, and an empty list when there are none.
std::vector<MyTicket> my_tickets_list(Ctx& ctx, const Caller& me, const NoArgs&) {
    ctx.require_db();
    ensure_support_tables(ctx);
    return rows_of(db_step("my_tickets_list", [&] { return ctx.db().query(kMyTickets, me.user_id); }), my_ticket_of);
}

std::vector<SupportTicket> support_tickets_list(Ctx& ctx, const Caller&, const TicketsListArgs& r) {
    require_ticket_staff(ctx, r.token);
    // The string is copied within this statement because the trimmed text may point into the
    // temporary made by `value_or`. An empty status is not the same as an absent one: it is
    // refused below.
    const auto status = std::string(trim_ws(r.status.value_or("all")));
    if (status == "all") {
        return rows_of(db_step("support_tickets_list", [&] { return ctx.db().query(kAllTickets); }), support_ticket_of);
    }
    // The match is exact and case-sensitive, and "Open" is refused rather than giving an empty
    // list.
    if (status != "open" && status != "in_progress" && status != "resolved" && status != "closed") {
        fail("status doit valoir open|in_progress|resolved|closed|all");
    }
    return rows_of(db_step("support_tickets_list", [&] { return ctx.db().query(kTicketsByStatus, status); }),
                   support_ticket_of);
}

// The claim is a compare-and-set on status 'open': of two staff members
// claiming at once, one changes the row and the other finds it taken. The
// change and its history row commit together.
SupportTicket support_ticket_claim(Ctx& ctx, const Caller&, const TicketArgs& r) {
    const auto ticket_id = r.ticket_id;
    const auto staff_id = require_ticket_staff(ctx, r.token);
    db_step("ticket claim", [&] {
        auto tx = ctx.db().begin();
        // Zero rows means either an unknown id or a ticket that has left 'open'; the update cannot
        // tell them apart, so the message names both.
        if (tx->exec(kClaim, staff_id, ticket_id).affected_rows == 0) {
            fail("Ticket introuvable ou déjà pris en charge.");
        }
        // The previous status can be written as a constant, since the update matches only open
        // tickets.
        insert_history(*tx, ticket_id, staff_id, std::string("open"), "in_progress", std::nullopt);
        tx.commit();
    });
    // Sent after the commit, so the reporter is not told of a claim that failed. The arguments are
    // kind, title, body, payload and ticket id, in the order of `kNotifyReporter`.
    notify(ctx, "ticket_taken", kNotifyReporter, "ticket_taken", "Ton ticket est ouvert",
           "Un membre du staff a pris ton ticket en charge.", ticket_payload(ticket_id), ticket_id);
    return fetch_full(ctx, ticket_id);
}

// The ticket's row stays locked from the read of its status to the commit of
// the change and its history row, so two changes at once queue up and each
// history row names the status it really left.
void change_status(Ctx& ctx, std::int64_t ticket_id, std::int32_t staff_id, const std::string& status,
                   const std::optional<std::string>& note) {
    auto tx = db_step("ticket status lookup", [&] { return ctx.db().begin(); });
    auto current = db_step("ticket status lookup", [&] { return tx->query_one(kLockStatus, ticket_id); });
    if (!current) fail("Ticket introuvable.");
    const auto from = current->str(0);
    // Refusing an unchanged status keeps empty steps out of the history: a claimed ticket set to
    // in_progress is answered with "en cours". Other moves are accepted, so a closed ticket can go
    // back to in_progress.
    if (from == status) fail("Le ticket est déjà « {} ».", ticket_status_label(from));
    db_step("ticket set_status", [&] {
        tx->exec(kSetTicketStatus, status, staff_id, ticket_id);
        insert_history(*tx, ticket_id, staff_id, from, status, note);
        tx.commit();
    });
}

SupportTicket support_ticket_set_status(Ctx& ctx, const Caller&, const TicketSetStatusArgs& r) {
    const auto ticket_id = r.ticket_id;
    const auto& note_arg = r.note;
    const auto staff_id = require_ticket_staff(ctx, r.token);
    const auto status = std::string(trim_ws(r.new_status));
    // "open" is left out, so a ticket cannot be handed back for claiming through this command.
    if (status != "in_progress" && status != "resolved" && status != "closed") {
        fail("new_status doit valoir in_progress|resolved|closed");
    }
    std::optional<std::string> note;
    if (note_arg) note = truncate_trimmed(*note_arg, kTicketNoteLimit);
    // A note of blanks only is stored as null, so the history tells "no note" in one way.
    if (note && note->empty()) note.reset();
    change_status(ctx, ticket_id, staff_id, status, note);
    // Only the two ending statuses notify the reporter; a move to in_progress sends nothing from
    // here. The note doubles as the notification body, so what staff write in it is shown to the
    // reporter, under a title such as "Ton ticket est résolu".
    if (status == "resolved" || status == "closed") {
        notify(ctx, "ticket_updated", kNotifyReporter, "ticket_updated",
               fmt::format("Ton ticket est {}", ticket_status_label(status)), note, ticket_payload(ticket_id),
               ticket_id);
    }
    return fetch_full(ctx, ticket_id);
}

// An unknown ticket id gives an empty list, not an error.
std::vector<TicketHistoryEntry> ticket_history(Ctx& ctx, const Caller&, const TicketArgs& r) {
    require_ticket_staff(ctx, r.token);
    return rows_of(db_step("ticket_history", [&] { return ctx.db().query(kHistory, r.ticket_id); }), ticket_history_of);
}

}  // namespace

// Commands call this before their first query, and `ensure_once` keeps the repeated calls from
// redoing the work. The table must be created before the index is added; a new table already has
// `idx_created`, so the last step changes only older ones. ADD INDEX IF NOT EXISTS is MariaDB
// syntax.
void ensure_support_tables(Ctx& ctx) {
    ensure_once(ctx, "support_tickets", [&] {
        auto conn = ctx.db().acquire();
        db_step("support_tickets create", [&] { return exec_schema_change(*conn, kCreateTickets); });
        db_step("ticket_status_history create", [&] { return exec_schema_change(*conn, kCreateHistory); });
        // The staff list names this index, so a table without it is not ready.
        db_step("support_tickets create", [&] { return exec_schema_change(*conn, kAddCreatedIndex); });
    });
}

// Surrounding blanks are dropped but case counts: " bug " gives "bug", while "Bug" is refused. The
// stored type is therefore one of three exact strings, which the comparison with "user" at
// creation relies on.
std::string validate_ticket_type(std::string_view text) {
    const auto trimmed = trim_ws(text);
    if (trimmed == "bug" || trimmed == "user" || trimmed == "other") return std::string(trimmed);
    fail("ticket_type invalide. Valeurs : bug, user, other");
}

// An unknown status comes back unchanged, as a view of the caller's own text, so the result must
// not outlive the argument.
std::string_view ticket_status_label(std::string_view status) {
    if (status == "open") return "ouvert";
    if (status == "in_progress") return "en cours";
    if (status == "resolved") return "résolu";
    if (status == "closed") return "fermé";
    return status;
}

const ModuleDescriptor& support_tickets_module() {
    // Commands marked `Needs::Session` use the `Caller` they receive. Those marked `Needs::None`
    // ignore it and check the token through `require_ticket_staff`, so a new staff command bound
    // that way must make that call itself.
    static constexpr CommandBinding kCommands[] = {
        {.name = "support_ticket_create", .fn = bind<support_ticket_create>(), .needs = Needs::Session},
        {.name = "my_tickets_list", .fn = bind<my_tickets_list>(), .needs = Needs::Session},
        {.name = "support_tickets_list", .fn = bind<support_tickets_list>(), .needs = Needs::None},
        {.name = "support_ticket_claim", .fn = bind<support_ticket_claim>(), .needs = Needs::None},
        {.name = "support_ticket_set_status", .fn = bind<support_ticket_set_status>(), .needs = Needs::None},
        {.name = "ticket_history", .fn = bind<ticket_history>(), .needs = Needs::None},
    };
    static constexpr SchemaStepBinding kSteps[] = {
        {"ensure_support_tables", ensure_support_tables},
    };
    // The descriptor is built from the two arrays above and returned by reference; all three are
    // static so that they stay valid after the function returns.
    static constexpr ModuleDescriptor kModule{"support_tickets", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn

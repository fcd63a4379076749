/*
 * Stores group events and the answers to them, and returns each event as one viewer sees it. The
 * commands check their input first, make sure the tables exist, then require membership of the
 * group before they write or list anything. Creating and answering both end in load_group_event,
 * so the client gets the stored row with the host's name, a fresh count of acceptances and its own
 * answer. Listing uses the same SELECT head and the same row converter, which keeps the three
 * replies alike.
 */
#include "groups/group_events.hpp"

#include <array>
#include <utility>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "core/sql_text.hpp"
#include "core/text.hpp"
#include "core/text_bounds.hpp"
#include "groups/group_authority.hpp"
#include "groups/membership.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"groups"};

constexpr std::string_view kCreateEvents =
    "CREATE TABLE IF NOT EXISTS `group_events` ("
    "`id` INT(11) NOT NULL AUTO_INCREMENT, "
    "`group_id` VARCHAR(100) NOT NULL, "
    "`title` VARCHAR(200) NOT NULL, "
    "`description` TEXT NULL, "
    "`start_at` DATETIME NOT NULL, "
    "`external_location` VARCHAR(255) NULL, "
    "`category` VARCHAR(40) NOT NULL DEFAULT 'meetup', "
    "`created_by` INT(11) NOT NULL, "
    "`day_reminder_sent_at` TIMESTAMP NULL DEFAULT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`id`), "
    "KEY `idx_group_start` (`group_id`, `start_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
// CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so a table made without this
// column gets it here. On a table that has it, the statement changes nothing.
constexpr std::string_view kAddReminderColumn =
    "ALTER TABLE `group_events` ADD COLUMN IF NOT EXISTS `day_reminder_sent_at` TIMESTAMP NULL DEFAULT NULL";
// The primary key allows one row per event and user, and kUpsertResponse depends on it: without
// that key a changed answer would become a second row and be counted twice.
constexpr std::string_view kCreateResponses =
    "CREATE TABLE IF NOT EXISTS `group_event_responses` ("
    "`event_id` INT(11) NOT NULL, "
    "`user_id` INT(11) NOT NULL, "
    "`status` VARCHAR(16) NOT NULL DEFAULT 'accepted', "
    "`responded_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`event_id`, `user_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// One event seen by one viewer: the viewer's id is bound first.
constexpr std::string_view kEventSelect =
    "SELECT e.id, e.group_id, e.title, e.description, DATE_FORMAT(e.start_at, '%Y-%m-%dT%H:%i:%sZ') AS start_at, "
    "e.external_location, e.category, e.created_by, COALESCE(u.username, 'Membre') AS host, "
    "(SELECT COUNT(*) FROM group_event_responses r WHERE r.event_id = e.id AND r.status = 'accepted') AS confirmed, "
    "(SELECT r.status FROM group_event_responses r WHERE r.event_id = e.id AND r.user_id = ?) AS my_response "
    "FROM group_events e LEFT JOIN users u ON u.id = e.created_by ";
constexpr std::string_view kByEventId = "WHERE e.id = ? LIMIT 1";
constexpr std::string_view kOneEvent = sql_join<kEventSelect, kByEventId>;
// The group's events from one month back, through (group_id, start_at).
constexpr std::string_view kByGroupRecent =
    "WHERE e.group_id = ? AND e.start_at >= NOW() - INTERVAL 1 MONTH ORDER BY e.start_at ASC LIMIT 200";
// Rows come oldest start first and stop at 200, so a group with more loses the events furthest in
// the future from its list.
constexpr std::string_view kGroupEvents = sql_join<kEventSelect, kByGroupRecent>;

constexpr std::string_view kInsertEvent =
    "INSERT INTO group_events (group_id, title, description, start_at, external_location, category, created_by) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";
// A repeated answer overwrites the earlier one, and responded_at moves to the time of the latest
// answer.
constexpr std::string_view kUpsertResponse =
    "INSERT INTO group_event_responses (event_id, user_id, status) VALUES (?, ?, ?) "
    "ON DUPLICATE KEY UPDATE status = VALUES(status), responded_at = CURRENT_TIMESTAMP";
constexpr std::string_view kEventGroup = "SELECT group_id FROM group_events WHERE id = ? LIMIT 1";

constexpr std::string_view kNotMember = "Tu n'es pas membre de ce groupe.";
constexpr std::string_view kGroupIdRequired = "group_id obligatoire.";

// One event as the front end reads it (camelCase keys, eleven of them).
struct GroupEvent {
    std::int64_t id = 0;
    std::string group_id;
    std::string title;
    std::optional<std::string> description;
    std::string start_at;
    std::optional<std::string> external_location;
    std::string category;
    std::int32_t created_by = 0;
    std::string host;
    // Counts 'accepted' answers only; 'maybe' and 'declined' are stored but not included.
    std::int64_t confirmed = 0;
    // Empty when the viewer has not answered, since the subquery then finds no row and gives NULL.
    std::optional<std::string> my_response;
};
constexpr std::string_view record_name(const GroupEvent*) {
    return "GroupEvent";
}
template <typename V, typename R>
requires same_record<R, GroupEvent>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("groupId", r.group_id);
    v.field("title", r.title);
    v.field("description", r.description);
    v.field("startAt", r.start_at);
    v.field("externalLocation", r.external_location);
    v.field("category", r.category);
    v.field("createdBy", r.created_by);
    v.field("host", r.host);
    v.field("confirmed", r.confirmed);
    v.field("myResponse", r.my_response);
}

// Never fails, each unreadable column giving its neutral value; a blank
// description or place reads as none.
GroupEvent group_event_of(const db::Row& row) {
    const auto optional_text = [&](std::string_view column) {
        auto v = opt_str_or_none(row, column);
        return v && !v->empty() ? v : std::nullopt;
    };
    const auto category = opt_str_or_none(row, "category");
    GroupEvent out;
    // The column is INT(11), so it is read as 32 bits and then widened to the record's type.
    out.id = static_cast<std::int64_t>(i32_or(row, "id"));
    out.group_id = str_or(row, "group_id");
    out.title = str_or(row, "title");
    out.description = optional_text("description");
    out.start_at = str_or(row, "start_at");
    out.external_location = optional_text("external_location");
    // Normalised again on reading, so a row holding the alias "tournoi" still reaches the client
    // as "tournament", and an unknown word as "meetup".
    out.category = category ? normalize_event_category(*category) : std::string("meetup");
    out.created_by = i32_or(row, "created_by");
    out.host = str_or(row, "host");
    out.confirmed = i64_or(row, "confirmed");
    out.my_response = opt_str_or_none(row, "my_response");
    return out;
}

struct EventCreateArgs {
    std::string group_id;
    std::string title;
    std::string start_at;
    std::optional<std::string> category;
    std::optional<std::string> description;
    std::optional<std::string> external_location;
};
constexpr std::string_view record_name(const EventCreateArgs*) {
    return "EventCreateArgs";
}
template <typename V, typename R>
requires same_record<R, EventCreateArgs>
void visit(V& v, R& r) {
    v.field("groupId", r.group_id);
    v.field("title", r.title);
    v.field("startAt", r.start_at);
    v.field("category", r.category);
    v.field("description", r.description);
    v.field("externalLocation", r.external_location);
}

struct EventRespondArgs {
    std::int64_t event_id = 0;
    std::string status;
};
constexpr std::string_view record_name(const EventRespondArgs*) {
    return "EventRespondArgs";
}
template <typename V, typename R>
requires same_record<R, EventRespondArgs>
void visit(V& v, R& r) {
    v.field("eventId", r.event_id);
    v.field("status", r.status);
}

std::string checked_event_group_id(std::string_view raw) {
    // Only the surrounding blanks are removed: " 42 " becomes "42". Whether such a group exists is
    // not asked here; the membership check that follows in both callers settles access.
    std::string group_id(trim_ws(raw));
    if (group_id.empty()) fail(std::string(kGroupIdRequired));
    return group_id;
}

// Any membership row of the group passes; a failed read refuses.
void require_group_member(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    if (!is_group_member(ctx, group_id, user_id)) fail(std::string(kNotMember));
}

// A trimmed optional text; blank counts as absent.
std::optional<std::string> blank_to_none(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto trimmed = trim_ws(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

constexpr const char* kInvalidStart = "Date de d\u00e9but invalide.";

// The start as the creator typed it, with the ISO letters taken out; the
// database decides whether it is a date.
std::string normalize_start_text(std::string_view input) {
    // "2025-03-08T19:30:00Z" becomes "2025-03-08 19:30:00". The digits are kept without any time
    // zone conversion, and kEventSelect puts the T and the Z back when the event is read.
    std::string out;
    for (char c : trim_ws(input)) {
        if (c == 'T') {
            out += ' ';
        } else if (c != 'Z') {
            out += c;
        }
    }
    // Trimmed a second time because removing a letter can expose a blank at either end, as in
    // "2025-03-08 Z".
    out = std::string(trim_ws(out));
    // Ten characters is the length of a bare date such as "2025-03-08". A shorter text like
    // "2025-03" is refused here, without asking the database.
    if (out.size() < 10) fail(kInvalidStart);
    return out;
}

// The event's insert. Whether the start text is a date is the server's to
// say (the command reads no date itself): its refusal of the start column
// answers as a start too short does.
std::int64_t insert_event(db::Connection& tx, const std::string& group_id, const std::string& title,
                          const std::optional<std::string>& description, const std::string& start_at,
                          const std::optional<std::string>& location, const std::string& category, std::int32_t uid) {
    try {
        return static_cast<std::int64_t>(
            tx.exec(kInsertEvent, group_id, title, description, start_at, location, category, uid).last_insert_id);
    } catch (const db::DbError& e) {
        // Only a refusal of start_at as a date becomes the user's message. Other database errors,
        // and refusals of other columns, go on unchanged to the transaction step around this call.
        const auto refused = refused_value(e.what());
        if (refused && refused->kind == Refusal::NotADate && refused->column == "start_at") fail(kInvalidStart);
        throw;
    }
}

GroupEvent load_group_event(Ctx& ctx, std::int64_t event_id, std::int32_t viewer) {
    // The viewer is bound before the event id because the my_response subquery stands ahead of the
    // WHERE clause. Both are integers, so swapping them would still compile and would read the
    // wrong event.
    auto row = db_step("fetch_one_event", [&] { return ctx.db().query_one(kOneEvent, viewer, event_id); });
    if (!row) fail("fetch_one_event: \u00e9v\u00e9nement introuvable");
    return group_event_of(*row);
}

GroupEvent group_event_create(Ctx& ctx, const Caller& me, const EventCreateArgs& r) {
    const auto uid = me.user_id;
    const auto group_id = checked_event_group_id(r.group_id);
    const std::string title(trim_ws(r.title));
    const auto title_length = utf8_length(title);
    if (title_length < 1 || title_length > 200) fail("Titre 1..200 caract\u00e8res.");
    const auto start_at = normalize_start_text(r.start_at);
    const auto& category_arg = r.category;
    const auto category = category_arg ? normalize_event_category(*category_arg) : std::string("meetup");
    const auto description = blank_to_none(r.description);
    const auto location = blank_to_none(r.external_location);
    // The column is TEXT, whose limit is in bytes and not in characters, hence a byte check where
    // the title has a character count.
    if (description) require_bytes_within("description", *description);
    ctx.require_db();
    ensure_group_events_tables(ctx);
    require_group_member(ctx, group_id, uid);
    // The event and its creator's own answer are written together.
    const auto event_id = db_transaction_step("INSERT group_events", [&] {
        // An exception before the commit leaves neither row behind, so no event can exist without
        // its creator's answer.
        auto tx = ctx.db().begin();
        const auto id = insert_event(*tx, group_id, title, description, start_at, location, category, uid);
        // Uses the id just generated by the insert above. The new event therefore starts with
        // confirmed at 1 and with "accepted" as the creator's own response.
        tx->exec(kUpsertResponse, id, uid, std::string("accepted"));
        tx.commit();
        return id;
    });
    // Read only after the commit, because this query does not go through the transaction. The
    // event is already stored by then, so an error from this read does not undo it.
    return load_group_event(ctx, event_id, uid);
}

GroupEvent group_event_respond(Ctx& ctx, const Caller& me, const EventRespondArgs& r) {
    const auto uid = me.user_id;
    const auto event_id = r.event_id;
    // " Maybe " is accepted as "maybe". The stored word has to be exact, since the confirmed count
    // compares it with 'accepted'.
    const auto status = to_lower_ascii(trim_ws(r.status));
    if (status != "accepted" && status != "declined" && status != "maybe") fail("R\u00e9ponse invalide.");
    ctx.require_db();
    ensure_group_events_tables(ctx);
    // The group is taken from the event's own row and not from the client, so membership is tested
    // against the group that owns the event.
    auto row = db_step("group_event lookup", [&] { return ctx.db().query_one(kEventGroup, event_id); });
    if (!row) fail("\u00c9v\u00e9nement introuvable.");
    require_group_member(ctx, row->str(0), uid);
    // Since the count is computed at each read, going from "accepted" to "declined" makes the
    // event loaded below show one fewer confirmed.
    db_step("INSERT group_event_responses", [&] { ctx.db().exec(kUpsertResponse, event_id, uid, status); });
    return load_group_event(ctx, event_id, uid);
}

std::vector<GroupEvent> group_event_list(Ctx& ctx, const Caller& me, const GroupIdArgs& r) {
    const auto uid = me.user_id;
    const auto group_id = checked_event_group_id(r.group_id);
    ctx.require_db();
    ensure_group_events_tables(ctx);
    require_group_member(ctx, group_id, uid);
    // Same binding order as for a single event: the viewer first, for my_response, then the group
    // id for the WHERE clause. No matching event gives an empty list, not an error.
    const auto rows = db_step("SELECT group_event_list", [&] { return ctx.db().query(kGroupEvents, uid, group_id); });
    std::vector<GroupEvent> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(group_event_of(row));
    return out;
}

void ensure_group_events_tables_step(Ctx& ctx) {
    ensure_group_events_tables(ctx);
}

}  // namespace

void ensure_group_events_tables(Ctx& ctx) {
    ensure_once(ctx, "group_events", [&] {
        // One connection serves the three statements, which run in this order the first time the
        // tables are needed.
        auto conn = ctx.db().acquire();
        db_step("group_events create", [&] { exec_schema_change(*conn, kCreateEvents); });
        // A failed ALTER does not stop the responses table from being created, while a failed
        // CREATE throws. The event queries above neither read nor write this column, so they work
        // without it.
        best_effort(kLog, "group_events add day_reminder_sent_at",
                    [&] { exec_schema_change(*conn, kAddReminderColumn); });
        db_step("group_event_responses create", [&] { exec_schema_change(*conn, kCreateResponses); });
    });
}

std::string normalize_event_category(std::string_view text) {
    // Each canonical word is also listed as a key, so normalising an already normalised category
    // returns it unchanged. Keep the 9 equal to the number of entries: a larger size would add
    // empty pairs, and blank input would then match one and return an empty category instead of
    // "meetup".
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kCategories = {{
        {"meetup", "meetup"},
        {"stream", "stream"},
        {"tournament", "tournament"},
        {"tournoi", "tournament"},
        {"watch-party", "watch-party"},
        {"watch_party", "watch-party"},
        {"watchparty", "watch-party"},
        {"association", "association"},
        {"asso", "association"},
    }};
    const auto key = to_lower_ascii(trim_ws(text));
    for (const auto& [word, category] : kCategories)
        if (key == word) return std::string(category);
    return "meetup";
}

const ModuleDescriptor& group_events_module() {
    // The three handlers take the user from me.user_id and read no token of their own, so they
    // depend on Needs::Session.
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_event_create", .fn = bind<group_event_create>(), .needs = Needs::Session},
        {.name = "group_event_respond", .fn = bind<group_event_respond>(), .needs = Needs::Session},
        {.name = "group_event_list", .fn = bind<group_event_list>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_group_events_tables", ensure_group_events_tables_step}};
    static constexpr ModuleDescriptor kModule{"group_events", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn

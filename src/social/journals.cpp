/*
 * Creates, edits, publishes, archives and lists journals, and supplies the author and visibility
 * checks that chapters rely on too. Changes to an existing journal first confirm its author and
 * then run one statement; readings share one select and one row reader. The group_id column is
 * added on demand, because the table can exist without it: creation and group listing ensure it
 * beforehand, the other readings when a query fails for lack of it. Group membership is checked
 * before a journal is attached to a group or a group's journals are listed.
 */
#include "social/journals.hpp"

#include <string>
#include <string_view>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "core/text_bounds.hpp"

namespace qzn {

namespace {

// Both probes ask information_schema about the current database only, so a table of the same name
// in another schema doesn't count.
constexpr std::string_view kCountTable =
    "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'journals'";
constexpr std::string_view kCountGroupColumn =
    "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'journals' AND "
    "COLUMN_NAME = 'group_id'";
constexpr std::string_view kAddGroupColumn = "ALTER TABLE `journals` ADD COLUMN `group_id` VARCHAR(100) NULL";
constexpr std::string_view kAddGroupIndex = "ALTER TABLE `journals` ADD INDEX `idx_journals_group` (`group_id`)";

constexpr std::string_view kAuthorOf = "SELECT author_id FROM journals WHERE id = ? LIMIT 1";
constexpr std::string_view kIsMember = "SELECT COUNT(*) FROM group_members WHERE group_id = ? AND user_id = ?";
// The status is fixed to 'draft' here, so a new journal stays hidden from other users until it is
// published.
constexpr std::string_view kInsert =
    "INSERT INTO journals (author_id, title, description, cover_url, status, tags, group_id) VALUES (?, ?, ?, ?, "
    "'draft', ?, ?)";
// A NULL parameter keeps the stored value. As a result this statement can replace a field, with an
// empty text for instance, but can't set one back to NULL.
constexpr std::string_view kUpdate =
    "UPDATE journals SET title = COALESCE(?, title), description = COALESCE(?, description), cover_url = "
    "COALESCE(?, cover_url), tags = COALESCE(?, tags) WHERE id = ?";
// Neither this nor the archiving statement looks at the current status: an archived journal can be
// published again, and a draft archived directly.
constexpr std::string_view kPublish = "UPDATE journals SET status = 'published' WHERE id = ?";
constexpr std::string_view kArchive = "UPDATE journals SET status = 'archived' WHERE id = ?";

// Every reading selects this and appends its own condition, order and limit.
// The inner join leaves out journals whose author account is gone.
constexpr std::string_view kJournalSelect =
    "SELECT j.id, j.author_id, j.title, j.description, j.cover_url, j.status, CAST(j.tags AS CHAR) AS tags, "
    "j.group_id, DATE_FORMAT(j.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at, DATE_FORMAT(j.updated_at, "
    "'%Y-%m-%dT%H:%i:%sZ') AS updated_at, u.username AS author_username, COALESCE(NULLIF(TRIM(u.avatar_url), ''), "
    "'') AS author_avatar_url FROM journals j JOIN users u ON u.id = j.author_id";
// These strings are built when the program starts; kJournalSelect is a compile-time constant, so
// it is ready before them whatever the initialisation order.
const std::string kGetJournal = fmt::format("{} WHERE j.id = ? LIMIT 1", kJournalSelect);
const std::string kListPublished =
    fmt::format("{} WHERE j.status = 'published' ORDER BY j.updated_at DESC LIMIT 100", kJournalSelect);
// The only listing without a status condition. It may be run solely when the caller is the author,
// which journals_list_by_author decides.
const std::string kListOwn =
    fmt::format("{} WHERE j.author_id = ? ORDER BY j.updated_at DESC LIMIT 100", kJournalSelect);
const std::string kListAuthorPublished = fmt::format(
    "{} WHERE j.author_id = ? AND j.status = 'published' ORDER BY j.updated_at DESC LIMIT 100", kJournalSelect);
const std::string kListGroup = fmt::format(
    "{} WHERE j.group_id = ? AND j.status = 'published' ORDER BY j.updated_at DESC LIMIT 100", kJournalSelect);

constexpr std::string_view kNotMemberCreate = "Tu dois être membre du groupe pour y publier un journal.";
constexpr std::string_view kNotMemberList = "Permission insuffisante (tu n'es pas membre de ce groupe)";

// A failed membership query counts as no membership: the caller is refused,
// never let through. A lost server says so instead.
bool is_group_member(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    try {
        const auto row = ctx.db().query_one(kIsMember, group_id, user_id);
        return row && row->i64(0) != 0;
    } catch (const db::DbError& e) {
        kDbLog.warn("SELECT journal group membership: {}", e.what());
        // Must come before the return, or an unreachable server would be reported to the user as a
        // missing membership.
        pass_on_lost_server(e);
        return false;
    }
}

// The bring-up adds the group column before the migrations create
// `journals`, so on a first start the table has no such column until a
// creation or a group listing adds it; a reading that meets this adds it and
// reads again instead of failing.
constexpr unsigned kUnknownColumn = 1054;
// Runs a journal query and, if the group_id column turns out to be missing, adds it and runs the
// query once more. The values are taken by const reference and not moved, as both attempts need
// them.
template <typename... T>
db::Rows read_journals(Ctx& ctx, std::string_view label, const std::string& sql, const T&... values) {
    return db_step(label, [&] {
        try {
            return ctx.db().query(sql, values...);
        } catch (const db::DbError& e) {
            // Other database errors go on to db_step unchanged; only the unknown column falls
            // through to the repair below.
            if (e.code() != kUnknownColumn) throw;
        }
        ensure_journals_group_column(ctx);
        // This second attempt has no handler of its own: if the column is still missing, the error
        // reaches the caller instead of starting another round.
        return ctx.db().query(sql, values...);
    });
}

std::vector<Journal> journal_rows(const db::Rows& rows) {
    std::vector<Journal> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(read_journal_row(row));
    return out;
}

struct JournalCreateArgs {
    SessionToken token;
    JournalCreateInput input;
};
constexpr std::string_view record_name(const JournalCreateArgs*) {
    return "JournalCreateArgs";
}
template <typename V, typename R>
requires same_record<R, JournalCreateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("input", r.input);
}

struct JournalUpdateArgs {
    SessionToken token;
    std::int64_t journal_id = 0;
    JournalUpdateInput input;
};
constexpr std::string_view record_name(const JournalUpdateArgs*) {
    return "JournalUpdateArgs";
}
template <typename V, typename R>
requires same_record<R, JournalUpdateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("journalId", r.journal_id);
    v.field("input", r.input);
}

struct JournalArgs {
    SessionToken token;
    std::int64_t journal_id = 0;
};
constexpr std::string_view record_name(const JournalArgs*) {
    return "JournalArgs";
}
template <typename V, typename R>
requires same_record<R, JournalArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("journalId", r.journal_id);
}

struct JournalsByAuthorArgs {
    SessionToken token;
    std::int32_t author_id = 0;
};
constexpr std::string_view record_name(const JournalsByAuthorArgs*) {
    return "JournalsByAuthorArgs";
}
template <typename V, typename R>
requires same_record<R, JournalsByAuthorArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("authorId", r.author_id);
}

struct JournalsByGroupArgs {
    SessionToken token;
    std::string group_id;
};
constexpr std::string_view record_name(const JournalsByGroupArgs*) {
    return "JournalsByGroupArgs";
}
template <typename V, typename R>
requires same_record<R, JournalsByGroupArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
}

// The description fills a TEXT column and the tags a JSON one.
void require_journal_columns(const std::optional<std::string>& description, const std::optional<std::string>& tags) {
    // Shared by creation and update, so both refuse the same input before a statement is run.
    // Absent values matter in each: creation stores NULL, update keeps what is there.
    require_bytes_within("description", description);
    require_json_text("tags", tags);
}

// The new journal's id.
std::int64_t journal_create(Ctx& ctx, const Caller& me, const JournalCreateArgs& r) {
    const auto& input = r.input;
    const auto caller = me.user_id;
    // A view into the request's text, not a copy; it stays valid because the request outlives the
    // insert that uses it.
    const auto title = trim_ws(input.title);
    if (title.empty()) fail("Le titre est requis.");
    require_journal_columns(input.description, input.tags);
    ctx.require_db();
    // The insert names group_id even for a journal without a group, so the column is needed in
    // every case.
    ensure_journals_group_column(ctx);
    // An absent group and one of spaces only both end as an empty view, which skips the membership
    // check and stores NULL.
    const auto group = input.group_id ? trim_ws(*input.group_id) : std::string_view();
    std::optional<std::string> group_id;
    if (!group.empty()) {
        // The trimmed id is the one checked and the one stored, so membership is tested for
        // exactly the group the journal will belong to.
        if (!is_group_member(ctx, group, caller)) fail(std::string(kNotMemberCreate));
        group_id = std::string(group);
    }
    const auto id = db_step("INSERT journal_create", [&] {
        return ctx.db()
            .exec(kInsert, caller, title, input.description, input.cover_url, input.tags, group_id)
            .last_insert_id;
    });
    return static_cast<std::int64_t>(id);
}

Nothing journal_update(Ctx& ctx, const Caller& me, const JournalUpdateArgs& r) {
    const auto journal_id = r.journal_id;
    const auto& input = r.input;
    const auto caller = me.user_id;
    ctx.require_db();
    // The update statement filters by journal id alone, so ownership has to be settled here. A
    // caller who isn't the author is refused before his input is examined.
    require_journal_author(ctx, journal_id, caller);
    // A blank title keeps the stored one; the other fields take what is given,
    // an empty text included.
    std::optional<std::string> title;
    // A title " Voyage " is stored as "Voyage"; one of three spaces leaves the optional empty, and
    // COALESCE then keeps the old title.
    if (input.title && !trim_ws(*input.title).empty()) title = std::string(trim_ws(*input.title));
    require_journal_columns(input.description, input.tags);
    db_step("UPDATE journal_update",
            [&] { ctx.db().exec(kUpdate, title, input.description, input.cover_url, input.tags, journal_id); });
    return nullptr;
}

// Publishing and archiving differ only in the statement and the label used for errors. The
// statement must take the journal id as its single parameter.
Nothing set_status(Ctx& ctx, std::int64_t journal_id, std::int32_t caller, std::string_view statement,
                   std::string_view label) {
    ctx.require_db();
    require_journal_author(ctx, journal_id, caller);
    db_step(label, [&] { ctx.db().exec(statement, journal_id); });
    return nullptr;
}

Nothing journal_publish(Ctx& ctx, const Caller& me, const JournalArgs& r) {
    return set_status(ctx, r.journal_id, me.user_id, kPublish, "UPDATE journal_publish");
}

Nothing journal_archive(Ctx& ctx, const Caller& me, const JournalArgs& r) {
    return set_status(ctx, r.journal_id, me.user_id, kArchive, "UPDATE journal_archive");
}

Journal journal_get(Ctx& ctx, const Caller& me, const JournalArgs& r) {
    const auto journal_id = r.journal_id;
    const auto caller = me.user_id;
    ctx.require_db();
    const auto rows = read_journals(ctx, "SELECT journal_get", kGetJournal, journal_id);
    // The inner join also gives no row when the author's account is gone, so such a journal is
    // reported as not found.
    if (rows.empty()) fail("Journal introuvable.");
    auto journal = read_journal_row(rows.front());
    // The row has to be read first, since the decision rests on its status and author. The journal
    // is returned only once this has passed.
    if (!journal_visible_to(journal.status, journal.author_id, caller)) fail("Ce journal n'est pas publié.");
    return journal;
}

std::vector<Journal> journals_list_published(Ctx& ctx, const Caller&, const NoArgs&) {
    ctx.require_db();
    return journal_rows(read_journals(ctx, "SELECT journals_list_published", kListPublished));
}

std::vector<Journal> journals_list_by_author(Ctx& ctx, const Caller& me, const JournalsByAuthorArgs& r) {
    const auto author_id = r.author_id;
    const auto caller = me.user_id;
    ctx.require_db();
    // The author sees his drafts and archives too; others his published ones.
    const auto& query = author_id == caller ? kListOwn : kListAuthorPublished;
    // Both queries take the author id as their one parameter, so either fits this call. Each stops
    // at the 100 most recently updated journals.
    return journal_rows(read_journals(ctx, "SELECT journals_list_by_author", query, author_id));
}

std::vector<Journal> journals_list_by_group(Ctx& ctx, const Caller& me, const JournalsByGroupArgs& r) {
    const auto& raw_group = r.group_id;
    const auto caller = me.user_id;
    const auto group_id = trim_ws(raw_group);
    if (group_id.empty()) fail("Groupe manquant");
    ctx.require_db();
    // With the column ensured up front, the listing below can use a plain db_step and needs no
    // second attempt.
    ensure_journals_group_column(ctx);
    if (!is_group_member(ctx, group_id, caller)) fail(std::string(kNotMemberList));
    // Only published journals are listed, so a member doesn't find his own drafts here; those
    // appear in the listing by author.
    return journal_rows(db_step("SELECT journals_list_by_group", [&] { return ctx.db().query(kListGroup, group_id); }));
}

}  // namespace

// Returns only if the journal exists and belongs to the caller; otherwise it ends the command
// through fail. It locks nothing, and callers must have called require_db before it.
void require_journal_author(Ctx& ctx, std::int64_t journal_id, std::int32_t caller) {
    const auto row = db_step("SELECT journal owner", [&] { return ctx.db().query_one(kAuthorOf, journal_id); });
    if (!row) fail("Journal introuvable.");
    if (i32_or(*row, "author_id") != caller) fail("Seul l'auteur peut modifier ce journal.");
}

// The author sees his journal in any status. For everyone else the status must be exactly
// "published", so a draft, an archive or an unknown status stays hidden.
bool journal_visible_to(std::string_view status, std::int32_t author_id, std::int32_t caller) {
    return status == "published" || author_id == caller;
}

Journal read_journal_row(const db::Row& row) {
    Journal j;
    j.id = i64_or(row, "id");
    j.author_id = i32_or(row, "author_id");
    j.author_username = str_or(row, "author_username");
    // The database's TRIM takes spaces only: an avatar of tabs or line
    // breaks is no picture either.
    const auto avatar = opt_str_or_none(row, "author_avatar_url");
    const auto trimmed = avatar ? trim_ws(*avatar) : std::string_view();
    // The select turns a missing avatar into an empty text; this leaves the field unset for that
    // case, so readers have one form of "no picture" to handle.
    if (!trimmed.empty()) j.author_avatar_url = std::string(trimmed);
    j.title = str_or(row, "title");
    j.description = opt_str_or_none(row, "description");
    j.cover_url = opt_str_or_none(row, "cover_url");
    // A row without a readable status counts as a draft, which keeps it from users other than its
    // author.
    j.status = str_or(row, "status", "draft");
    j.tags = opt_str_or_none(row, "tags");
    j.group_id = opt_str_or_none(row, "group_id");
    j.created_at = str_or(row, "created_at");
    j.updated_at = str_or(row, "updated_at");
    return j;
}

// Adds journals.group_id and its index if the table exists without the column. It isn't limited to
// one run per process, because the table may appear after an early call that found nothing to
// change. Once the column is there, a call costs two probes.
void ensure_journals_group_column(Ctx& ctx) {
    auto conn = ctx.db().acquire();
    // An unreadable probe never fails the caller by itself: no table means
    // nothing to change, and a failed column probe lets the ALTER decide.
    try {
        const auto tables = conn->query_one(kCountTable);
        // Returning quietly leaves the work to a later call, such as the step that runs after the
        // migrations.
        if (!tables || tables->i64(0) == 0) return;
    } catch (const db::DbError& e) {
        kDbLog.warn("journals table probe: {}", e.what());
        return;
    }
    try {
        const auto columns = conn->query_one(kCountGroupColumn);
        // The usual way out. Without it each call would attempt the ALTER on a table that already
        // has the column.
        if (columns && columns->i64(0) != 0) return;
    } catch (const db::DbError& e) {
        kDbLog.warn("journals.group_id probe: {}", e.what());
    }
    // Another client adding the column at the same moment counts as added.
    db_step("ALTER journals add group_id", [&] { exec_schema_change(*conn, kAddGroupColumn); });
    // The index only speeds up the group listing; queries give the same rows without it, so a
    // failure is logged and the caller goes on.
    try {
        exec_schema_change(*conn, kAddGroupIndex);
    } catch (const db::DbError& e) {
        kDbLog.warn("ALTER journals add idx_journals_group: {}", e.what());
    }
}

const ModuleDescriptor& media_journals_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "journal_create", .fn = bind<journal_create>(), .needs = Needs::Session},
        {.name = "journal_update", .fn = bind<journal_update>(), .needs = Needs::Session},
        {.name = "journal_publish", .fn = bind<journal_publish>(), .needs = Needs::Session},
        {.name = "journal_archive", .fn = bind<journal_archive>(), .needs = Needs::Session},
        {.name = "journal_get", .fn = bind<journal_get>(), .needs = Needs::Session},
        {.name = "journals_list_published", .fn = bind<journals_list_published>(), .needs = Needs::Session},
        {.name = "journals_list_by_author", .fn = bind<journals_list_by_author>(), .needs = Needs::Session},
        {.name = "journals_list_by_group", .fn = bind<journals_list_by_group>(), .needs = Needs::Session},
    };
    // On a fresh database the journals table comes with the migrations,
    // after the first run of the column step: the second run adds it.
    static constexpr SchemaStepBinding kSteps[] = {
        {"ensure_journals_group_column", ensure_journals_group_column},
        {"journals_group_column_after_migrations", ensure_journals_group_column},
    };
    static constexpr ModuleDescriptor kModule{"media_journals", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn

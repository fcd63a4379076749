/*
 * Reads, writes and deletes the chapters of a journal for signed-in callers. Reading checks the
 * journal's status and author before any chapter is fetched, while both writes go through the
 * author check shared with the journals code. An upsert is addressed by journal and position, a
 * delete by chapter id alone, from which the journal is looked up. Nothing is cached: each command
 * works from the rows it has just read, so a row may vanish between two of its statements.
 */
#include "social/journal_chapters.hpp"

#include <string_view>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text_bounds.hpp"
#include "social/journals.hpp"

namespace qzn {

namespace {

constexpr std::string_view kJournalHead = "SELECT author_id, status FROM journals WHERE id = ? LIMIT 1";
// The cast hands video_ids over as text, and the aliases are the names read_journal_chapter_row
// looks up, so a renamed alias would leave its field on the fallback value.
constexpr std::string_view kListChapters =
    "SELECT id, journal_id, position, title, content_md, CAST(video_ids AS CHAR) AS video_ids, DATE_FORMAT(created_at, "
    "'%Y-%m-%dT%H:%i:%sZ') AS created_at, DATE_FORMAT(updated_at, '%Y-%m-%dT%H:%i:%sZ') AS updated_at FROM "
    "journal_chapters WHERE journal_id = ? ORDER BY position ASC";
// The unique (journal, position) key decides between creating and replacing;
// a replacement overwrites all three content fields, NULL included.
constexpr std::string_view kUpsert =
    "INSERT INTO journal_chapters (journal_id, position, title, content_md, video_ids) VALUES (?, ?, ?, ?, ?) ON "
    "DUPLICATE KEY UPDATE title = VALUES(title), content_md = VALUES(content_md), video_ids = VALUES(video_ids)";
constexpr std::string_view kChapterAt = "SELECT id FROM journal_chapters WHERE journal_id = ? AND position = ? LIMIT 1";
// A delete request names no journal, so the one whose author must be checked comes from the stored
// chapter.
constexpr std::string_view kJournalOfChapter = "SELECT journal_id FROM journal_chapters WHERE id = ? LIMIT 1";
constexpr std::string_view kDelete = "DELETE FROM journal_chapters WHERE id = ?";

struct JournalChaptersArgs {
    SessionToken token;
    std::int64_t journal_id = 0;
};
constexpr std::string_view record_name(const JournalChaptersArgs*) {
    return "JournalChaptersArgs";
}
template <typename V, typename R>
requires same_record<R, JournalChaptersArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("journalId", r.journal_id);
}

struct JournalChapterUpsertArgs {
    SessionToken token;
    JournalChapterUpsertInput input;
};
constexpr std::string_view record_name(const JournalChapterUpsertArgs*) {
    return "JournalChapterUpsertArgs";
}
template <typename V, typename R>
requires same_record<R, JournalChapterUpsertArgs>
void visit(V& v, R& r) {
    // The outer keys are camelCase elsewhere in these requests, but the fields inside "input" use
    // snake_case.
    v.field("token", r.token);
    v.field("input", r.input);
}

struct JournalChapterDeleteArgs {
    SessionToken token;
    std::int64_t chapter_id = 0;
};
constexpr std::string_view record_name(const JournalChapterDeleteArgs*) {
    return "JournalChapterDeleteArgs";
}
template <typename V, typename R>
requires same_record<R, JournalChapterDeleteArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("chapterId", r.chapter_id);
}

std::vector<JournalChapter> journal_chapters_get(Ctx& ctx, const Caller& me, const JournalChaptersArgs& r) {
    const auto journal_id = r.journal_id;
    const auto caller = me.user_id;
    ctx.require_db();
    const auto head = db_step("SELECT journal head", [&] { return ctx.db().query_one(kJournalHead, journal_id); });
    if (!head) fail("Journal introuvable.");
    // A missing journal and an unpublished one get different messages. The check stands before the
    // chapters query, so a refused caller costs no read of the contents.
    if (!journal_visible_to(str_or(*head, "status"), i32_or(*head, "author_id"), caller))
        fail("Ce journal n'est pas publié.");
    const auto rows = db_step("SELECT journal_chapters_get", [&] { return ctx.db().query(kListChapters, journal_id); });
    std::vector<JournalChapter> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(read_journal_chapter_row(row));
    return out;
}

// The chapter's id.
std::int64_t journal_chapter_upsert(Ctx& ctx, const Caller& me, const JournalChapterUpsertArgs& r) {
    const auto& input = r.input;
    const auto caller = me.user_id;
    // Position 0 is valid. This and the JSON check need no database, so bad input is refused
    // before a connection is required.
    if (input.position < 0) fail("La position doit être positive ou nulle.");
    require_json_text("video_ids", input.video_ids);
    ctx.require_db();
    // Has to precede the write: the upsert statement itself has no condition on the author and
    // would replace anyone's chapter.
    require_journal_author(ctx, input.journal_id, caller);
    // Two writers of one new position can deadlock on the key's gap lock; the
    // statement stands alone, so the loser runs it again.
    db_transaction_step("UPSERT journal_chapter_upsert", [&] {
        // With a chapter at position 2 already stored, writing position 2 again changes that row
        // and keeps its id; writing position 5 adds a row, even if 3 and 4 don't exist. A title
        // left out on the second write becomes NULL.
        ctx.db().exec(kUpsert, input.journal_id, input.position, input.title, input.content_md, input.video_ids);
    });
    // A delete of the same chapter may land between the write and this read.
    const auto row =
        db_step("SELECT chapter id", [&] { return ctx.db().query_one(kChapterAt, input.journal_id, input.position); });
    if (!row) fail("SELECT chapter id: chapitre introuvable après l'écriture");
    // The id is read back by key because the insert id is not dependable when the statement
    // updated an existing row.
    return i64_or(*row, "id");
}

Nothing journal_chapter_delete(Ctx& ctx, const Caller& me, const JournalChapterDeleteArgs& r) {
    const auto chapter_id = r.chapter_id;
    const auto caller = me.user_id;
    ctx.require_db();
    const auto row =
        db_step("SELECT chapter journal", [&] { return ctx.db().query_one(kJournalOfChapter, chapter_id); });
    if (!row) fail("Chapitre introuvable.");
    // The journal id passed here comes from the database, not from the request, so a caller can't
    // name a journal of his own to delete a chapter of another.
    require_journal_author(ctx, i64_or(*row, "journal_id"), caller);
    // The number of deleted rows isn't looked at: if another request removed the chapter after the
    // lookup, this still succeeds.
    db_step("DELETE journal_chapter_delete", [&] { ctx.db().exec(kDelete, chapter_id); });
    return nullptr;
}

}  // namespace

// Columns are found by name, so their order in the query is free. The three optional fields keep
// "no value" apart from an empty text.
JournalChapter read_journal_chapter_row(const db::Row& row) {
    return JournalChapter{
        .id = i64_or(row, "id"),
        .journal_id = i64_or(row, "journal_id"),
        .position = i32_or(row, "position"),
        .title = opt_str_or_none(row, "title"),
        .content_md = opt_str_or_none(row, "content_md"),
        .video_ids = opt_str_or_none(row, "video_ids"),
        .created_at = str_or(row, "created_at"),
        .updated_at = str_or(row, "updated_at"),
    };
}

const ModuleDescriptor& media_journal_chapters_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "journal_chapters_get", .fn = bind<journal_chapters_get>(), .needs = Needs::Session},
        {.name = "journal_chapter_upsert", .fn = bind<journal_chapter_upsert>(), .needs = Needs::Session},
        {.name = "journal_chapter_delete", .fn = bind<journal_chapter_delete>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"media_journal_chapters", kCommands};
    return kModule;
}

}  // namespace qzn

#include "social/journal_chapters.hpp"

#include <string_view>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "social/journals.hpp"

namespace qzn {

namespace {

constexpr std::string_view kJournalHead = "SELECT author_id, status FROM journals WHERE id = ? LIMIT 1";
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
constexpr std::string_view kJournalOfChapter = "SELECT journal_id FROM journal_chapters WHERE id = ? LIMIT 1";
constexpr std::string_view kDelete = "DELETE FROM journal_chapters WHERE id = ?";

json journal_chapters_get(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto journal_id = a.i64("journalId");
    const auto caller = require_session(ctx, token);
    ctx.require_db();
    const auto head = db_step("SELECT journal head", [&] { return ctx.db().query_one(kJournalHead, journal_id); });
    if (!head) fail("Journal introuvable.");
    if (!journal_visible_to(str_or(*head, "status"), i32_or(*head, "author_id"), caller))
        fail("Ce journal n'est pas publié.");
    const auto rows = db_step("SELECT journal_chapters_get", [&] { return ctx.db().query(kListChapters, journal_id); });
    json out = json::array();
    for (const auto& row : rows) out.push_back(read_journal_chapter_row(row));
    return out;
}

json journal_chapter_upsert(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto input = JournalChapterUpsertInput::read(a);
    const auto caller = require_session(ctx, token);
    if (input.position < 0) fail("La position doit être positive ou nulle.");
    ctx.require_db();
    require_journal_author(ctx, input.journal_id, caller);
    // Two writers of one new position can deadlock on the key's gap lock; the
    // statement stands alone, so the loser runs it again.
    db_transaction_step("UPSERT journal_chapter_upsert", [&] {
        ctx.db().exec(kUpsert, input.journal_id, input.position, input.title, input.content_md, input.video_ids);
    });
    // A delete of the same chapter may land between the write and this read.
    const auto row =
        db_step("SELECT chapter id", [&] { return ctx.db().query_one(kChapterAt, input.journal_id, input.position); });
    if (!row) fail("SELECT chapter id: chapitre introuvable après l'écriture");
    return i64_or(*row, "id");
}

json journal_chapter_delete(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto chapter_id = a.i64("chapterId");
    const auto caller = require_session(ctx, token);
    ctx.require_db();
    const auto row =
        db_step("SELECT chapter journal", [&] { return ctx.db().query_one(kJournalOfChapter, chapter_id); });
    if (!row) fail("Chapitre introuvable.");
    require_journal_author(ctx, i64_or(*row, "journal_id"), caller);
    db_step("DELETE journal_chapter_delete", [&] { ctx.db().exec(kDelete, chapter_id); });
    return nullptr;
}

}  // namespace

JournalChapterUpsertInput JournalChapterUpsertInput::read(const Args& a) {
    const auto r =
        a.object("input", "JournalChapterUpsertInput", {"journal_id", "position", "title", "content_md", "video_ids"});
    JournalChapterUpsertInput in;
    in.journal_id = r.i64("journal_id");
    in.position = r.i32("position");
    in.title = r.opt_str("title");
    in.content_md = r.opt_str("content_md");
    in.video_ids = r.opt_str("video_ids");
    return in;
}

json read_journal_chapter_row(const db::Row& row) {
    json c = json::object();
    c["id"] = i64_or(row, "id");
    c["journal_id"] = i64_or(row, "journal_id");
    c["position"] = i32_or(row, "position");
    c["title"] = text_or_null(row, "title");
    c["content_md"] = text_or_null(row, "content_md");
    c["video_ids"] = text_or_null(row, "video_ids");
    c["created_at"] = str_or(row, "created_at");
    c["updated_at"] = str_or(row, "updated_at");
    return c;
}

const ModuleDescriptor& media_journal_chapters_module() {
    static constexpr CommandBinding kCommands[] = {
        {"journal_chapters_get", journal_chapters_get},
        {"journal_chapter_upsert", journal_chapter_upsert},
        {"journal_chapter_delete", journal_chapter_delete},
    };
    static constexpr ModuleDescriptor kModule{"media_journal_chapters", kCommands};
    return kModule;
}

}  // namespace qzn

#pragma once
// The chapters of a journal: one row per whole-number position, written in
// place by the journal's author (creating or replacing the chapter at that
// position) and read in position order by anyone the journal is visible to.
// Positions are never renumbered: deleting a chapter leaves a gap.
#include <cstdint>
#include <optional>
#include <string>

#include "core/db.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// The `input` of `journal_chapter_upsert` (snake_case keys, or an array of up
// to 5 values in this order, the first two required).
struct JournalChapterUpsertInput {
    std::int64_t journal_id = 0;
    std::int32_t position = 0;
    std::optional<std::string> title;
    std::optional<std::string> content_md;
    std::optional<std::string> video_ids;  // JSON text, stored as given
};
constexpr std::string_view record_name(const JournalChapterUpsertInput*) {
    return "JournalChapterUpsertInput";
}
constexpr bool positional_form(const JournalChapterUpsertInput*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, JournalChapterUpsertInput>
void visit(V& v, R& r) {
    v.field("journal_id", r.journal_id);
    v.field("position", r.position);
    v.field("title", r.title);
    v.field("content_md", r.content_md);
    v.field("video_ids", r.video_ids);
}

// One chapter of a journal.
struct JournalChapter {
    std::int64_t id = 0;
    std::int64_t journal_id = 0;
    std::int32_t position = 0;
    std::optional<std::string> title;
    std::optional<std::string> content_md;
    std::optional<std::string> video_ids;
    std::string created_at;
    std::string updated_at;
};
constexpr std::string_view record_name(const JournalChapter*) {
    return "JournalChapter";
}
template <typename V, typename R>
requires same_record<R, JournalChapter>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("journal_id", r.journal_id);
    v.field("position", r.position);
    v.field("title", r.title);
    v.field("content_md", r.content_md);
    v.field("video_ids", r.video_ids);
    v.field("created_at", r.created_at);
    v.field("updated_at", r.updated_at);
}

// One chapter from a row of the chapters query; never fails.
JournalChapter read_journal_chapter_row(const db::Row& row);

// `journal_chapters_get`, `journal_chapter_upsert`, `journal_chapter_delete`.
const ModuleDescriptor& media_journal_chapters_module();

}  // namespace qzn

#pragma once
// The chapters of a journal: one row per whole-number position, written in
// place by the journal's author (creating or replacing the chapter at that
// position) and read in position order by anyone the journal is visible to.
// Positions are never renumbered: deleting a chapter leaves a gap.
#include <cstdint>
#include <optional>
#include <string>

#include "core/args.hpp"
#include "core/db.hpp"
#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn {

// The `input` of `journal_chapter_upsert` (snake_case keys, or an array of up
// to 5 values in this order, the first two required).
struct JournalChapterUpsertInput {
    std::int64_t journal_id = 0;
    std::int32_t position = 0;
    std::optional<std::string> title;
    std::optional<std::string> content_md;
    std::optional<std::string> video_ids;  // JSON text, stored as given

    static JournalChapterUpsertInput read(const Args& a);
};

// One chapter (8 fields) from a row of the chapters query; never fails.
json read_journal_chapter_row(const db::Row& row);

// `journal_chapters_get`, `journal_chapter_upsert`, `journal_chapter_delete`.
const ModuleDescriptor& media_journal_chapters_module();

}  // namespace qzn

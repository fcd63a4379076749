#pragma once
// Journals: multi-chapter long-form writing owned by one author, optionally
// published into a group he belongs to. A journal is created as a draft, then
// published or archived by its author alone (group roles and staff roles give
// no right to edit it). Others read a journal only once it is published; the
// author reads all of his own. Chapters live in `social/journal_chapters`.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// The `input` of `journal_create` (snake_case keys, or an array holding at
// least the title, the later values optional).
struct JournalCreateInput {
    std::string title;
    std::optional<std::string> description;
    std::optional<std::string> cover_url;
    std::optional<std::string> tags;  // a JSON document as text
    std::optional<std::string> group_id;
};
constexpr std::string_view record_name(const JournalCreateInput*) {
    return "JournalCreateInput";
}
constexpr bool positional_form(const JournalCreateInput*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, JournalCreateInput>
void visit(V& v, R& r) {
    v.field("title", r.title);
    v.field("description", r.description);
    v.field("cover_url", r.cover_url);
    v.field("tags", r.tags);
    v.field("group_id", r.group_id);
}

// The `input` of `journal_update` (or an array of exactly 4 values): an
// absent or null field keeps the stored value.
struct JournalUpdateInput {
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> cover_url;
    std::optional<std::string> tags;
};
constexpr std::string_view record_name(const JournalUpdateInput*) {
    return "JournalUpdateInput";
}
constexpr bool positional_form(const JournalUpdateInput*) {
    return true;
}
constexpr bool exact_positional_form(const JournalUpdateInput*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, JournalUpdateInput>
void visit(V& v, R& r) {
    v.field("title", r.title);
    v.field("description", r.description);
    v.field("cover_url", r.cover_url);
    v.field("tags", r.tags);
}

// Succeeds when the journal exists and `caller` is its author; otherwise
// fails with "Journal introuvable.", "Seul l'auteur peut modifier ce
// journal." or "SELECT journal owner: {e}".
void require_journal_author(Ctx& ctx, std::int64_t journal_id, std::int32_t caller);

// A journal is readable by everyone once published, and by its author in
// every state.
bool journal_visible_to(std::string_view status, std::int32_t author_id, std::int32_t caller);

// One journal.
struct Journal {
    std::int64_t id = 0;
    std::int32_t author_id = 0;
    std::string author_username;
    std::optional<std::string> author_avatar_url;
    std::string title;
    std::optional<std::string> description;
    std::optional<std::string> cover_url;
    std::string status;
    std::optional<std::string> tags;
    std::optional<std::string> group_id;
    std::string created_at;
    std::string updated_at;
};
constexpr std::string_view record_name(const Journal*) {
    return "Journal";
}
template <typename V, typename R>
requires same_record<R, Journal>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("author_id", r.author_id);
    v.field("author_username", r.author_username);
    v.field("author_avatar_url", r.author_avatar_url);
    v.field("title", r.title);
    v.field("description", r.description);
    v.field("cover_url", r.cover_url);
    v.field("status", r.status);
    v.field("tags", r.tags);
    v.field("group_id", r.group_id);
    v.field("created_at", r.created_at);
    v.field("updated_at", r.updated_at);
}

// One journal from a row of the journal row query; never fails: an
// unreadable column gives the field's neutral value.
Journal read_journal_row(const db::Row& row);

// Adds `group_id` (and its index) to a `journals` table that lacks it. No
// table: nothing to do. Fails with "ALTER journals add group_id: {e}".
void ensure_journals_group_column(Ctx& ctx);

// `journal_create`, `journal_update`, `journal_publish`, `journal_archive`,
// `journal_get`, `journals_list_published`, `journals_list_by_author`,
// `journals_list_by_group`; the bring-up step `ensure_journals_group_column`.
const ModuleDescriptor& media_journals_module();

}  // namespace qzn

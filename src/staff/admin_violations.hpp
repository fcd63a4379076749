#pragma once
// The banned-word violations as staff read them: the stored violations the
// live filter recorded (newest first, with filters), and a retro-scan that
// re-tests recent posts, comments and chats against the banned words without
// writing anything.
#include <cstdint>
#include <optional>
#include <string>

#include "core/db.hpp"
#include "core/json.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// One stored violation joined with its author's name, from a row of the
// columns "v.id, v.user_id, u.username AS user_pseudo, v.source_type,
// v.source_ref, v.matched_word, v.matched_lang, v.content_excerpt,
// v.action_taken, created_at". An unreadable column takes its default; the
// user dossier lists its violations with the same record.
struct ModerationViolation {
    std::int64_t id = 0;
    std::int32_t user_id = 0;
    std::optional<std::string> user_pseudo;
    std::string source_type;
    std::optional<std::string> source_ref;
    std::string matched_word;
    std::string matched_lang;
    std::string content_excerpt;
    std::string action_taken;
    std::string created_at;
};
constexpr std::string_view record_name(const ModerationViolation*) {
    return "ModerationViolation";
}
template <typename V, typename R>
requires same_record<R, ModerationViolation>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("user_id", r.user_id);
    v.field("user_pseudo", r.user_pseudo);
    v.field("source_type", r.source_type);
    v.field("source_ref", r.source_ref);
    v.field("matched_word", r.matched_word);
    v.field("matched_lang", r.matched_lang);
    v.field("content_excerpt", r.content_excerpt);
    v.field("action_taken", r.action_taken);
    v.field("created_at", r.created_at);
}
ModerationViolation moderation_violation_of(const db::Row& row);

// The module: `admin_violations_list`, `admin_scan_violations`.
const ModuleDescriptor& admin_violations_module();

}  // namespace qzn

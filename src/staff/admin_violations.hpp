#pragma once
// The banned-word violations as staff read them: the stored violations the
// live filter recorded (newest first, with filters), and a retro-scan that
// re-tests recent posts, comments and chats against the banned words without
// writing anything.
#include "core/db.hpp"
#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn {

// One stored violation joined with its author's name, from a row of the
// columns "v.id, v.user_id, u.username AS user_pseudo, v.source_type,
// v.source_ref, v.matched_word, v.matched_lang, v.content_excerpt,
// v.action_taken, created_at". An unreadable column takes its default; the
// user dossier lists its violations with the same record.
json moderation_violation_json(const db::Row& row);

// The module: `admin_violations_list`, `admin_scan_violations`.
const ModuleDescriptor& admin_violations_module();

}  // namespace qzn

#pragma once
// Content reports: the `content_reports` table, its two closed value sets
// (content kinds and categories) and the `ContentReport` record.
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"

namespace qzn {

// Creates `content_reports` and adds `evidence_transcript` when missing; runs
// both statements on every call. Throws "content_reports create: {e}" or
// "content_reports evidence_transcript: {e}".
void ensure_reports_table(Ctx& ctx);

// The trimmed kind or category when it is one of the set, else fails with the
// list of accepted values.
std::string parse_report_content_kind(std::string_view text);
std::string parse_report_category(std::string_view text);

// The report selection every reader uses (reporter, target and assignee names
// joined, times formatted); append a WHERE/ORDER clause.
inline constexpr const char* kReportSelect =
    "SELECT r.id, r.content_kind, r.content_id, r.reporter_user_id, ru.username AS reporter_username, "
    "r.target_user_id, tu.username AS target_username, r.category, r.reason, r.status, "
    "DATE_FORMAT(r.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at, "
    "DATE_FORMAT(r.resolved_at, '%Y-%m-%dT%H:%i:%sZ') AS resolved_at, r.resolver_user_id, r.resolution_note, "
    "r.gravity, r.trust_penalty, r.assignee_id, au.username AS assignee_username, r.evidence_transcript "
    "FROM content_reports r LEFT JOIN users ru ON ru.id = r.reporter_user_id "
    "LEFT JOIN users tu ON tu.id = r.target_user_id LEFT JOIN users au ON au.id = r.assignee_id ";

// One report as the front end reads it; a missing or unreadable column takes
// its neutral value.
json content_report_json(const db::Row& row);

}  // namespace qzn

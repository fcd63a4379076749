#pragma once
// Content reports: the `content_reports` table, its two closed value sets
// (content kinds and categories) and the `ContentReport` record.
#include <cstdint>
#include <optional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "accounts/audit_trail.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"
#include "core/records.hpp"
#include "core/records.hpp"
#include "core/sql_text.hpp"

namespace qzn {

// The trimmed kind or category when it is one of the set, else fails with the
// list of accepted values.
std::string parse_report_content_kind(std::string_view text);
std::string parse_report_category(std::string_view text);

// The report selection every reader uses (reporter, target and assignee names
// joined, times formatted); append a WHERE/ORDER clause. The user's own list
// leaves the evidence transcript out.
inline constexpr std::string_view kReportColumns =
    "SELECT r.id, r.content_kind, r.content_id, r.reporter_user_id, ru.username AS reporter_username, "
    "r.target_user_id, tu.username AS target_username, r.category, r.reason, r.status, "
    "DATE_FORMAT(r.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at, "
    "DATE_FORMAT(r.resolved_at, '%Y-%m-%dT%H:%i:%sZ') AS resolved_at, r.resolver_user_id, r.resolution_note, "
    "r.gravity, r.trust_penalty, r.assignee_id, au.username AS assignee_username";
inline constexpr std::string_view kReportTranscriptColumn = ", r.evidence_transcript";
inline constexpr std::string_view kReportFrom =
    " FROM content_reports r LEFT JOIN users ru ON ru.id = r.reporter_user_id "
    "LEFT JOIN users tu ON tu.id = r.target_user_id LEFT JOIN users au ON au.id = r.assignee_id ";
inline constexpr std::string_view kReportSelect = sql_join<kReportColumns, kReportTranscriptColumn, kReportFrom>;
inline constexpr std::string_view kReportSelectWithoutTranscript = sql_join<kReportColumns, kReportFrom>;

// A content report as its reporter and staff read it.
struct ContentReport {
    std::string id;
    std::string content_kind;
    std::string content_id;
    std::int32_t reporter_user_id = 0;
    std::optional<std::string> reporter_username;
    std::optional<std::int32_t> target_user_id;
    std::optional<std::string> target_username;
    std::string category;
    std::string reason;
    std::string status;
    std::string created_at;
    std::optional<std::string> resolved_at;
    std::optional<std::int32_t> resolver_user_id;
    std::optional<std::string> resolution_note;
    std::int32_t gravity = 0;
    std::int32_t trust_penalty = 0;
    std::optional<std::int32_t> assignee_id;
    std::optional<std::string> assignee_username;
    std::optional<std::string> evidence_transcript;
};
constexpr std::string_view record_name(const ContentReport*) {
    return "ContentReport";
}
template <typename V, typename R>
requires same_record<R, ContentReport>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("contentKind", r.content_kind);
    v.field("contentId", r.content_id);
    v.field("reporterUserId", r.reporter_user_id);
    v.field("reporterUsername", r.reporter_username);
    v.field("targetUserId", r.target_user_id);
    v.field("targetUsername", r.target_username);
    v.field("category", r.category);
    v.field("reason", r.reason);
    v.field("status", r.status);
    v.field("createdAt", r.created_at);
    v.field("resolvedAt", r.resolved_at);
    v.field("resolverUserId", r.resolver_user_id);
    v.field("resolutionNote", r.resolution_note);
    v.field("gravity", r.gravity);
    v.field("trustPenalty", r.trust_penalty);
    v.field("assigneeId", r.assignee_id);
    v.field("assigneeUsername", r.assignee_username);
    v.field("evidenceTranscript", r.evidence_transcript);
}

// One report as the front end reads it; a missing or unreadable column takes
// its neutral value. The JSON form is the record's ordered value.
ContentReport content_report_of(const db::Row& row);
json content_report_json(const db::Row& row);

// The report with this id; fails with "report fetch_one: {e}" (also when no
// row has that id).
ContentReport fetch_report(Ctx& ctx, std::int64_t report_id);

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& reports_module();

}  // namespace qzn

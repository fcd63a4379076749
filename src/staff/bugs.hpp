#pragma once
// Bug reports from the front end, grouped by a signature of their source,
// page, feature and message: one row of `user_bug_reports` per group, with
// its occurrence count and latest version and reporter, triaged by staff.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// Creates `user_bug_reports` when missing and adds its version columns to an
// older table, once per process. Fails with "user_bug_reports create: {e}".
void ensure_bug_reports_table(Ctx& ctx);

// The trimmed source when it is one of the four kinds, else "error_toast".
std::string normalize_bug_source(std::string_view text);

// The group's signature: SipHash-1-3 (zero keys) of the four texts with their
// separators, as 16 lowercase hexadecimal digits.
std::string bug_signature(std::string_view source, std::string_view page, std::string_view feature,
                          std::string_view message);

// One group of identical reports as staff list them.
struct BugReportGroup {
    std::string id;
    std::string source;
    std::string page;
    std::string feature;
    std::string message;
    std::optional<std::string> details;
    std::int64_t occurrences = 1;
    std::string status;
    std::optional<std::string> first_version;
    std::optional<std::string> last_version;
    std::optional<std::int32_t> last_reporter_id;
    std::optional<std::string> last_reporter_username;
    std::string first_seen_at;
    std::string last_seen_at;
};
constexpr std::string_view record_name(const BugReportGroup*) {
    return "BugReportGroup";
}
template <typename V, typename R>
requires same_record<R, BugReportGroup>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("source", r.source);
    v.field("page", r.page);
    v.field("feature", r.feature);
    v.field("message", r.message);
    v.field("details", r.details);
    v.field("occurrences", r.occurrences);
    v.field("status", r.status);
    v.field("firstVersion", r.first_version);
    v.field("lastVersion", r.last_version);
    v.field("lastReporterId", r.last_reporter_id);
    v.field("lastReporterUsername", r.last_reporter_username);
    v.field("firstSeenAt", r.first_seen_at);
    v.field("lastSeenAt", r.last_seen_at);
}

// One group as staff read it; never fails.
BugReportGroup bug_report_of(const db::Row& row);

const ModuleDescriptor& bugs_module();

}  // namespace qzn

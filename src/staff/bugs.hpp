#pragma once
// Bug reports from the front end, grouped by a signature of their source,
// page, feature and message: one row of `user_bug_reports` per group, with
// its occurrence count and latest version and reporter, triaged by staff.
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"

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

// One group as staff read it; never fails.
json bug_report_json(const db::Row& row);

const ModuleDescriptor& bugs_module();

}  // namespace qzn

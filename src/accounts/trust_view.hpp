#pragma once
// Where a signed-in user stands: their trust score and the reports against
// them that staff resolved (`me_trust`), and the same reports as rows of a
// user's staff dossier.
#include <span>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// One report of a staff dossier's reports query (columns `id`,
// `reporter_id`, `reporter_pseudo`, `content_kind`, `content_id`, `reason`,
// `status`, `created_at` already formatted); a missing or unreadable column
// takes its neutral value and the row never fails.
json dossier_report_row(const db::Row& row);

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& trust_view_module();

}  // namespace qzn

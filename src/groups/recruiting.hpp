#pragma once
// Recruiting: a group's managers publish offers, signed-in users who are not
// members apply with a message, the managers accept (the applicant joins
// through the admission path) or reject; the applicant is told either way.
// Owns `group_recruit_offers` and `group_recruit_applications`.
#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates the two tables once per process; throws "group_recruit_offers
// create: {e}" or "group_recruit_applications create: {e}".
void ensure_group_recruit_tables(Ctx& ctx);

const ModuleDescriptor& recruiting_module();

}  // namespace qzn

#pragma once
// Who viewed a profile or a post: one row per viewer and item holding the
// time of the latest view, and the viewer lists of their owners.
#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

void ensure_post_views_table(Ctx& ctx);
void ensure_profile_views_table(Ctx& ctx);

const ModuleDescriptor& profile_views_module();

}  // namespace qzn

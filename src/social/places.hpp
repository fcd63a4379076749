#pragma once
// Followed places: the cities and countries a user follows on the globe.
#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

void ensure_followed_places_table(Ctx& ctx);

const ModuleDescriptor& places_module();

}  // namespace qzn

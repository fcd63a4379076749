#pragma once
// City and country directories: the players, public groups and public
// parties of a place, placed by the last location their users gave.
#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// The indexed look-up columns of `users` that the place and name look-ups
// compare with: the trimmed city and country, the trimmed upper-cased country
// code, and an index on the nickname. Once per process; a failure is logged
// and tried again at the next call.
void ensure_user_lookup_columns(Ctx& ctx);

const ModuleDescriptor& directories_module();

}  // namespace qzn

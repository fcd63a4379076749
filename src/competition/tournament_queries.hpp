#pragma once
// Reading group tournaments: one tournament, a group's tournaments, every
// tournament in one state, a tournament's parties and its bracket matches,
// and a player's palmarès (results with medal counts and a line per game).
// Any signed-in user may read any of them; each is one indexed query.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& tournament_queries_module();

}  // namespace qzn

#pragma once
// The local tournament planner of the front end keeps its tournaments, its
// brackets and its seeded rosters itself; these commands only check a new
// tournament's form, draw a bracket, seed a roster by score and check a
// server assignment. Nothing here reads or writes the shared database, and
// none of it touches the group tournaments.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& tournament_toolkit_module();

}  // namespace qzn

#pragma once
// The kind of a group: a community (the default) or a game group bound to one
// game. Anyone signed in reads it; staff change it, with an audit row.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& group_kind_module();

}  // namespace qzn

#pragma once
// The mod catalogue's client: the user's own API key in the credential store,
// one GET whose successful answers are kept for 24 hours, and the search,
// file, dependency and detail commands built on it.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& mods_curseforge_module();

}  // namespace qzn

#pragma once
// The loader descriptor of a mod jar in the local mods folder: loader family,
// id, names, version, authors, web site and dependencies.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& mods_jar_metadata_module();

}  // namespace qzn

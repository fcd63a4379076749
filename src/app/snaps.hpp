#pragma once
// Game snaps (captures of the main monitor kept in the snaps folder) and the
// scoreboard capture in the temporary folder.
#include <filesystem>
#include <span>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// The snaps folder: "snaps" in the application data folder.
std::filesystem::path snaps_dir();

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& snaps_module();

}  // namespace qzn

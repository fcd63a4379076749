#pragma once
// The config files of the local Minecraft mods: the config root, the guard
// that keeps every access inside it, and the listing, read and write
// commands.
#include <filesystem>
#include <string_view>

#include "core/module.hpp"

namespace qzn {

// The "config" folder of the Minecraft folder; not created here.
std::filesystem::path mods_config_root();

// The canonical absolute path of `rel` inside the config root, or a failure
// with the guard's French text. Nothing is created until the path is known to
// stay inside the root: a link inside config/ that leads elsewhere is refused
// before any folder is made.
std::filesystem::path guard_config_path(std::string_view rel);

const ModuleDescriptor& mods_config_module();

}  // namespace qzn

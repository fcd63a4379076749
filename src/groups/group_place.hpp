#pragma once
// A group's picked icon and its place (country, city, coordinates).
#include <filesystem>

#include "core/module.hpp"
#include "groups/group_identity.hpp"

namespace qzn {

// Reads a chosen image file as a picked icon: its name, its media type from
// the extension and its bytes in Base64. Fails with "Lecture de l'icône :
// {e}" or, above 2 MiB, "Icône trop lourde (max 2 Mo)".
PickedIcon read_icon_file(const std::filesystem::path& file);

// The module: `group_pick_icon`, `group_set_location`.
const ModuleDescriptor& group_place_module();

}  // namespace qzn

#pragma once
// Changing a party's channels once they exist: renaming (name, emoji and
// colour), deleting with their messages and capability rows, reordering many
// at once in one transaction, and filing one under a category.
#include "core/module.hpp"

namespace qzn {

// `party_channel_rename`, `party_channel_delete`, `party_channels_reorder`,
// `party_channel_set_category`.
const ModuleDescriptor& party_channel_maintenance_module();

}  // namespace qzn

#pragma once
// Changing a party after its creation: its title, description, capacity and
// visibility (the host, the party's admins and the group's admins), and the
// name and password of the lobby the host opened inside the game, which the
// party's members read to find it. Both answer the party as it now stands.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& party_settings_module();

}  // namespace qzn

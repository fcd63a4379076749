#pragma once
// Game account identifiers on the profile (`profile_get_games`,
// `profile_save_games`) and the batch look-ups of platform users by their
// names or Steam identifiers.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& game_accounts_module();

}  // namespace qzn

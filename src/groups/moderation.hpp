#pragma once
// Member roles, ownership transfer, kicks and bans. A moderator acts only on
// members ranked below him and gives no role above his own; the owner is
// never kicked, banned or demoted here and changes only by a transfer.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& moderation_module();

}  // namespace qzn

#pragma once
// The model identifiers the page may offer per provider: fixed lists for
// chat, images and videos, in the order the screens show them (the first is
// the default), and the models installed on the local model server.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& ai_models_module();

}  // namespace qzn

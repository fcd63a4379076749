#pragma once
// The AI chat command: the whole conversation to one provider, its answer
// back as one text, paid 10 gems (refunded when the provider fails; free on
// the local model server).
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& ai_chat_module();

}  // namespace qzn

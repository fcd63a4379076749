#pragma once
// The user's provider API keys in the credential store (one entry per
// provider under the service "qu3nzo-ai"): store, ask whether one is there,
// delete, and test a provider and model with a one-line prompt. The keys
// belong to the machine's user, not to the signed-in account: no token, no
// gems, and a key never leaves the back end.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& ai_keys_module();

}  // namespace qzn

#pragma once
// The one-box search: a text looked for at once in user names, public group
// names, public party titles and public post texts.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& universal_search_module();

}  // namespace qzn

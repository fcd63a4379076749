#pragma once
// Named categories that group a party's channels, shown in the order of
// their positions. A category's position is fixed when it is created; a
// deleted category leaves its channels in the party without a category.
#include "core/module.hpp"

namespace qzn {

// `party_categories_list`, `party_category_create`, `party_category_rename`,
// `party_category_delete`.
const ModuleDescriptor& party_categories_module();

}  // namespace qzn

#pragma once
// Member lists of a group and the caller's permission keys in it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// The default permission keys of a group role (compared exactly).
std::vector<std::string> default_role_permissions(std::string_view role);

// The group's kind ("game" or "community"), or nothing when it cannot be read.
std::optional<std::string> fetch_group_kind(Ctx& ctx, std::string_view group_id);

const ModuleDescriptor& members_module();

}  // namespace qzn

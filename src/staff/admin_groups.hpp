#pragma once
// The staff console of groups: one snapshot of the newest groups with their
// owner, category, slug, member figures and leading members, and the two
// actions on a group (publish or hide it, delete it with its memberships).
#include <optional>
#include <string>
#include <string_view>

#include "core/module.hpp"

namespace qzn {

// The console's slug of a group name: ASCII letters lower-cased and digits
// kept, every other run of characters one "-", none at either end.
std::string group_slug(std::string_view name);

// The console's display category of a group: "esports" for game groups, else
// from the stored group type (exact text), "other" when it names none.
std::string_view group_category(const std::optional<std::string>& kind, const std::optional<std::string>& group_type);

// The module: `admin_groups_list`, `admin_group_set_visibility`,
// `admin_group_force_delete`.
const ModuleDescriptor& admin_groups_module();

}  // namespace qzn

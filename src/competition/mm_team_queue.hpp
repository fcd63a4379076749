#pragma once
// A party host puts the whole party into the team queue for a format
// ("1v1", "2v2", "3v3", "5v5"): the party must be open, in a group, with a
// game, of exactly the format's size, every member having agreed, and no
// member already waiting in the solo queue or, through any party, in the
// team queue. The checks and the write are one transaction.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/module.hpp"

namespace qzn {

// The team size of a format (trimmed, ASCII letters lowered), or nothing.
std::optional<std::int32_t> team_size_of_mode(std::string_view normalised_mode);

const ModuleDescriptor& mm_team_queue_module();

}  // namespace qzn

#pragma once
// A group's home page layout: which of the ten blocks show, in which order
// and how wide, stored as compact JSON in `groups`.`home_config`. Form 1 is a
// plain list of blocks, form 2 a list of blocks with their column spans.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn {

struct GroupHomeItem {
    std::string id;
    std::uint32_t col_span = 12;
};

struct GroupHomeConfig {
    std::uint32_t version = 0;
    std::vector<std::string> blocks;
    std::vector<GroupHomeItem> items;
};

// Reads a layout from a JSON value (object or array form); throws
// RecordError when it does not read.
GroupHomeConfig home_config_from_json(const json& value);

// The record as JSON: "version", "blocks", "items", each left out at its
// default (0, empty list).
json home_config_to_json(const GroupHomeConfig& config);

// The stored column text as a layout; nothing for NULL, blank or unreadable.
std::optional<GroupHomeConfig> read_stored_home_config(const std::optional<std::string>& text);

// The layout to store for what the owner sent: known blocks only, each once,
// ASCII-lowered and trimmed, widths snapped to 4, 6, 8 or 12; form 2 when
// items were sent, else form 1. Nothing when no block is left.
std::optional<GroupHomeConfig> normalize_home_config(const GroupHomeConfig& sent);

const ModuleDescriptor& home_layout_module();

}  // namespace qzn

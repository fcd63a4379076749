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
#include "core/records.hpp"

namespace qzn {

struct GroupHomeItem {
    std::string id;
    std::uint32_t col_span = 12;

    bool operator==(const GroupHomeItem&) const = default;
};
constexpr std::string_view record_name(const GroupHomeItem*) {
    return "GroupHomeItem";
}
template <typename V, typename R>
requires same_record<R, GroupHomeItem>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("col_span", r.col_span);
}

struct GroupHomeConfig {
    std::uint32_t version = 0;
    std::vector<std::string> blocks;
    std::vector<GroupHomeItem> items;
};

// Reads a layout from a JSON value (object or array form); throws
// RecordError when it does not read.
GroupHomeConfig home_config_from_json(const json& value);

// The layout as it is stored and answered: "version", "blocks", "items",
// each left out at its default (0, empty list).
struct GroupHomeLayout {
    UnlessDefault<std::uint32_t> version;
    UnlessDefault<std::vector<std::string>> blocks;
    UnlessDefault<std::vector<GroupHomeItem>> items;
};
constexpr std::string_view record_name(const GroupHomeLayout*) {
    return "GroupHomeLayout";
}
template <typename V, typename R>
requires same_record<R, GroupHomeLayout>
void visit(V& v, R& r) {
    v.field("version", r.version);
    v.field("blocks", r.blocks);
    v.field("items", r.items);
}
GroupHomeLayout home_layout_of(const GroupHomeConfig& config);

// The layout as JSON (see GroupHomeLayout).
json home_config_to_json(const GroupHomeConfig& config);

// The stored column text as a layout; nothing for NULL, blank or unreadable.
std::optional<GroupHomeConfig> read_stored_home_config(const std::optional<std::string>& text);

// The layout to store for what the owner sent: known blocks only, each once,
// ASCII-lowered and trimmed, widths snapped to 4, 6, 8 or 12; form 2 when
// items were sent, else form 1. Nothing when no block is left.
std::optional<GroupHomeConfig> normalize_home_config(const GroupHomeConfig& sent);

const ModuleDescriptor& home_layout_module();

}  // namespace qzn

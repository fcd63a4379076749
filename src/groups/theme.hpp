#pragma once
// A group's own look: the adaptive theme (two palette colours, five button
// colours, two switches) kept as compact JSON in `groups`.`theme_config`, and
// the single accent colour in `groups`.`theme_accent`.
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/json.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

struct GroupThemeSlots {
    std::string acid;
    std::string ice;
    std::string hot;
    std::string gold;
    std::string violet;
};
constexpr std::string_view record_name(const GroupThemeSlots*) {
    return "GroupThemeSlots";
}
template <typename V, typename R>
requires same_record<R, GroupThemeSlots>
void visit(V& v, R& r) {
    v.field("acid", r.acid);
    v.field("ice", r.ice);
    v.field("hot", r.hot);
    v.field("gold", r.gold);
    v.field("violet", r.violet);
}

struct GroupThemeConfig {
    bool enabled = false;
    std::string primary;
    std::string secondary;
    GroupThemeSlots slots;
    bool wallpaper = false;
};
constexpr std::string_view record_name(const GroupThemeConfig*) {
    return "GroupThemeConfig";
}
template <typename V, typename R>
requires same_record<R, GroupThemeConfig>
void visit(V& v, R& r) {
    v.field("enabled", r.enabled);
    v.field("primary", r.primary);
    v.field("secondary", r.secondary);
    v.field("slots", r.slots);
    v.field("wallpaper", r.wallpaper);
}

// Reads a theme from a JSON value (object or array form, every member
// required); throws RecordError when it does not read.
GroupThemeConfig theme_config_from_json(const json& value);
// The record as JSON, members in their order, `slots` nested.
json theme_config_to_json(const GroupThemeConfig& config);
// The stored column text as a theme; nothing for NULL, blank or unreadable.
std::optional<GroupThemeConfig> read_stored_theme_config(const std::optional<std::string>& text);

// "#RRGGBB" with upper-case letters from a trimmed seven-byte text; fails with
// "Couleur invalide (format attendu : #RRGGBB)" or "Couleur invalide
// (caractères hex requis)".
std::string normalize_hex_color(std::string_view text);

// Passes an official group; fails with "Thème custom réservé aux groupes
// officiels" (no such group, or not official) or "DB is_official lookup: {e}".
void require_official_group(Ctx& ctx, std::string_view group_id);

const ModuleDescriptor& theme_module();

}  // namespace qzn

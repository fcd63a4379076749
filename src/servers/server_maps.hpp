#pragma once
// Finds a Minecraft web-map add-on (dynmap or BlueMap, as a mod or a plug-in)
// in the user's Minecraft folder, and the local port its web map is served
// on. Command `server_map_detect_local` (no token).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn {

struct WebMapDetection {
    std::string kind = "none";  // "dynmap", "bluemap-mod", "bluemap-plugin" or "none"
    std::uint16_t port = 0;
    std::optional<std::string> source_jar;
};

inline constexpr std::uint16_t kDynmapDefaultPort = 8123;
inline constexpr std::uint16_t kBluemapDefaultPort = 8100;

// A port written in decimal: an optional leading plus sign, then digits
// only, at most 65535.
std::optional<std::uint16_t> parse_port_decimal(std::string_view text);

// "$HOME/.minecraft"; fails with "APPDATA introuvable." when HOME is unset.
std::filesystem::path minecraft_dir();
// The first entry of `folder` whose lower-cased name starts with `prefix`
// and ends with ".jar"; none when the folder cannot be listed.
std::optional<std::filesystem::path> find_jar_with_prefix(const std::filesystem::path& folder, std::string_view prefix);
std::uint16_t read_dynmap_port(const std::filesystem::path& minecraft);
std::uint16_t read_bluemap_port(const std::filesystem::path& minecraft);
WebMapDetection detect_web_map(const std::filesystem::path& minecraft);

const ModuleDescriptor& server_maps_module();

}  // namespace qzn

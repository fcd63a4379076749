#pragma once
// The saved placement of the windows (".window-state.json" in the data
// folder): per window label, its position, size and flags.
#include <filesystem>
#include <optional>
#include <string>

#include "core/json.hpp"

namespace qzn {

inline constexpr const char* kWindowStateFile = ".window-state.json";

struct WindowPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;
    bool fullscreen = false;
    bool visible = true;
};

std::filesystem::path window_state_path();
// The saved placement of that window; nothing when none was saved or the
// file cannot be read.
std::optional<WindowPlacement> load_window_placement(const std::string& label);
// Saves one window's placement, keeping the others'. Throws on failure.
void save_window_placement(const std::string& label, const WindowPlacement& placement);

}  // namespace qzn

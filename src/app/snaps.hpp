#pragma once
// Game snaps (captures of the main monitor kept in the snaps folder) and the
// scoreboard capture in the temporary folder.
#include <filesystem>
#include <span>

#include "core/ctx.hpp"

namespace qzn {

// The snaps folder: "snaps" in the application data folder.
std::filesystem::path snaps_dir();

json capture_game_snap(Ctx& ctx, const Args& a);
json capture_screenshot(Ctx& ctx, const Args& a);
json game_snap_open_folder(Ctx& ctx, const Args& a);
json game_snap_delete_file(Ctx& ctx, const Args& a);

std::span<const CommandBinding> snaps_commands();

}  // namespace qzn

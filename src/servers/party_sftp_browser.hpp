#pragma once
// The party's game-server files over SFTP: list a folder, read a file for
// the viewer or the editor (2 MiB at most), save the editor's text, and read
// what a growing file gained since an offset. Every call checks the caller's
// right, keeps the path under the configured base folder and opens its own
// connection. A Palworld party's world save is found and fetched the same way.
#include <cstdint>
#include <optional>
#include <string>

#include "core/ctx.hpp"
#include "core/guards.hpp"
#include "core/json.hpp"
#include "core/module.hpp"
#include "servers/palworld_save.hpp"

namespace qzn {

// The most bytes a read loads and a write accepts.
inline constexpr std::uint64_t kSftpEditorLimit = 2097152;

// The largest Palworld world save fetched (512 MiB).
inline constexpr std::uint64_t kPalworldSaveLimit = 536870912;

// The world statistics of a Palworld party's server: the newest
// "Level.sav" found first in the worlds folder (Pal/Saved/SaveGames/0) of
// `server_root` (when the path guard accepts it), then of the base folder,
// else by a walk of at most 4000 folders and 6 levels below the base folder;
// read whole within the save limit and read by the save reader
// (its world figures, or the reader's sentence).
PalworldWorldStats fetch_palworld_world_stats_sftp(Ctx& ctx, const SessionToken& token, std::int64_t party_id,
                                                   const std::optional<std::string>& server_root);

const ModuleDescriptor& party_sftp_browser_module();

}  // namespace qzn

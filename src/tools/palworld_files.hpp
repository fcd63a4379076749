#pragma once
// Where a Palworld dedicated server keeps its saves below its data folder,
// and reading one whole under a 512 MiB cap. Lookups never fail: a folder
// that cannot be listed, a missing file or an unreadable entry is simply not
// found, and the reports word the message. Nothing is written or cached.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qzn {

// The largest save read into memory (512 MiB).
inline constexpr std::uintmax_t kPalworldSaveFileLimit = 536870912;

// The entries of a folder in the order the file system lists them; entries
// the system reports with an error are skipped, and a folder that cannot be
// opened lists nothing.
std::vector<std::filesystem::path> read_dir_entries(const std::filesystem::path& folder);

// The newest "Level.sav" of the worlds of Pal/Saved/SaveGames/0 (the first
// listed among equal times), else the depth-first search below.
std::optional<std::filesystem::path> find_palworld_level_save(const std::filesystem::path& data_dir);
// "Level.sav" in the folder itself, then in its subfolders, at most `depth`
// levels deep (the folder itself being the first).
std::optional<std::filesystem::path> search_level_save(const std::filesystem::path& folder, int depth);
// The first ".sav" entry whose stem, ASCII upper-cased, begins with the key
// (also upper-cased).
std::optional<std::filesystem::path> find_player_save(const std::filesystem::path& folder, std::string_view key);
// The "Players" folder beside a world save, when the save has a parent.
std::optional<std::filesystem::path> player_save_folder(const std::filesystem::path& level_save);

// The whole file, or "Accès {} : {}", "Sauvegarde trop volumineuse ({} Mo,
// max {} Mo)." or "Lecture {} : {}".
struct SaveFile {
    std::string bytes;
    std::optional<std::string> error;
    bool ok() const { return !error.has_value(); }
};
SaveFile read_save_file(const std::filesystem::path& path);

}  // namespace qzn

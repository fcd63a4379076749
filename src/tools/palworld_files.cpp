/*
 * Finds world and player saves on disk and loads one file whole. Folder listings go through
 * read_dir_entries, so the searches treat an unreadable folder like an empty one.
 * find_palworld_level_save tries the usual worlds folder before the recursive search, and
 * player_save_folder leads from the world save it returns to the folder that find_player_save
 * scans. Only read_save_file says why it failed, as text in its result. Nothing is kept between
 * calls.
 */
#include "tools/palworld_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "core/text.hpp"
#include "games/mods_install.hpp"
#include "platform/file_read.hpp"
#include "servers/palworld_save.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

// The data folder counts as the first level, so with 6 a save lying five folders below it is still
// found.
constexpr int kSearchDepth = 6;
constexpr const char* kLevelSave = "Level.sav";

std::string os_error_text(int code) {
    return fmt::format("{} (os error {})", std::generic_category().message(code), code);
}

// Symbolic links are followed, so a link to a save counts as one. Errors give false instead of
// throwing.
bool is_regular_file_followed(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && !ec;
}

// Links to folders count too; the depth limit is what ends a search through links that form a
// loop.
bool is_folder_followed(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec) && !ec;
}

// A time that cannot be read becomes 1970, so that world loses to one with a later readable time
// but can still be chosen when it is alone.
fs::file_time_type modified_or_epoch(const fs::path& path) {
    std::error_code ec;
    const auto time = fs::last_write_time(path, ec);
    if (ec) return fs::file_time_type::clock::from_sys(std::chrono::system_clock::time_point{});
    return time;
}

}  // namespace

std::vector<fs::path> read_dir_entries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return entries;
    for (const fs::directory_iterator end; it != end;) {
        entries.push_back(it->path());
        it.increment(ec);
        // An entry the system cannot report ends nothing but itself; an
        // iterator that cannot go on has listed what it could.
        if (ec) break;
    }
    return entries;
}

std::optional<fs::path> find_palworld_level_save(const fs::path& data_dir) {
    const auto worlds = data_dir / "Pal" / "Saved" / "SaveGames" / "0";
    std::optional<fs::path> best;
    fs::file_time_type best_time{};
    for (const auto& entry : read_dir_entries(worlds)) {
        auto candidate = entry / kLevelSave;
        if (!is_regular_file_followed(candidate)) continue;
        const auto time = modified_or_epoch(candidate);
        // `!best` admits the first candidate whatever its time: best_time starts at the file
        // clock's own epoch, and real dates may lie before that.
        if (!best || time > best_time) {
            best = std::move(candidate);
            best_time = time;
        }
    }
    if (best) return best;
    return search_level_save(data_dir, kSearchDepth);
}

std::optional<fs::path> search_level_save(const fs::path& folder, int depth) {
    if (depth <= 0) return std::nullopt;
    // Subfolders wait until the whole folder is listed, so a save here wins over a deeper one
    // whatever the listing order.
    std::vector<fs::path> subfolders;
    for (const auto& entry : read_dir_entries(folder)) {
        const std::string name = entry.filename().string();
        // A folder whose name is not valid UTF-8 is skipped with everything below it.
        if (!is_valid_utf8(name)) continue;
        if (is_regular_file_followed(entry)) {
            if (name == kLevelSave) return entry;
        } else if (is_folder_followed(entry)) {
            subfolders.push_back(entry);
        }
    }
    for (const auto& sub : subfolders) {
        if (auto found = search_level_save(sub, depth - 1)) return found;
    }
    return std::nullopt;
}

std::optional<fs::path> find_player_save(const fs::path& folder, std::string_view key) {
    const std::string wanted = to_upper_ascii(key);
    for (const auto& entry : read_dir_entries(folder)) {
        const auto file_name = entry.filename();
        if (file_name.extension().string() != ".sav") continue;
        const std::string stem = file_name.stem().string();
        if (!is_valid_utf8(stem)) return std::nullopt;
        // A prefix is enough: key "0a1b2c3d" finds "0A1B2C3D0000.sav". The entry's type is not
        // checked here; read_save_file refuses a folder.
        if (to_upper_ascii(stem).starts_with(wanted)) return entry;
    }
    return std::nullopt;
}

std::optional<fs::path> player_save_folder(const fs::path& level_save) {
    if (!level_save.has_parent_path()) return std::nullopt;
    return level_save.parent_path() / "Players";
}

SaveFile read_save_file(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return SaveFile{{}, fmt::format("Accès {} : {}", path_text(path), os_error_text(errno))};
    }
    // Through one descriptor: a pipe, a device or a kernel view found at the
    // save's name is refused unread, and the limit holds whatever the file
    // claims.
    auto read = platform::read_regular_file<std::string>(path, kPalworldSaveFileLimit);
    switch (read.fault) {
        case platform::FileFault::None: return SaveFile{std::move(read.bytes), std::nullopt};
        case platform::FileFault::Folder:
        case platform::FileFault::NotAFile:
            return SaveFile{{}, fmt::format("Lecture {} : {}", path_text(path), platform::kNotAFile)};
        // Whole-number division by 1048576: the limit prints as 512 and a size of 600000000 as
        // 572.
        case platform::FileFault::TooLarge:
            return SaveFile{{},
                            fmt::format("Sauvegarde trop volumineuse ({} Mo, max {} Mo).", read.size / 1048576,
                                        kPalworldSaveFileLimit / 1048576)};
        case platform::FileFault::Open:
        case platform::FileFault::Read: break;
    }
    return SaveFile{{}, fmt::format("Lecture {} : {}", path_text(path), os_error_text(read.error))};
}

}  // namespace qzn

/*
 * Reserves a file by trying candidate names in turn and letting the exclusive open decide, with no
 * separate existence check that another writer could slip past. Only a taken name leads to the
 * next number.
 */
#include "platform/new_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <fmt/format.h>

#include "platform/unique_fd.hpp"

namespace qzn::platform {

namespace fs = std::filesystem;

std::size_t max_file_name_bytes(const fs::path& folder) {
    const long bound = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 both for an error and for no fixed limit.
    return bound > 0 ? static_cast<std::size_t>(bound) : NAME_MAX;
}

bool has_control_character(std::string_view text) {
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
        // characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

std::string numbered_file_name(std::string_view name, int n, std::size_t max_bytes) {
    if (n <= 1) return std::string(name);
    const fs::path given{std::string(name)};
    const std::string extension = given.extension().string();
    const std::string mark = fmt::format(" ({})", n);
    // Leaves at least one byte for the stem and keeps the unsigned subtraction below from
    // wrapping.
    if (mark.size() + extension.size() >= max_bytes) return {};
    std::string stem = given.stem().string();
    // With 255 bytes allowed, " (2)" and ".tar" leave 247 for the stem.
    std::size_t room = std::min(stem.size(), max_bytes - mark.size() - extension.size());
    // Never inside a character: back to the first byte of one.
    while (room > 0 && room < stem.size() && (static_cast<unsigned char>(stem[room]) & 0xC0) == 0x80) --room;
    stem.resize(room);
    if (stem.empty()) return {};
    return stem + mark + extension;
}

ReservedFile reserve_new_file(const fs::path& folder, std::string_view name, int tries) {
    const std::size_t max_bytes = max_file_name_bytes(folder);
    for (int n = 1; n <= tries; ++n) {
        const std::string candidate = numbered_file_name(name, n, max_bytes);
        if (candidate.empty()) break;
        const fs::path path = folder / candidate;
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (fd.valid()) return {path, 0};
        if (errno != EEXIST) return {std::nullopt, errno};
    }
    // No path and error 0: the tries ran out or no stem was left.
    return {};
}

}  // namespace qzn::platform

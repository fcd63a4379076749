#pragma once
// Reading a file named from outside the client: a path the page sent, a file
// the user picked, an entry of a folder the client does not own. The file is
// opened once, without blocking, and judged by that descriptor, so what is
// read is what was checked whatever the path names by then. Only a regular
// file of a disk is read: a pipe would hold the reader forever, a device or
// one of the kernel's own files (/proc/self/mem, a page map, /sys) passes for
// a file but never ends or fails when read. At most one byte past the
// caller's limit is read, whatever size the file claims.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.hpp"

namespace qzn::platform {

// The sentence for a path that names no regular file.
inline constexpr std::string_view kNotAFile = "Chemin invalide (pas un fichier)";

enum class FileFault {
    None,
    Open,      // the open failed; `error` says why (ENOENT for a missing file)
    Folder,    // the path names a folder
    NotAFile,  // a pipe, a socket, a device or a file of the kernel's views
    TooLarge,  // above the limit; `size` holds what was found
    Read,      // a read failed; `error` says why
};

// A file opened for reading, or why it was not.
struct OpenedFile {
    UniqueFd fd;
    FileFault fault = FileFault::None;
    int error = 0;
    std::uintmax_t size = 0;  // the size the file claims

    bool ok() const { return fault == FileFault::None; }
};

// Opens `path` (links followed) when it names a regular file of a disk.
OpenedFile open_regular_file(const std::filesystem::path& path);

// What a whole-file read found: the bytes, or why there are none.
template <typename Buffer>
struct FileContent {
    Buffer bytes;
    FileFault fault = FileFault::None;
    int error = 0;
    // The bytes read; for TooLarge the larger of the claimed size and what
    // was read (at least the limit plus one).
    std::uintmax_t size = 0;

    bool ok() const { return fault == FileFault::None; }
};

// The whole of an opened file, from where it stands, at most `max_bytes`.
template <typename Buffer>
FileContent<Buffer> read_opened_file(OpenedFile& file, std::uintmax_t max_bytes);

// open_regular_file, then the whole file, at most `max_bytes`.
template <typename Buffer>
FileContent<Buffer> read_regular_file(const std::filesystem::path& path, std::uintmax_t max_bytes);

// The system's text for the error of an Open or Read fault; French
// (kNoDescriptorLeft) when the process is out of descriptors.
std::string error_text(int error);

extern template FileContent<std::string> read_opened_file(OpenedFile&, std::uintmax_t);
extern template FileContent<std::vector<std::uint8_t>> read_opened_file(OpenedFile&, std::uintmax_t);
extern template FileContent<std::string> read_regular_file(const std::filesystem::path&, std::uintmax_t);
extern template FileContent<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path&, std::uintmax_t);

}  // namespace qzn::platform

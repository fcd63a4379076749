#pragma once
// A new file in a folder the client writes into, under a name the user gave:
// what already has that name is never opened nor replaced. The file is
// created empty and exclusively (no link followed), so two writers at once
// never get one name; when the name is taken the next free numbered one is
// taken instead ("save.tar", then "save (2).tar", "save (3).tar"…).
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qzn::platform {

// The longest file name, in bytes, that the file system of `folder` takes
// (NAME_MAX when it does not say).
std::size_t max_file_name_bytes(const std::filesystem::path& folder);

// Whether `text` holds a control character: a byte below 0x20 (NUL
// included) or 0x7F.
bool has_control_character(std::string_view text);

// `name` for the first try, else its stem (cut back to whole UTF-8
// characters when the name would pass `max_bytes`) with " ({n})" before the
// extension; empty when no stem is left.
std::string numbered_file_name(std::string_view name, int n, std::size_t max_bytes);

// What a reservation found: the file created, or the errno of the first
// failure other than a taken name (0 when the numbered names ran out).
struct ReservedFile {
    std::optional<std::filesystem::path> path;
    int error = 0;
};
// Creates the first free one of `name` and its numbered names, at most
// `tries` of them, in `folder`.
ReservedFile reserve_new_file(const std::filesystem::path& folder, std::string_view name, int tries);

}  // namespace qzn::platform

#pragma once
// Files reached below one folder without ever leaving it. The kernel
// resolves every path beneath the folder's descriptor: a link met on the way
// is followed only while it stays inside the folder, so one that leads
// elsewhere (an absolute target, or ".." climbing out) fails with EXDEV
// instead of being followed, and no check can be raced by a link swapped in
// between a test and the open.
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "platform/unique_fd.hpp"

namespace qzn::platform {

// The folder itself, as the base of the opens below (a link naming the
// folder is followed). Invalid, with errno set, when it cannot be opened.
UniqueFd open_folder(const std::filesystem::path& folder);

// Opens `relative` (below the folder; "." names the folder itself) with
// `flags` and, when they create, `mode`. Invalid with errno set on failure:
// EXDEV when the path, or a link on it, leads out of the folder.
UniqueFd open_beneath(int folder_fd, const std::string& relative, int flags, mode_t mode = 0);

// Creates every missing folder of `relative` below the folder, one level at
// a time, each level opened beneath the folder. 0, or the errno of the
// first failure (EXDEV for a link that leads out).
int make_folders_beneath(int folder_fd, const std::string& relative);

// Whether `relative` resolves below the folder: false only when the path or
// a link on it leads out (a missing target is not leaving).
bool stays_beneath(int folder_fd, const std::string& relative);

}  // namespace qzn::platform

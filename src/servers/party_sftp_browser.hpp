#pragma once
// The party's game-server files over SFTP: list a folder, read a file for
// the viewer or the editor (2 MiB at most), save the editor's text, and read
// what a growing file gained since an offset. Every call checks the caller's
// right, keeps the path under the configured base folder and opens its own
// connection.
#include "core/module.hpp"

namespace qzn {

// The most bytes a read loads and a write accepts.
inline constexpr std::uint64_t kSftpEditorLimit = 2097152;

const ModuleDescriptor& party_sftp_browser_module();

}  // namespace qzn

#pragma once
// Shell commands on a server this machine hosts for a party: the host runs
// one command line in the party's server folder and gets its output back,
// capped and time-limited like a command run over SSH.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/module.hpp"

namespace qzn {

// The folder of a locally hosted party server: "{app data}/server/{partyId}".
std::filesystem::path local_server_folder(std::int64_t party_id);

// Bytes kept of each output stream, and the time limit's bounds in seconds.
inline constexpr std::size_t kLocalExecOutputCap = 262144;
inline constexpr std::uint64_t kLocalExecDefaultTimeout = 300;

const ModuleDescriptor& local_exec_module();

}  // namespace qzn

#pragma once
// A snapshot of the machine's running processes, read from /proc: each
// process's executable name and its command-line arguments.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/lifetime.hpp"

namespace qzn {

struct ProcessEntry {
    pid_t pid = 0;
    // The last component of argv[0], split on "/" and on "\" (Windows paths
    // of programs run under Wine). /proc/PID/comm is not used: the kernel
    // cuts it at 15 characters, and under Wine it names the loader.
    std::string executable_name;
    // argv[1] onwards.
    std::vector<std::string> arguments;
};

// The last component of a program path written with either separator.
std::string_view executable_basename(std::string_view argv0 QZN_LIFETIMEBOUND);
template <TemporaryString Text>
std::string_view executable_basename(Text&& argv0 QZN_LIFETIMEBOUND) {
    return executable_basename(std::string_view(argv0));
}

// Splits the NUL-separated contents of a cmdline file into the name and the
// arguments; false when there is no argv[0] (kernel threads, zombies).
bool parse_cmdline(std::string_view cmdline, ProcessEntry& out);

// Every process that has a command line, in the order /proc lists them.
// Processes that end while being read are left out; an unreadable /proc
// gives an empty list.
std::vector<ProcessEntry> list_processes(const std::filesystem::path& proc_root = "/proc");

}  // namespace qzn

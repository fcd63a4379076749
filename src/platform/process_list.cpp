#include "platform/process_list.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <memory>

namespace qzn {

namespace {

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// The pid a /proc entry is named after; false for the other entries.
bool read_pid(const char* name, pid_t& pid) {
    const char* end = name + std::strlen(name);
    if (name == end || *name < '0' || *name > '9') return false;
    const auto [stop, error] = std::from_chars(name, end, pid);
    return error == std::errc() && stop == end;
}

// The whole file into `out` (cleared first); false when it cannot be opened
// or read, as when the process has just ended.
bool read_whole_file(int dir_fd, const char* relative, std::string& out) {
    out.clear();
    const int fd = ::openat(dir_fd, relative, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char chunk[4096];
    bool good = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            out.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        good = n == 0;
        break;
    }
    ::close(fd);
    return good;
}

}  // namespace

std::string_view executable_basename(std::string_view argv0) {
    const auto cut = argv0.find_last_of("/\\");
    return cut == std::string_view::npos ? argv0 : argv0.substr(cut + 1);
}

bool parse_cmdline(std::string_view cmdline, ProcessEntry& out) {
    out.executable_name.clear();
    out.arguments.clear();
    if (cmdline.empty()) return false;
    // Every argument ends with a NUL; a program that rewrote its command line
    // may have dropped the last one.
    if (cmdline.back() == '\0') cmdline.remove_suffix(1);
    std::size_t start = 0;
    bool first = true;
    for (;;) {
        const auto end = cmdline.find('\0', start);
        const auto item = cmdline.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (first) {
            out.executable_name = executable_basename(item);
            first = false;
        } else {
            out.arguments.emplace_back(item);
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return true;
}

std::vector<ProcessEntry> list_processes(const std::filesystem::path& proc_root) {
    std::vector<ProcessEntry> out;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(proc_root.c_str()));
    if (!dir) return out;
    const int root_fd = ::dirfd(dir.get());
    std::string cmdline;
    std::string path;
    while (const dirent* entry = ::readdir(dir.get())) {
        pid_t pid = 0;
        if (!read_pid(entry->d_name, pid)) continue;
        path.assign(entry->d_name).append("/cmdline");
        if (!read_whole_file(root_fd, path.c_str(), cmdline)) continue;
        ProcessEntry process;
        if (!parse_cmdline(cmdline, process)) continue;
        process.pid = pid;
        out.push_back(std::move(process));
    }
    return out;
}

}  // namespace qzn

#include "platform/folder_beneath.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace qzn::platform {

namespace {

// Links through /proc ("magic" links) could name any open file: never.
constexpr std::uint64_t kResolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;

int openat_beneath(int folder_fd, const char* relative, int flags, mode_t mode) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = kResolve;
    int fd = -1;
    do {
        fd = static_cast<int>(::syscall(SYS_openat2, folder_fd, relative, &how, sizeof how));
        // The kernel asks for a retry when a rename raced the resolution.
    } while (fd < 0 && (errno == EAGAIN || errno == EINTR));
    return fd;
}

}  // namespace

UniqueFd open_folder(const std::filesystem::path& folder) {
    return UniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

UniqueFd open_beneath(int folder_fd, const std::string& relative, int flags, mode_t mode) {
    return UniqueFd(openat_beneath(folder_fd, relative.empty() ? "." : relative.c_str(), flags, mode));
}

int make_folders_beneath(int folder_fd, const std::string& relative) {
    std::string prefix;
    std::size_t start = 0;
    int parent = folder_fd;
    UniqueFd level;
    while (start <= relative.size()) {
        const auto slash = relative.find('/', start);
        const auto end = slash == std::string::npos ? relative.size() : slash;
        const std::string name = relative.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".") continue;
        prefix += prefix.empty() ? name : "/" + name;
        UniqueFd next(openat_beneath(folder_fd, prefix.c_str(), O_PATH | O_DIRECTORY, 0));
        if (!next.valid() && errno == ENOENT) {
            // The new level is made inside its parent, which was itself
            // opened beneath the folder; a name taken meanwhile is fine.
            if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) return errno;
            next = UniqueFd(openat_beneath(folder_fd, prefix.c_str(), O_PATH | O_DIRECTORY, 0));
        }
        if (!next.valid()) return errno;
        level = std::move(next);
        parent = level.get();
    }
    return 0;
}

bool stays_beneath(int folder_fd, const std::string& relative) {
    const UniqueFd fd(openat_beneath(folder_fd, relative.empty() ? "." : relative.c_str(), O_PATH, 0));
    return fd.valid() || errno != EXDEV;
}

}  // namespace qzn::platform

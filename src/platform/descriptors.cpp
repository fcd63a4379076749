/*
 * Reads and raises the process's limit on open files, and finds out by trial whether a number of
 * further descriptors can be had.
 */
#include "platform/descriptors.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace qzn::platform {

void raise_descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

std::size_t descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur == RLIM_INFINITY) return static_cast<std::size_t>(1) << 20;
    return static_cast<std::size_t>(limit.rlim_cur);
}

// A limit of 1024 gives 256; 40 gives 16 instead of 10, and 4096 gives 512 instead of 1024.
std::size_t descriptor_reserve(std::size_t limit) {
    return std::clamp<std::size_t>(limit / 4, 16, 512);
}

// /dev/null is opened once and then duplicated up to `count`, which must be at least 1; each
// duplicate takes a descriptor of its own.
bool descriptors_free(int count) {
    std::vector<int> taken;
    taken.reserve(static_cast<std::size_t>(count));
    const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (first >= 0) taken.push_back(first);
    while (first >= 0 && static_cast<int>(taken.size()) < count) {
        const int fd = ::fcntl(first, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) break;
        taken.push_back(fd);
    }
    const bool enough = static_cast<int>(taken.size()) == count;
    for (const int fd : taken) ::close(fd);
    return enough;
}

bool out_of_descriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

}  // namespace qzn::platform

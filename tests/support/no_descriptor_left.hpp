#pragma once
// While one lives, the process can open no descriptor: its soft limit is put
// at the lowest free descriptor's number, so every one below is taken. The
// limit is put back when it ends.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <stdexcept>

namespace qzn::test {

class NoDescriptorLeft {
public:
    NoDescriptorLeft() {
        if (::getrlimit(RLIMIT_NOFILE, &saved_) != 0) throw std::runtime_error("getrlimit");
        const int lowest_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowest_free < 0) throw std::runtime_error("no descriptor to find the lowest free one");
        ::close(lowest_free);
        const rlimit none{static_cast<rlim_t>(lowest_free), saved_.rlim_max};
        if (::setrlimit(RLIMIT_NOFILE, &none) != 0) throw std::runtime_error("setrlimit");
    }
    ~NoDescriptorLeft() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    NoDescriptorLeft(const NoDescriptorLeft&) = delete;
    NoDescriptorLeft& operator=(const NoDescriptorLeft&) = delete;

private:
    rlimit saved_{};
};

}  // namespace qzn::test

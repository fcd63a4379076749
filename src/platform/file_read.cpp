#include "platform/file_read.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "platform/descriptors.hpp"

namespace qzn::platform {

namespace fs = std::filesystem;

namespace {

// The kernel's own file systems: their entries pass for regular files (of
// size 0 or 4096) but are views of the system, /proc/self/mem or a process's
// page map among them, which a read fails on or never finishes.
constexpr unsigned long kSystemFileSystems[] = {PROC_SUPER_MAGIC, SYSFS_MAGIC,      DEBUGFS_MAGIC,
                                                TRACEFS_MAGIC,    SECURITYFS_MAGIC, EFIVARFS_MAGIC};

bool on_system_file_system(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) return false;
    const auto type = static_cast<unsigned long>(info.f_type);
    return std::find(std::begin(kSystemFileSystems), std::end(kSystemFileSystems), type) !=
           std::end(kSystemFileSystems);
}

FileFault fault_of(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return FileFault::Folder;
    return S_ISREG(info.st_mode) ? FileFault::None : FileFault::NotAFile;
}

}  // namespace

OpenedFile open_regular_file(const fs::path& path) {
    OpenedFile file;
    struct stat info {};
    // What plainly is no file is not even opened: opening a device may
    // already act on it.
    if (::stat(path.c_str(), &info) == 0 && fault_of(info) != FileFault::None) {
        file.fault = fault_of(info);
        return file;
    }
    // Non-blocking: a pipe put at the path meanwhile cannot hold the open.
    file.fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.fd.valid() || ::fstat(file.fd.get(), &info) != 0) {
        file.fault = FileFault::Open;
        file.error = errno;
        file.fd = UniqueFd();
        return file;
    }
    // The descriptor decides: the path may name something else by now.
    file.fault = fault_of(info);
    if (file.fault == FileFault::None && on_system_file_system(file.fd.get())) file.fault = FileFault::NotAFile;
    if (file.fault != FileFault::None) {
        file.fd = UniqueFd();
        return file;
    }
    file.size = static_cast<std::uintmax_t>(std::max<off_t>(info.st_size, 0));
    return file;
}

template <typename Buffer>
FileContent<Buffer> read_opened_file(OpenedFile& file, std::uintmax_t max_bytes) {
    FileContent<Buffer> content;
    content.fault = file.fault;
    content.error = file.error;
    if (!file.ok()) return content;
    // A file claiming more than the limit is refused unread.
    if (file.size > max_bytes) {
        content.fault = FileFault::TooLarge;
        content.size = file.size;
        return content;
    }
    Buffer& data = content.bytes;
    // Room for one byte more than the file claims: a file that grew shows.
    data.resize(static_cast<std::size_t>(file.size) + 1);
    std::size_t filled = 0;
    while (true) {
        if (filled == data.size()) {
            if (data.size() > max_bytes) break;
            data.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(data.size() * 2, max_bytes + 1)));
        }
        const ssize_t n = ::read(file.fd.get(), data.data() + filled, data.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            content.fault = FileFault::Read;
            content.error = errno;
            data = Buffer();
            return content;
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > max_bytes) {
        content.fault = FileFault::TooLarge;
        content.size = std::max<std::uintmax_t>(file.size, filled);
        data = Buffer();
        return content;
    }
    data.resize(filled);
    content.size = filled;
    return content;
}

template <typename Buffer>
FileContent<Buffer> read_regular_file(const fs::path& path, std::uintmax_t max_bytes) {
    auto file = open_regular_file(path);
    return read_opened_file<Buffer>(file, max_bytes);
}

std::string error_text(int error) {
    // The one cause the user may meet without any fault of the file's, in
    // French like the sentence it ends.
    if (out_of_descriptors(error)) return std::string(kNoDescriptorLeft);
    return std::strerror(error);
}

template FileContent<std::string> read_opened_file(OpenedFile&, std::uintmax_t);
template FileContent<std::vector<std::uint8_t>> read_opened_file(OpenedFile&, std::uintmax_t);
template FileContent<std::string> read_regular_file(const fs::path&, std::uintmax_t);
template FileContent<std::vector<std::uint8_t>> read_regular_file(const fs::path&, std::uintmax_t);

}  // namespace qzn::platform

// The checked, bounded reader of files named from outside: what it reads,
// what it refuses unread, and where the limit falls.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/file_read.hpp"

namespace qzn::platform {
namespace {

namespace fs = std::filesystem;

class FileReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qzn-file-read-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path file(const std::string& name, std::uintmax_t size) const {
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary) << std::string(static_cast<std::size_t>(size), 'x');
        return path;
    }
    // A file of `size` bytes that holds no data: claimed, never written.
    fs::path sparse(const std::string& name, std::uintmax_t size) const {
        const auto path = file(name, 0);
        fs::resize_file(path, size);
        return path;
    }

    fs::path dir_;
};

TEST_F(FileReadTest, ReadsARegularFileUpToItsLimit) {
    const auto exact = file("exact.bin", 1000);
    auto read = read_regular_file<std::string>(exact, 1000);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.bytes, std::string(1000, 'x'));
    EXPECT_EQ(read.size, 1000u);
    EXPECT_TRUE(read_regular_file<std::vector<std::uint8_t>>(file("empty.bin", 0), 10).ok());

    auto over = read_regular_file<std::vector<std::uint8_t>>(exact, 999);
    EXPECT_EQ(over.fault, FileFault::TooLarge);
    EXPECT_EQ(over.size, 1000u);
    EXPECT_TRUE(over.bytes.empty());
    // A huge claimed size is refused from the metadata, before any read.
    const auto huge = sparse("huge.bin", std::uintmax_t{1} << 40);
    EXPECT_EQ(read_regular_file<std::string>(huge, 1 << 20).size, std::uintmax_t{1} << 40);

    // A link to a regular file is followed.
    fs::create_symlink(exact, dir_ / "link.bin");
    EXPECT_EQ(read_regular_file<std::string>(dir_ / "link.bin", 1000).bytes.size(), 1000u);
}

TEST_F(FileReadTest, ReadingGoesOnFromWhereTheOpenedFileStands) {
    const auto path = file("seq.bin", 10);
    auto opened = open_regular_file(path);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened.size, 10u);
    ASSERT_EQ(::lseek(opened.fd.get(), 4, SEEK_SET), 4);
    EXPECT_EQ(read_opened_file<std::string>(opened, 10).bytes, std::string(6, 'x'));
}

// Everything that is no regular file of a disk, each refused unread and
// without waiting: the kernel's views pass for regular files of size 0 but
// never end (a page map) or fail (a process's memory).
TEST_F(FileReadTest, RefusesWhatIsNoRegularFileOfADisk) {
    ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    fs::create_directories(dir_ / "folder");
    fs::create_symlink("/dev/zero", dir_ / "zero-link");
    fs::create_symlink("/proc/self/pagemap", dir_ / "pagemap-link");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto socket_path = (dir_ / "socket").string();
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    struct Case {
        fs::path path;
        FileFault fault;
    };
    const Case cases[] = {
        {dir_ / "pipe", FileFault::NotAFile},
        {dir_ / "socket", FileFault::NotAFile},
        {"/dev/zero", FileFault::NotAFile},
        {"/dev/urandom", FileFault::NotAFile},
        {"/dev/null", FileFault::NotAFile},
        {dir_ / "zero-link", FileFault::NotAFile},
        {"/proc/self/mem", FileFault::NotAFile},
        {"/proc/self/pagemap", FileFault::NotAFile},
        {dir_ / "pagemap-link", FileFault::NotAFile},
        {"/proc/self/status", FileFault::NotAFile},
        {"/sys/kernel/mm/transparent_hugepage/enabled", FileFault::NotAFile},
        {dir_ / "folder", FileFault::Folder},
        {dir_, FileFault::Folder},
    };
    for (const auto& c : cases) {
        if (!fs::exists(c.path)) continue;  // a kernel without that view
        const auto opened = open_regular_file(c.path);
        EXPECT_EQ(opened.fault, c.fault) << c.path;
        EXPECT_FALSE(opened.fd.valid()) << c.path;
        const auto read = read_regular_file<std::string>(c.path, 1 << 20);
        EXPECT_EQ(read.fault, c.fault) << c.path;
        EXPECT_TRUE(read.bytes.empty()) << c.path;
    }
    ::close(listener);

    const auto missing = read_regular_file<std::string>(dir_ / "missing", 10);
    EXPECT_EQ(missing.fault, FileFault::Open);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_EQ(error_text(missing.error), "No such file or directory");
    fs::create_symlink(dir_ / "missing", dir_ / "dangling");
    EXPECT_EQ(read_regular_file<std::string>(dir_ / "dangling", 10).error, ENOENT);
}

}  // namespace
}  // namespace qzn::platform

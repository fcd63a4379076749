// Stopping a child: SIGINT first so it can finish its files, a kill when it
// does not end in time; and the children whose standard streams all go to
// /dev/null.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/child_process.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;

TEST(ChildProcessStop, InterruptFirstThenKill) {
    struct Case {
        const char* script;
        bool killed;  // true: it ignored SIGINT and was killed after the grace
    };
    const Case cases[] = {
        {"trap 'exit 7' INT; while :; do sleep 0.05; done", false},
        {"trap '' INT; while :; do sleep 0.05; done", true},
        {"exit 0", false},  // already over
    };
    for (const auto& c : cases) {
        auto child = spawn_silent({"sh", "-c", c.script});
        ::usleep(100000);
        const auto start = std::chrono::steady_clock::now();
        const auto status = child.interrupt_and_wait(std::chrono::milliseconds(400));
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(status.has_value()) << c.script;
        EXPECT_EQ(child.pid, -1);
        if (c.killed) {
            EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << c.script;
            EXPECT_GE(took, std::chrono::milliseconds(400));
        } else {
            EXPECT_TRUE(WIFEXITED(*status)) << c.script;
        }
    }
    EXPECT_EQ(kStopGrace, std::chrono::seconds(10));
}

TEST(ChildProcessStop, SlotStopInterrupts) {
    const auto note = fs::temp_directory_path() / ("qzn-stop-" + std::to_string(::getpid()));
    ProcessSlot slot;
    slot.process =
        spawn_silent({"sh", "-c", "trap 'echo INT > " + note.string() + "; exit 0' INT; while :; do sleep 0.05; done"});
    ::usleep(100000);
    stop_slot_process(slot, "none");
    std::string seen;
    std::ifstream(note) >> seen;
    EXPECT_EQ(seen, "INT");
    EXPECT_FALSE(slot.process.has_value());
    fs::remove(note);
}

TEST(ChildProcessStop, SilentChildrenReadAndWriteNothingOfOurs) {
    // A descriptor of ours left open across exec on purpose: the child must
    // not get it.
    const auto marker = fs::temp_directory_path() / ("qzn-leak-" + std::to_string(::getpid()));
    const int ours = ::open(marker.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(ours, 0);
    auto child = spawn_silent({"sleep", "5"});
    const auto fd_dir = fs::path("/proc") / std::to_string(child.pid) / "fd";
    for (int fd : {0, 1, 2}) EXPECT_EQ(fs::read_symlink(fd_dir / std::to_string(fd)), "/dev/null") << fd;
    // Right after exec the loader and the locale set-up open (and close)
    // files of their own: wait for the program to settle before listing.
    std::vector<std::string> extra;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    do {
        extra.clear();
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(fd_dir, ec)) {
            const auto name = entry.path().filename().string();
            if (name == "0" || name == "1" || name == "2") continue;
            std::error_code link_ec;
            const auto target = fs::read_symlink(entry.path(), link_ec);
            EXPECT_NE(target, marker) << "the child holds our descriptor " << ours;
            extra.push_back(name);
        }
        if (extra.empty()) break;
        ::usleep(20000);
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(extra.empty()) << extra.size() << " descriptors beyond the standard three";
    child.kill_and_wait();
    ::close(ours);
    fs::remove(marker);
    EXPECT_THROW(spawn_silent({"qzn-no-such-program"}), std::system_error);
}

}  // namespace
}  // namespace qzn

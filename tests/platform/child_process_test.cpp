// Stopping a child: SIGINT first so it can finish its files, a kill when it
// does not end in time; and the children whose standard streams all go to
// /dev/null.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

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
    auto child = spawn_silent({"sleep", "5"});
    for (int fd : {0, 1, 2}) {
        const auto link = fs::path("/proc") / std::to_string(child.pid) / "fd" / std::to_string(fd);
        EXPECT_EQ(fs::read_symlink(link), "/dev/null") << fd;
    }
    EXPECT_FALSE(fs::exists(fs::path("/proc") / std::to_string(child.pid) / "fd" / "3"));
    child.kill_and_wait();
    EXPECT_THROW(spawn_silent({"qzn-no-such-program"}), std::system_error);
}

}  // namespace
}  // namespace qzn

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
#include <iterator>
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "support/slow_factor.hpp"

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
    const auto deadline = std::chrono::steady_clock::now() + test::scaled(std::chrono::seconds(3));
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

// Whether a process of that id still runs (a zombie counts as ended).
bool process_runs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

TEST(RunProgram, OutputAndExitOfAProgramThatEnds) {
    const auto run = run_program({"sh", "-c", "echo out; echo err >&2; exit 3"}, std::chrono::seconds(30));
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.output, "out\n");
    EXPECT_EQ(run.error_output, "err\n");
    EXPECT_FALSE(run.signal);
    const auto killed = run_program({"sh", "-c", "kill -9 $$"}, std::chrono::seconds(30));
    EXPECT_FALSE(killed.timed_out);
    EXPECT_EQ(killed.signal, SIGKILL);
    EXPECT_THROW(run_program({"qzn-no-such-program"}, std::chrono::seconds(1)), std::system_error);
}

// A program past its time limit is ended with everything it started, and
// the call answers: whether it spins, waits on a child of its own, or has
// closed the pipes being read.
TEST(RunProgram, APastItsLimitIsEndedWithWhatItStarted) {
    const std::string tail = "; while :; do :; done";
    const char* scripts[] = {
        "echo started",
        "sleep 600 & echo $!; wait",
        "sleep 600 >/dev/null 2>&1 & echo $!; exec >&- 2>&-",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        const auto run = run_program({"sh", "-c", script + tail}, std::chrono::milliseconds(300));
        EXPECT_TRUE(run.timed_out);
        EXPECT_NE(run.output, "");
        const auto first_line = run.output.substr(0, run.output.find('\n'));
        if (first_line == "started") continue;
        // The background sleep of the script went with it.
        const pid_t sleeper = std::stoi(first_line);
        const auto deadline = std::chrono::steady_clock::now() + test::scaled(std::chrono::seconds(10));
        while (process_runs(sleeper) && std::chrono::steady_clock::now() < deadline) ::usleep(10000);
        EXPECT_FALSE(process_runs(sleeper));
    }
}

TEST(RunProgram, TheTimeLimitSentence) {
    const struct {
        std::chrono::milliseconds limit;
        const char* text;
    } cases[] = {
        {std::chrono::hours(1), "docker ps n'a pas fini en 1 h : le programme a été arrêté."},
        {std::chrono::minutes(2), "docker ps n'a pas fini en 2 min : le programme a été arrêté."},
        {std::chrono::seconds(90), "docker ps n'a pas fini en 90 s : le programme a été arrêté."},
        {std::chrono::seconds(10), "docker ps n'a pas fini en 10 s : le programme a été arrêté."},
        {std::chrono::milliseconds(1500), "docker ps n'a pas fini en 1,5 s : le programme a été arrêté."},
    };
    for (const auto& c : cases) EXPECT_EQ(time_limit_text("docker ps", c.limit), c.text);
}

}  // namespace
}  // namespace qzn

#pragma once
// A real process started under a name of the test's choosing: `program` runs
// with `argv` as its command line, argv[0] included ("exec -a"), so /proc
// shows the name a game's executable would have. It leads a process group of
// its own, ended whole (with any child it started) and reaped on
// destruction.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "support/slow_factor.hpp"

extern char** environ;

namespace qzn::test {

// What /proc shows as the command line of `pid`: each argument followed by
// a NUL; empty while the process has none (or is gone).
inline std::string proc_command_line(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class NamedProcess {
public:
    NamedProcess(const std::string& program, const std::vector<std::string>& argv) {
        std::vector<char*> raw;
        std::string expected;
        for (const auto& a : argv) {
            raw.push_back(const_cast<char*>(a.c_str()));
            expected += a;
            expected += '\0';
        }
        raw.push_back(nullptr);
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        ::posix_spawnattr_setpgroup(&attributes, 0);
        const int error = ::posix_spawn(&pid_, program.c_str(), nullptr, &attributes, raw.data(), environ);
        ::posix_spawnattr_destroy(&attributes);
        if (error != 0) throw std::system_error(error, std::generic_category(), "posix_spawn " + program);
        // posix_spawn returns once exec has taken the child's memory, but the
        // kernel sets the new command line a moment later: until then /proc
        // shows it empty, and a reader of the process list would miss the
        // process. Ready once /proc shows the command line it was given.
        std::string shown;
        const bool ready = poll_until(
            [&] {
                shown = proc_command_line(pid_);
                return shown == expected;
            },
            std::chrono::milliseconds(5000), std::chrono::milliseconds(2));
        if (!ready) {
            stop();
            throw std::runtime_error("/proc never showed the command line of " + program + " (it showed " +
                                     std::to_string(shown.size()) + " bytes)");
        }
    }
    ~NamedProcess() { stop(); }
    NamedProcess(const NamedProcess&) = delete;
    NamedProcess& operator=(const NamedProcess&) = delete;

    pid_t pid() const { return pid_; }

private:
    void stop() {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

    pid_t pid_ = -1;
};

}  // namespace qzn::test

#pragma once
// A private virtual X server for tests that need a display.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace qzn::test {

// Starts Xvfb on a free display with one screen of `screen` (width x height
// x depth); answers its pid and display number (pid -1 and an empty display
// when it could not start).
inline std::pair<pid_t, std::string> start_xvfb(const std::string& screen = "1600x1000x24") {
    int fds[2];
    if (::pipe(fds) != 0) return {-1, ""};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string display;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') display += c;
    ::close(fds[0]);
    return {pid, display};
}

// Stops a server that start_xvfb started.
inline void stop_xvfb(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace qzn::test

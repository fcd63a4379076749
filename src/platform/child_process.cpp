#include "platform/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "core/errors.hpp"

extern char** environ;

namespace qzn {

namespace {

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Waits for `pid` to end; its wait status, or nothing when the wait failed.
std::optional<int> reap(pid_t pid) {
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r == pid) return status;
    return std::nullopt;
}

enum class Exit { Ended, Running, Unknown };

// Checks every few milliseconds whether `pid` has ended, until `deadline`:
// Ended with its status, Running when the deadline came first, Unknown when
// it cannot be waited for.
Exit wait_by(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status) {
    while (true) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return Exit::Ended;
        if (r < 0 && errno != EINTR) return Exit::Unknown;
        if (std::chrono::steady_clock::now() >= deadline) return Exit::Running;
        ::usleep(r < 0 ? 0 : 2000);
    }
}

}  // namespace

void ChildProcess::close_pipes() {
    close_fd(stdin_fd);
    close_fd(stdout_fd);
    close_fd(stderr_fd);
}

std::optional<int> ChildProcess::wait() {
    std::optional<int> result;
    if (pid > 0) result = reap(pid);
    pid = -1;
    close_pipes();
    return result;
}

std::optional<int> ChildProcess::kill_and_wait() {
    std::optional<int> result;
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        result = reap(pid);
        pid = -1;
    }
    close_pipes();
    return result;
}

std::optional<int> ChildProcess::interrupt_and_wait(std::chrono::milliseconds grace) {
    std::optional<int> result;
    if (pid > 0) {
        ::kill(pid, SIGINT);
        int status = 0;
        // A short poll: the wait has to end at the deadline, and most
        // children finish well before it.
        const Exit exit = wait_by(pid, std::chrono::steady_clock::now() + grace, status);
        if (exit == Exit::Running) {
            ::kill(pid, SIGKILL);
            result = reap(pid);
        } else if (exit == Exit::Ended) {
            result = status;
        }
        pid = -1;
    }
    close_pipes();
    return result;
}

std::optional<int> ChildProcess::wait_until(std::chrono::steady_clock::time_point deadline) {
    if (pid <= 0) return std::nullopt;
    int status = 0;
    const Exit exit = wait_by(pid, deadline, status);
    if (exit == Exit::Running) return std::nullopt;
    pid = -1;
    close_pipes();
    if (exit == Exit::Ended) return status;
    return std::nullopt;
}

bool ChildProcess::running() {
    if (pid <= 0) return false;
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == 0) return true;
    pid = -1;
    return false;
}

namespace {

// What posix_spawn needs for one child: its argument vector, the file
// actions (standard input, output and error from the given pipes, or input
// from /dev/null; nothing of ours beyond the standard three) and an empty
// signal mask. Everything is prepared before any fork.
class SpawnPlan {
public:
    struct Pipes {
        int in = -1;   // read end for the child's standard input
        int out = -1;  // write end for its standard output
        int err = -1;  // write end for its standard error
    };

    // Without pipes the child reads /dev/null; `silent` sends its output
    // and error there too. `own_group`: the child leads a process group of
    // its own, which can be ended whole.
    SpawnPlan(const std::vector<std::string>& argv, std::optional<Pipes> pipes, bool silent = false,
              bool own_group = false) {
        for (const auto& a : argv) args_.push_back(const_cast<char*>(a.c_str()));
        args_.push_back(nullptr);
        posix_spawn_file_actions_init(&actions_);
        if (pipes) {
            posix_spawn_file_actions_adddup2(&actions_, pipes->in, 0);
            posix_spawn_file_actions_adddup2(&actions_, pipes->out, 1);
            posix_spawn_file_actions_adddup2(&actions_, pipes->err, 2);
        } else {
            posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
            if (silent) {
                posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
                posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
            }
        }
        // Sockets and files this process opened without close-on-exec stay here.
        posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
        // The child starts with no blocked signal, whatever this thread blocks.
        posix_spawnattr_init(&attributes_);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes_, &none);
        short flags = POSIX_SPAWN_SETSIGMASK;
        if (own_group) {
            posix_spawnattr_setpgroup(&attributes_, 0);
            flags |= POSIX_SPAWN_SETPGROUP;
        }
        posix_spawnattr_setflags(&attributes_, flags);
    }
    ~SpawnPlan() {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnPlan(const SpawnPlan&) = delete;
    SpawnPlan& operator=(const SpawnPlan&) = delete;

    // Starts the program (looked up in PATH); answers 0 or the error number.
    int spawn(pid_t& pid) const { return posix_spawnp(&pid, args_[0], &actions_, &attributes_, args_.data(), environ); }

private:
    std::vector<char*> args_;
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

void require_command(const std::vector<std::string>& argv) {
    if (argv.empty()) throw std::system_error(std::make_error_code(std::errc::invalid_argument), "empty command");
}

}  // namespace

namespace {

ChildProcess spawn_child(const std::vector<std::string>& argv, bool with_pipes, bool own_group) {
    require_command(argv);
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    std::optional<SpawnPlan::Pipes> pipes;
    if (with_pipes) {
        if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) {
            const int e = errno;
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
                if (fd >= 0) ::close(fd);
            }
            throw std::system_error(e, std::generic_category(), "pipe");
        }
        pipes = SpawnPlan::Pipes{in[0], out[1], err[1]};
    }
    const SpawnPlan plan(argv, pipes, false, own_group);
    pid_t pid = -1;
    const int rc = plan.spawn(pid);
    ChildProcess child;
    if (with_pipes) {
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        child.stdin_fd = in[1];
        child.stdout_fd = out[0];
        child.stderr_fd = err[0];
    }
    if (rc != 0) {
        child.close_pipes();
        throw std::system_error(rc, std::generic_category(), argv[0]);
    }
    child.pid = pid;
    return child;
}

}  // namespace

ChildProcess spawn_process(const std::vector<std::string>& argv, bool with_pipes) {
    return spawn_child(argv, with_pipes, false);
}

ChildProcess spawn_silent(const std::vector<std::string>& argv) {
    require_command(argv);
    const SpawnPlan plan(argv, std::nullopt, true);
    pid_t pid = -1;
    const int rc = plan.spawn(pid);
    if (rc != 0) throw std::system_error(rc, std::generic_category(), argv[0]);
    ChildProcess child;
    child.pid = pid;
    return child;
}

namespace {

// How long a killed child may take to be reaped before a thread of its own
// waits for it: the kill may not be permitted, and the call answers anyway.
constexpr auto kReapGrace = std::chrono::seconds(2);

// Ends a child and everything in its process group.
void kill_group(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

// Waits for a child that was killed (or should have been) for the grace at
// most; after it, a detached thread reaps the child whenever it ends, so
// that it never stays a zombie.
Exit reap_killed(pid_t pid, int& status) {
    const Exit exit = wait_by(pid, std::chrono::steady_clock::now() + kReapGrace, status);
    if (exit == Exit::Running) std::thread([pid] { reap(pid); }).detach();
    return exit;
}

// Reads both pipes of a started child until they close or its deadline
// passes; then the child's whole process group is killed, and it is reaped.
RunResult collect_child(ChildProcess& child, std::chrono::steady_clock::time_point deadline) {
    close_fd(child.stdin_fd);
    RunResult result;
    pollfd fds[2] = {{child.stdout_fd, POLLIN, 0}, {child.stderr_fd, POLLIN, 0}};
    int open_fds = 2;
    char buffer[16384];
    while (open_fds > 0) {
        // Rounded up, so the child is never killed before its deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            break;
        }
        if (::poll(fds, 2, static_cast<int>(std::min<std::int64_t>(left.count(), 60000))) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (auto& p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
            if (n > 0) {
                auto& sink = p.fd == child.stdout_fd ? result.output : result.error_output;
                sink.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                p.fd = -1;
                --open_fds;
            }
        }
    }
    int status = 0;
    // Both pipes are closed: the program is ending, unless it closed them
    // itself and goes on; its deadline holds for that wait too.
    Exit exit = open_fds == 0 ? wait_by(child.pid, deadline, status) : Exit::Running;
    if (exit == Exit::Running) {
        if (open_fds == 0) result.timed_out = true;
        // What the program started goes with it (wg-quick runs ip and wg).
        kill_group(child.pid);
        exit = reap_killed(child.pid, status);
    }
    child.pid = -1;
    child.close_pipes();
    if (exit != Exit::Ended) return result;
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

std::string duration_text(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    if (ms >= 3600000 && ms % 3600000 == 0) return fmt::format("{} h", ms / 3600000);
    if (ms >= 120000 && ms % 60000 == 0) return fmt::format("{} min", ms / 60000);
    if (ms % 1000 == 0) return fmt::format("{} s", ms / 1000);
    // A decimal comma, as French writes it.
    const auto tenths = (ms + 50) / 100;
    return fmt::format("{},{} s", tenths / 10, tenths % 10);
}

}  // namespace

RunResult run_program(const std::vector<std::string>& argv, std::chrono::milliseconds time_limit) {
    ChildProcess child = spawn_child(argv, true, true);
    return collect_child(child, std::chrono::steady_clock::now() + time_limit);
}

std::string time_limit_text(std::string_view what, std::chrono::milliseconds time_limit) {
    return fmt::format("{} n'a pas fini en {} : le programme a été arrêté.", what, duration_text(time_limit));
}

// A double fork: a short-lived intermediate child starts the program and
// ends at once, so the program is handed to the system's reaper and nothing
// here has to wait for it. The intermediate child's exit code carries the
// spawn's error number back.
void launch_detached(const std::vector<std::string>& argv) {
    require_command(argv);
    const SpawnPlan plan(argv, std::nullopt);
    const pid_t intermediate = ::fork();
    if (intermediate < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (intermediate == 0) {
        pid_t pid = -1;
        ::_exit(plan.spawn(pid) & 0xff);
    }
    int status = 0;
    while (::waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
    }
    const int rc = WIFEXITED(status) ? WEXITSTATUS(status) : ECHILD;
    if (rc != 0) throw std::system_error(rc, std::generic_category(), argv[0]);
}

void open_with_desktop(const std::string& target) {
    launch_detached({"xdg-open", target});
}

void stop_slot_process(ProcessSlot& slot, const char* none_text) {
    std::lock_guard lock(slot.mutex);
    if (slot.broken) fail("lock_error");
    std::optional<ChildProcess> process = std::move(slot.process);
    slot.process.reset();
    if (!process) fail(none_text);
    // SIGINT lets an encoder write the index of its file; a child that does
    // not finish in time is killed. Termination and wait failures leave
    // nothing to report: the slot is empty either way.
    process->interrupt_and_wait(kStopGrace);
}

}  // namespace qzn

#include "platform/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include "core/errors.hpp"

extern char** environ;

namespace qzn {

namespace {

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

void ChildProcess::close_pipes() {
    close_fd(stdin_fd);
    close_fd(stdout_fd);
    close_fd(stderr_fd);
}

std::optional<int> ChildProcess::kill_and_wait() {
    std::optional<int> result;
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        if (r == pid) result = status;
        pid = -1;
    }
    close_pipes();
    return result;
}

bool ChildProcess::running() {
    if (pid <= 0) return false;
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == 0) return true;
    pid = -1;
    return false;
}

ChildProcess spawn_process(const std::vector<std::string>& argv, bool with_pipes) {
    if (argv.empty()) throw std::system_error(std::make_error_code(std::errc::invalid_argument), "empty command");
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (with_pipes) {
        if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) {
            const int e = errno;
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
                if (fd >= 0) ::close(fd);
            }
            posix_spawn_file_actions_destroy(&actions);
            throw std::system_error(e, std::generic_category(), "pipe");
        }
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    // Sockets and files this process opened without close-on-exec stay here.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The child starts with no blocked signal, whatever this thread blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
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

RunResult run_program(const std::vector<std::string>& argv, std::chrono::seconds timeout) {
    ChildProcess child = spawn_process(argv, true);
    close_fd(child.stdin_fd);
    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd fds[2] = {{child.stdout_fd, POLLIN, 0}, {child.stderr_fd, POLLIN, 0}};
    int open_fds = 2;
    char buffer[8192];
    while (open_fds > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        for (auto& p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
            if (n > 0) {
                auto& sink = p.fd == child.stdout_fd ? result.output : result.error_output;
                sink.append(buffer, static_cast<std::size_t>(n));
            } else {
                p.fd = -1;
                --open_fds;
            }
        }
    }
    if (open_fds > 0) ::kill(child.pid, SIGKILL);
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    child.pid = -1;
    child.close_pipes();
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

void launch_detached(const std::vector<std::string>& argv) {
    ChildProcess child = spawn_process(argv, false);
    std::thread([pid = child.pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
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
    // Termination and wait failures leave nothing to report: the slot is
    // empty either way.
    process->kill_and_wait();
}

}  // namespace qzn

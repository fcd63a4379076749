/*
 * Runs a thread for each started follower, which reads the output of an `ssh` child process and
 * turns it into events. The start command signals any earlier follower of the same id, registers a
 * fresh stop flag and hands a Follower to a new thread held by LogsManager; the stop command only
 * raises the flag, and the thread ends itself at its next check. Errors and state changes travel
 * as lines in the same stream as the log text. The manager's mutex guards the flag map, the thread
 * list and `closing`, and is also held while an event is emitted.
 */
#include "servers/log_follow.hpp"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/text.hpp"
#include "platform/child_process.hpp"

namespace qzn {

namespace {

constexpr std::string_view kLogLineEvent = "log-line";
// Upper bound in milliseconds on one wait for output, and so roughly the delay before a silent
// follower notices its stop flag.
constexpr int kStopCheckMs = 500;
constexpr std::size_t kReadBuffer = 8192;
// A line that never ends is cut here rather than held without bound.
constexpr std::size_t kMaxLineBytes = 1024 * 1024;

struct Follower {
    Runtime* runtime;
    LogsManager* manager;  // outlives the thread: its destructor joins it
    std::string server_id, host, user, key_path, log_file;
    // Shared with the manager's map. A replaced follower keeps its own flag alive through this
    // pointer after its map entry is gone.
    std::shared_ptr<std::atomic<bool>> stop;

    // Emits under the manager's mutex so that no event can follow once the destructor has set
    // `closing`. The mutex is not recursive: callers must not hold it, and nothing reached from
    // the emission may take it.
    void emit(const std::string& line) const {
        std::lock_guard lock(manager->mutex);
        if (manager->closing) return;
        try {
            runtime->events.emit(kLogLineEvent, json{{"server_id", server_id}, {"line", line}});
        } catch (...) {
            // A failed emission never stops the follower.
        }
    }
    void error(const std::string& text) const { emit("[erreur] " + text); }

    // Runs until the stop flag, the end of the client's output or a read
    // error; reports each as its marker line.
    void run() const {
        const auto argv = log_follow_ssh_args(manager->ssh_config_file, user, host, key_path, log_file);
        ChildProcess child;
        try {
            child = spawn_process(argv, true);
        } catch (const std::system_error& e) {
            error(
                fmt::format("Impossible de lancer ssh : {}. Vérifiez qu'OpenSSH est installé (Windows 11 : "
                            "Paramètres → Apps → Fonctionnalités → OpenSSH Client).",
                            e.code().message()));
            return;
        }
        ::close(child.stdin_fd);
        // The number may be handed out again by the system after the close, so it must not stay
        // reachable through child.
        child.stdin_fd = -1;
        if (child.stdout_fd < 0) {
            error("Stdout SSH non disponible");
            child.kill_and_wait();
            return;
        }
        emit(fmt::format("--- Connexion SSH {}@{} : tail {} ---", user, host, log_file));
        std::string pending;
        char buffer[kReadBuffer];
        // The client's diagnostics are read and dropped so that it never
        // blocks on a full pipe.
        pollfd fds[2] = {{child.stdout_fd, POLLIN, 0}, {child.stderr_fd, POLLIN, 0}};
        while (true) {
            // The flag is looked at before each wait, so a stop request is also honoured while the
            // log is producing output without pause.
            if (stop->load()) {
                child.kill_and_wait();
                emit("--- Suivi arrêté ---");
                return;
            }
            // A timeout is not an error: poll returns 0, no event bits are set, and the loop comes
            // back to the stop check.
            if (::poll(fds, 2, kStopCheckMs) < 0 && errno != EINTR) {
                error(
                    fmt::format("Lecture stdout SSH : {}", std::error_code(errno, std::generic_category()).message()));
                child.kill_and_wait();
                return;
            }
            if (fds[1].fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                // poll ignores an entry with a negative descriptor. Without this a closed
                // diagnostics pipe would report a hang-up at once on every call and the loop would
                // spin.
                if (::read(fds[1].fd, buffer, sizeof buffer) <= 0) fds[1].fd = -1;
            }
            // A hang-up still leads to a read, because the pipe may hold unread output; only a
            // read of 0 bytes means that everything has been taken.
            if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[0].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error(
                    fmt::format("Lecture stdout SSH : {}", std::error_code(errno, std::generic_category()).message()));
                child.kill_and_wait();
                return;
            }
            if (n == 0) {
                // A last line without a line end is still delivered, ahead of the closing marker.
                // If that line is refused, its error text is the final event and the marker is
                // left out.
                if (!pending.empty() && !send_line(pending)) {
                    child.kill_and_wait();
                    return;
                }
                child.kill_and_wait();
                emit("--- Connexion SSH fermée ---");
                return;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t start = 0;
            bool ok = true;
            // Sends every complete line and keeps the rest for the next read. With "a\nb\nc"
            // pending it sends "a" and "b", start ends at 4, and the erase below leaves "c".
            for (auto nl = pending.find('\n'); ok && nl != std::string::npos; nl = pending.find('\n', start)) {
                ok = send_line(pending.substr(start, nl - start));
                start = nl + 1;
            }
            pending.erase(0, start);
            // Tested after the complete lines are removed, so only an unfinished line counts
            // towards the limit.
            if (ok && pending.size() > kMaxLineBytes) {
                ok = send_line(pending);
                pending.clear();
            }
            if (!ok) {
                child.kill_and_wait();
                return;
            }
        }
    }

    // One line without its line end; a line that is not UTF-8 ends the follower.
    bool send_line(std::string line) const {
        // Only one carriage return is removed, which covers logs written with CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!is_valid_utf8(line)) {
            error("Lecture stdout SSH : stream did not contain valid UTF-8");
            return false;
        }
        emit(line);
        return true;
    }
};

// Raises the flag of the current follower of this id and forgets it, then registers a new flag if
// insert is set, all under one lock so that two starts cannot both register. An unknown id is no
// error, and without insert the result is null. The function takes the mutex itself, so the caller
// must not hold it.
std::shared_ptr<std::atomic<bool>> replace_flag(LogsManager& manager, const std::string& server_id, bool insert) {
    std::lock_guard lock(manager.mutex);
    if (auto it = manager.followers.find(server_id); it != manager.followers.end()) {
        it->second->store(true);
        manager.followers.erase(it);
    }
    if (!insert) return nullptr;
    auto flag = std::make_shared<std::atomic<bool>>(false);
    manager.followers.emplace(server_id, flag);
    return flag;
}

struct LogsTailStartArgs {
    std::string server_id;
    std::string host;
    std::string user;
    std::string key_path;
    std::string log_file;
};
constexpr std::string_view record_name(const LogsTailStartArgs*) {
    return "LogsTailStartArgs";
}
// Binds the camelCase names of the command's arguments to the members; both sides must change
// together.
template <typename V, typename R>
requires same_record<R, LogsTailStartArgs>
void visit(V& v, R& r) {
    v.field("serverId", r.server_id);
    v.field("host", r.host);
    v.field("user", r.user);
    v.field("keyPath", r.key_path);
    v.field("logFile", r.log_file);
}

struct LogsTailStopArgs {
    std::string server_id;
};
constexpr std::string_view record_name(const LogsTailStopArgs*) {
    return "LogsTailStopArgs";
}
template <typename V, typename R>
requires same_record<R, LogsTailStopArgs>
void visit(V& v, R& r) {
    v.field("serverId", r.server_id);
}

Nothing logs_tail_start(Ctx& ctx, const Caller&, const LogsTailStartArgs& r) {
    Follower follower{&ctx.runtime(), nullptr, r.server_id, r.host, r.user, r.key_path, r.log_file, nullptr};
    auto* manager = &ctx.state<LogsManager>();
    follower.manager = manager;
    // This must come before the lock below, since replace_flag locks the same mutex and releases
    // it again on return.
    follower.stop = replace_flag(*manager, follower.server_id, true);
    std::lock_guard lock(manager->mutex);
    // Once closing is set, the destructor has already taken the thread list for joining. A thread
    // added after that would be left joinable, and destroying a joinable std::thread terminates
    // the program.
    if (manager->closing) return nullptr;
    // The closure owns the follower with all its strings, so the thread does not depend on the
    // command's arguments after this function returns.
    manager->threads.emplace_back([follower = std::move(follower)] { follower.run(); });
    return nullptr;
}

Nothing logs_tail_stop(Ctx& ctx, const Caller&, const LogsTailStopArgs& r) {
    replace_flag(ctx.state<LogsManager>(), r.server_id, false);
    return nullptr;
}

}  // namespace

// Raises every flag and takes the threads out under the lock, but joins them after releasing it.
// Followers need the same mutex to emit or to see `closing`, so joining while holding it would
// deadlock.
LogsManager::~LogsManager() {
    std::vector<std::thread> running;
    {
        std::lock_guard lock(mutex);
        closing = true;
        for (auto& [id, flag] : followers) flag->store(true);
        running.swap(threads);
    }
    for (auto& t : running) {
        if (t.joinable()) t.join();
    }
}

// Builds an argument list, not a shell line, so no local shell splits it. The remote side does run
// the command through a shell, which is why log_file is quoted. BatchMode stops the client from
// asking for a password that nobody could type, and "--" keeps a user name beginning with a dash
// from being read as an option. An empty config file or key path leaves its option out, and the
// client's defaults apply.
std::vector<std::string> log_follow_ssh_args(const std::string& config_file, const std::string& user,
                                             const std::string& host, const std::string& key_path,
                                             const std::string& log_file) {
    std::vector<std::string> argv = {"ssh"};
    if (!config_file.empty()) argv.insert(argv.end(), {"-F", config_file});
    // A key never seen is recorded; a recorded host with another key is refused.
    argv.insert(argv.end(), {"-o", "StrictHostKeyChecking=accept-new", "-o", "BatchMode=yes", "-o", "ConnectTimeout=10",
                             "-o", "ServerAliveInterval=30"});
    if (!key_path.empty()) argv.insert(argv.end(), {"-i", key_path});
    argv.insert(argv.end(), {"--", user + "@" + host, "tail", "-f", "-n", "100", shell_single_quote(log_file)});
    return argv;
}

const ModuleDescriptor& log_follow_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "logs_tail_start", .fn = bind<logs_tail_start>()},
        {.name = "logs_tail_stop", .fn = bind<logs_tail_stop>()},
    };
    static constexpr StateBinding kStates[] = {{"LogsManager", [](Runtime& r) {
                                                    auto manager = std::make_shared<LogsManager>();
                                                    // The variable is read when the state is created; a
                                                    // later change does not reach this manager.
                                                    if (const char* file = std::getenv("QZN_SSH_CONFIG_FILE"))
                                                        manager->ssh_config_file = file;
                                                    r.states.manage(std::move(manager));
                                                }}};
    static constexpr ModuleDescriptor kModule{"log_follow", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn

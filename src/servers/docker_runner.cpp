#include "servers/docker_runner.hpp"

#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "platform/child_process.hpp"
#include "social/page_meta.hpp"

namespace qzn {

namespace {

constexpr const char* kPlatform = "linux";
constexpr const char* kDefaultSocket = "/var/run/docker.sock";
constexpr std::string_view kUnixScheme = "unix://";

struct Finished {
    bool started = true;
    std::string spawn_error;
    std::string output;
    std::string error_output;
    int status = 0;
};

// Reads both pipes to their end, then reaps the child. There is no time-out:
// a pull or a save takes as long as the engine works.
Finished wait_for(ChildProcess& child) {
    ::close(child.stdin_fd);
    child.stdin_fd = -1;
    Finished out;
    pollfd fds[2] = {{child.stdout_fd, POLLIN, 0}, {child.stderr_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out.output, &out.error_output};
    int open_fds = 2;
    char buffer[16384];
    while (open_fds > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    child.close_pipes();
    while (::waitpid(child.pid, &out.status, 0) < 0 && errno == EINTR) {
    }
    child.pid = -1;
    return out;
}

Finished run_client(const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.emplace_back("docker");
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess child;
    try {
        child = spawn_process(argv, true);
    } catch (const std::system_error& e) {
        Finished failed;
        failed.started = false;
        failed.spawn_error = e.code().message();
        return failed;
    }
    return wait_for(child);
}

bool exited_cleanly(const Finished& done) {
    return WIFEXITED(done.status) && WEXITSTATUS(done.status) == 0;
}

std::string status_text(int status) {
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* abbrev = ::sigabbrev_np(sig);
        return abbrev ? fmt::format("signal: {} (SIG{})", sig, abbrev) : fmt::format("signal: {}", sig);
    }
    return docker_exit_status_text(static_cast<std::uint32_t>(WEXITSTATUS(status)));
}

json optional_text(const std::optional<std::string>& text) {
    return text ? json(*text) : json(nullptr);
}

json docker_status(Ctx&, const Args&) {
    const auto client = probe_docker_client();
    const bool running = client.installed && probe_docker_daemon();
    const bool socket_present = docker_socket_present();
    return json{{"installed", client.installed},
                {"running", running},
                {"version", optional_text(client.version)},
                {"platform", kPlatform},
                {"socket_present", socket_present},
                {"hint", optional_text(docker_status_hint(client.installed, running, socket_present))}};
}

json docker_info(Ctx&, const Args&) {
    const auto client = probe_docker_client();
    // The daemon is asked even when the client probe failed.
    const bool running = probe_docker_daemon();
    return json{
        {"installed", client.installed}, {"version", optional_text(client.version)}, {"server_running", running}};
}

// This client never installs or starts system services: it says how to.
json docker_install(Ctx&, const Args&) {
    if (probe_docker_client().installed) return "Docker est déjà installé.";
    fail("Installe Docker avec le gestionnaire de paquets (paquet docker.io), puis clique « Revérifier ».");
}

json docker_desktop_start(Ctx&, const Args&) {
    if (probe_docker_daemon()) return "Docker est déjà en marche.";
    fail("Démon Docker arrêté — `sudo systemctl start docker`.");
}

}  // namespace

std::string docker_exit_status_text(std::uint32_t code) {
    if (code >= 0x80000000U) return fmt::format("exit code: 0x{:x}", code);
    return fmt::format("exit code: {}", code);
}

DockerRunResult run_docker(const std::vector<std::string>& args) {
    const auto done = run_client(args);
    if (!done.started) return {false, fmt::format("docker spawn failed: {}", done.spawn_error)};
    if (exited_cleanly(done)) return {true, decode_utf8_lossy(done.output)};
    std::string error(trim_ws(decode_utf8_lossy(done.error_output)));
    if (error.empty()) error = fmt::format("docker exit {}", status_text(done.status));
    return {false, std::move(error)};
}

std::string docker_output(const std::vector<std::string>& args) {
    auto result = run_docker(args);
    if (!result.ok) throw CommandError(std::move(result.text));
    return std::move(result.text);
}

DockerClientProbe probe_docker_client() {
    const auto done = run_client({"version", "--format", "{{.Client.Version}}"});
    if (!done.started) return {};
    // The client prints its own version first and then exits non-zero when
    // the daemon does not answer: it is installed all the same.
    const std::string version(trim_ws(decode_utf8_lossy(done.output)));
    if (!exited_cleanly(done) && version.empty()) return {};
    return {true, version.empty() ? std::nullopt : std::optional<std::string>(version)};
}

bool probe_docker_daemon() {
    const auto result = run_docker({"info", "--format", "{{.ServerVersion}}"});
    return result.ok && !trim_ws(result.text).empty();
}

std::optional<std::string> docker_socket_path() {
    const char* host = std::getenv("DOCKER_HOST");
    if (!host || !*host) return std::string(kDefaultSocket);
    const std::string_view value(host);
    if (!value.starts_with(kUnixScheme)) return std::nullopt;
    return std::string(value.substr(kUnixScheme.size()));
}

bool docker_socket_present() {
    const auto path = docker_socket_path();
    struct stat info {};
    return path && ::stat(path->c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

std::optional<std::string> docker_status_hint(bool installed, bool running, bool socket_present) {
    if (!installed) return "Docker introuvable dans le PATH.";
    if (running) return std::nullopt;
    if (socket_present) return "Docker installé, démon injoignable — vérifie qu'il est démarré.";
    return "Démon Docker arrêté — `sudo systemctl start docker`.";
}

void refuse_option_like(std::string_view value, std::string_view what) {
    if (trim_ws(value).starts_with('-')) fail("{} is invalid", what);
}

const ModuleDescriptor& docker_runner_module() {
    static constexpr CommandBinding kCommands[] = {
        {"docker_status", docker_status},
        {"docker_info", docker_info},
        {"docker_install", docker_install},
        {"docker_desktop_start", docker_desktop_start},
    };
    static constexpr ModuleDescriptor kModule{"docker_runner", kCommands};
    return kModule;
}

}  // namespace qzn

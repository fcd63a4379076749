#include "servers/docker_runner.hpp"

#include <signal.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>

#include "core/binding.hpp"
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

// A client run: its result, or the start error when it did not start.
struct ClientRun {
    bool started = true;
    std::string spawn_error;
    RunResult result;
    std::chrono::milliseconds time_limit{0};
};

// A pull, a save or a load moves whole images and takes as long as the
// engine and the network need; every other client call answers in seconds
// unless the engine hangs.
constexpr auto kImageTransferTimeLimit = std::chrono::hours(1);
constexpr auto kClientTimeLimit = std::chrono::minutes(2);
constexpr std::string_view kImageTransfers[] = {"pull", "save", "load", "commit", "run"};

std::chrono::milliseconds client_time_limit(const std::vector<std::string>& args) {
    const bool transfer = !args.empty() && std::find(std::begin(kImageTransfers), std::end(kImageTransfers),
                                                     args.front()) != std::end(kImageTransfers);
    return transfer ? kImageTransferTimeLimit : kClientTimeLimit;
}

ClientRun run_client(const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.emplace_back("docker");
    argv.insert(argv.end(), args.begin(), args.end());
    ClientRun run;
    run.time_limit = client_time_limit(args);
    try {
        run.result = run_program(argv, run.time_limit);
    } catch (const std::system_error& e) {
        run.started = false;
        run.spawn_error = e.code().message();
    }
    return run;
}

bool exited_cleanly(const ClientRun& run) {
    return !run.result.signal && run.result.exit_code == 0;
}

std::string status_text(const RunResult& result) {
    if (result.signal) {
        const int sig = *result.signal;
        const char* abbrev = ::sigabbrev_np(sig);
        return abbrev ? fmt::format("signal: {} (SIG{})", sig, abbrev) : fmt::format("signal: {}", sig);
    }
    return docker_exit_status_text(static_cast<std::uint32_t>(result.exit_code));
}

struct DockerStatus {
    bool installed = false;
    bool running = false;
    std::optional<std::string> version;
    std::string platform;
    bool socket_present = false;
    std::optional<std::string> hint;
};
constexpr std::string_view record_name(const DockerStatus*) {
    return "DockerStatus";
}
template <typename V, typename R>
requires same_record<R, DockerStatus>
void visit(V& v, R& r) {
    v.field("installed", r.installed);
    v.field("running", r.running);
    v.field("version", r.version);
    v.field("platform", r.platform);
    v.field("socket_present", r.socket_present);
    v.field("hint", r.hint);
}

struct DockerInfo {
    bool installed = false;
    std::optional<std::string> version;
    bool server_running = false;
};
constexpr std::string_view record_name(const DockerInfo*) {
    return "DockerInfo";
}
template <typename V, typename R>
requires same_record<R, DockerInfo>
void visit(V& v, R& r) {
    v.field("installed", r.installed);
    v.field("version", r.version);
    v.field("server_running", r.server_running);
}

DockerStatus docker_status(Ctx&, const Caller&, const NoArgs&) {
    const auto client = probe_docker_client();
    const bool running = client.installed && probe_docker_daemon();
    const bool socket_present = docker_socket_present();
    return {client.installed, running,        client.version,
            kPlatform,        socket_present, docker_status_hint(client.installed, running, socket_present)};
}

DockerInfo docker_info(Ctx&, const Caller&, const NoArgs&) {
    const auto client = probe_docker_client();
    // The daemon is asked even when the client probe failed.
    const bool running = probe_docker_daemon();
    return {client.installed, client.version, running};
}

// This client never installs or starts system services: it says how to.
std::string docker_install(Ctx&, const Caller&, const NoArgs&) {
    if (probe_docker_client().installed) return "Docker est déjà installé.";
    fail("Installe Docker avec le gestionnaire de paquets (paquet docker.io), puis clique « Revérifier ».");
}

std::string docker_desktop_start(Ctx&, const Caller&, const NoArgs&) {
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
    if (done.result.timed_out) {
        return {false, time_limit_text(args.empty() ? "docker" : "docker " + args.front(), done.time_limit)};
    }
    if (exited_cleanly(done)) return {true, decode_utf8_lossy(done.result.output)};
    std::string error(trim_ws(decode_utf8_lossy(done.result.error_output)));
    if (error.empty()) error = fmt::format("docker exit {}", status_text(done.result));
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
    const std::string version(trim_ws(decode_utf8_lossy(done.result.output)));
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
        {.name = "docker_status", .fn = bind<docker_status>()},
        {.name = "docker_info", .fn = bind<docker_info>()},
        {.name = "docker_install", .fn = bind<docker_install>()},
        {.name = "docker_desktop_start", .fn = bind<docker_desktop_start>()},
    };
    static constexpr ModuleDescriptor kModule{"docker_runner", kCommands};
    return kModule;
}

}  // namespace qzn

#pragma once
// The local Docker engine, reached only through the `docker` command-line
// client: `run_docker` is the one place that starts it, and every Docker
// command of the client goes through it. On top of it, the engine's own
// state: `docker_status`, `docker_info`, `docker_install` and
// `docker_desktop_start` (no arguments, no session, no database).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/module.hpp"

namespace qzn {

// What one client run gave: its standard output on success (decoded as
// UTF-8 with replacement, untrimmed), or the text shown to the user.
struct DockerRunResult {
    bool ok = false;
    std::string text;
};

// Runs `docker` with `args` (each one argument, no shell) and waits for it
// however long it takes. A non-zero exit answers the trimmed error output,
// or "docker exit {status}" when that is empty.
DockerRunResult run_docker(const std::vector<std::string>& args);

// The output of a successful run; fails with the runner's text otherwise.
std::string docker_output(const std::vector<std::string>& args);

// "exit code: N" (N in decimal, or 0x and lower-case hex from 0x80000000 on).
std::string docker_exit_status_text(std::uint32_t code);

// The client's version (trimmed; nothing when empty), or nothing at all when
// the client cannot be run.
struct DockerClientProbe {
    bool installed = false;
    std::optional<std::string> version;
};
DockerClientProbe probe_docker_client();
// Whether the daemon answers: `docker info` succeeds and prints a version.
bool probe_docker_daemon();

// The engine's socket: the unix socket named by DOCKER_HOST, else
// /var/run/docker.sock. Nothing for a DOCKER_HOST that is not a unix socket.
std::optional<std::string> docker_socket_path();
bool docker_socket_present();

// The sentence that tells the user what to do next (nothing when the daemon
// answers).
std::optional<std::string> docker_status_hint(bool installed, bool running, bool socket_present);

// Values that could be read by the client as one of its options are refused
// before it runs ("{what} is invalid").
void refuse_option_like(std::string_view value, std::string_view what);

const ModuleDescriptor& docker_runner_module();

}  // namespace qzn

#pragma once
// Starting one new detached container: command `docker_run` {opts}, and the
// same launch for the features that assemble their own options (the
// dedicated-server spawn). Both get the same argument list and answer.
#include <optional>
#include <string>
#include <vector>

#include "core/module.hpp"

namespace qzn {

class Args;

struct DockerRunEnv {
    std::string name;
    std::string value;
};

// Both sides are texts: "port" or "address:port" on the host.
struct DockerRunPort {
    std::string host;
    std::string container;
    std::optional<std::string> proto;  // "tcp" when not given
};

struct DockerRunVolume {
    std::string host;
    std::string mount;
};

struct DockerRunOpts {
    std::string image;
    std::optional<std::string> name;
    std::vector<DockerRunEnv> env;
    std::vector<DockerRunPort> ports;
    std::vector<DockerRunVolume> volumes;
    std::optional<std::string> restart;
};

// Reads the `opts` record (an object, or an array of its six values) with
// the argument errors of the bridge.
DockerRunOpts read_docker_run_opts(const Args& a, std::string_view key);

// The arguments of `docker run -d ...` in their fixed order; entries with a
// blank required part are left out. Fails with "image is empty", or with
// "{what} is invalid" for a value the client could read as an option.
std::vector<std::string> docker_run_arguments(const DockerRunOpts& opts);

// Starts the container and answers its id (the client's output, trimmed);
// fails with the validation texts above or the runner's text.
std::string launch_container(const DockerRunOpts& opts);

const ModuleDescriptor& docker_launch_module();

}  // namespace qzn

#pragma once
// Starting one new detached container: command `docker_run` {opts}, and the
// same launch for the features that assemble their own options (the
// dedicated-server spawn). Both get the same argument list and answer.
#include <optional>
#include <string>
#include <vector>

#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

class Args;

struct DockerRunEnv {
    std::string name;
    std::string value;
};
constexpr std::string_view record_name(const DockerRunEnv*) {
    return "DockerRunEnv";
}
template <typename V, typename R>
requires same_record<R, DockerRunEnv>
void visit(V& v, R& r) {
    v.field("name", r.name);
    v.field("value", r.value);
}

// Both sides are texts: "port" or "address:port" on the host.
struct DockerRunPort {
    std::string host;
    std::string container;
    std::optional<std::string> proto;  // "tcp" when not given
};
constexpr std::string_view record_name(const DockerRunPort*) {
    return "DockerRunPort";
}
template <typename V, typename R>
requires same_record<R, DockerRunPort>
void visit(V& v, R& r) {
    v.field("host", r.host);
    v.field("container", r.container);
    v.field("proto", r.proto);
}

struct DockerRunVolume {
    std::string host;
    std::string mount;
};
constexpr std::string_view record_name(const DockerRunVolume*) {
    return "DockerRunVolume";
}
template <typename V, typename R>
requires same_record<R, DockerRunVolume>
void visit(V& v, R& r) {
    v.field("host", r.host);
    v.field("mount", r.mount);
}

struct DockerRunOpts {
    std::string image;
    std::optional<std::string> name;
    std::vector<DockerRunEnv> env;
    std::vector<DockerRunPort> ports;
    std::vector<DockerRunVolume> volumes;
    std::optional<std::string> restart;
};
constexpr std::string_view record_name(const DockerRunOpts*) {
    return "DockerRunOpts";
}
template <typename V, typename R>
requires same_record<R, DockerRunOpts>
void visit(V& v, R& r) {
    v.field("image", r.image);
    v.field("name", r.name);
    v.field("env", r.env);
    v.field("ports", r.ports);
    v.field("volumes", r.volumes);
    v.field("restart", r.restart);
}

// Reads the `opts` record (an object, or an array of its six values) with
// the argument errors of the bridge.
DockerRunOpts read_docker_run_opts(const Args& a, std::string_view key);

// The same record as an argument field, read by read_docker_run_opts.
struct DockerRunOptsArg {
    DockerRunOpts value;
    using ts_form = DockerRunOpts;
    static DockerRunOptsArg read_arg(const Args& a, std::string_view key) { return {read_docker_run_opts(a, key)}; }
};

// The arguments of `docker run -d ...` in their fixed order; entries with a
// blank required part are left out. Fails with "image is empty", or with
// "{what} is invalid" for a value the client could read as an option.
std::vector<std::string> docker_run_arguments(const DockerRunOpts& opts);

// Starts the container and answers its id (the client's output, trimmed);
// fails with the validation texts above or the runner's text.
std::string launch_container(const DockerRunOpts& opts);

const ModuleDescriptor& docker_launch_module();

}  // namespace qzn

/*
 * Turns the options for a new container into the argument list of a detached docker run and passes
 * that list to the Docker client. The options arrive as JSON, RecordReader checks their shape
 * while they are read into a DockerRunOpts, and docker_run_arguments builds the list that
 * docker_output runs. Shape errors are reported against the argument's key. Value errors, such as
 * a blank image, are found while the list is built, so code that fills a DockerRunOpts itself
 * meets the same checks.
 */
#include "servers/docker_launch.hpp"

#include <array>

#include "core/args.hpp"
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "servers/docker_runner.hpp"

namespace qzn {

namespace {

// One record of the options: an object whose keys are the field names, or
// an array of exactly as many values in field order. Absent and null mean
// the same for an optional field; unknown keys are ignored.
class RecordReader {
public:
    // Both forms end up as one pointer per field in field order, so the readers below index by
    // position and need not know which form came. Only pointers into `value` are kept, so it must
    // outlive the reader.
    template <std::size_t N>
    RecordReader(const Args& a, std::string_view key, std::string_view record, const json& value,
                 const std::array<std::string_view, N>& fields)
        : args_(a), key_(key), names_(fields.begin(), fields.end()) {
        if (value.is_object()) {
            for (const auto name : fields) {
                const auto found = value.find(std::string(name));
                // A missing key is stored as a null pointer, a key holding JSON null as a pointer
                // to it. A required text then fails with "missing field" in the first case and
                // "invalid type" in the second.
                values_.push_back(found == value.end() ? nullptr : &*found);
            }
        } else if (value.is_array()) {
            // An array has no names to match, so even optional places must be filled: ["8080",
            // "80"] is refused for a port, ["8080", "80", null] is accepted.
            if (value.size() != N)
                args_.invalid(key_, fmt::format("invalid length {}, expected struct {} with {} elements", value.size(),
                                                record, N));
            for (const auto& item : value) values_.push_back(&item);
        } else {
            args_.invalid(key_, fmt::format("invalid type: {}, expected struct {}", describe_json(value), record));
        }
    }

    std::string text(std::size_t i) const {
        const json& v = required(i);
        if (!v.is_string()) wrong_type(v, "a string");
        return v.get<std::string>();
    }
    // A present value of the wrong type still fails through text(); a number is not treated as
    // absent.
    std::optional<std::string> opt_text(std::size_t i) const {
        if (!values_[i] || values_[i]->is_null()) return std::nullopt;
        return text(i);
    }
    // An empty array is fine, but an absent one is a missing field, so `env`, `ports` and
    // `volumes` must be sent even with nothing in them.
    const json& list(std::size_t i) const {
        const json& v = required(i);
        if (!v.is_array()) wrong_type(v, "a sequence");
        return v;
    }

private:
    // The dereference relies on invalid() not returning.
    const json& required(std::size_t i) const {
        if (!values_[i]) args_.invalid(key_, fmt::format("missing field `{}`", names_[i]));
        return *values_[i];
    }
    [[noreturn]] void wrong_type(const json& v, std::string_view expected) const {
        args_.invalid(key_, fmt::format("invalid type: {}, expected {}", describe_json(v), expected));
    }

    const Args& args_;
    std::string_view key_;
    std::vector<std::string_view> names_;
    std::vector<const json*> values_;
};

// Positions in these arrays are the indexes read_docker_run_opts uses and the value order of the
// array form, so moving an entry changes both.
constexpr std::array<std::string_view, 6> kOptsFields = {"image", "name", "env", "ports", "volumes", "restart"};
constexpr std::array<std::string_view, 2> kEnvFields = {"name", "value"};
constexpr std::array<std::string_view, 3> kPortFields = {"host", "container", "proto"};
constexpr std::array<std::string_view, 2> kVolumeFields = {"host", "mount"};

bool blank(std::string_view text) {
    return trim_ws(text).empty();
}

struct DockerRunArgs {
    DockerRunOptsArg opts;
};
constexpr std::string_view record_name(const DockerRunArgs*) {
    return "DockerRunArgs";
}
template <typename V, typename R>
requires same_record<R, DockerRunArgs>
void visit(V& v, R& r) {
    v.field("opts", r.opts);
}

std::string docker_run(Ctx&, const Caller&, const DockerRunArgs& r) {
    return launch_container(r.opts.value);
}

}  // namespace

// Nested readers share the outer key, so a fault inside an env, port or volume entry is reported
// against the whole argument. Reading stops at the first fault.
DockerRunOpts read_docker_run_opts(const Args& a, std::string_view key) {
    const RecordReader opts(a, key, "DockerRunOpts", a.value(key), kOptsFields);
    DockerRunOpts out;
    out.image = opts.text(0);
    out.name = opts.opt_text(1);
    for (const auto& item : opts.list(2)) {
        const RecordReader env(a, key, "DockerRunEnv", item, kEnvFields);
        out.env.push_back({env.text(0), env.text(1)});
    }
    for (const auto& item : opts.list(3)) {
        const RecordReader port(a, key, "DockerRunPort", item, kPortFields);
        out.ports.push_back({port.text(0), port.text(1), port.opt_text(2)});
    }
    for (const auto& item : opts.list(4)) {
        const RecordReader volume(a, key, "DockerRunVolume", item, kVolumeFields);
        out.volumes.push_back({volume.text(0), volume.text(1)});
    }
    out.restart = opts.opt_text(5);
    return out;
}

// An image "img" with one port 8080 to 80 and no proto gives: run, -d, -p, 8080:80/tcp, img.
std::vector<std::string> docker_run_arguments(const DockerRunOpts& opts) {
    if (blank(opts.image)) fail("image is empty");
    // Every value below reaches the client as one argument; those standing
    // where the client reads a positional value must not pass for an option.
    refuse_option_like(opts.image, "image");
    std::vector<std::string> args = {"run", "-d"};
    if (opts.name && !blank(*opts.name)) {
        refuse_option_like(*opts.name, "name");
        args.insert(args.end(), {"--name", std::string(trim_ws(*opts.name))});
    }
    // Joined with "=", the policy stays part of this one argument even if it starts with a dash.
    if (opts.restart && !opts.restart->empty()) args.push_back("--restart=" + *opts.restart);
    for (const auto& env : opts.env) {
        // Only the name decides whether an entry is kept. An empty value is passed as "NAME=",
        // which sets the variable to an empty text.
        if (blank(env.name)) continue;
        refuse_option_like(env.name, "env name");
        args.insert(args.end(), {"-e", std::string(trim_ws(env.name)) + "=" + env.value});
    }
    for (const auto& port : opts.ports) {
        if (blank(port.host) || blank(port.container)) continue;
        args.insert(args.end(), {"-p", fmt::format("{}:{}/{}", trim_ws(port.host), trim_ws(port.container),
                                                   port.proto.value_or("tcp"))});
    }
    for (const auto& volume : opts.volumes) {
        if (blank(volume.host) || blank(volume.mount)) continue;
        refuse_option_like(volume.host, "path");
        args.insert(args.end(), {"-v", fmt::format("{}:{}", trim_ws(volume.host), trim_ws(volume.mount))});
    }
    // The image must come last: docker run takes whatever follows it as the command to run inside
    // the container.
    args.emplace_back(trim_ws(opts.image));
    return args;
}

// The list is complete before the client starts, so refused options create no container.
std::string launch_container(const DockerRunOpts& opts) {
    return std::string(trim_ws(docker_output(docker_run_arguments(opts))));
}

const ModuleDescriptor& docker_launch_module() {
    static constexpr CommandBinding kCommands[] = {{.name = "docker_run", .fn = bind<docker_run>()}};
    static constexpr ModuleDescriptor kModule{"docker_launch", kCommands};
    return kModule;
}

}  // namespace qzn

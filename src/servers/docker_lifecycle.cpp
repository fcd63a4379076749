#include "servers/docker_lifecycle.hpp"

#include <string>

#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "servers/docker_runner.hpp"

namespace qzn {

namespace {

// The trimmed value; `empty_text` when nothing is left, "{what} is invalid"
// when the client could read it as an option.
std::string required_value(const std::string& value, const char* empty_text, std::string_view what) {
    const auto trimmed = trim_ws(value);
    if (trimmed.empty()) fail(empty_text);
    refuse_option_like(trimmed, what);
    return std::string(trimmed);
}

json docker_pull(Ctx&, const Args& a) {
    const auto image = a.str("image");
    required_value(image, "image name is empty", "image");
    // The reference goes to the client exactly as sent.
    return docker_output({"pull", image});
}

// Start, stop and remove pass the id as sent: an empty one is the client's
// to refuse.
json run_on_container(const Args& a, std::initializer_list<std::string> verb) {
    const auto id = a.str("id");
    refuse_option_like(id, "id");
    std::vector<std::string> args(verb);
    args.push_back(id);
    docker_output(args);
    return nullptr;
}

json docker_start(Ctx&, const Args& a) {
    return run_on_container(a, {"start"});
}

json docker_stop(Ctx&, const Args& a) {
    return run_on_container(a, {"stop"});
}

json docker_remove(Ctx&, const Args& a) {
    return run_on_container(a, {"rm", "-f"});
}

json docker_commit(Ctx&, const Args& a) {
    const auto container_arg = a.str("containerId");
    const auto image_arg = a.str("image");
    const auto tag_arg = a.str("tag");
    const auto container = required_value(container_arg, "container_id is empty", "container_id");
    auto reference = required_value(image_arg, "image is empty", "image");
    const auto tag = trim_ws(tag_arg);
    if (!tag.empty()) {
        refuse_option_like(tag, "tag");
        reference += ":" + std::string(tag);
    }
    return std::string(trim_ws(docker_output({"commit", container, reference})));
}

json docker_save_image(Ctx&, const Args& a) {
    const auto image_arg = a.str("image");
    const auto path_arg = a.str("path");
    const auto image = required_value(image_arg, "image is empty", "image");
    const auto path = required_value(path_arg, "path is empty", "path");
    docker_output({"save", "-o", path, image});
    return path;
}

json docker_load_image(Ctx&, const Args& a) {
    const auto path = required_value(a.str("path"), "path is empty", "path");
    return std::string(trim_ws(docker_output({"load", "-i", path})));
}

}  // namespace

const ModuleDescriptor& docker_lifecycle_module() {
    static constexpr CommandBinding kCommands[] = {
        {"docker_pull", docker_pull},
        {"docker_start", docker_start},
        {"docker_stop", docker_stop},
        {"docker_remove", docker_remove},
        {"docker_commit", docker_commit},
        {"docker_save_image", docker_save_image},
        {"docker_load_image", docker_load_image},
    };
    static constexpr ModuleDescriptor kModule{"docker_lifecycle", kCommands};
    return kModule;
}

}  // namespace qzn

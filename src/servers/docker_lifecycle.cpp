#include "servers/docker_lifecycle.hpp"

#include <filesystem>
#include <string>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "platform/app_paths.hpp"
#include "platform/desktop_host.hpp"
#include "platform/file_read.hpp"
#include "platform/file_scope.hpp"
#include "platform/new_file.hpp"
#include "servers/docker_runner.hpp"

namespace qzn {

namespace {

namespace fs = std::filesystem;

constexpr const char* kPathNotPicked = "Chemin non autorisé : choisis le fichier depuis l'application.";
constexpr const char* kPathNotPickedNoWindow =
    "Chemin non autorisé : sans fenêtre, donne seulement un nom de fichier, il sera écrit dans le dossier des exports "
    "de l'application.";
constexpr const char* kControlCharacterInName = "Nom de fichier refusé : il contient un caractère de contrôle.";
constexpr const char* kNameTooLong = "Nom de fichier trop long : {} octets au plus.";
constexpr const char* kExportNamesTaken =
    "Ce nom et ses variantes numérotées sont déjà pris dans le dossier des exports : choisis-en un autre.";
constexpr const char* kExportsFolderUnwritable = "Écriture impossible dans le dossier des exports : {}";
// Past "name (1000).tar" the folder is full of one name: the user is asked
// for another rather than the folder searched on.
constexpr int kExportNameTries = 1000;

// The trimmed value; `empty_text` when nothing is left, "{what} is invalid"
// when the client could read it as an option.
std::string required_value(const std::string& value, const char* empty_text, std::string_view what) {
    const auto trimmed = trim_ws(value);
    if (trimmed.empty()) fail(empty_text);
    refuse_option_like(trimmed, what);
    return std::string(trimmed);
}

struct DockerImageArgs {
    std::string image;
};
constexpr std::string_view record_name(const DockerImageArgs*) {
    return "DockerImageArgs";
}
template <typename V, typename R>
requires same_record<R, DockerImageArgs>
void visit(V& v, R& r) {
    v.field("image", r.image);
}

struct DockerContainerArgs {
    std::string id;
};
constexpr std::string_view record_name(const DockerContainerArgs*) {
    return "DockerContainerArgs";
}
template <typename V, typename R>
requires same_record<R, DockerContainerArgs>
void visit(V& v, R& r) {
    v.field("id", r.id);
}

struct DockerCommitArgs {
    std::string container_id;
    std::string image;
    std::string tag;
};
constexpr std::string_view record_name(const DockerCommitArgs*) {
    return "DockerCommitArgs";
}
template <typename V, typename R>
requires same_record<R, DockerCommitArgs>
void visit(V& v, R& r) {
    v.field("containerId", r.container_id);
    v.field("image", r.image);
    v.field("tag", r.tag);
}

struct DockerSaveImageArgs {
    std::string image;
    std::string path;
};
constexpr std::string_view record_name(const DockerSaveImageArgs*) {
    return "DockerSaveImageArgs";
}
template <typename V, typename R>
requires same_record<R, DockerSaveImageArgs>
void visit(V& v, R& r) {
    v.field("image", r.image);
    v.field("path", r.path);
}

struct DockerPathArgs {
    std::string path;
};
constexpr std::string_view record_name(const DockerPathArgs*) {
    return "DockerPathArgs";
}
template <typename V, typename R>
requires same_record<R, DockerPathArgs>
void visit(V& v, R& r) {
    v.field("path", r.path);
}

std::string docker_pull(Ctx&, const Caller&, const DockerImageArgs& r) {
    required_value(r.image, "image name is empty", "image");
    // The reference goes to the client exactly as sent.
    return docker_output({"pull", r.image});
}

// Start, stop and remove pass the id as sent: an empty one is the client's
// to refuse.
Nothing run_on_container(const std::string& id, std::initializer_list<std::string> verb) {
    refuse_option_like(id, "id");
    std::vector<std::string> args(verb);
    args.push_back(id);
    docker_output(args);
    return nullptr;
}

Nothing docker_start(Ctx&, const Caller&, const DockerContainerArgs& r) {
    return run_on_container(r.id, {"start"});
}

Nothing docker_stop(Ctx&, const Caller&, const DockerContainerArgs& r) {
    return run_on_container(r.id, {"stop"});
}

Nothing docker_remove(Ctx&, const Caller&, const DockerContainerArgs& r) {
    return run_on_container(r.id, {"rm", "-f"});
}

std::string docker_commit(Ctx&, const Caller&, const DockerCommitArgs& r) {
    const auto container = required_value(r.container_id, "container_id is empty", "container_id");
    auto reference = required_value(r.image, "image is empty", "image");
    const auto tag = trim_ws(r.tag);
    if (!tag.empty()) {
        refuse_option_like(tag, "tag");
        reference += ":" + std::string(tag);
    }
    return std::string(trim_ws(docker_output({"commit", container, reference})));
}

// Where an archive named without a folder is written: the save dialog
// cannot open without a window, and the screen's own name must still lead
// somewhere the user can find.
fs::path exports_folder() {
    return paths::data_dir() / "exports";
}

// A path the file system would take otherwise than it reads: a NUL would
// cut it short (the client would write elsewhere than the answer says),
// another control character hides in every listing, and a file name past the
// file system's bound is refused by it.
void refuse_unusable_path(const std::string& path, const fs::path& folder) {
    if (platform::has_control_character(path)) fail(kControlCharacterInName);
    const std::size_t max_bytes = platform::max_file_name_bytes(folder);
    if (fs::path(path).filename().string().size() > max_bytes) fail(kNameTooLong, max_bytes);
}

// A bare file name lands in the exports folder, under the first of it and
// its numbered names ("name (2).tar"…) that nothing has there yet: a second
// snapshot of one day, or another image whose default name comes out the
// same, never replaces an earlier archive, which may be its only copy. The
// name is taken by creating the file, so two exports at once get two names.
fs::path reserve_export_file(const std::string& name) {
    if (name == "." || name == "..") fail("path is invalid");
    const fs::path folder = exports_folder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    refuse_unusable_path(name, folder);
    // A folder or a pipe of that very name is refused as before; a file of
    // that name is kept and the export goes under the next free name.
    const auto type = fs::symlink_status(folder / name, ec).type();
    if (type != fs::file_type::not_found && type != fs::file_type::regular && type != fs::file_type::symlink) {
        fail("{}", platform::kNotAFile);
    }
    const auto reserved = platform::reserve_new_file(folder, name, kExportNameTries);
    if (reserved.path) return *reserved.path;
    if (reserved.error != 0) fail(kExportsFolderUnwritable, platform::error_text(reserved.error));
    fail(kExportNamesTaken);
}

// The archive goes where the page may write, as every other writer's file:
// a path the user chose in the save dialog (or in the application's folder)
// is written as chosen, the dialog having asked before replacing anything;
// a bare name goes to the exports folder under a name of its own. An
// existing path is overwritten only when it is a plain file: the client
// would wait on a pipe for its whole time limit. The answer is the file
// written, which the screen shows.
std::string docker_save_image(Ctx& ctx, const Caller&, const DockerSaveImageArgs& r) {
    const auto image = required_value(r.image, "image is empty", "image");
    const auto given = required_value(r.path, "path is empty", "path");
    if (given.find('/') == std::string::npos) {
        const auto path = reserve_export_file(given).string();
        try {
            docker_output({"save", "-o", path, image});
        } catch (...) {
            // The empty file only held the name.
            std::error_code ignored;
            fs::remove(path, ignored);
            throw;
        }
        return path;
    }
    const fs::path chosen(given);
    refuse_unusable_path(given, chosen.parent_path());
    if (!ctx.state<FileScope>().permits(given, false)) {
        fail(ctx.runtime().states.find<DesktopHost>() ? kPathNotPicked : kPathNotPickedNoWindow);
    }
    std::error_code ec;
    const auto type = fs::status(chosen, ec).type();
    if (type != fs::file_type::not_found && type != fs::file_type::regular) fail("{}", platform::kNotAFile);
    docker_output({"save", "-o", given, image});
    return given;
}

// The client is handed only a regular file of a disk: a pipe or a device
// would hold the call, and the worker running it, for the whole hour the
// load is allowed.
std::string docker_load_image(Ctx&, const Caller&, const DockerPathArgs& r) {
    const auto path = required_value(r.path, "path is empty", "path");
    const auto fault = platform::open_regular_file(path).fault;
    if (fault == platform::FileFault::Folder || fault == platform::FileFault::NotAFile) {
        fail("{}", platform::kNotAFile);
    }
    return std::string(trim_ws(docker_output({"load", "-i", path})));
}

}  // namespace

const ModuleDescriptor& docker_lifecycle_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "docker_pull", .fn = bind<docker_pull>()},
        {.name = "docker_start", .fn = bind<docker_start>()},
        {.name = "docker_stop", .fn = bind<docker_stop>()},
        {.name = "docker_remove", .fn = bind<docker_remove>()},
        {.name = "docker_commit", .fn = bind<docker_commit>()},
        {.name = "docker_save_image", .fn = bind<docker_save_image>()},
        {.name = "docker_load_image", .fn = bind<docker_load_image>()},
    };
    static constexpr ModuleDescriptor kModule{"docker_lifecycle", kCommands};
    return kModule;
}

}  // namespace qzn

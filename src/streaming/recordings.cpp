#include "streaming/recordings.hpp"

#include <sys/stat.h>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "platform/child_process.hpp"
#include "platform/file_read.hpp"
#include "platform/file_scope.hpp"
#include "streaming/encoder.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPathNotPicked = "Chemin non autorisé : choisis le fichier depuis l'application.";

// The most recent recording of this run, or null before the first.
std::optional<std::string> stream_get_output_path(Ctx& ctx, const Caller&, const NoArgs&) {
    auto& manager = ctx.state<StreamingManager>();
    std::lock_guard lock(manager.last_output_mutex);
    if (manager.last_output_broken) fail("lock_error");
    if (manager.last_output_path.empty()) return std::nullopt;
    return manager.last_output_path;
}

struct StreamOpenFolderArgs {
    std::string file_path;
};
constexpr std::string_view record_name(const StreamOpenFolderArgs*) {
    return "StreamOpenFolderArgs";
}
template <typename V, typename R>
requires same_record<R, StreamOpenFolderArgs>
void visit(V& v, R& r) {
    v.field("filePath", r.file_path);
}

// The folder that holds `file_path` (the path itself when it has no parent).
// Only a folder is handed to the desktop: the opener would run a file with
// its default application.
Nothing stream_open_folder(Ctx&, const Caller&, const StreamOpenFolderArgs& r) {
    const fs::path file = r.file_path;
    const fs::path folder = file.has_relative_path() && file.has_parent_path() ? file.parent_path() : file;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        fail("open_folder: {} n'est pas un dossier", folder.string());
    }
    try {
        open_with_desktop(folder.string());
    } catch (const std::system_error& e) {
        fail("open_folder: {}", spawn_error_text(e));
    }
    return nullptr;
}

}  // namespace

fs::path page_recordings_dir(Ctx& ctx) {
    auto folder = recordings_dir();
    ctx.state<FileScope>().allow_tree(folder);
    return folder;
}

void require_page_path(Ctx& ctx, const std::string& path, PagePath use) {
    const auto recordings = canonical_path(page_recordings_dir(ctx));
    // A line break would end a line of a concat list or a playlist early.
    if (path.find_first_of("\r\n") != std::string::npos) fail(kPathNotPicked);
    if (!ctx.state<FileScope>().permits(path, use == PagePath::Input)) fail(kPathNotPicked);
    if (use == PagePath::Input) {
        // The encoder would wait on a pipe until its time limit, and read a
        // device or a kernel view without end: only a regular file goes in.
        if (const auto fault = platform::open_regular_file(path).fault;
            fault == platform::FileFault::Folder || fault == platform::FileFault::NotAFile) {
            fail("{}", platform::kNotAFile);
        }
        return;
    }
    // ffmpeg overwrites its output: only files of the recordings folder may
    // be replaced, anything else must be a new file.
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return;
    const auto resolved = canonical_path(path);
    if (!resolved || !recordings || !is_within(*resolved, *recordings) || !fs::is_regular_file(*resolved, ec)) {
        fail(kPathNotPicked);
    }
}

const ModuleDescriptor& recordings_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "stream_get_output_path", .fn = bind<stream_get_output_path>(), .needs = Needs::None},
        {.name = "stream_open_folder", .fn = bind<stream_open_folder>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"recordings", kCommands};
    return kModule;
}

}  // namespace qzn

/*
 * Keeps the editor's projects as folders on disk, each described by a meta.json, and serves the
 * commands that list, create, delete, read, write, export and index them. An id becomes a folder
 * through project_dir, and a relative path is first checked as text, then opened beneath the
 * project folder so that links cannot lead out. Walks and exports apply the same rule to each
 * entry and track the folders they are inside, which stops link loops. Reads inside a project go
 * through one routine that accepts only plain UTF-8 files. Internal readers turn failures into
 * "nothing", while the file commands report them as command errors.
 */
#include "games/editor_workspace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "core/args.hpp"
#include "core/binding.hpp"
#include "core/errors.hpp"
#include "core/random.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "platform/app_paths.hpp"
#include "platform/folder_beneath.hpp"

namespace qzn {

namespace fs = std::filesystem;

// The meta file of a project, and the project as the commands give it.
constexpr std::string_view record_name(const EditorProjectMeta*) {
    return "EditorProjectMeta";
}
// These keys are also those of meta.json, and read_project_meta requires all of them with their
// types. Renaming one here alone would make freshly written projects disappear from the list.
template <typename V, typename R>
requires same_record<R, EditorProjectMeta>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("name", r.name);
    v.field("kind", r.kind);
    v.field("created_at", r.created_at);
    v.field("updated_at", r.updated_at);
}

namespace {

// The backslash counts on every system, so "a\..\b" is split into its parts and its ".." is seen.
bool is_separator(char c) {
    return c == '/' || c == '\\';
}

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// One to 64 ASCII letters, digits, hyphens or underscores. Without dots and separators an id is
// always a single folder name and can never be "..".
bool valid_project_id(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(),
                       [](char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '-' || c == '_'; });
}

// A drive designator: one ASCII letter and a colon.
bool starts_with_drive(std::string_view p) {
    return p.size() >= 2 && is_ascii_letter(p[0]) && p[1] == ':';
}

std::vector<std::string_view> split_components(std::string_view p) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The loop runs one step past the end so that the last part is taken too. Empty parts are
    // dropped: "a//b/" gives "a" and "b".
    for (std::size_t i = 0; i <= p.size(); ++i) {
        if (i == p.size() || is_separator(p[i])) {
            if (i > start) parts.push_back(p.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Component-wise: `inner` is `outer` or lies below it.
bool path_within(const fs::path& outer, const fs::path& inner) {
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty() && std::next(o) == outer.end()) return true;  // trailing separator
        if (i == inner.end() || *o != *i) return false;
    }
    return true;
}

// Reads the current errno, so it has to be called before any other call that may change it.
std::string errno_text() {
    return std::strerror(errno);
}

bool is_folder(const fs::directory_entry& entry) {
    std::error_code ec;
    // An entry that cannot be examined counts as no folder.
    return entry.is_directory(ec);  // follows links
}

// The entries of a folder in the order the system gives them; entries that
// fail to read are skipped. Nothing when the folder cannot be listed.
std::optional<std::vector<fs::directory_entry>> list_folder(const fs::path& folder, std::string& error) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // An empty folder gives an empty list, a folder that cannot be opened gives nothing plus the
    // error text. The walk treats both alike, but the export fails on the second.
    if (ec) {
        error = ec.message();
        return std::nullopt;
    }
    std::vector<fs::directory_entry> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        entries.push_back(*it);
    }
    return entries;
}

// The folder's identity, to recognise a link that leads back up the path.
std::optional<fs::path> canonical_of(const fs::path& p) {
    std::error_code ec;
    auto c = fs::canonical(p, ec);
    // A dangling link has no canonical path; callers that meet one while walking skip the entry.
    if (ec) return std::nullopt;
    return c;
}

// The path of `target` below the project folder, as the opens beneath the
// folder take it ("." for the folder itself).
std::string relative_to_project(const fs::path& project, const fs::path& target) {
    // Works on the text of the paths alone, so `target` must be built from the same `project`
    // path.
    return target.lexically_relative(project).generic_string();
}

// Whether a listed entry stays inside the walked folder once its links are
// followed; one that leads out is left out of walks and copies.
bool entry_stays_inside(int root_fd, const fs::path& root, const fs::directory_entry& entry) {
    return platform::stays_beneath(root_fd, relative_to_project(root, entry.path()));
}

// Adds the files below `folder` to `out`, named relative to `root`, depth first. `ancestors` holds
// the canonical paths of the folders being walked, the current one last. A folder that cannot be
// listed adds nothing and does not stop the rest.
void walk_files(int root_fd, const fs::path& root, const fs::path& folder, std::vector<std::string>& out,
                std::vector<fs::path>& ancestors) {
    std::string error;
    auto entries = list_folder(folder, error);
    if (!entries) return;
    for (const auto& entry : *entries) {
        if (!entry_stays_inside(root_fd, root, entry)) continue;
        if (is_folder(entry)) {
            auto identity = canonical_of(entry.path());
            // A link "a/back" to the project folder resolves to a path already in `ancestors`, so
            // it is not entered and the recursion ends.
            if (!identity || std::find(ancestors.begin(), ancestors.end(), *identity) != ancestors.end()) continue;
            ancestors.push_back(*identity);
            walk_files(root_fd, root, entry.path(), out, ancestors);
            // Only the current path is remembered. A folder reached through two sibling links is
            // therefore listed under both names.
            ancestors.pop_back();
            continue;
        }
        // Left out at every depth, so the listing, the charter check and the function index do not
        // see it. Folders were handled above, so one of this name is still walked.
        if (entry.path().filename() == "meta.json") continue;
        std::string listed = entry.path().lexically_relative(root).generic_string();
        if (!is_valid_utf8(listed)) continue;
        std::replace(listed.begin(), listed.end(), '\\', '/');
        out.push_back(std::move(listed));
    }
}

// A file of the project opened beneath its folder, or the errno of the
// failure. A link that leads out of the folder fails the command with
// "path_outside_project".
struct ProjectFile {
    UniqueFd fd;
    // The saved errno, 0 when `fd` is valid.
    int error = 0;
};

// Opens the project folder first and then the target relative to that descriptor, so the lookup
// starts from the folder really opened. `mode` matters only when the flags include O_CREAT.
// Failures other than a path leading out are returned, so each caller can word its own message.
ProjectFile open_in_project(const fs::path& project, const fs::path& target, int flags, mode_t mode = 0) {
    const UniqueFd folder = platform::open_folder(project);
    if (!folder.valid()) return {UniqueFd(), errno};
    UniqueFd fd = platform::open_beneath(folder.get(), relative_to_project(project, target), flags, mode);
    if (fd.valid()) return {std::move(fd), 0};
    // Copied at once, because later calls may overwrite errno.
    const int error = errno;
    if (error == EXDEV) fail("path_outside_project");
    return {UniqueFd(), error};
}

// The whole of an open file as UTF-8 text; only plain files read (a folder
// fails with the system's text for one).
std::optional<std::string> read_utf8_descriptor(int fd, std::string& error) {
    struct stat info {};
    // Asks the descriptor, not the path, so the file examined is the one read.
    if (::fstat(fd, &info) != 0) {
        error = errno_text();
        return std::nullopt;
    }
    if (S_ISDIR(info.st_mode)) {
        error = std::strerror(EISDIR);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) break;
        // A signal interrupted the read before any data came; it is tried again.
        if (errno == EINTR) continue;
        error = errno_text();
        return std::nullopt;
    }
    // Checked on the whole text, because a character of several bytes can straddle two 64 KiB
    // reads.
    if (!is_valid_utf8(text)) {
        error = "stream did not contain valid UTF-8";
        return std::nullopt;
    }
    return text;
}

// A file of the project as text. A pipe or a device would hold the
// dispatching thread forever (or never end): the entry is looked at through
// a descriptor that opens nothing, and only a plain file or a folder is then
// opened, the same one (checked by its identity).
std::optional<std::string> read_project_text(const fs::path& project, const fs::path& target, std::string& error) {
    const auto probe = open_in_project(project, target, O_PATH);
    struct stat seen {};
    if (!probe.fd.valid() || ::fstat(probe.fd.get(), &seen) != 0) {
        // With a valid probe it was fstat that failed and errno is its own; otherwise the open's
        // saved error applies.
        error = std::strerror(probe.fd.valid() ? errno : probe.error);
        return std::nullopt;
    }
    // Folders pass here so that the reader below can answer with the system's own text for them.
    if (!S_ISREG(seen.st_mode) && !S_ISDIR(seen.st_mode)) {
        error = "not a regular file";
        return std::nullopt;
    }
    // O_NONBLOCK covers an entry replaced by a pipe since the probe: the open returns at once, and
    // the identity test then refuses it.
    const auto opened = open_in_project(project, target, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    struct stat now {};
    if (!opened.fd.valid()) {
        error = std::strerror(opened.error);
        return std::nullopt;
    }
    // Device and inode together identify a file. The probe is still open, so its inode number
    // cannot be given to another file in the meantime.
    if (::fstat(opened.fd.get(), &now) != 0 || now.st_dev != seen.st_dev || now.st_ino != seen.st_ino) {
        error = "file changed while opened";
        return std::nullopt;
    }
    return read_utf8_descriptor(opened.fd.get(), error);
}

std::uint64_t now_ns() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    // A clock set before 1970 gives 0 instead of wrapping to a huge number.
    return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
}

// The letter p, the time in hexadecimal, then 32 random bits in hexadecimal. That is at most 1 +
// 16 + 8 = 25 characters, all of them accepted by valid_project_id. The random part keeps apart
// two projects made at the same clock reading.
std::string new_project_id() {
    const auto random = static_cast<std::uint32_t>(secure_random_below(std::uint64_t{1} << 32));
    return fmt::format("p{:x}{:x}", now_ns(), random);
}

// Creates or truncates a file of the project and writes the content, with
// its missing folders; nothing is written through a link that leads out of
// the project. Failures are "{code}: {e}" (and "mkdir_failed: {e}").
void write_project_text(const fs::path& project, const fs::path& target, std::string_view content,
                        std::string_view code) {
    std::error_code ec;
    // The folder must exist before it can be opened as the base for what follows. One that already
    // exists is no error.
    fs::create_directories(project, ec);
    if (ec) fail("mkdir_failed: {}", ec.message());
    const std::string relative = relative_to_project(project, target);
    // For "a/b/c.txt" this is "a/b"; for "c.txt" it is empty and there is no folder to make.
    const std::string parent = fs::path(relative).parent_path().generic_string();
    if (!parent.empty()) {
        const UniqueFd folder = platform::open_folder(project);
        const int made = folder.valid() ? platform::make_folders_beneath(folder.get(), parent) : errno;
        if (made == EXDEV) fail("path_outside_project");
        if (made != 0) fail("mkdir_failed: {}", std::strerror(made));
    }
    // A pipe without a reader fails at once instead of holding the thread.
    const auto file = open_in_project(project, target, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_NONBLOCK, 0666);
    if (!file.fd.valid()) fail("{}: {}", code, std::strerror(file.error));
    std::size_t written = 0;
    while (written < content.size()) {
        // A write may take only part of the bytes, so `written` moves on by what was accepted. A
        // result of 0 counts as a failure, otherwise the loop could turn forever. Empty content
        // skips the loop and leaves an empty file.
        const ssize_t n = ::write(file.fd.get(), content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("{}: {}", code, errno_text());
        written += static_cast<std::size_t>(n);
    }
}

// ---- arguments --------------------------------------------------------------

// A project id argument, checked as it is read: a bad id is refused before
// the arguments after it are read.
struct ProjectFolder {
    fs::path folder;

    using ts_form = std::string;
    // The handler receives only the resolved folder. Its existence is not checked here, so each
    // handler decides what a missing project means.
    static ProjectFolder read_arg(const Args& a, std::string_view key) {
        return ProjectFolder{project_dir(a.str(key))};
    }
};

// A path inside a project, checked as it is read (the same refusals as when
// it is resolved against the project folder), so a bad path is refused
// before the content is read.
struct ProjectPath {
    std::string text;

    using ts_form = std::string;
    static ProjectPath read_arg(const Args& a, std::string_view key) {
        // Resolved against an empty folder only to trigger the refusals. The text is kept, and the
        // handler resolves it again against the real project.
        ProjectPath path{a.str(key)};
        (void)resolve_project_path(fs::path(), path.text);
        return path;
    }
};

struct ProjectCreateArgs {
    std::string name;
    std::string kind;
};
constexpr std::string_view record_name(const ProjectCreateArgs*) {
    return "EditorProjectCreateArgs";
}
template <typename V, typename R>
requires same_record<R, ProjectCreateArgs>
void visit(V& v, R& r) {
    v.field("name", r.name);
    v.field("kind", r.kind);
}

// The "id" key is read straight into a folder, so commands taking this record never handle an
// unchecked id.
struct ProjectArgs {
    ProjectFolder project;
};
constexpr std::string_view record_name(const ProjectArgs*) {
    return "EditorProjectArgs";
}
template <typename V, typename R>
requires same_record<R, ProjectArgs>
void visit(V& v, R& r) {
    v.field("id", r.project);
}

struct FileReadArgs {
    ProjectFolder project;
    ProjectPath rel;
};
constexpr std::string_view record_name(const FileReadArgs*) {
    return "EditorFileReadArgs";
}
template <typename V, typename R>
requires same_record<R, FileReadArgs>
void visit(V& v, R& r) {
    v.field("id", r.project);
    v.field("rel", r.rel);
}

// The order of the fields below is the order of the refusals: id, path, then content.
struct FileWriteArgs {
    ProjectFolder project;
    ProjectPath rel;
    std::string content;
};
constexpr std::string_view record_name(const FileWriteArgs*) {
    return "EditorFileWriteArgs";
}
template <typename V, typename R>
requires same_record<R, FileWriteArgs>
void visit(V& v, R& r) {
    v.field("id", r.project);
    v.field("rel", r.rel);
    v.field("content", r.content);
}

// The id stays plain text because the export falls back on it for the folder's name, so the
// handler validates it itself.
struct ProjectExportArgs {
    std::string id;
    std::string dest;
};
constexpr std::string_view record_name(const ProjectExportArgs*) {
    return "EditorProjectExportArgs";
}
template <typename V, typename R>
requires same_record<R, ProjectExportArgs>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("dest", r.dest);
}

// ---- projects ---------------------------------------------------------

std::vector<EditorProjectMeta> editor_project_list(Ctx&, const Caller&, const NoArgs&) {
    const fs::path root = projects_root();
    std::string error;
    auto entries = list_folder(root, error);
    std::vector<EditorProjectMeta> metas;
    for (const auto& entry : entries.value_or(std::vector<fs::directory_entry>{})) {
        if (!is_folder(entry)) continue;
        if (auto meta = read_project_meta(entry.path())) metas.push_back(std::move(*meta));
    }
    // Latest change first; the stable sort leaves projects with equal times in the order they were
    // listed.
    std::stable_sort(metas.begin(), metas.end(),
                     [](const auto& x, const auto& y) { return x.updated_at > y.updated_at; });
    return metas;
}

EditorProjectMeta editor_project_create(Ctx&, const Caller&, const ProjectCreateArgs& r) {
    const std::string& name_arg = r.name;
    const std::string& kind = r.kind;
    const fs::path folder = project_dir(new_project_id());
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) fail("mkdir_failed: {}", ec.message());
    EditorProjectMeta meta;
    // Taken from the folder made above, so the stored id and the folder name agree from the start.
    meta.id = folder.filename().string();
    const auto trimmed = trim_ws(name_arg);
    // A name of white space only becomes "Projet sans nom". The kind is stored as received.
    meta.name = trimmed.empty() ? std::string("Projet sans nom") : std::string(trimmed);
    meta.kind = kind;
    meta.created_at = meta.updated_at = editor_now_ms();
    write_project_meta(folder, meta);
    return meta;
}

Nothing editor_project_delete(Ctx&, const Caller&, const ProjectArgs& r) {
    const fs::path& folder = r.project.folder;
    // project_dir already builds the folder below the projects root; this test keeps the rule next
    // to the removal, should the way folders are built change.
    if (!path_within(projects_root(), folder)) fail("path_outside_projects_root");
    // Only a folder with a readable meta file is removed. Anything else succeeds without touching
    // the disk, so deleting the same project twice is not an error.
    if (!read_project_meta(folder)) return nullptr;
    std::error_code ec;
    // Links met inside the tree are removed themselves; the files they point to stay.
    fs::remove_all(folder, ec);
    if (ec) fail("delete_failed: {}", ec.message());
    return nullptr;
}

// ---- files --------------------------------------------------------------

std::vector<std::string> editor_file_list(Ctx&, const Caller&, const ProjectArgs& r) {
    return sorted_project_files(r.project.folder);
}

// An empty path or "." resolves to the project folder itself, which is then refused as a directory
// with "read_failed".
std::string editor_file_read(Ctx&, const Caller&, const FileReadArgs& r) {
    const fs::path& folder = r.project.folder;
    const fs::path target = resolve_project_path(folder, r.rel.text);
    std::string error;
    auto text = read_project_text(folder, target, error);
    if (!text) fail("read_failed: {}", error);
    return *text;
}

Nothing editor_file_write(Ctx&, const Caller&, const FileWriteArgs& r) {
    const fs::path& folder = r.project.folder;
    const fs::path target = resolve_project_path(folder, r.rel.text);
    const std::string& content = r.content;
    // The content goes first, so the change time moves only after a successful write. Missing
    // folders on the way are created by this call.
    write_project_text(folder, target, content, "write_failed");
    // Touching the meta file only informs the project list: its failure is
    // not the write's.
    if (auto meta = read_project_meta(folder)) {
        meta->updated_at = editor_now_ms();
        try {
            write_project_meta(folder, *meta);
        } catch (const std::exception&) {
        }
    }
    return nullptr;
}

// ---- export -----------------------------------------------------------------

// The tree below `source` (inside the project folder `root`, opened as
// `root_fd`) copied into `target`; entries whose links lead out of the
// project are not copied.
void copy_project_tree(int root_fd, const fs::path& root, const fs::path& source, const fs::path& target,
                       std::vector<fs::path>& ancestors) {
    std::string error;
    auto entries = list_folder(source, error);
    if (!entries) fail("read_dir_failed: {}", error);
    for (const auto& entry : *entries) {
        if (!entry_stays_inside(root_fd, root, entry)) continue;
        const std::string name = entry.path().filename().string();
        if (!is_valid_utf8(name)) continue;
        const fs::path to = target / name;
        std::error_code ec;
        if (is_folder(entry)) {
            auto identity = canonical_of(entry.path());
            if (!identity || std::find(ancestors.begin(), ancestors.end(), *identity) != ancestors.end()) continue;
            // Made before its content is copied, so empty folders are exported too.
            fs::create_directories(to, ec);
            if (ec) fail("mkdir_failed: {}", ec.message());
            ancestors.push_back(*identity);
            copy_project_tree(root_fd, root, entry.path(), to, ancestors);
            ancestors.pop_back();
            continue;
        }
        if (name == "meta.json") continue;
        // Links are followed, so one that stays inside the project arrives as an ordinary file. A
        // second export overwrites files of the same name but does not remove those the project no
        // longer has.
        fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing, ec);
        if (ec) fail("copy_failed: {}", ec.message());
    }
}

std::string editor_project_export(Ctx&, const Caller&, const ProjectExportArgs& r) {
    const std::string& id = r.id;
    const std::string& dest_arg = r.dest;
    const fs::path folder = project_dir(id);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) fail("project_not_found");
    if (dest_arg.empty() || dest_arg.front() != '/') fail("dest_must_be_absolute");
    const fs::path dest(dest_arg);
    if (!fs::is_directory(dest, ec)) fail("dest_must_be_directory");
    // A copy into the project itself would copy its own output again.
    const auto project_identity = canonical_of(folder);
    const auto dest_identity = canonical_of(dest);
    // Canonical paths are compared, so a destination that reaches the project through a link is
    // refused too, as is the project folder itself.
    if (project_identity && dest_identity && path_within(*project_identity, *dest_identity)) {
        fail("dest_inside_project");
    }
    const auto meta = read_project_meta(folder);
    // Named after the project, or after its id when the meta file cannot be read.
    const fs::path target = dest / export_folder_name(meta ? meta->name : id);
    fs::create_directories(target, ec);
    if (ec) fail("mkdir_failed: {}", ec.message());
    std::vector<fs::path> ancestors;
    // Starts the list with the project itself, so a link back to its top is not copied into
    // itself.
    if (project_identity) ancestors.push_back(*project_identity);
    const UniqueFd root = platform::open_folder(folder);
    if (!root.valid()) fail("read_dir_failed: {}", errno_text());
    copy_project_tree(root.get(), folder, folder, target, ancestors);
    std::string shown;
    for (char32_t c : utf8_characters(target.string())) shown += utf8_of(c);
    return shown;
}

// ---- functions index ----------------------------------------------------------

bool is_js_identifier(std::string_view text) {
    if (text.empty()) return false;
    auto word = [](char c) { return is_ascii_letter(c) || c == '_' || c == '$'; };
    if (!word(text.front())) return false;
    return std::all_of(text.begin(), text.end(), [&](char c) { return word(c) || is_ascii_digit(c); });
}

// Returns the first parenthesised group with its parentheses, counting nested ones. For "(a, b =
// f(1)) => a" the depth goes 1, 2, 1, and the next ")" closes the list, giving "(a, b = f(1))".
// Answers nothing when the list does not close within `text`, such as parameters spread over
// several lines.
std::optional<std::string> extract_param_list(std::string_view text) {
    const auto open = text.find('(');
    if (open == std::string_view::npos || open + 1 == text.size()) return std::nullopt;
    int depth = 1;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '(') {
            ++depth;
        } else if (text[i] == ')') {
            if (depth == 1) return std::string(text.substr(open, i - open + 1));
            --depth;
        }
    }
    return std::nullopt;
}

struct FunctionHead {
    std::string name;
    std::string signature;
};

// Takes what follows the keyword: "add(a, b) {" gives the name "add" and the signature "add(a,
// b)". An anonymous function leaves an empty name and is refused.
std::optional<FunctionHead> parse_function_head(std::string_view text) {
    const auto open = text.find('(');
    if (open == std::string_view::npos) return std::nullopt;
    const std::string name(trim_ws(text.substr(0, open)));
    if (!is_js_identifier(name)) return std::nullopt;
    auto params = extract_param_list(text.substr(open));
    if (!params) return std::nullopt;
    return FunctionHead{name, name + *params};
}

struct FunctionEntry {
    std::string name;
    // "function" for scripts, "element" for markup.
    std::string kind;
    std::string file;
    // The text shown for the entry: "function add(a, b)", "add(a, b)" for a function held by a
    // variable, or "#menu" for an element.
    std::string signature;
};
constexpr std::string_view record_name(const FunctionEntry*) {
    return "EditorFunctionEntry";
}
template <typename V, typename R>
requires same_record<R, FunctionEntry>
void visit(V& v, R& r) {
    v.field("name", r.name);
    v.field("kind", r.kind);
    v.field("file", r.file);
    v.field("signature", r.signature);
}

// The index in its first-seen order, with a set beside it so that a large
// project's duplicate test stays cheap.
struct FunctionIndex {
    std::vector<FunctionEntry> entries;
    std::unordered_set<std::string> seen;
};

void push_function_entry(FunctionIndex& index, FunctionEntry entry) {
    // Each field is length-prefixed, so two different entries never share a key.
    std::string key;
    for (const std::string* field : {&entry.name, &entry.kind, &entry.file, &entry.signature}) {
        key += std::to_string(field->size());
        key += ':';
        key += *field;
    }
    // The insert reports true only for a key not seen before, so the first occurrence keeps its
    // place and later ones are dropped.
    if (index.seen.insert(std::move(key)).second) index.entries.push_back(std::move(entry));
}

bool starts_with(std::string_view text, std::string_view prefix) {
    // substr stops at the end of the text, so a text shorter than the prefix simply compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}

// A value opening with a parenthesis needs an arrow as well, since "(1 + 2)" is only an
// expression. The arrow is looked for on this line alone.
bool holds_function(std::string_view value) {
    const bool arrow = value.find("=>") != std::string_view::npos;
    return (starts_with(value, "(") && arrow) || starts_with(value, "function") ||
           starts_with(value, "async function") || (starts_with(value, "async (") && arrow);
}

// Recognises a declaration by how the trimmed line begins and adds at most one entry. The first
// matching prefix settles the line, even when what follows cannot be parsed.
void scan_script_line(std::string_view line, const std::string& file, FunctionIndex& out) {
    for (std::string_view prefix : {"function ", "export function "}) {
        if (!starts_with(line, prefix)) continue;
        if (auto head = parse_function_head(line.substr(prefix.size()))) {
            push_function_entry(out, {head->name, "function", file, "function " + head->signature});
        }
        return;
    }
    for (std::string_view prefix : {"const ", "let ", "var ", "export const ", "export let "}) {
        if (!starts_with(line, prefix)) continue;
        const auto rest = line.substr(prefix.size());
        // The first "=" separates name and value, so a default in the parameters does no harm:
        // "const f = (a = 1) => a" gives the name "f" and the signature "f(a = 1)".
        const auto equals = rest.find('=');
        if (equals == std::string_view::npos) return;
        const std::string name(trim_ws(rest.substr(0, equals)));
        const auto value = trim_ws(rest.substr(equals + 1));
        if (!holds_function(value) || !is_js_identifier(name)) return;
        // A parameter list left open on this line falls back to "()": "const f = function (" is
        // indexed as "f()".
        push_function_entry(out, {name, "function", file, name + extract_param_list(value).value_or("()")});
        return;
    }
}

void scan_script(std::string_view text, const std::string& file, FunctionIndex& out) {
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        auto line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Trimmed first, so indented declarations are indexed as well.
        scan_script_line(trim_ws(line), file, out);
        start = end + 1;
    }
}

void scan_markup(std::string_view text, const std::string& file, FunctionIndex& out) {
    std::size_t at = 0;
    while ((at = text.find("id=\"", at)) != std::string_view::npos) {
        // Skips the four characters of the searched text. In id="menu" the value then runs up to
        // the next quote, giving the entry "menu" with the signature "#menu".
        const auto begin = at + 4;
        const auto close = text.find('"', begin);
        // Without a closing quote there is no further complete value, so the scan ends.
        if (close == std::string_view::npos) return;
        const auto value = text.substr(begin, close - begin);
        // Empty values and those above 64 bytes are not indexed.
        if (!value.empty() && value.size() <= 64) {
            push_function_entry(out, {std::string(value), "element", file, "#" + std::string(value)});
        }
        at = close + 1;
    }
}

bool ends_with(std::string_view text, std::string_view suffix) {
    // The length is tested first, as the subtraction would wrap for a text shorter than the
    // suffix. Case counts, so ".JS" is not taken for ".js".
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Files come in sorted order, so an unchanged project gives the same index each time. A file that
// cannot be read as text is passed over.
std::vector<FunctionEntry> editor_project_functions(Ctx&, const Caller&, const ProjectArgs& r) {
    const fs::path& folder = r.project.folder;
    FunctionIndex entries;
    for (const auto& listed : sorted_project_files(folder)) {
        if (listed == "theme.json") continue;
        const bool script = ends_with(listed, ".js");
        const bool markup = ends_with(listed, ".html") || ends_with(listed, ".htm");
        if (!script && !markup) continue;
        const auto text = read_project_file(folder, listed);
        if (!text) continue;
        if (script)
            scan_script(*text, listed, entries);
        else
            scan_markup(*text, listed, entries);
    }
    // A member of a local variable is not moved implicitly on return; without std::move the whole
    // vector would be copied.
    return std::move(entries.entries);
}

constexpr CommandBinding kCommands[] = {
    {.name = "editor_project_list", .fn = bind<editor_project_list>()},
    {.name = "editor_project_create", .fn = bind<editor_project_create>()},
    {.name = "editor_project_delete", .fn = bind<editor_project_delete>()},
    {.name = "editor_file_list", .fn = bind<editor_file_list>()},
    {.name = "editor_file_read", .fn = bind<editor_file_read>()},
    {.name = "editor_file_write", .fn = bind<editor_file_write>()},
    {.name = "editor_project_export", .fn = bind<editor_project_export>()},
    {.name = "editor_project_functions", .fn = bind<editor_project_functions>()},
};

}  // namespace

std::uint64_t editor_now_ms() {
    return now_ns() / 1000000;
}

// Creates the folder on first use, so callers can build paths below it at once. An exception from
// the data folder lookup is turned into a command error.
fs::path editor_root() {
    fs::path base;
    try {
        base = paths::data_dir();
    } catch (const std::exception& e) {
        fail("appdata_dir_failed: {}", e.what());
    }
    const fs::path root = base / "editor";
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) fail("mkdir_failed: {}", ec.message());
    return root;
}

fs::path projects_root() {
    const fs::path root = editor_root() / "projects";
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) fail("mkdir_failed: {}", ec.message());
    return root;
}

// Validates the id, then builds the path. The projects root is created on the way, but the
// project's own folder is not.
fs::path project_dir(std::string_view id) {
    if (!valid_project_id(id)) fail("invalid_project_id");
    return projects_root() / std::string(id);
}

std::optional<json> read_stored_json(std::string_view text) {
    auto parsed = parse_json_unique_keys(text);
    if (!parsed.ok()) return std::nullopt;
    return std::move(parsed.value);
}

// Answers nothing for a missing, unreadable or incomplete meta file, so callers treat such a
// folder as no project. Keys beyond the five are ignored.
std::optional<EditorProjectMeta> read_project_meta(const fs::path& folder) {
    std::string error;
    std::optional<std::string> text;
    try {
        text = read_project_text(folder, folder / "meta.json", error);
    } catch (const CommandError&) {
        return std::nullopt;  // a meta file that leads out of the project
    }
    if (!text) return std::nullopt;
    auto value = read_stored_json(*text);
    if (!value || !value->is_object()) return std::nullopt;
    const json& v = *value;
    // Presence is tested before the lookup, because reading an absent key of a constant JSON
    // object is undefined.
    for (const char* key : {"id", "name", "kind"}) {
        if (!v.contains(key) || !v[key].is_string()) return std::nullopt;
    }
    for (const char* key : {"created_at", "updated_at"}) {
        // Negative and fractional times are refused, so the 64-bit reads below are exact.
        if (!v.contains(key) || !v[key].is_number_unsigned()) return std::nullopt;
    }
    return EditorProjectMeta{v["id"].get<std::string>(), v["name"].get<std::string>(), v["kind"].get<std::string>(),
                             v["created_at"].get<std::uint64_t>(), v["updated_at"].get<std::uint64_t>()};
}

void write_project_meta(const fs::path& folder, const EditorProjectMeta& meta) {
    std::string text;
    try {
        text = record_value(meta).dump(2);
    } catch (const std::exception& e) {
        fail("meta_encode_failed: {}", e.what());
    }
    write_project_text(folder, folder / "meta.json", text, "meta_write_failed");
}

// Checks by text alone; links are dealt with when the path is opened. "C:\a" and "\\srv\share"
// fail with "path_must_be_relative", "C:a", "/a" and any ".." with "path_traversal_rejected".
// "a/./b//c" becomes "a/b/c" below the project.
fs::path resolve_project_path(const fs::path& project, std::string_view rel) {
    // Absolute in the Windows sense: a drive with its root, a share, or a
    // device or verbatim form. Both separators count, on every system.
    const bool drive_root = starts_with_drive(rel) && rel.size() >= 3 && is_separator(rel[2]);
    const bool double_root = rel.size() >= 3 && is_separator(rel[0]) && is_separator(rel[1]) && !is_separator(rel[2]);
    if (drive_root || double_root) fail("path_must_be_relative");
    if (starts_with_drive(rel) || (!rel.empty() && is_separator(rel[0]))) fail("path_traversal_rejected");
    fs::path joined = project;
    // A flag rather than an immediate failure: a ".." later in the same path still gets its own
    // refusal first.
    bool outside = false;
    for (auto part : split_components(rel)) {
        if (part == ".") continue;
        if (part == "..") fail("path_traversal_rejected");
        // A drive designator inside the path would start it anew elsewhere.
        if (starts_with_drive(part)) outside = true;
        joined /= std::string(part);
    }
    if (outside || !path_within(project, joined)) fail("path_outside_project");
    return joined;
}

// Names are relative to `root` even when `folder` lies deeper, and are appended to whatever `out`
// already holds. The starting folder goes into the ancestors first, so links back to it are not
// followed. A root that cannot be opened adds nothing.
void walk_project_files(const fs::path& root, const fs::path& folder, std::vector<std::string>& out) {
    const UniqueFd root_fd = platform::open_folder(root);
    if (!root_fd.valid()) return;
    std::vector<fs::path> ancestors;
    if (auto identity = canonical_of(folder)) ancestors.push_back(*identity);
    walk_files(root_fd.get(), root, folder, out, ancestors);
}

std::vector<std::string> sorted_project_files(const fs::path& project) {
    std::vector<std::string> files;
    walk_project_files(project, project, files);
    std::sort(files.begin(), files.end());
    return files;
}

// For files outside any project, such as the audit journal; unlike the project reader it does not
// confine links to a folder.
std::optional<std::string> read_utf8_file(const fs::path& path, std::string& error) {
    // A pipe or a device would hold the dispatching thread forever (or never
    // end): only plain files and folders are opened.
    std::error_code ec;
    const auto type = fs::status(path, ec).type();
    // A missing file goes on to the open, which then supplies the system's own error text.
    if (type != fs::file_type::regular && type != fs::file_type::directory && type != fs::file_type::not_found) {
        error = "not a regular file";
        return std::nullopt;
    }
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
        error = errno_text();
        return std::nullopt;
    }
    return read_utf8_descriptor(fd.get(), error);
}

// Turns every refusal or read error into nothing, so a scan over many files goes on past one it
// cannot use.
std::optional<std::string> read_project_file(const fs::path& project, std::string_view listed) {
    fs::path target;
    try {
        target = resolve_project_path(project, listed);
    } catch (const CommandError&) {
        return std::nullopt;
    }
    std::string error;
    try {
        return read_project_text(project, target, error);
    } catch (const CommandError&) {
        return std::nullopt;
    }
}

// Replaces each character outside the kept set by one "_": "Été 2024" becomes "_t_ 2024". Dots at
// both ends are then removed, so "..Mon jeu." gives "Mon jeu", and a name left empty becomes
// "projet".
std::string export_folder_name(std::string_view text) {
    std::string name;
    for (char32_t c : utf8_characters(text)) {
        // The range test comes first, because narrowing a larger character to char could turn it
        // into an accepted letter.
        const bool kept = c < 0x80 && (is_ascii_letter(static_cast<char>(c)) || is_ascii_digit(static_cast<char>(c)) ||
                                       c == '-' || c == '.' || c == '_' || c == ' ');
        name += kept ? static_cast<char>(c) : '_';
    }
    auto view = trim_ws(name);
    while (!view.empty() && view.front() == '.') view.remove_prefix(1);
    while (!view.empty() && view.back() == '.') view.remove_suffix(1);
    view = trim_ws(view);
    if (view.empty()) return "projet";
    // Only ASCII is left by now, so cutting at 80 bytes cannot split a character.
    return std::string(view.substr(0, 80));
}

const ModuleDescriptor& editor_workspace_module() {
    // Static, so the reference returned stays valid for the whole run.
    static constexpr ModuleDescriptor kModule{"editor_workspace", kCommands};
    return kModule;
}

}  // namespace qzn

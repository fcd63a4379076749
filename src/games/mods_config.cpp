/*
 * Lists, reads and writes text files under the game's config folder. Each path received from a
 * caller goes through guard_config_path, which answers a resolved path inside that folder or
 * fails, and the commands then work only with its answer. Writes also take a lock for their
 * target, kept in state shared between calls, copy the old file aside and swap the new text in by
 * renaming. Limits on size and encoding are applied by the commands, not by the guard.
 */
#include "games/mods_config.hpp"

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "core/args.hpp"
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/errors.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "games/mods_install.hpp"
#include "platform/file_read.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

// 5 × 1'024 × 1'024 bytes. A file or a text of exactly this size is accepted.
constexpr std::uintmax_t kMaxConfigBytes = 5'242'880;

// One lock per target path, so that two writes of one file never share its
// temporary file.
class ConfigWriteLocks {
public:
    // mutex_ protects only the map and is released on return; the caller then locks the mutex it
    // received for as long as its write lasts. Pass the path answered by guard_config_path:
    // "a.toml" and "./a.toml" then lead to the same key and so to the same lock.
    std::shared_ptr<std::mutex> lock_for(const fs::path& target) {
        std::lock_guard guard(mutex_);
        auto& slot = locks_[target.string()];
        // The first request for a path finds a null slot and fills it. Slots are not removed, so
        // later calls get the same mutex as those still waiting on it.
        if (!slot) slot = std::make_shared<std::mutex>();
        return slot;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<std::mutex>> locks_;
};

[[noreturn]] void fail_outside(const fs::path& path) {
    fail("Chemin '{}' sort de la racine config — refusé.", path_text(path));
}

// The received path trimmed, then without its leading slashes, then without
// its leading backslashes.
std::string clean_relative(std::string_view rel) {
    // "//a.toml" and "/\a.toml" both become "a.toml". "\/a.toml" becomes "/a.toml", since slashes
    // are not looked for again; guard_config_path then refuses it as rooted.
    std::string_view text = trim_ws(rel);
    while (!text.empty() && text.front() == '/') text.remove_prefix(1);
    while (!text.empty() && text.front() == '\\') text.remove_prefix(1);
    return std::string(text);
}

// Where `path` would lead once its existing part is resolved: the nearest
// ancestor that exists, canonicalised, followed by the components that do not
// exist yet. Reads only.
fs::path resolved_prospect(const fs::path& path) {
    // Suppose config/a is a link to /srv/x and a/b/c.toml is asked for, with no b there. The walk
    // collects c.toml, then b, stops at config/a, resolves it to /srv/x and answers
    // /srv/x/b/c.toml, which shows that the path leaves the root.
    fs::path existing = path;
    std::vector<fs::path> missing;
    std::error_code ec;
    // The second condition ends the climb at the filesystem root, whose parent is itself; without
    // it the loop might never finish.
    while (!fs::exists(existing, ec) && existing.has_relative_path()) {
        missing.push_back(existing.filename());
        existing = existing.parent_path();
    }
    fs::path resolved = fs::canonical(existing, ec);
    if (ec) resolved = existing;
    // The names were collected from the last to the first, so they are put back in reverse.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) resolved /= *it;
    return resolved;
}

// A configuration file and its text.
struct ConfigFile {
    // The path exactly as the caller sent it, not the cleaned or resolved one.
    std::string rel_path;
    std::string content;
    std::uint64_t size_bytes = 0;
};
constexpr std::string_view record_name(const ConfigFile*) {
    return "ModsConfigFile";
}
template <typename V, typename R>
requires same_record<R, ConfigFile>
void visit(V& v, R& r) {
    v.field("relPath", r.rel_path);
    v.field("content", r.content);
    v.field("sizeBytes", r.size_bytes);
}

// One entry of a configuration folder.
struct ConfigEntry {
    // Relative to the config root, with forward slashes on every platform. An entry that resolves
    // outside the root carries its bare name instead.
    std::string rel_path;
    bool is_dir = false;
    // Stays 0 for folders and links, and for a file whose size cannot be read.
    std::uint64_t size_bytes = 0;
};
constexpr std::string_view record_name(const ConfigEntry*) {
    return "ModsConfigEntry";
}
template <typename V, typename R>
requires same_record<R, ConfigEntry>
void visit(V& v, R& r) {
    v.field("relPath", r.rel_path);
    v.field("isDir", r.is_dir);
    v.field("sizeBytes", r.size_bytes);
}

struct ConfigPathArgs {
    std::string rel_path;
};
constexpr std::string_view record_name(const ConfigPathArgs*) {
    return "ModsConfigPathArgs";
}
template <typename V, typename R>
requires same_record<R, ConfigPathArgs>
void visit(V& v, R& r) {
    v.field("relPath", r.rel_path);
}

struct ConfigWriteArgs {
    std::string rel_path;
    std::string content;
};
constexpr std::string_view record_name(const ConfigWriteArgs*) {
    return "ModsConfigWriteArgs";
}
template <typename V, typename R>
requires same_record<R, ConfigWriteArgs>
void visit(V& v, R& r) {
    v.field("relPath", r.rel_path);
    v.field("content", r.content);
}

struct ConfigListArgs {
    // Absent or blank means the root itself.
    std::optional<std::string> sub_dir;
};
constexpr std::string_view record_name(const ConfigListArgs*) {
    return "ModsConfigListArgs";
}
template <typename V, typename R>
requires same_record<R, ConfigListArgs>
void visit(V& v, R& r) {
    v.field("subDir", r.sub_dir);
}

ConfigFile mods_local_config_read(Ctx&, const Caller&, const ConfigPathArgs& r) {
    const std::string& rel = r.rel_path;
    const auto path = guard_config_path(rel);
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec) fail("metadata {} : {}", path_text(path), ec.message());
    // Refuses a folder before any attempt to open it. The Folder fault below covers a path that
    // turns into one after this look.
    if (fs::is_directory(status)) fail("Chemin pointe sur un dossier.");
    // Read through one descriptor: a pipe or a device put at the name is
    // refused unread, and no more than the limit is ever loaded.
    auto read = platform::read_regular_file<std::string>(path, kMaxConfigBytes);
    switch (read.fault) {
        case platform::FileFault::None: break;
        case platform::FileFault::Folder: fail("Chemin pointe sur un dossier.");
        case platform::FileFault::NotAFile: fail("{}", platform::kNotAFile);
        case platform::FileFault::TooLarge: fail("Fichier trop volumineux ({} > 5 MiB).", read.size);
        case platform::FileFault::Open:
        case platform::FileFault::Read: fail("read {} : {}", path_text(path), platform::error_text(read.error));
    }
    // The content travels as text, so other bytes are refused instead of being altered on the way
    // to the editor and back.
    if (!is_valid_utf8(read.bytes)) fail("Fichier non-UTF-8 — édition refusée.");
    return ConfigFile{rel, std::move(read.bytes), read.size};
}

// Gives the base for the backup and temporary names. A file name that is not valid UTF-8 is
// replaced by the fallback, because the result goes into formatted text.
std::string name_or(const fs::path& path, std::string_view fallback) {
    const std::string name = path.filename().string();
    return is_valid_utf8(name) ? name : std::string(fallback);
}

void write_whole(const fs::path& tmp, const std::string& content) {
    // Binary mode keeps line endings as sent, and truncation discards anything a previous
    // interrupted write left in the temporary file.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) fail("Création {} : {}", path_text(tmp), std::generic_category().message(errno));
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Flushing first pushes buffered bytes out, so that a full disk shows up in the test below.
    // The stream closes when the function returns, before the caller renames the file; Windows may
    // refuse to rename one that is still open.
    out.flush();
    if (!out) fail("Écriture : {}", std::generic_category().message(errno));
}

ConfigFile mods_local_config_write(Ctx& ctx, const Caller&, const ConfigWriteArgs& r) {
    const std::string& rel = r.rel_path;
    const std::string& content = r.content;
    const auto path = guard_config_path(rel);
    if (content.size() > kMaxConfigBytes) fail("Contenu > 5 MiB refusé.");
    // Held until the function returns, over the backup, the temporary file and the rename, because
    // the temporary name is the same for each write to this path.
    const auto lock = ctx.state<ConfigWriteLocks>().lock_for(path);
    std::lock_guard guard(*lock);
    std::error_code ec;
    const auto status = fs::status(path, ec);
    // Only an existing regular file has something to back up; a new file goes straight to the
    // write.
    if (!ec && fs::is_regular_file(status)) {
        const auto now =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        // options.txt saved at second 1700000000 leaves options.txt.bak.1700000000. A clock set
        // before 1970 gives 0 instead of a negative number.
        const auto backup =
            path.parent_path() / fmt::format("{}.bak.{}", name_or(path, "config"), std::max<std::int64_t>(now, 0));
        // Two writes within one second share a backup name; without overwrite_existing the second
        // would fail. If the copy fails, the write stops with the target untouched.
        fs::copy_file(path, backup, fs::copy_options::overwrite_existing, ec);
        if (ec) fail("Backup {} → {} : {}", path_text(path), path_text(backup), ec.message());
    }
    // Placed beside the target so that the rename stays within one filesystem. Until the rename,
    // the target still holds its old text.
    const auto tmp = path.parent_path() / (name_or(path, "conf") + ".tmp");
    write_whole(tmp, content);
    fs::rename(tmp, path, ec);
    if (ec) fail("Rename : {}", ec.message());
    return ConfigFile{rel, content, static_cast<std::uint64_t>(content.size())};
}

// `root` must already be canonical, because it is compared with the entry's canonical path. A link
// is therefore listed under the path it leads to: a link x to config/b/c.toml appears as
// "b/c.toml".
ConfigEntry config_entry(const fs::directory_entry& entry, const fs::path& root) {
    std::error_code ec;
    // Looks at the entry itself and does not follow a link, so a link to a folder is not reported
    // as a folder.
    const auto status = entry.symlink_status(ec);
    if (ec) fail("metadata : {}", ec.message());
    fs::path full = fs::canonical(entry.path(), ec);
    if (ec) full = entry.path();
    std::string rel;
    if (path_within(full, root)) {
        rel = full.lexically_relative(root).generic_string();
    } else {
        rel = entry.path().filename().string();
    }
    const bool is_link = fs::is_symlink(status);
    const bool is_dir = fs::is_directory(status) && !is_link;
    std::uintmax_t size = 0;
    if (!is_dir && !is_link) {
        size = fs::file_size(entry.path(), ec);
        // A file that disappears or cannot be measured during the listing is still listed, with
        // size 0.
        if (ec) size = 0;
    }
    return ConfigEntry{rel, is_dir, size};
}

// Folders first, then by lower-case path bytewise; equal paths keep their
// listing order.
void config_entry_order(std::vector<ConfigEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const ConfigEntry& a, const ConfigEntry& b) {
        if (a.is_dir != b.is_dir) return a.is_dir;
        return to_lower_unicode(a.rel_path) < to_lower_unicode(b.rel_path);
    });
}

std::vector<ConfigEntry> mods_local_config_list(Ctx&, const Caller&, const ConfigListArgs& r) {
    const auto root = mods_config_root();
    std::error_code ec;
    // On a first use the folder may not exist yet; creating it gives an empty list instead of an
    // error.
    fs::create_directories(root, ec);
    if (ec) fail("Création racine : {}", ec.message());
    fs::path target = root;
    if (const auto& sub = r.sub_dir; sub && !trim_ws(*sub).empty()) {
        target = guard_config_path(trim_ws(*sub));
    }
    (void)fs::status(target, ec);
    // A target whose status cannot be read is answered as an empty list, not as a failure.
    if (ec) return {};
    fs::directory_iterator it(target, ec);
    if (ec) fail("read_dir {} : {}", path_text(target), ec.message());
    // config_entry needs the resolved form, as mods_config_root may itself pass through links.
    const auto canonical_root = fs::canonical(root, ec);
    if (ec) fail("Canon root : {}", ec.message());
    std::vector<ConfigEntry> entries;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) fail("Itération : {}", ec.message());
        entries.push_back(config_entry(*it, canonical_root));
    }
    // A failed increment turns the iterator into the end iterator, which leaves the loop at once;
    // this test keeps a partial listing from being answered as a complete one.
    if (ec) fail("Itération : {}", ec.message());
    config_entry_order(entries);
    return entries;
}

}  // namespace

// Built without resolving links, so it has to be canonicalised before any comparison with a
// resolved path.
fs::path mods_config_root() {
    return local_minecraft_dir() / "config";
}

// Answers the canonical path of an existing target, or the canonical parent plus the name for a
// new one. In the second case the missing parent folders are created, whichever command asks, so
// even a read can leave new folders behind.
fs::path guard_config_path(std::string_view rel) {
    const auto root = mods_config_root();
    std::error_code ec;
    // The root belongs to the game's own folder: making it cannot lead out.
    fs::create_directories(root, ec);
    const std::string cleaned = clean_relative(rel);
    if (cleaned.empty()) fail("Chemin vide.");
    // Searches the whole text, not single components, so a name such as "a..b.toml" is refused
    // too.
    if (cleaned.find("..") != std::string::npos) fail("Chemin contient '..' — refusé.");
    const fs::path joined = root / cleaned;
    // Joining a rooted path would replace the root instead of extending it: root / "/etc/x" is
    // "/etc/x" on POSIX systems. It is refused before the disk is consulted about it.
    if (fs::path(cleaned).has_root_path()) fail_outside(joined);
    const auto canonical_root = fs::canonical(root, ec);
    if (ec) fail("Canonicalize root : {}", ec.message());
    if (fs::exists(joined, ec)) {
        const auto canonical = fs::canonical(joined, ec);
        if (ec) fail("Canonicalize : {}", ec.message());
        if (!path_within(canonical, canonical_root)) fail_outside(canonical);
        // With links resolved, a caller works on the real file: writing through a link to another
        // file inside the root changes that file and keeps the link.
        return canonical;
    }
    // Checked before anything is created: an existing link on the way that
    // leads out of the root would otherwise get folders made behind it.
    if (const auto prospect = resolved_prospect(joined); !path_within(prospect, canonical_root)) {
        fail_outside(prospect);
    }
    const auto parent = joined.parent_path();
    if (parent.empty()) fail("Chemin sans parent.");
    fs::create_directories(parent, ec);
    if (ec) fail("Préparation parent : {}", ec.message());
    // Resolved again now that the folders exist, since the earlier check could only predict where
    // they would be. The result is compared with the root once more below.
    const auto canonical_parent = fs::canonical(parent, ec);
    if (ec) fail("Canonicalize parent : {}", ec.message());
    const auto name = joined.filename();
    // A new path ending in a slash, such as "mods/", has no last name and is refused here, after
    // its folder has been created.
    if (name.empty()) fail("Nom de fichier absent.");
    const auto result = canonical_parent / name;
    if (!path_within(result, canonical_root)) fail_outside(result);
    return result;
}

const ModuleDescriptor& mods_config_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "mods_local_config_list", .fn = bind<mods_local_config_list>()},
        {.name = "mods_local_config_read", .fn = bind<mods_local_config_read>()},
        {.name = "mods_local_config_write", .fn = bind<mods_local_config_write>()},
    };
    static constexpr StateBinding kStates[] = {
        {"ModsConfigWriteLocks", [](Runtime& r) { r.states.emplace<ConfigWriteLocks>(); }},
    };
    static constexpr ModuleDescriptor kModule{"mods_config", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn

// File commands of the page, limited to the application's own folders and
// to what the user picked in a dialog during this run.
#include <cerrno>
#include <fstream>

#include "app/plugins.hpp"
#include "core/runtime.hpp"
#include "core/vpn_settings.hpp"
#include "platform/descriptors.hpp"
#include "platform/file_read.hpp"
#include "platform/file_scope.hpp"
#include "servers/vpn_config.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

// Larger files are not carried over the bridge as JSON.
constexpr std::uintmax_t kMaxReadBytes = 64u << 20;

// What a path given by the page may be to the tunnel file's folder.
enum class Reach { Inside, InsideOrAbove };

// The tunnel file is handed to wg-quick, which runs as root: the page may
// neither reach its folder nor (moving or removing a folder above it) put
// another one in its place, wherever the runtime folder lies.
bool reaches_tunnel_folder(Ctx& ctx, const fs::path& path, Reach reach) {
    const auto settings = ctx.runtime().states.find<VpnSettings>();
    if (!settings) return false;
    const fs::path given_folder = tunnel_folder_path(*settings);
    const fs::path folder = canonical_path(given_folder, false).value_or(given_folder.lexically_normal());
    const auto resolved = canonical_path(path, false);
    if (!resolved) return false;  // out of every scope already
    return is_within(*resolved, folder) || (reach == Reach::InsideOrAbove && is_within(folder, *resolved));
}

fs::path scoped(Ctx& ctx, const std::string& path, bool must_exist, Reach reach = Reach::Inside) {
    if (!ctx.state<FileScope>().permits(path, must_exist) || reaches_tunnel_folder(ctx, path, reach)) {
        fail("forbidden path: {}", path);
    }
    return path;
}

json options(const Args& a) {
    auto o = a.opt_value("options");
    return o && o->is_object() ? *o : json::object();
}

// The whole file, through one descriptor: a pipe, a device or a kernel view
// reached through the scope is refused unread.
std::string read_all(const fs::path& path) {
    auto read = platform::read_regular_file<std::string>(path, kMaxReadBytes);
    switch (read.fault) {
        case platform::FileFault::None: return std::move(read.bytes);
        case platform::FileFault::Folder:
        case platform::FileFault::NotAFile: fail("{}", platform::kNotAFile);
        case platform::FileFault::TooLarge: fail("file too large: {} ({} bytes)", path.string(), read.size);
        case platform::FileFault::Open:
        case platform::FileFault::Read: break;
    }
    // Nothing is wrong with the file: the user reads why, in French.
    if (platform::out_of_descriptors(read.error)) fail("Lecture impossible : {}", platform::kNoDescriptorLeft);
    fail("failed to read file {}: {}", path.string(), platform::error_text(read.error));
}

void write_all(const fs::path& path, std::string_view data, bool append) {
    errno = 0;
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    if (!out && platform::out_of_descriptors(errno)) fail("Écriture fichier : {}", platform::kNoDescriptorLeft);
    if (!out) fail("failed to open file {} for writing", path.string());
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) fail("failed to write file {}", path.string());
}

json entry_info(const fs::path& path, bool follow) {
    std::error_code ec;
    const auto status = follow ? fs::status(path, ec) : fs::symlink_status(path, ec);
    if (ec) fail("failed to get metadata of {}: {}", path.string(), ec.message());
    const bool is_file = fs::is_regular_file(status);
    // GCC 12 has no clock_cast: the file clock counts from the same epoch
    // as the system clock, shifted by a fixed offset.
    const auto mtime = fs::last_write_time(path, ec);
    json modified = nullptr;
    if (!ec) {
        const auto system = mtime - fs::file_time_type::clock::now() + std::chrono::system_clock::now();
        modified = std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
    }
    return {
        {"isFile", is_file},
        {"isDirectory", fs::is_directory(status)},
        {"isSymlink", fs::is_symlink(fs::symlink_status(path, ec))},
        {"size", is_file ? fs::file_size(path, ec) : std::uintmax_t{0}},
        {"mtime", modified},
    };
}

json fs_exists(Ctx& ctx, const Args& a) {
    auto path = scoped(ctx, a.str("path"), false);
    std::error_code ec;
    return fs::exists(path, ec);
}

json fs_read_file(Ctx& ctx, const Args& a) {
    const auto data = read_all(scoped(ctx, a.str("path"), true));
    return json(std::vector<std::uint8_t>(data.begin(), data.end()));
}

json fs_read_text_file(Ctx& ctx, const Args& a) {
    return read_all(scoped(ctx, a.str("path"), true));
}

json fs_write_file(Ctx& ctx, const Args& a) {
    auto path = scoped(ctx, a.str("path"), false);
    const auto data = a.bytes("data");
    write_all(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
              options(a).value("append", false));
    return nullptr;
}

json fs_write_text_file(Ctx& ctx, const Args& a) {
    auto path = scoped(ctx, a.str("path"), false);
    write_all(path, a.str("data"), options(a).value("append", false));
    return nullptr;
}

json fs_mkdir(Ctx& ctx, const Args& a) {
    auto path = scoped(ctx, a.str("path"), false);
    std::error_code ec;
    if (options(a).value("recursive", false)) {
        fs::create_directories(path, ec);
    } else {
        fs::create_directory(path, ec);
    }
    if (ec) fail("failed to create directory {}: {}", path.string(), ec.message());
    return nullptr;
}

json fs_remove(Ctx& ctx, const Args& a) {
    const auto given = a.str("path");
    const fs::path path(given);
    std::error_code ec;
    // A link is removed itself, never what it points to, so its folder
    // decides.
    const bool is_link = fs::is_symlink(fs::symlink_status(path, ec));
    const auto& scope = ctx.state<FileScope>();
    const bool allowed = is_link ? path.has_filename() && path.filename() != ".." && scope.permits(path.parent_path())
                                 : scope.permits(path);
    if (!allowed || reaches_tunnel_folder(ctx, is_link ? path.parent_path() : path,
                                          is_link ? Reach::Inside : Reach::InsideOrAbove)) {
        fail("forbidden path: {}", given);
    }
    if (options(a).value("recursive", false)) {
        fs::remove_all(path, ec);
    } else {
        fs::remove(path, ec);
    }
    if (ec) fail("failed to remove {}: {}", given, ec.message());
    return nullptr;
}

json fs_read_dir(Ctx& ctx, const Args& a) {
    auto path = scoped(ctx, a.str("path"), true);
    json out = json::array();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(path, ec)) {
        std::error_code ignored;
        out.push_back({{"name", entry.path().filename().string()},
                       {"isDirectory", entry.is_directory(ignored)},
                       {"isFile", entry.is_regular_file(ignored)},
                       {"isSymlink", entry.is_symlink(ignored)}});
    }
    if (ec) fail("failed to read directory {}: {}", path.string(), ec.message());
    return out;
}

json fs_stat(Ctx& ctx, const Args& a) {
    return entry_info(scoped(ctx, a.str("path"), true), true);
}

json fs_lstat(Ctx& ctx, const Args& a) {
    return entry_info(scoped(ctx, a.str("path"), true), false);
}

json fs_copy_file(Ctx& ctx, const Args& a) {
    auto from = scoped(ctx, a.str("fromPath"), true);
    auto to = scoped(ctx, a.str("toPath"), false);
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) fail("failed to copy {}: {}", from.string(), ec.message());
    return nullptr;
}

json fs_rename(Ctx& ctx, const Args& a) {
    auto from = scoped(ctx, a.str("oldPath"), true, Reach::InsideOrAbove);
    auto to = scoped(ctx, a.str("newPath"), false, Reach::InsideOrAbove);
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) fail("failed to rename {}: {}", from.string(), ec.message());
    return nullptr;
}

}  // namespace

std::span<const PluginBinding> fs_plugin_commands() {
    static constexpr PluginBinding kTable[] = {
        {"plugin:fs|exists", fs_exists},
        {"plugin:fs|read_file", fs_read_file},
        {"plugin:fs|read_text_file", fs_read_text_file},
        {"plugin:fs|write_file", fs_write_file},
        {"plugin:fs|write_text_file", fs_write_text_file},
        {"plugin:fs|mkdir", fs_mkdir},
        {"plugin:fs|remove", fs_remove},
        {"plugin:fs|read_dir", fs_read_dir},
        {"plugin:fs|stat", fs_stat},
        {"plugin:fs|lstat", fs_lstat},
        {"plugin:fs|copy_file", fs_copy_file},
        {"plugin:fs|rename", fs_rename},
    };
    return kTable;
}

}  // namespace qzn

/*
 * Decides whether a path may be used by comparing its resolved form with the allowed files, the
 * allowed folders and the application's data folder. Paths go through canonical_path before they
 * are stored or compared, because is_within matches components as they stand. The two lists only
 * grow, and a mutex taken after the path is resolved guards them.
 */
#include "platform/file_scope.hpp"

#include <algorithm>

#include "platform/app_paths.hpp"

namespace qzn {

namespace fs = std::filesystem;

std::optional<fs::path> canonical_path(const fs::path& path, bool must_exist) {
    std::error_code ec;
    if (path.empty()) return std::nullopt;
    auto resolved = fs::canonical(path, ec);
    if (!ec) return resolved;
    if (must_exist) return std::nullopt;
    // A path about to be created: resolve its nearest existing folder and
    // keep the missing names, which may not climb back up.
    auto absolute = fs::absolute(path, ec);
    if (ec) return std::nullopt;
    fs::path missing;
    while (!absolute.empty() && absolute != absolute.root_path()) {
        const auto name = absolute.filename();
        if (name == "..") return std::nullopt;
        // A link that leads nowhere must not be written through.
        if (fs::symlink_status(absolute, ec).type() != fs::file_type::not_found) return std::nullopt;
        // With only /data existing, "/data/new/a.txt" collects a.txt, then new/a.txt, and returns
        // /data/new/a.txt once /data resolves.
        if (name != "." && !name.empty()) missing = missing.empty() ? name : name / missing;
        absolute = absolute.parent_path();
        auto parent = fs::canonical(absolute, ec);
        if (!ec) return missing.empty() ? parent : parent / missing;
    }
    return std::nullopt;
}

// Comparing components rather than characters keeps /a/bc out of /a/b.
bool is_within(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

void FileScope::allow_tree(const fs::path& folder) {
    std::error_code ec;
    // canonical_path needs the folder to exist; one that still cannot be resolved is not added.
    fs::create_directories(folder, ec);
    auto resolved = canonical_path(folder);
    if (!resolved) return;
    std::lock_guard lock(mutex_);
    if (std::find(trees_.begin(), trees_.end(), *resolved) == trees_.end()) trees_.push_back(*resolved);
}

void FileScope::allow_file(const fs::path& file) {
    // The file need not exist yet, so a path can be allowed before it is written.
    auto resolved = canonical_path(file, false);
    if (!resolved) return;
    std::lock_guard lock(mutex_);
    if (std::find(files_.begin(), files_.end(), *resolved) == files_.end()) files_.push_back(*resolved);
}

bool FileScope::permits(const fs::path& path, bool must_exist) const {
    auto resolved = canonical_path(path, must_exist);
    if (!resolved) return false;
    // The application's own data folder is always in scope.
    try {
        // When data_dir() throws, the allowed files and trees are still checked.
        if (auto data = canonical_path(paths::data_dir()); data && is_within(*resolved, *data)) return true;
    } catch (const std::exception&) {
    }
    std::lock_guard lock(mutex_);
    if (std::find(files_.begin(), files_.end(), *resolved) != files_.end()) return true;
    return std::any_of(trees_.begin(), trees_.end(), [&](const fs::path& root) { return is_within(*resolved, root); });
}

}  // namespace qzn

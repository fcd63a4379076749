#pragma once
// Which local files the page may reach through the file commands: the
// application's own folders, and the files and folders the user picked in a
// dialog during this run (or that the client itself wrote for the page).
// Paths are compared after resolving links, whole component by component.
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace qzn {

// The canonical form of `path` (absolute, every link resolved), or nothing
// when it cannot be resolved. With `must_exist` false, a missing last
// component is allowed and its parent is resolved instead.
std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path, bool must_exist = true);

// True when the canonical `path` is `root` itself or lies below it.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& root);

class FileScope {
public:
    // A folder whose whole tree is allowed.
    void allow_tree(const std::filesystem::path& folder);
    // One file (a path the user picked or the client wrote).
    void allow_file(const std::filesystem::path& file);
    // True when `path` resolves inside the application's data folder, inside
    // an allowed tree, or is an allowed file.
    bool permits(const std::filesystem::path& path, bool must_exist = true) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::filesystem::path> trees_;
    std::vector<std::filesystem::path> files_;
};

}  // namespace qzn

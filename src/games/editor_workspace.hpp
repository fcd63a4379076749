#pragma once
// Local editor projects: one folder per project under "editor/projects" of
// the application data folder, each with its meta.json, the guarded file
// commands, the export and the functions index. Everything here stays on this
// machine: no database, no session. Failures are snake_case codes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn {

struct EditorProjectMeta {
    std::string id;
    std::string name;
    std::string kind;
    std::uint64_t created_at = 0;
    std::uint64_t updated_at = 0;
};

// Milliseconds since 1970 (0 for a clock set earlier).
std::uint64_t editor_now_ms();

// The "editor" folder of the application data folder, created when missing.
std::filesystem::path editor_root();
// The projects root below it, created when missing.
std::filesystem::path projects_root();
// The folder of a project id (checked; the folder need not exist).
std::filesystem::path project_dir(std::string_view id);

// The meta file of a project folder, or nothing when it does not read.
std::optional<EditorProjectMeta> read_project_meta(const std::filesystem::path& folder);
void write_project_meta(const std::filesystem::path& folder, const EditorProjectMeta& meta);

// The target of a relative path inside the project folder, or the failure.
std::filesystem::path resolve_project_path(const std::filesystem::path& project, std::string_view rel);
// Appends the listed path of every file below `folder`, measured from `root`.
void walk_project_files(const std::filesystem::path& root, const std::filesystem::path& folder,
                        std::vector<std::string>& out);
// The listed paths of a project, in ascending byte order.
std::vector<std::string> sorted_project_files(const std::filesystem::path& project);

// The whole file as text, when it opens, reads and is valid UTF-8; else the
// system's reason in `error`.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path, std::string& error);

// A listed file of the project as text; nothing when the guard refuses its
// path or it does not read as UTF-8.
std::optional<std::string> read_project_file(const std::filesystem::path& project, std::string_view listed);

// A JSON text whose objects hold no key twice; nothing when it does not read.
std::optional<json> read_stored_json(std::string_view text);

// The folder name an export gets from a project name.
std::string export_folder_name(std::string_view text);

const ModuleDescriptor& editor_workspace_module();

}  // namespace qzn

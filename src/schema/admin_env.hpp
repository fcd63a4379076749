#pragma once
// Staff tools for the two environments that share one database server: a
// column-level comparison of the production and pre-production schemas, and
// a launcher for the pre-production executable installed beside this one.
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// The schema names compared by `admin_schema_diff` (a process-wide state so
// that tests can point it at databases of their own).
class EnvironmentSchemas {
public:
    std::string prod() const;
    std::string preprod() const;
    void set(std::string prod, std::string preprod);

private:
    mutable std::mutex mutex_;
    std::string prod_ = "Quenzo";
    std::string preprod_ = "Quenzo_pp";
};

// The comparison answered by `admin_schema_diff`.
json schema_diff_report(db::Pool& pool, const std::string& prod, const std::string& preprod);

// The pre-production executable: `env_value` (QZN_PREPROD_BIN) when it names
// a regular file, else "{stem}-preprod[.ext]" beside `current_exe`, else
// "preprod/{file name}" beside it. Answers the path, or the French error.
std::variant<std::filesystem::path, std::string> preprod_binary_path(const std::optional<std::string>& env_value,
                                                                     const std::filesystem::path& current_exe);

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& admin_env_module();

}  // namespace qzn

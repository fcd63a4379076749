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

#include <vector>

#include "core/ctx.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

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

// A table found in one schema only.
struct TableDiff {
    std::string kind;  // "missing_in_preprod" or "missing_in_prod"
    std::string table;
};
constexpr std::string_view record_name(const TableDiff*) {
    return "TableDiff";
}
template <typename V, typename R>
requires same_record<R, TableDiff>
void visit(V& v, R& r) {
    v.field("kind", r.kind);
    v.field("table", r.table);
}

// A column found in one schema only, or of another type in each.
struct ColumnDiff {
    std::string kind;  // "missing_in_preprod", "missing_in_prod" or "type_mismatch"
    std::string table;
    std::string column;
    std::optional<std::string> prod_type;
    std::optional<std::string> preprod_type;
};
constexpr std::string_view record_name(const ColumnDiff*) {
    return "ColumnDiff";
}
template <typename V, typename R>
requires same_record<R, ColumnDiff>
void visit(V& v, R& r) {
    v.field("kind", r.kind);
    v.field("table", r.table);
    v.field("column", r.column);
    v.field("prod_type", r.prod_type);
    v.field("preprod_type", r.preprod_type);
}

// The comparison answered by `admin_schema_diff`.
struct SchemaDiffReport {
    std::string current_env;
    std::string prod_schema;
    std::string preprod_schema;
    std::int64_t prod_tables = 0;
    std::int64_t preprod_tables = 0;
    std::vector<TableDiff> table_diffs{};
    std::vector<ColumnDiff> column_diffs{};
    bool in_sync = false;
};
constexpr std::string_view record_name(const SchemaDiffReport*) {
    return "SchemaDiffReport";
}
template <typename V, typename R>
requires same_record<R, SchemaDiffReport>
void visit(V& v, R& r) {
    v.field("current_env", r.current_env);
    v.field("prod_schema", r.prod_schema);
    v.field("preprod_schema", r.preprod_schema);
    v.field("prod_tables", r.prod_tables);
    v.field("preprod_tables", r.preprod_tables);
    v.field("table_diffs", r.table_diffs);
    v.field("column_diffs", r.column_diffs);
    v.field("in_sync", r.in_sync);
}

SchemaDiffReport schema_diff_report(db::Pool& pool, const std::string& prod, const std::string& preprod);

// The pre-production executable: `env_value` (QZN_PREPROD_BIN) when it names
// a regular file, else "{stem}-preprod[.ext]" beside `current_exe`, else
// "preprod/{file name}" beside it. Answers the path, or the French error.
std::variant<std::filesystem::path, std::string> preprod_binary_path(const std::optional<std::string>& env_value,
                                                                     const std::filesystem::path& current_exe);

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& admin_env_module();

}  // namespace qzn

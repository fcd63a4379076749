#include "schema/admin_env.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include "accounts/staff_roles.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "platform/child_process.hpp"

namespace qzn {

namespace {

constexpr std::string_view kSchemaColumns =
    "SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = ? "
    "ORDER BY TABLE_NAME, ORDINAL_POSITION";

constexpr const char* kStaffRequired = "Accès refusé : staff Qu3nzo requis.";

// The server shows a schema to an account only where the account holds a
// right on it: a pre-production schema that it does not show is missing
// (the account may read every schema, or that one by its grants) or out of
// the account's reach.
constexpr std::string_view kSchemaShown = "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = ?";
// The account's own `SELECT` grants that cover `schema`: a global one, or one
// on a pattern of schema names (`Quenzo\_pp`, `Quenzo%`) that matches it.
constexpr std::string_view kSelectGranted =
    "SELECT (SELECT COUNT(*) FROM information_schema.USER_PRIVILEGES WHERE GRANTEE = CONCAT('''', "
    "REPLACE(CURRENT_USER(), '@', '''@'''), '''') AND PRIVILEGE_TYPE = 'SELECT') + (SELECT COUNT(*) FROM "
    "information_schema.SCHEMA_PRIVILEGES WHERE GRANTEE = CONCAT('''', REPLACE(CURRENT_USER(), '@', '''@'''), '''') "
    "AND PRIVILEGE_TYPE = 'SELECT' AND ? LIKE TABLE_SCHEMA)";
constexpr const char* kNoPreprodRight =
    "Comparaison des schémas : le compte de la base n'a pas le droit SELECT sur la base « {} », accorde-le-lui pour "
    "comparer les schémas (voir le README).";

struct ColumnRow {
    std::string table;
    std::string column;
    std::string type;
};

std::vector<ColumnRow> fetch_schema_columns(db::Pool& pool, const std::string& schema) {
    const auto rows =
        db_step(fmt::format("schema introspect {}", schema), [&] { return pool.query(kSchemaColumns, schema); });
    std::vector<ColumnRow> out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.push_back({r.str(0), r.str(1), r.str(2)});
    return out;
}

std::vector<std::string> distinct_table_names(const std::vector<ColumnRow>& rows) {
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r.table);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::vector<const ColumnRow*> columns_of(const std::vector<ColumnRow>& rows, const std::string& table) {
    std::vector<const ColumnRow*> out;
    for (const auto& r : rows)
        if (r.table == table) out.push_back(&r);
    return out;
}

const ColumnRow* find_column(const std::vector<const ColumnRow*>& columns, const std::string& name) {
    for (const auto* c : columns)
        if (c->column == name) return c;
    return nullptr;
}

bool contains(const std::vector<std::string>& sorted, const std::string& name) {
    return std::binary_search(sorted.begin(), sorted.end(), name);
}

// The staff commands take only the token, looked up as sent; its refusal is
// "Session invalide." rather than the usual one, so they check it themselves.
struct StaffArgs {
    AsGivenToken token;
};
constexpr std::string_view record_name(const StaffArgs*) {
    return "StaffArgs";
}
template <typename V, typename R>
requires same_record<R, StaffArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
}

struct LaunchedPreprod {
    std::string launched_path;
};
constexpr std::string_view record_name(const LaunchedPreprod*) {
    return "LaunchedPreprod";
}
template <typename V, typename R>
requires same_record<R, LaunchedPreprod>
void visit(V& v, R& r) {
    v.field("launched_path", r.launched_path);
}

// Any staff role passes. The role is read on the server for the session's
// own user, and a failed read counts as no role and refuses.
void require_staff(Ctx& ctx, const StaffArgs& r) {
    ctx.require_db();
    const auto session = require_session_entry(ctx, r.token, SessionRefusal::Invalid);
    auto role = fetch_staff_role(ctx, session.user_id);
    if (!role || !parse_staff_role(*role)) fail(kStaffRequired);
}

bool is_file(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// The pre-production program named by the installation's setting, if any.
std::optional<std::string> preprod_setting(const Settings& settings) {
    if (!settings.preprod_bin_set) return std::nullopt;
    return settings.preprod_bin;
}

// Starts the program directly (no shell) with no arguments, the current
// directory and environment, and lets it run on by itself: it is not our
// child, so it never lingers as a zombie and no thread waits for it.
void launch_preprod(const std::filesystem::path& program) {
    try {
        launch_detached({std::filesystem::absolute(program).string()});
    } catch (const std::system_error& e) {
        fail("spawn preprod ({}): {}", program.string(), e.code().message());
    }
}

SchemaDiffReport admin_schema_diff(Ctx& ctx, const Caller&, const StaffArgs& r) {
    require_staff(ctx, r);
    auto& schemas = ctx.state<EnvironmentSchemas>();
    return schema_diff_report(ctx.db(), schemas.prod(), schemas.preprod());
}

LaunchedPreprod admin_launch_preprod(Ctx& ctx, const Caller&, const StaffArgs& r) {
    require_staff(ctx, r);
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) fail("current_exe: {}", ec.message());
    auto found = preprod_binary_path(preprod_setting(ctx.settings()), exe);
    if (auto* error = std::get_if<std::string>(&found)) fail(*error);
    const auto& path = std::get<std::filesystem::path>(found);
    launch_preprod(path);
    return {path.string()};
}

Nothing admin_launch_prod(Ctx& ctx, const Caller&, const StaffArgs& r) {
    require_staff(ctx, r);
    fail("Tu es déjà sur le binaire prod.");
}

// Fails with `kNoPreprodRight` when the account cannot read `schema`: the
// comparison would list every table as missing there.
void require_schema_readable(db::Pool& pool, const std::string& schema) {
    const auto readable = db_step(fmt::format("schema introspect {}", schema), [&] {
        auto conn = pool.acquire();
        const auto shown = conn->query_one(kSchemaShown, schema);
        if (shown && shown->i64(0) > 0) return true;
        const auto granted = conn->query_one(kSelectGranted, schema);
        return granted && granted->i64(0) > 0;
    });
    if (!readable) fail(kNoPreprodRight, schema);
}

}  // namespace

std::string EnvironmentSchemas::prod() const {
    std::lock_guard lock(mutex_);
    return prod_;
}

std::string EnvironmentSchemas::preprod() const {
    std::lock_guard lock(mutex_);
    return preprod_;
}

void EnvironmentSchemas::set(std::string prod, std::string preprod) {
    std::lock_guard lock(mutex_);
    prod_ = std::move(prod);
    preprod_ = std::move(preprod);
}

SchemaDiffReport schema_diff_report(db::Pool& pool, const std::string& prod, const std::string& preprod) {
    const auto prod_rows = fetch_schema_columns(pool, prod);
    const auto preprod_rows = fetch_schema_columns(pool, preprod);
    if (preprod_rows.empty()) require_schema_readable(pool, preprod);
    const auto prod_tables = distinct_table_names(prod_rows);
    const auto preprod_tables = distinct_table_names(preprod_rows);

    SchemaDiffReport report{.current_env = "prod",
                            .prod_schema = prod,
                            .preprod_schema = preprod,
                            .prod_tables = static_cast<std::int64_t>(prod_tables.size()),
                            .preprod_tables = static_cast<std::int64_t>(preprod_tables.size())};
    for (const auto& t : prod_tables)
        if (!contains(preprod_tables, t)) report.table_diffs.push_back({"missing_in_preprod", t});
    for (const auto& t : preprod_tables)
        if (!contains(prod_tables, t)) report.table_diffs.push_back({"missing_in_prod", t});

    auto& column_diffs = report.column_diffs;
    for (const auto& table : prod_tables) {
        if (!contains(preprod_tables, table)) continue;
        const auto p = columns_of(prod_rows, table);
        const auto pp = columns_of(preprod_rows, table);
        for (const auto* c : p) {
            const auto* other = find_column(pp, c->column);
            if (!other)
                column_diffs.push_back({"missing_in_preprod", table, c->column, c->type, std::nullopt});
            else if (other->type != c->type)
                column_diffs.push_back({"type_mismatch", table, c->column, c->type, other->type});
        }
        for (const auto* c : pp)
            if (!find_column(p, c->column))
                column_diffs.push_back({"missing_in_prod", table, c->column, std::nullopt, c->type});
    }

    report.in_sync = report.table_diffs.empty() && column_diffs.empty();
    return report;
}

std::variant<std::filesystem::path, std::string> preprod_binary_path(const std::optional<std::string>& env_value,
                                                                     const std::filesystem::path& current_exe) {
    if (env_value && !env_value->empty() && is_file(*env_value)) return std::filesystem::path(*env_value);
    if (!current_exe.has_parent_path()) return std::string("current_exe: pas de parent");
    const auto folder = current_exe.parent_path();
    const auto stem = current_exe.stem().string();
    if (stem.empty() || !is_valid_utf8(stem)) return std::string("current_exe: stem invalide");
    const auto extension = current_exe.extension().string();  // with its dot
    const std::string name = extension.size() > 1 ? stem + "-preprod" + extension : stem + "-preprod";
    const std::filesystem::path candidates[] = {folder / name, folder / "preprod" / current_exe.filename()};
    std::string searched;
    for (const auto& c : candidates) {
        if (is_file(c)) return c;
        searched += (searched.empty() ? "" : " · ") + c.string();
    }
    return fmt::format(
        "Binaire preprod introuvable. Cherché : {} · Tu peux définir la variable d'env QZN_PREPROD_BIN vers le chemin "
        "absolu.",
        searched);
}

const ModuleDescriptor& admin_env_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "admin_launch_preprod", .fn = bind<admin_launch_preprod>()},
        {.name = "admin_launch_prod", .fn = bind<admin_launch_prod>()},
        {.name = "admin_schema_diff", .fn = bind<admin_schema_diff>()},
    };
    static constexpr StateBinding kStates[] = {
        {"EnvironmentSchemas", [](Runtime& r) { r.states.emplace<EnvironmentSchemas>(); }}};
    static constexpr ModuleDescriptor kModule{"admin_env", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn

// The local SQL commands: the page opens "sqlite:quenzo.db" (which applies
// the schema's migrations) and runs its own statements with numbered
// parameters.
#include "app/plugins.hpp"
#include "platform/local_db.hpp"

namespace qzn {

namespace {

json values_of(const Args& a) {
    auto values = a.opt_value("values");
    return values ? *values : json::array();
}

template <typename F>
json with_local_db(F&& body) {
    try {
        return body();
    } catch (const LocalDbError& e) {
        fail(e.what());
    }
}

json sql_load(Ctx& ctx, const Args& a) {
    const auto connection = a.str("db");
    return with_local_db([&] {
        ctx.state<LocalDatabases>().load(connection);
        return json(connection);
    });
}

json sql_execute(Ctx& ctx, const Args& a) {
    const auto connection = a.str("db");
    const auto query = a.str("query");
    const auto values = values_of(a);
    return with_local_db([&] {
        auto [affected, last_id] = ctx.state<LocalDatabases>().get(connection)->execute(query, values);
        return json::array({affected, last_id});
    });
}

json sql_select(Ctx& ctx, const Args& a) {
    const auto connection = a.str("db");
    const auto query = a.str("query");
    const auto values = values_of(a);
    return with_local_db([&] { return ctx.state<LocalDatabases>().get(connection)->select(query, values); });
}

json sql_close(Ctx& ctx, const Args& a) {
    const auto connection = a.opt_str("db");
    return ctx.state<LocalDatabases>().close(connection.value_or(""));
}

}  // namespace

std::span<const PluginBinding> sql_plugin_commands() {
    static constexpr PluginBinding kTable[] = {
        {"plugin:sql|load", sql_load},
        {"plugin:sql|execute", sql_execute},
        {"plugin:sql|select", sql_select},
        {"plugin:sql|close", sql_close},
    };
    return kTable;
}

}  // namespace qzn

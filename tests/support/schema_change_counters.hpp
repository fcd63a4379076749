#pragma once
// The server's own count of the schema changes it ran: its statement
// counters (`SHOW STATUS LIKE 'Com_%'`). A session's counters count its own
// statements; the global ones also count what a cluster node applied for the
// other nodes.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/db.hpp"

namespace qzn::test {

using StatementCounters = std::map<std::string, std::int64_t>;

// `scope` is "SESSION" or "GLOBAL".
inline StatementCounters statement_counters(db::Connection& conn, const std::string& scope) {
    StatementCounters out;
    for (const auto& row : conn.query_text("SHOW " + scope + " STATUS LIKE 'Com\\_%'"))
        out[row.str(0)] = std::stoll(row.str(1));
    return out;
}

// The schema-change counters that moved from `before` to `after`, as
// "Com_alter_table +12".
inline std::vector<std::string> schema_changes_between(const StatementCounters& before,
                                                       const StatementCounters& after) {
    static const char* const kSchemaChangeCounters[] = {
        "Com_alter_table",  "Com_create_table", "Com_create_index",   "Com_drop_index",   "Com_drop_table",
        "Com_rename_table", "Com_alter_db",     "Com_create_trigger", "Com_drop_trigger", "Com_create_view",
    };
    const auto value = [](const StatementCounters& counters, const std::string& name) {
        const auto found = counters.find(name);
        return found == counters.end() ? std::int64_t{0} : found->second;
    };
    std::vector<std::string> out;
    for (const std::string name : kSchemaChangeCounters) {
        const auto moved = value(after, name) - value(before, name);
        if (moved != 0) out.push_back(name + " +" + std::to_string(moved));
    }
    return out;
}

}  // namespace qzn::test

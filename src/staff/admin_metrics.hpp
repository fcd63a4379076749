#pragma once
// The staff dashboard's live figures: users online and active, totals, live
// streams, and a database health probe with the pool's use. Nothing is cached
// or stored: every call counts afresh.
#include <cstdint>

#include "core/db.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

struct SystemHealth {
    std::int64_t db_latency_ms = -1;  // -1: the probe failed
    std::int64_t db_pool_connections = 0;
    std::int64_t db_pool_idle = 0;
    std::int64_t users_online = 0;
    std::int64_t posts_total = 0;
};
constexpr std::string_view record_name(const SystemHealth*) {
    return "SystemHealth";
}
template <typename V, typename R>
requires same_record<R, SystemHealth>
void visit(V& v, R& r) {
    v.field("db_latency_ms", r.db_latency_ms);
    v.field("db_pool_connections", r.db_pool_connections);
    v.field("db_pool_idle", r.db_pool_idle);
    v.field("users_online", r.users_online);
    v.field("posts_total", r.posts_total);
}

// Probes the database through `pool` (a failed probe gives -1, a failed
// count 0) and reads the pool's figures; never fails.
SystemHealth measure_system_health(db::Pool& pool);

// The module: `admin_metrics_snapshot`, `admin_system_health`.
const ModuleDescriptor& admin_metrics_module();

}  // namespace qzn

#pragma once
// Count guards that hold on a cluster. A limit such as "at most N members"
// is checked by locking a row and counting, then writing the newcomer's row.
// On one server the lock makes racing writers wait for each other; on a
// Galera cluster a lock taken on one node is unknown to the others, and only
// rows a transaction writes conflict at commit. So each guarded transaction
// also writes one guard row, named after what it limits (`scope`, e.g.
// "party_places") and the thing limited (`key`, e.g. the party's id): two
// writers racing for the last place on two nodes write the same row, one of
// them loses at commit, runs again (see `db_transaction_step`) and then
// counts the other's row. On one server the same write serialises them.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"

namespace qzn {

// Makes the guard table; call it before the guarded transaction begins (a
// table cannot be created inside one).
void ensure_count_guards(Ctx& ctx);

// Inside the guarded transaction, before the count: writes the guard row.
void write_count_guard(db::Connection& tx, std::string_view scope, std::string_view key);
inline void write_count_guard(db::Connection& tx, std::string_view scope, std::int64_t key) {
    write_count_guard(tx, scope, std::to_string(key));
}

}  // namespace qzn

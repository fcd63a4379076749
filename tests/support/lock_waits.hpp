#pragma once
// Holding a command's write at the very point where another client's row
// stands in its way: a transaction of the test writes the row first, the
// command's statement waits for its lock, and the test commits once it sees
// the statement running. The command then meets the committed row, as it
// would after losing a race, every time.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "core/db.hpp"
#include "support/slow_factor.hpp"

namespace qzn::test {

// Whether `count` statements of other connections to the test's database
// beginning with `statement_start` are running, within `budget` (scaled by
// the run's slow factor). While the test's transaction holds the row they
// need, a running statement is one waiting for it. Tests of other programs
// run on the same server at once: their statements are not counted.
inline bool wait_for_lock_waits(db::Connection& conn, std::string_view statement_start, std::int64_t count,
                                std::chrono::milliseconds budget = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + scaled(budget);
    const auto pattern = std::string(statement_start) + "%";
    while (true) {
        const auto running = conn.query_one(
            "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() AND DB = DATABASE() "
            "AND INFO LIKE ?",
            pattern);
        if (running && running->i64(0) >= count) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace qzn::test

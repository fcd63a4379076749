// A node of the cluster applies what the other nodes commit a little later
// than they commit it. A transaction run again after a lost write conflict
// begins causally: it waits until its node has applied what the cluster
// committed before it, so it never counts without the winner's rows. Here
// the node's applying is held up (a session holds the global read lock)
// while another node commits a row.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "cluster_support.hpp"
#include "core/db_steps.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

using namespace std::chrono_literals;

class CausalBegin : public test::ClusterTest {
protected:
    static constexpr std::size_t kLate = 1;  // the node whose applying is held up

    // Whether a causal begin waits on the late node now.
    static bool a_begin_waits(db::Connection& node) {
        return node.query_text(
                       "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE "
                       "'SET STATEMENT wsrep_sync_wait%START TRANSACTION'")
                   .front()
                   .i64(0) > 0;
    }
};

TEST_F(CausalBegin, ARunAgainReadsWhatAnotherNodeCommitted) {
    struct Case {
        const char* what;
        bool causal;  // whether the read must wait for the row
        // Reads the row count of `marks` in one transaction on `conn`.
        std::function<std::int64_t(Ctx&, db::Connection&)> read;
    };
    const auto count_in_transaction = [](db::Connection& conn) {
        db::Transaction tx(conn);
        const auto n = tx->query_text("SELECT COUNT(*) FROM marks").front().i64(0);
        tx.commit();
        return n;
    };
    const Case cases[] = {
        {"a first run", false, [&](Ctx&, db::Connection& conn) { return count_in_transaction(conn); }},
        {"a run again after a write conflict", true,
         [&](Ctx&, db::Connection& conn) {
             int runs = 0;
             return db_transaction_step("marks count", [&]() -> std::int64_t {
                 if (++runs == 1) throw db::DbError(db::kDbConflict, 1213, "Deadlock found");
                 return count_in_transaction(conn);
             });
         }},
    };
    seed->exec_text("CREATE TABLE marks (id INT PRIMARY KEY)");
    auto ctx = test::routine_ctx(*clients[kLate]);
    sync_nodes();
    int id = 0;
    for (const auto& c : cases) {
        auto holder = node_connection(kLate);
        auto watcher = node_connection(kLate);
        auto reader = node_connection(kLate);
        auto writer = node_connection(0);
        const auto before = writer->query_text("SELECT COUNT(*) FROM marks").front().i64(0);
        holder->exec_text("FLUSH TABLES WITH READ LOCK");
        std::optional<std::future<std::int64_t>> read;
        try {
            writer->exec("INSERT INTO marks (id) VALUES (?)", ++id);
            read.emplace(std::async(std::launch::async, [&] { return c.read(ctx, *reader); }));
            if (c.causal) {
                EXPECT_TRUE(test::poll_until([&] { return a_begin_waits(*watcher); }, 10s))
                    << c.what << ": the begin never waited";
            } else {
                // Held up, the node has not applied the row: a plain
                // transaction reads without it.
                EXPECT_EQ(read->get(), before) << c.what;
            }
        } catch (...) {
            holder->exec_text("UNLOCK TABLES");
            throw;
        }
        holder->exec_text("UNLOCK TABLES");
        if (c.causal) {
            EXPECT_EQ(read->get(), before + 1) << c.what;
        }
        sync_nodes();
    }
}

}  // namespace
}  // namespace qzn

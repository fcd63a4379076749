// A transaction that another node's write rolls back while it sits between
// two statements (the cluster aborts the local loser of a row) is over: its
// next statement fails as a write conflict, so that the work runs again, and
// nothing it sends afterwards lands outside the transaction.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "cluster_support.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

using namespace std::chrono_literals;

class AbortedTransaction : public test::ClusterTest {};

TEST_F(AbortedTransaction, ItsNextStatementFailsAsAConflictAndWritesNothing) {
    struct Case {
        const char* what;
        std::function<void(db::Connection&, int)> next;  // the loser's next statement
    };
    const Case cases[] = {
        {"a prepared insert", [](db::Connection& c, int k) { c.exec("INSERT INTO loser_items (k) VALUES (?)", k); }},
        {"a prepared read",
         [](db::Connection& c, int k) { c.query("SELECT COUNT(*) FROM loser_items WHERE k = ?", k); }},
        {"a text insert", [](db::Connection& c,
                             int k) { c.exec_text("INSERT INTO loser_items (k) VALUES (" + std::to_string(k) + ")"); }},
    };
    seed->exec_text("CREATE TABLE loser_guards (k INT PRIMARY KEY, w INT NOT NULL)");
    seed->exec_text("CREATE TABLE loser_items (id INT AUTO_INCREMENT PRIMARY KEY, k INT NOT NULL)");
    sync_nodes();
    auto winner = node_connection(0);
    auto loser = node_connection(1);
    auto reader = node_connection(1);
    int k = 0;
    for (const auto& c : cases) {
        ++k;
        constexpr std::string_view kGuard =
            "INSERT INTO loser_guards (k, w) VALUES (?, 1) ON DUPLICATE KEY UPDATE w = w + 1";
        bool failed_as_conflict = false;
        {
            db::Transaction tx(*loser);
            tx->exec(kGuard, k);
            // The winner's write reaches node 1 and rolls the loser back.
            winner->exec(kGuard, k);
            ASSERT_TRUE(test::poll_until(
                [&] { return reader->query("SELECT COUNT(*) FROM loser_guards WHERE k = ?", k).front().i64(0) == 1; },
                10s))
                << c.what << ": the winner's row never reached node 1";
            try {
                c.next(*tx, k);
                tx.commit();
            } catch (const db::DbError& e) {
                failed_as_conflict = e.is_conflict();
                if (!failed_as_conflict) ADD_FAILURE() << c.what << ": " << e.cause();
            }
        }
        EXPECT_TRUE(failed_as_conflict) << c.what;
        sync_nodes();
        EXPECT_EQ(count("SELECT COUNT(*) FROM loser_items WHERE k = ?", k), 0) << c.what;
        EXPECT_EQ(count("SELECT w FROM loser_guards WHERE k = ?", k), 1) << c.what;
    }
}

}  // namespace
}  // namespace qzn

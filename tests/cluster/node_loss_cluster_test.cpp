// A node that leaves the cluster: its clients answer the French sentence,
// never the server's text, within seconds, and carry on through the next
// address of their list.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <future>
#include <thread>

#include "cluster_support.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kUnreachable = db::kDbUnreachable;

class NodeLoss : public test::ClusterTest {
protected:
    void SetUp() override {
        ClusterTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        player = user("joueuse");
        // Client 3 lists node 3 first; `alone` knows node 3 only.
        const auto only_third = client_url_of_node(2);
        alone = std::make_unique<Backend>([only_third] { return only_third; }, 2);
        alone_token = test::sign_in(*alone, player, "joueuse");
        ASSERT_TRUE(read_through(*clients[2], token(2, player)).ok);
        ASSERT_TRUE(read_through(*alone, alone_token).ok);
    }
    void TearDown() override {
        alone.reset();
        // Without a cluster (the test skipped) there is no node 3 to bring back.
        if (nodes.size() >= 3) {
            rejoin_isolated_node();
            // Node 3 comes back for the other tests of the run, when a test
            // stopped it (bounded: a loaded machine joins slowly).
            EXPECT_TRUE(test::restart_node_if_gone(2)) << "node 3 did not start again\n" << test::node_log_tail(2);
            EXPECT_TRUE(third_node_back_in_view(120s)) << "node 3 is not back in the cluster\n"
                                                       << test::node_log_tail(2);
        }
        ClusterTest::TearDown();
    }
    // A test that isolated node 3 and stopped short lets it rejoin.
    void rejoin_isolated_node() {
        try {
            auto third = std::make_unique<db::Connection>(db::parse_db_url(nodes[2]), Clock::now() + 2s);
            auto rows = third->query_text("SHOW STATUS LIKE 'wsrep_cluster_status'");
            if (rows.empty() || rows[0].str(1) == "Primary") return;
            third->exec_text("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=0'");
            EXPECT_TRUE(wait_for_status("wsrep_local_state_comment", "Synced", true, 90s));
        } catch (const std::exception&) {
            // Stopped rather than isolated: restarted below.
        }
    }
    static test::CallResult read_through(Backend& client, const std::string& token) {
        return test::call(client, "gems_get", {{"token", token}});
    }
    // A refusal of a lost node: the French sentence, never the server's text.
    static void expect_french_unreachable(const test::CallResult& r, const std::string& what) {
        EXPECT_FALSE(r.ok) << what;
        EXPECT_NE(r.error().find(kUnreachable), std::string::npos) << what << ": " << r.error();
        EXPECT_EQ(r.error().find("WSREP"), std::string::npos) << what << ": " << r.error();
    }
    // A node-3 client that found node 3 gone moves on and answers.
    void expect_next_address_serves(const std::string& what) {
        const auto deadline = Clock::now() + test::scaled(10s);
        test::CallResult r;
        for (;;) {
            r = read_through(*clients[2], token(2, player));
            if (r.ok || Clock::now() >= deadline) break;
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_TRUE(r.ok) << what << ": " << r.error();
        EXPECT_NE(clients[2]->runtime.pool.get()->current_endpoint(), 0u) << what;
    }
    // Node 3 serves in the cluster's current view: synced, in the primary
    // component, and in the same view as the other nodes with all three. A
    // node that was paused still reads "Synced" in its old view for a
    // moment after it resumes, before it learns that the others left it.
    bool third_node_back_in_view(std::chrono::seconds budget) { return test::cluster_whole(nodes, budget); }
    bool wait_for_status(const char* variable, const char* wanted, bool equal, std::chrono::seconds budget) {
        const auto deadline = Clock::now() + test::scaled(budget);
        while (Clock::now() < deadline) {
            try {
                auto c = std::make_unique<db::Connection>(db::parse_db_url(nodes[2]), Clock::now() + 2s);
                auto rows = c->query_text(std::string("SHOW STATUS LIKE '") + variable + "'");
                if (!rows.empty() && (rows[0].str(1) == wanted) == equal) return true;
            } catch (const std::exception&) {
                // Not up yet.
            }
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }
    std::int32_t player = 0;
    std::unique_ptr<Backend> alone;
    std::string alone_token;
};

TEST_F(NodeLoss, ANodeWithoutQuorumReadsAsUnreachable) {
    auto third = std::make_unique<db::Connection>(db::parse_db_url(nodes[2]), Clock::now() + 5s);
    third->exec_text("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=1'");
    ASSERT_TRUE(wait_for_status("wsrep_cluster_status", "Primary", false, 60s)) << "node 3 kept its quorum";
    // "WSREP has not yet prepared node for application use" is the node's
    // answer to every statement now.
    const auto started = Clock::now();
    expect_french_unreachable(read_through(*alone, alone_token), "single address");
    EXPECT_LT(Clock::now() - started, test::scaled(5s));
    // A list of addresses moves on to the next one.
    const auto listed = read_through(*clients[2], token(2, player));
    if (!listed.ok) expect_french_unreachable(listed, "first call of a listed client");
    expect_next_address_serves("isolated node");
    third->exec_text("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=0'");
    EXPECT_TRUE(wait_for_status("wsrep_local_state_comment", "Synced", true, 90s)) << "node 3 did not come back";
}

TEST_F(NodeLoss, AStoppedNodeAnswersInFrenchWithinFiveSecondsThenTheNextAddressServes) {
    ASSERT_FALSE(test::galera_dir().empty());
    const auto pid = test::node_pid(2);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    const auto started = Clock::now();
    expect_french_unreachable(read_through(*alone, alone_token), "single address");
    EXPECT_LT(Clock::now() - started, test::scaled(5s));
    const auto listed_started = Clock::now();
    const auto listed = read_through(*clients[2], token(2, player));
    EXPECT_LT(Clock::now() - listed_started, test::scaled(5s));
    if (!listed.ok) expect_french_unreachable(listed, "first call of a listed client");
    expect_next_address_serves("stopped node");
}

// A node that stops answering without closing its links (a paused process,
// a frozen host): the calls on connections opened before answer the French
// sentence once the statement's bound has passed, not when the node comes
// back (a client that lists other nodes may be served by the next one
// within the call), and the next call of that client goes to the next node
// while node 3 is still silent. Nothing is spent twice.
TEST_F(NodeLoss, APausedNodeAnswersWithinTheStatementBoundThenTheNextAddressServes) {
    ASSERT_FALSE(test::galera_dir().empty());
    const auto pid = test::node_pid(2);
    ASSERT_GT(pid, 0);
    seed->exec("UPDATE users SET gems = 10 WHERE id = ?", player);
    sync_nodes();
    struct Case {
        const char* what;
        Backend* client;
        std::string command;
        json args;
        bool may_serve;  // the client lists other nodes, and may reach one within the call
    };
    const Case cases[] = {
        {"listed client, read", clients[2].get(), "gems_get", {{"token", token(2, player)}}, true},
        {"single address, spend",
         alone.get(),
         "gems_spend",
         {{"token", alone_token}, {"amount", 1}, {"reason", "pause"}},
         false},
    };
    for (const auto& c : cases) ASSERT_TRUE(test::call(*c.client, "gems_get", {{"token", c.args["token"]}}).ok);
    // Every connection is idle, so that each call below takes one the
    // client opened to node 3 before it stopped.
    for (const auto& c : cases) ASSERT_TRUE(test::pool_at_rest(*c.client)) << c.what;
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    // The node comes back whatever the test finds.
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{pid};
    const auto started = Clock::now();
    std::vector<std::future<test::CallResult>> pending;
    for (const auto& c : cases)
        pending.push_back(std::async(std::launch::async, [&c] { return test::call(*c.client, c.command, c.args); }));
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const auto& c = cases[i];
        ASSERT_EQ(pending[i].wait_until(started + test::scaled(db::kStatementTimeout + 10s)), std::future_status::ready)
            << c.what << ": no answer while the node was paused";
        const auto r = pending[i].get();
        if (r.ok && c.may_serve) continue;
        // The sentence of a silent server, once the statement's bound has
        // passed: the call opens no new link to the node that let it wait
        // (whose greeting would not come either). Never the provider's text
        // nor a conflict the user did not have.
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.error(), kUnreachable) << c.what;
    }
    expect_next_address_serves("paused node");
    ::kill(pid, SIGCONT);
    EXPECT_TRUE(third_node_back_in_view(120s)) << "node 3 did not come back";
    const auto balance = count("SELECT gems FROM users WHERE id = ?", player);
    EXPECT_TRUE(balance == 10 || balance == 9) << balance;
}

// A row lock another session of node 3 holds while node 3 stops answering
// for longer than the lock wait, less than the statement's bound (a paused
// process): the spend waiting on it on node 3 meets a wait that ran out
// meanwhile, with the holder still there. Once the node answers, the call
// reads a French sentence: the conflict the lock wait is, or, when the
// other nodes left the paused one out of their view meanwhile, that the
// server cannot be reached. Nothing is spent.
TEST_F(NodeLoss, ALockWaitThatRanOutOnAPausedNodeAnswersInFrenchAndSpendsNothing) {
    ASSERT_FALSE(test::galera_dir().empty());
    const auto pid = test::node_pid(2);
    ASSERT_GT(pid, 0);
    seed->exec("UPDATE users SET gems = 10 WHERE id = ?", player);
    sync_nodes();
    ASSERT_TRUE(read_through(*alone, alone_token).ok);
    ASSERT_TRUE(test::pool_at_rest(*alone));
    auto third = node_connection(2);
    std::unique_ptr<db::Connection> holder;
    std::future<test::CallResult> pending;
    Clock::time_point called_at;
    // The node is paused while the spend's first lock wait has most of its
    // time ahead. Seen later than that (the test's thread starved on a loaded
    // machine), that wait would run out on its own before the pause, and the
    // pause would fall between two runs of the spend: a plain conflict with
    // the holder. Such a try is let go, the balance put back, and the spend
    // sent again.
    const auto wait_seen_at = [&] {
        std::int64_t waited_ms = -1;
        const bool seen = test::poll_until(
            [&] {
                const auto rows = third->query_text(
                    "SELECT COUNT(*), CAST(COALESCE(MAX(TIME_MS), 0) AS SIGNED) FROM information_schema.PROCESSLIST "
                    "WHERE DB = DATABASE() AND INFO LIKE 'SELECT gems FROM users WHERE id = % FOR UPDATE'");
                if (rows.front().i64(0) == 0) return false;
                waited_ms = rows.front().i64(1);
                return true;
            },
            10s);
        return seen ? waited_ms : -1;
    };
    bool early = false;
    for (int attempt = 0; attempt < 3 && !early; ++attempt) {
        holder = node_connection(2);
        holder->exec_text("START TRANSACTION");
        holder->query("SELECT gems FROM users WHERE id = ? FOR UPDATE", player);
        called_at = Clock::now();
        pending = std::async(std::launch::async, [&] {
            return test::call(*alone, "gems_spend", {{"token", alone_token}, {"amount", 1}, {"reason", "pause"}});
        });
        const auto waited_ms = wait_seen_at();
        ASSERT_GE(waited_ms, 0) << "the spend never waited on the row";
        early = std::chrono::milliseconds(waited_ms) < db::kLockWait / 2;
        if (early) break;
        holder->exec_text("ROLLBACK");
        holder.reset();
        pending.get();
        seed->exec("UPDATE users SET gems = 10 WHERE id = ?", player);
        sync_nodes();
        ASSERT_TRUE(test::pool_at_rest(*alone));
    }
    ASSERT_TRUE(early) << "the spend's lock wait was never seen early enough to pause the node within it";
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{pid};
    // Paused for twice the lock wait, less than the statement's bound.
    const auto paused_at = Clock::now();
    ASSERT_TRUE(test::poll_until([&] { return Clock::now() - paused_at >= db::kLockWait * 2; }, db::kLockWait * 4));
    ::kill(pid, SIGCONT);
    ASSERT_EQ(pending.wait_for(test::scaled(db::kStatementTimeout + 10s)), std::future_status::ready)
        << "no answer once the node was back";
    const auto r = pending.get();
    const auto answered_after = Clock::now() - called_at;
    EXPECT_FALSE(r.ok);
    // On a loaded machine the statement may have run past the server's own
    // limit by the time the node resumes: the server then ends it as too
    // long, by its own clock.
    if (answered_after >= db::kServerStatementTime && r.error() == db::kDbTooLong) {
        SUCCEED() << "ended by the server's statement time after the pause";
    } else if (r.error() != kUnreachable) {
        EXPECT_NE(r.error().find(db::kDbConflict), std::string::npos) << r.error();
    }
    holder.reset();
    third.reset();
    EXPECT_TRUE(third_node_back_in_view(120s)) << "node 3 did not come back";
    EXPECT_EQ(count("SELECT gems FROM users WHERE id = ?", player), 10);
}

}  // namespace
}  // namespace qzn

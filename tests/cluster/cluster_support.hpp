#pragma once
// Three clients of one database on the three-node Galera cluster that
// scripts/test starts (QZN_TEST_GALERA_URLS, one address per node): client i
// lists node i first and the two others after it, as an operator spreads
// clients over a cluster. Helpers seed through node 1 and read through every
// node causally (each read waits until its node applied what came before).
#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn::test {

// The nodes' addresses, e.g. "mysql://u:p@127.0.0.1:40001/", with an
// administrator's account; empty without a cluster.
std::vector<std::string> galera_node_urls();
// The same addresses with the clients' account, which holds the rights the
// operator's guide's set-up grants, on each test's database only (`ClusterTest`).
std::vector<std::string> galera_client_urls();
// The operator's guide's grant of the clients' rights (step 2 of a new database's
// set-up), for `database` and `account` ("'name'@'host'").
std::string readme_client_grant(const std::string& database, const std::string& account);

// The URL of node `first` followed by the other nodes, for `database`.
std::string cluster_url(const std::vector<std::string>& nodes, std::size_t first, const std::string& database);

// The cluster's folder (QZN_TEST_GALERA_DIR), whose nodeN folders hold each
// node's data, pid file and error log; empty without a cluster.
std::string galera_dir();
// The pid of node `node` (0-based) as its pid file gives it; 0 without one.
pid_t node_pid(std::size_t node);
// Whether a server of node `node` runs: its pid file names a live process
// that serves that node's data folder.
bool node_server_running(std::size_t node);
// Starts node `node` again when no server of it runs (a test stopped or
// killed it, or a run ended in the middle of its restart): bounded, twice
// at most; the script's words go to nodeN.restart.log. Whether it runs.
bool restart_node_if_gone(std::size_t node);
// Whether every node is synced in the primary component, all of them in the
// one view of every node, within `budget` (as the run allows it).
bool cluster_whole(const std::vector<std::string>& nodes, std::chrono::seconds budget);
// The end of node `node`'s error log and restart log, for a failure's text.
std::string node_log_tail(std::size_t node);

class ClusterTest : public ::testing::Test {
protected:
    static constexpr std::size_t kClients = 3;

    void SetUp() override;
    void TearDown() override;
    // Whether SetUp brings the schema up through client 1 (after loading the
    // base schema); a test of the bring-up itself starts from the base schema.
    virtual bool brought_up() const { return true; }

    // A direct connection to node `node` (0-based) of this test's database,
    // with the administrator's account.
    std::unique_ptr<db::Connection> node_connection(std::size_t node) const;
    // The URL a client listing node `first` first uses: the clients'
    // account, with the operator's guide's rights on this test's database.
    std::string client_url(std::size_t first) const;
    // The same for a client that knows node `node` only.
    std::string client_url_of_node(std::size_t node) const;
    // The clients' account, as "'name'@'host'".
    std::string client_account() const;
    // An account, signed in on every client; its id.
    std::int32_t user(const std::string& name);
    std::string token(std::size_t client, std::int32_t id) const;
    json args(std::size_t client, std::int32_t id, json extra = json::object()) const;
    // Waits until every node has applied what node 1 committed so far.
    void sync_nodes();
    // One call on client `a` and one on client `b`, released together.
    std::pair<CallResult, CallResult> race(std::size_t a, const std::string& command_a, json args_a, std::size_t b,
                                           const std::string& command_b, json args_b);

    template <typename... T>
    std::int64_t count(const std::string& query, T&&... values) {
        return seed->query_one(query, std::forward<T>(values)...)->i64(0);
    }

    // The administrator's addresses of the nodes (creating and dropping
    // the database, seeding, the nodes' settings and status).
    std::vector<std::string> nodes;
    // The clients' addresses of the nodes.
    std::vector<std::string> client_nodes;
    std::string database;
    std::vector<std::unique_ptr<Backend>> clients;
    // Seeds and reads through node 1, causally.
    std::unique_ptr<db::Connection> seed;

private:
    std::vector<std::unique_ptr<db::Connection>> readers_;
    std::vector<std::vector<std::pair<std::int32_t, std::string>>> tokens_;
};

}  // namespace qzn::test

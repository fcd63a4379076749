// Client starts on a database that another client already brought up: every
// schema change sent to one node of a cluster runs on each node in turn, and
// one that fails there leaves its error in every node's log. A start finds
// the schema in place and sends none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "cluster_support.hpp"
#include "core/schema_changes.hpp"
#include "schema/bringup.hpp"
#include "support/schema_change_counters.hpp"

namespace qzn {
namespace {

// What a node's log and counters read at one moment.
struct NodeMarks {
    std::streamoff log_size = 0;
    test::StatementCounters counters;
};

class CrossNodeRestart : public test::ClusterTest {
protected:
    bool brought_up() const override { return false; }

    static std::string log_path(std::size_t node) {
        const char* dir = std::getenv("QZN_TEST_GALERA_DIR");
        return dir ? std::string(dir) + "/node" + std::to_string(node + 1) + "/error.log" : std::string();
    }

    NodeMarks marks(std::size_t node) const {
        NodeMarks out;
        std::ifstream log(log_path(node), std::ios::ate);
        if (log) out.log_size = log.tellg();
        out.counters = test::statement_counters(*node_connection(node), "GLOBAL");
        return out;
    }

    // The error and warning lines node `node` logged since `since`.
    static std::vector<std::string> new_complaints(std::size_t node, const NodeMarks& since) {
        std::vector<std::string> out;
        std::ifstream log(log_path(node));
        if (!log) return out;
        log.seekg(since.log_size);
        for (std::string line; std::getline(log, line);)
            if (line.find("[ERROR]") != std::string::npos || line.find("[Warning]") != std::string::npos ||
                line.find("Slave SQL") != std::string::npos)
                out.push_back(line);
        return out;
    }

    // The schema changes node `node` ran since `since`, its own and those it
    // applied for the other nodes.
    std::vector<std::string> new_schema_changes(std::size_t node, const NodeMarks& since) const {
        return test::schema_changes_between(since.counters, marks(node).counters);
    }

    // A client started anew, listing node `first` first, runs the bring-up.
    std::string start_client(std::size_t first) {
        Backend fresh([url = client_url(first)] { return url; }, 2);
        Ctx ctx(fresh.runtime, "startup_schema_task");
        try {
            ensure_schema_all(ctx);
            return "";
        } catch (const std::exception& e) {
            return e.what();
        }
    }
};

TEST_F(CrossNodeRestart, ClientsStartingOnABroughtUpDatabaseChangeNoSchema) {
    const auto marks_of_all = [&] {
        std::vector<NodeMarks> out;
        for (std::size_t n = 0; n < nodes.size(); ++n) out.push_back(marks(n));
        return out;
    };
    // The first start brings the base schema up without a failing change.
    const auto fresh = marks_of_all();
    ASSERT_EQ(start_client(0), "");
    sync_nodes();
    for (std::size_t n = 0; n < nodes.size(); ++n)
        EXPECT_EQ(new_complaints(n, fresh[n]), std::vector<std::string>{}) << "node " << n + 1;
    // A start on each of the other nodes, then one more on the first.
    for (const std::size_t first : {1, 2, 0}) {
        SCOPED_TRACE("client on node " + std::to_string(first + 1));
        const auto before = marks_of_all();
        EXPECT_EQ(start_client(first), "");
        sync_nodes();
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            EXPECT_EQ(new_schema_changes(n, before[n]), std::vector<std::string>{}) << "node " << n + 1;
            EXPECT_EQ(new_complaints(n, before[n]), std::vector<std::string>{}) << "node " << n + 1;
        }
    }
}

// The triggers of the kept state (the feeds' heads, order and relations,
// the groups' member counts, the search's queue), by the start of their
// names, as node `node` holds them.
std::map<std::string, std::set<std::string>> triggers_on(db::Connection& node) {
    std::map<std::string, std::set<std::string>> out;
    for (const char* family : {"feed_heads_", "feed_order_", "feed_relations_", "count_group_member_", "search_"})
        out[family];
    for (const auto& row :
         node.query("SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()")) {
        const auto name = row.str(0);
        for (auto& [family, names] : out)
            if (name.rfind(family, 0) == 0) names.insert(name);
    }
    return out;
}

class ClusterTriggers : public CrossNodeRestart {
protected:
    void TearDown() override {
        // The nodes go back to the operator's guide's settings for the next tests.
        if (!nodes.empty()) set_trust(true);
        CrossNodeRestart::TearDown();
    }
    // `log_bin_trust_function_creators` on every node (each node keeps its
    // own settings).
    void set_trust(bool on) {
        for (const auto& node : nodes) {
            db::Connection admin(db::parse_db_url(node), std::chrono::steady_clock::now() + std::chrono::seconds(10));
            admin.exec_text(std::string("SET GLOBAL log_bin_trust_function_creators = ") + (on ? "ON" : "OFF"));
        }
    }
    std::vector<std::map<std::string, std::set<std::string>>> triggers_of_every_node() {
        sync_nodes();
        std::vector<std::map<std::string, std::set<std::string>>> out;
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            auto node = node_connection(n);
            node->exec_text("SET SESSION wsrep_sync_wait = 15");
            out.push_back(triggers_on(*node));
        }
        return out;
    }
    std::int64_t triggers_sent(const std::vector<NodeMarks>& before) const {
        std::int64_t sent = 0;
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            const auto now = marks(n).counters;
            sent += now.at("Com_create_trigger") - before[n].counters.at("Com_create_trigger");
        }
        return sent;
    }
    std::vector<NodeMarks> marks_of_all() const {
        std::vector<NodeMarks> out;
        for (std::size_t n = 0; n < nodes.size(); ++n) out.push_back(marks(n));
        return out;
    }
};

// A cluster set up as the operator's guide says, its clients with its
// account: the first start makes every trigger, and every node holds them.
TEST_F(ClusterTriggers, TheReadmesAccountMakesTheTriggersOnEveryNode) {
    ASSERT_EQ(start_client(0), "");
    const auto every_node = triggers_of_every_node();
    for (const auto& [family, names] : every_node.at(0)) EXPECT_FALSE(names.empty()) << family << " on node 1";
    for (std::size_t n = 1; n < every_node.size(); ++n) EXPECT_EQ(every_node[n], every_node[0]) << "node " << n + 1;
    EXPECT_FALSE(read_table_shape(*seed, "schema_refusals").exists) << "a trigger was refused";
}

// Nodes that do not trust an account without SUPER with triggers (a Galera
// node counts as binary-logged): the first start is refused once and goes
// on; the next starts, on any node, send no trigger while the settings stay;
// once every node trusts it, the next start makes them all.
TEST_F(ClusterTriggers, TriggersRefusedByTheNodesAreSentAgainOnlyOnceTheyAreAllowed) {
    set_trust(false);
    ASSERT_EQ(start_client(0), "");
    const auto refused = triggers_of_every_node();
    for (const auto& [family, names] : refused.at(0)) EXPECT_EQ(names, std::set<std::string>{}) << family;
    EXPECT_EQ(count("SELECT COUNT(*) FROM schema_refusals WHERE code = 1419"), 1);
    for (const std::size_t first : {1, 2, 0}) {
        SCOPED_TRACE("client on node " + std::to_string(first + 1));
        const auto before = marks_of_all();
        EXPECT_EQ(start_client(first), "");
        EXPECT_EQ(triggers_sent(before), 0);
    }
    set_trust(true);
    ASSERT_EQ(start_client(1), "");
    const auto every_node = triggers_of_every_node();
    for (const auto& [family, names] : every_node.at(0)) EXPECT_FALSE(names.empty()) << family << " on node 1";
    for (std::size_t n = 1; n < every_node.size(); ++n) EXPECT_EQ(every_node[n], every_node[0]) << "node " << n + 1;
}

}  // namespace
}  // namespace qzn

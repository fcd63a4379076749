// Client starts on a database that another client already brought up: every
// schema change sent to one node of a cluster runs on each node in turn, and
// one that fails there leaves its error in every node's log. A start finds
// the schema in place and sends none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "cluster_support.hpp"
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
        Backend fresh([url = test::cluster_url(nodes, first, database)] { return url; }, 2);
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

}  // namespace
}  // namespace qzn

// Client starts on a database that another client already brought up: every
// schema change sent to one node of a cluster runs on each node in turn, and
// one that fails there leaves its error in every node's log. A start finds
// the schema in place and sends none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "cluster_support.hpp"
#include "schema/bringup.hpp"

namespace qzn {
namespace {

// The statement counters of a server that a schema change moves.
const std::vector<std::string> kSchemaChangeCounters = {
    "Com_alter_table",  "Com_create_table", "Com_create_index",   "Com_drop_index",   "Com_drop_table",
    "Com_rename_table", "Com_alter_db",     "Com_create_trigger", "Com_drop_trigger", "Com_create_view",
};

// What a node's log and counters read at one moment.
struct NodeMarks {
    std::streamoff log_size = 0;
    std::map<std::string, std::int64_t> counters;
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
        for (const auto& row : node_connection(node)->query_text("SHOW GLOBAL STATUS LIKE 'Com\\_%'"))
            out.counters[row.str(0)] = std::stoll(row.str(1));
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

    // The schema changes node `node` ran since `since`, by counter, as
    // "Com_alter_table +12".
    std::vector<std::string> new_schema_changes(std::size_t node, const NodeMarks& since) const {
        std::vector<std::string> out;
        const auto now = marks(node);
        for (const auto& name : kSchemaChangeCounters) {
            const auto found = now.counters.find(name);
            const auto before = since.counters.find(name);
            const auto moved = (found == now.counters.end() ? 0 : found->second) -
                               (before == since.counters.end() ? 0 : before->second);
            if (moved != 0) out.push_back(name + " +" + std::to_string(moved));
        }
        return out;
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
    ASSERT_EQ(start_client(0), "");
    sync_nodes();
    // A start on each of the other nodes, then one more on the first.
    for (const std::size_t first : {1, 2, 0}) {
        SCOPED_TRACE("client on node " + std::to_string(first + 1));
        std::vector<NodeMarks> before;
        for (std::size_t n = 0; n < nodes.size(); ++n) before.push_back(marks(n));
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

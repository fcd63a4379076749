#include "cluster_support.hpp"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <latch>
#include <map>
#include <sstream>
#include <thread>

#include "core/count_guards.hpp"
#include "market/gems.hpp"
#include "parties/lfg_listings.hpp"
#include "parties/party_kinds.hpp"
#include "parties/party_records.hpp"
#include "parties/party_tables.hpp"
#include "competition/tournament_tables.hpp"
#include "schema/bringup.hpp"
#include "staff/sanctions.hpp"
#include "streaming/stream_moderation.hpp"
#include "support/slow_factor.hpp"
#include "support/source_paths.hpp"
#include "support/test_db.hpp"

namespace qzn::test {

namespace {

std::unique_ptr<db::Connection> connect_url(const std::string& url) {
    return std::make_unique<db::Connection>(db::parse_db_url(url),
                                            std::chrono::steady_clock::now() + std::chrono::seconds(10));
}

// "mysql://u:p@127.0.0.1:4000/" → "mysql://u:p@", "127.0.0.1:4000".
std::pair<std::string, std::string> split_node_url(const std::string& url) {
    const auto at = url.rfind('@');
    const auto slash = url.find('/', at);
    return {url.substr(0, at + 1), url.substr(at + 1, slash - at - 1)};
}

}  // namespace

std::vector<std::string> galera_node_urls() {
    std::vector<std::string> out;
    const char* raw = std::getenv("QZN_TEST_GALERA_URLS");
    if (!raw) return out;
    std::istringstream in(raw);
    for (std::string url; in >> url;) out.push_back(url);
    return out;
}

std::vector<std::string> galera_client_urls() {
    std::vector<std::string> out;
    const char* raw = std::getenv("QZN_TEST_GALERA_CLIENT_URLS");
    if (!raw) return out;
    std::istringstream in(raw);
    for (std::string url; in >> url;) out.push_back(url);
    return out;
}

// The operator's guide (docs/operating.md) writes it for the database
// `Quenzo` and the account 'quenzo'@'%', over a few lines: the test takes
// those words as they stand, so that the clients hold exactly what an
// operator following it grants.
std::string readme_client_grant(const std::string& database, const std::string& account) {
    std::ifstream in(source_dir() + "/docs/operating.md");
    std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string to = " TO 'quenzo'@'%';";
    std::string flat;
    for (char c : readme) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!flat.empty() && flat.back() != ' ') flat += ' ';
        } else {
            flat += c;
        }
    }
    const auto end = flat.find(to);
    const auto begin = end == std::string::npos ? end : flat.rfind("GRANT ", end);
    if (begin == std::string::npos) return {};
    auto grant = flat.substr(begin, end - begin);
    const std::string on = " ON Quenzo.*";
    const auto at = grant.find(on);
    if (at == std::string::npos) return {};
    grant.replace(at, on.size(), " ON `" + database + "`.*");
    return grant + " TO " + account;
}

std::string cluster_url(const std::vector<std::string>& nodes, std::size_t first, const std::string& database) {
    std::string hosts;
    std::string credentials;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const auto [who, where] = split_node_url(nodes[(first + k) % nodes.size()]);
        credentials = who;
        hosts += (k == 0 ? "" : ",") + where;
    }
    return credentials + hosts + "/" + database;
}

std::string galera_dir() {
    const char* dir = std::getenv("QZN_TEST_GALERA_DIR");
    return dir ? dir : "";
}

namespace {

std::string node_folder(std::size_t node) {
    return galera_dir() + "/node" + std::to_string(node + 1);
}

std::string file_tail(const std::string& path, std::size_t lines) {
    std::ifstream in(path);
    std::vector<std::string> kept;
    for (std::string line; std::getline(in, line);) {
        kept.push_back(line);
        if (kept.size() > lines) kept.erase(kept.begin());
    }
    std::string out;
    for (const auto& line : kept) out += line + "\n";
    return out;
}

}  // namespace

pid_t node_pid(std::size_t node) {
    pid_t pid = 0;
    std::ifstream(node_folder(node) + "/mariadb.pid") >> pid;
    return pid;
}

// A killed server stays a zombie until its parent reaps it, and one that a
// restart started lost its parent when the restart ended: this machine's
// first process reaps no orphan, so kill(pid, 0) would count it as running
// for ever. A zombie has no command line left; a live server names its
// data folder there.
bool node_server_running(std::size_t node) {
    const auto pid = node_pid(node);
    if (pid <= 0 || galera_dir().empty()) return false;
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    const std::string wanted = "--datadir=" + node_folder(node);
    for (std::string arg; std::getline(in, arg, '\0');)
        if (arg == wanted) return true;
    return false;
}

bool restart_node_if_gone(std::size_t node) {
    if (galera_dir().empty() || node_server_running(node)) return true;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(scaled(std::chrono::seconds(90))).count();
    // The script's own steps are bounded by `seconds`: the kill of what is
    // left, the wait until the others let the node go, the recovery of its
    // position and the wait until it is synced; `timeout` bounds the whole.
    const auto restart = "cd '" + source_dir() + "' && timeout " + std::to_string(2 * seconds + 30) +
                         " bash -c '. scripts/lib/mariadb.sh; . scripts/lib/galera.sh; "
                         "qzn_galera_node_start \"$0\" " +
                         std::to_string(node + 1) + " " + std::to_string(seconds) + "' '" + galera_dir() + "' >>'" +
                         node_folder(node) + ".restart.log' 2>&1";
    // A start can fail once on a loaded machine (the killed server's files
    // or ports not let go yet): one more try, still bounded.
    if (std::system(restart.c_str()) == 0) return true;
    return std::system(restart.c_str()) == 0;
}

bool cluster_whole(const std::vector<std::string>& nodes, std::chrono::seconds budget) {
    const auto status = [](const std::string& url) {
        db::Connection c(db::parse_db_url(url), std::chrono::steady_clock::now() + std::chrono::seconds(2));
        std::map<std::string, std::string> values;
        for (const auto& row :
             c.query_text("SHOW STATUS WHERE Variable_name IN ('wsrep_cluster_conf_id', 'wsrep_cluster_size', "
                          "'wsrep_cluster_status', 'wsrep_local_state_comment')"))
            values[row.str(0)] = row.str(1);
        return values;
    };
    return poll_until(
        [&] {
            try {
                std::string view;
                for (const auto& node : nodes) {
                    auto values = status(node);
                    if (values["wsrep_cluster_size"] != std::to_string(nodes.size()) ||
                        values["wsrep_cluster_status"] != "Primary" || values["wsrep_local_state_comment"] != "Synced")
                        return false;
                    if (view.empty()) view = values["wsrep_cluster_conf_id"];
                    if (values["wsrep_cluster_conf_id"] != view) return false;
                }
                return true;
            } catch (const std::exception&) {
                return false;  // a node not up yet
            }
        },
        budget, std::chrono::milliseconds(200));
}

std::string node_log_tail(std::size_t node) {
    if (galera_dir().empty()) return {};
    return "error.log of node " + std::to_string(node + 1) + ":\n" + file_tail(node_folder(node) + "/error.log", 30) +
           "restart.log:\n" + file_tail(node_folder(node) + ".restart.log", 30);
}

void ClusterTest::SetUp() {
    nodes = galera_node_urls();
    client_nodes = galera_client_urls();
    if (nodes.size() < 3 || client_nodes.size() != nodes.size())
        GTEST_SKIP() << "no three-node Galera cluster (QZN_TEST_GALERA_URLS, QZN_TEST_GALERA_CLIENT_URLS): "
                        "cross-node test skipped";
    // A node that an earlier test stopped, or whose restart a test's time
    // limit cut short, is brought back and awaited before this test leans
    // on it.
    for (std::size_t n = 0; n < nodes.size(); ++n)
        ASSERT_TRUE(restart_node_if_gone(n)) << "node " << n + 1 << " did not start again\n" << node_log_tail(n);
    if (!cluster_whole(nodes, std::chrono::seconds(120))) {
        std::string logs;
        for (std::size_t n = 0; n < nodes.size(); ++n) logs += node_log_tail(n);
        FAIL() << "the cluster did not become whole again (every node synced in one view)\n" << logs;
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string clean;
    for (char c : std::string(info->name()))
        clean += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
    if (clean.size() > 40) clean.resize(40);
    database = "qzc_" + clean + "_" + std::to_string(getpid());
    {
        auto admin = connect_url(nodes[0]);
        admin->exec_text("DROP DATABASE IF EXISTS `" + database + "`");
        admin->exec_text("CREATE DATABASE `" + database + "` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci");
        // The clients hold the operator's guide's rights, on this database only.
        const auto grant = readme_client_grant(database, client_account());
        ASSERT_FALSE(grant.empty()) << "docs/operating.md gives no grant of the clients' rights";
        admin->exec_text(grant);
    }
    // The other nodes apply the new database in their own time (a loaded or
    // rejoined node lags): each client's first node must hold it before the
    // clients connect there. A read that waits for what its node applied
    // answers once the database is there.
    for (std::size_t n = 1; n < nodes.size(); ++n) {
        const bool there = poll_until(
            [&] {
                try {
                    auto reader = connect_url(nodes[n]);
                    reader->exec_text("SET SESSION wsrep_sync_wait = 15");
                    return reader
                        ->query_one("SELECT 1 FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = ?", database)
                        .has_value();
                } catch (const std::exception&) {
                    return false;  // that node does not answer yet
                }
            },
            std::chrono::seconds(30), std::chrono::milliseconds(50));
        ASSERT_TRUE(there) << "node " << n + 1 << " does not hold database " << database;
    }
    seed = node_connection(0);
    load_sql_file(*seed, qzn::test::source_dir() + "/db/schema.sql");
    seed->exec_text("SET SESSION wsrep_sync_wait = 15");
    for (std::size_t i = 0; i < kClients; ++i) {
        const auto url = client_url(i);
        clients.push_back(std::make_unique<Backend>([url] { return url; }, 8));
        tokens_.emplace_back();
    }
    if (brought_up()) {
        auto ctx = routine_ctx(*clients[0]);
        ensure_schema_all(ctx);
        ensure_sanctions_table(ctx);
        ensure_party_tables(ctx);
        ensure_party_flag_columns(ctx);
        ensure_party_group_slug_column(ctx);
        ensure_lfg_tables(ctx);
        ensure_tournament_tables(ctx);
        ensure_gems_tables(ctx);
        ensure_stream_moderation_tables(ctx);
        ensure_count_guards(ctx);
    }
    sync_nodes();
}

void ClusterTest::TearDown() {
    clients.clear();
    readers_.clear();
    seed.reset();
    for (const auto& node : nodes) {
        try {
            auto admin = connect_url(node);
            admin->exec_text("DROP DATABASE IF EXISTS `" + database + "`");
            // The grant outlives its database: it goes with it.
            if (!client_nodes.empty())
                admin->exec_text("REVOKE ALL PRIVILEGES ON `" + database + "`.* FROM " + client_account());
            return;
        } catch (const std::exception&) {
            // That node may be the one a test stopped: the next one drops it.
        }
    }
}

std::unique_ptr<db::Connection> ClusterTest::node_connection(std::size_t node) const {
    return connect_url(nodes.at(node) + database);
}

std::string ClusterTest::client_url(std::size_t first) const {
    return cluster_url(client_nodes, first, database);
}

std::string ClusterTest::client_url_of_node(std::size_t node) const {
    return cluster_url({client_nodes.at(node)}, 0, database);
}

std::string ClusterTest::client_account() const {
    const auto url = client_nodes.at(0);
    const auto begin = url.find("://") + 3;
    return "'" + url.substr(begin, url.find(':', begin) - begin) + "'@'127.0.0.1'";
}

std::int32_t ClusterTest::user(const std::string& name) {
    const auto id = seed_user(*seed, name, name + "@example.test");
    for (std::size_t i = 0; i < clients.size(); ++i) tokens_[i].emplace_back(id, sign_in(*clients[i], id, name));
    // A client's first call reads the account's standing through its own
    // node: the account is there on every node before any call is made.
    sync_nodes();
    return id;
}

std::string ClusterTest::token(std::size_t client, std::int32_t id) const {
    for (const auto& [who, token] : tokens_.at(client))
        if (who == id) return token;
    ADD_FAILURE() << "no session of " << id << " on client " << client;
    return {};
}

json ClusterTest::args(std::size_t client, std::int32_t id, json extra) const {
    extra["token"] = token(client, id);
    return extra;
}

void ClusterTest::sync_nodes() {
    if (readers_.empty()) {
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            readers_.push_back(node_connection(n));
            readers_.back()->exec_text("SET SESSION wsrep_sync_wait = 15");
        }
    }
    // A causal read waits until its node applied every write set the
    // cluster ordered before it.
    for (auto& reader : readers_) reader->query("SELECT COUNT(*) FROM users");
}

std::pair<CallResult, CallResult> ClusterTest::race(std::size_t a, const std::string& command_a, json args_a,
                                                    std::size_t b, const std::string& command_b, json args_b) {
    sync_nodes();
    std::latch start(2);
    CallResult first, second;
    std::thread one([&] {
        start.arrive_and_wait();
        first = call(*clients[a], command_a, args_a);
    });
    std::thread two([&] {
        start.arrive_and_wait();
        second = call(*clients[b], command_b, args_b);
    });
    one.join();
    two.join();
    sync_nodes();
    return {first, second};
}

}  // namespace qzn::test

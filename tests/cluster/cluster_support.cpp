#include "cluster_support.hpp"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <latch>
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

void ClusterTest::SetUp() {
    nodes = galera_node_urls();
    if (nodes.size() < 3)
        GTEST_SKIP() << "no three-node Galera cluster (QZN_TEST_GALERA_URLS): cross-node test skipped";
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
                    return reader->query_one("SELECT 1 FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = ?", database)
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
        const auto url = cluster_url(nodes, i, database);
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
            connect_url(node)->exec_text("DROP DATABASE IF EXISTS `" + database + "`");
            return;
        } catch (const std::exception&) {
            // That node may be the one a test stopped: the next one drops it.
        }
    }
}

std::unique_ptr<db::Connection> ClusterTest::node_connection(std::size_t node) const {
    return connect_url(nodes.at(node) + database);
}

std::int32_t ClusterTest::user(const std::string& name) {
    const auto id = seed_user(*seed, name, name + "@example.test");
    for (std::size_t i = 0; i < clients.size(); ++i) tokens_[i].emplace_back(id, sign_in(*clients[i], id, name));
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

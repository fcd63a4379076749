/*
 * Builds server URLs from the environment and gives each TestDatabase its own database for its
 * lifetime. The constructor connects to the server without a database, creates one under a unique
 * name, then opens a second connection through url() to load the schema. The destructor drops it
 * over a fresh connection, so QZN_TEST_DB_URL must stay set until then.
 */
#include "support/test_db.hpp"
#include "support/source_paths.hpp"
#include "support/slow_factor.hpp"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qzn::test {

std::string server_url() {
    const char* url = std::getenv("QZN_TEST_DB_URL");
    if (!url || !*url) throw std::runtime_error("QZN_TEST_DB_URL is not set: run the tests through scripts/test");
    std::string s(url);
    // A server reached through its socket carries it as "?socket=…": the
    // database name goes before it.
    const auto q = s.find('?');
    std::string base = s.substr(0, q);
    if (base.back() != '/') base += '/';
    return base + (q == std::string::npos ? std::string() : s.substr(q));
}

namespace {
std::string with_database(const std::string& server, const std::string& name) {
    const auto q = server.find('?');
    if (q == std::string::npos) return server + name;
    return server.substr(0, q) + name + server.substr(q);
}
}  // namespace

namespace {
std::unique_ptr<db::Connection> connect_to(const std::string& url) {
    return std::make_unique<db::Connection>(db::parse_db_url(url),
                                            std::chrono::steady_clock::now() + scaled(std::chrono::seconds(10)));
}
}  // namespace

// Splits by line, not by SQL syntax: "A; B;" on one line goes out in a single exec_text call, and
// a comment after the semicolon keeps the statement open.
void load_sql_file(db::Connection& conn, const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::string line, statement;
    while (std::getline(in, line)) {
        std::string_view trimmed(line);
        while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front()))) trimmed.remove_prefix(1);
        if (trimmed.rfind("--", 0) == 0) continue;
        statement += line + "\n";
        while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.remove_suffix(1);
        if (!trimmed.empty() && trimmed.back() == ';') {
            conn.exec_text(statement);
            statement.clear();
        }
    }
    // A last statement without a closing semicolon still runs; leftover blank lines do not.
    if (statement.find_first_not_of(" \n\t") != std::string::npos) conn.exec_text(statement);
}

TestDatabase::TestDatabase(std::string_view suite, bool empty) {
    static std::atomic<int> counter{0};
    std::string clean;
    for (char c : suite)
        clean += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
    // MySQL allows 64 characters in a database name; the cut leaves room for the prefix, process
    // id and counter.
    if (clean.size() > 40) clean.resize(40);
    name_ = "qzt_" + clean + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    auto conn = connect_to(server_url());
    // Process ids get reused, so an earlier run may have left a database of this name.
    conn->exec_text("DROP DATABASE IF EXISTS `" + name_ + "`");
    conn->exec_text("CREATE DATABASE `" + name_ + "` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci");
    if (!empty) {
        auto db = connect();
        load_sql_file(*db, qzn::test::source_dir() + "/db/schema.sql");
    }
}

TestDatabase::~TestDatabase() {
    try {
        connect_to(server_url())->exec_text("DROP DATABASE IF EXISTS `" + name_ + "`");
    } catch (const std::exception&) {
        // The server goes away with the test run anyway.
    }
}

std::string TestDatabase::url() const {
    return with_database(server_url(), name_);
}

std::unique_ptr<db::Connection> TestDatabase::connect() const {
    return connect_to(url());
}

}  // namespace qzn::test

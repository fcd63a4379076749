#pragma once
// A fresh database per test suite on the private server that scripts/test
// starts (its address in QZN_TEST_DB_URL, without a database name).
#include <memory>
#include <string>
#include <string_view>

#include "core/db.hpp"

namespace qzn::test {

// The server address, e.g. "mysql://qzn:pw@127.0.0.1:33306/".
std::string server_url();

class TestDatabase {
public:
    // Creates an empty database named after `suite` (and this process), then
    // loads the base schema unless `empty` is set.
    explicit TestDatabase(std::string_view suite, bool empty = false);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& name() const { return name_; }
    std::string url() const;
    // A direct connection to this database, outside any pool under test.
    std::unique_ptr<db::Connection> connect() const;

private:
    std::string name_;
};

// Runs every statement of an SQL file (statements end with ";" at a line end).
void load_sql_file(db::Connection& conn, const std::string& path);

}  // namespace qzn::test

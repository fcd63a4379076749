#pragma once
// Calling commands through the real dispatcher and waiting for the answer.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/startup.hpp"
#include "support/test_db.hpp"

namespace qzn::test {

struct CallResult {
    bool found = true;  // false when no command has that name
    bool ok = false;
    json value;  // the value, or the error (a JSON string)

    std::string error() const { return value.is_string() ? value.get<std::string>() : value.dump(); }
};

// Dispatches one call and waits for its answer (at most 60 s on a quiet
// machine).
CallResult call(Backend& backend, const std::string& name, json args = json::object());

// Waits until every connection of the back end's pool is idle (the work a
// call leaves to run after its answer is over), at most 10 s on a quiet
// machine; answers whether they are. A test that stops the server under
// the pool's connections waits for this first, so that its next call takes
// one of them.
bool pool_at_rest(Backend& backend);

// A back end on a fresh database of its own; the base for command tests.
class BackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    CallResult call(const std::string& name, json args = json::object()) {
        return test::call(*backend_, name, std::move(args));
    }
    // The value of a call that must succeed.
    json ok(const std::string& name, json args = json::object());
    // The error text of a call that must fail.
    std::string err(const std::string& name, json args = json::object());
    // The rows the server has read of `table` of the test's database so far,
    // by its table statistics: switched on first (SET GLOBAL userstat = 1),
    // as a table's reads made while they are off are counted later, by
    // whichever statement next uses that table.
    std::int64_t rows_read_of(const std::string& table);

    static TestDatabase& database() { return *database_; }
    std::unique_ptr<Backend> backend_;

private:
    static inline std::unique_ptr<TestDatabase> database_;
};

}  // namespace qzn::test

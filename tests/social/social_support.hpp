#pragma once
// A back end whose database has the late `users` columns the profile and
// discovery commands read (tier, staff role, nickname, last place) and empty
// tables, plus small helpers to seed accounts.
#include <map>
#include <memory>
#include <string>

#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn::test {

class SocialTest : public BackendTest {
protected:
    void SetUp() override;

    // Restarts the back end with other settings (outside service addresses).
    void restart(const Settings& settings);

    // An account named `name` (e-mail name@example.test) signed in; its id.
    std::int32_t user(const std::string& name);
    std::string token(std::int32_t id) const { return tokens_.at(id); }

    void sql(const std::string& statement) { conn->exec_text(statement); }
    template <typename... T>
    void exec(const std::string& statement, T&&... values) {
        conn->exec(statement, std::forward<T>(values)...);
    }
    std::int64_t count(const std::string& query) { return conn->query_one(query)->i64(0); }
    // The first column of the first row as text (empty for NULL).
    std::string text(const std::string& query);
    bool is_null(const std::string& query) { return conn->query_one(query)->is_null(0); }

    std::unique_ptr<db::Connection> conn;

private:
    std::map<std::int32_t, std::string> tokens_;
};

}  // namespace qzn::test

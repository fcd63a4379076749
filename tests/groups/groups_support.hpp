#pragma once
// A back end on a database with the late `users` columns the group commands
// read (tier, staff role), the group tables brought up to date and emptied,
// and helpers to seed accounts and groups.
#include <map>
#include <memory>
#include <string>

#include "core/errors.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn::test {

class GroupsTest : public BackendTest {
protected:
    void SetUp() override;

    // The refusal of a check, or "" when it passes.
    template <typename Fn>
    static std::string refusal(Fn&& fn) {
        try {
            fn();
            return "";
        } catch (const CommandError& e) {
            return e.what();
        }
    }

    // An account named `name` signed in; its id.
    std::int32_t user(const std::string& name);
    std::string token(std::int32_t id) const { return tokens_.at(id); }
    // Makes the account a platform admin (staff role "admin").
    void make_platform_admin(std::int32_t id);

    // A group founded by `owner` through `group_create`; its id.
    std::string group(std::int32_t owner, const std::string& name);
    // Adds `user_id` to the group with `role` straight in the table.
    void add_member(const std::string& group_id, std::int32_t user_id, const std::string& role = "member");

    void sql(const std::string& statement) { conn->exec_text(statement); }
    template <typename... T>
    void exec(const std::string& statement, T&&... values) {
        conn->exec(statement, std::forward<T>(values)...);
    }
    std::int64_t count(const std::string& query) { return conn->query_one(query)->i64(0); }
    // The first column of the first row as text (empty for NULL or no row).
    std::string text(const std::string& query);

    std::unique_ptr<db::Connection> conn;

private:
    std::map<std::int32_t, std::string> tokens_;
};

}  // namespace qzn::test

#pragma once
// A back end on a fresh database with the party tables ready, and helpers to
// seed accounts, groups and parties straight in the tables, for the tests of
// invitations, host transfers, tournaments and the clean-up.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn::test {

struct PartySeed {
    std::string group_id = "grp-1";
    std::string type = "community";
    std::string status = "open";
    std::string visibility = "group";
    std::optional<int> capacity;
    std::string title = "Soirée";
    std::optional<std::int64_t> id;  // the database's next id when absent
};

class PartyFlowTest : public BackendTest {
protected:
    void SetUp() override;

    // An account named `name` signed in; its id.
    std::int32_t user(const std::string& name);
    // The same with a chosen id.
    std::int32_t user(std::int32_t id, const std::string& name);
    const std::string& token(std::int32_t id) const { return tokens_.at(id); }

    // A group row and its members (`role` per member).
    void group(const std::string& id, const std::string& name = "Groupe");
    void add_group_member(const std::string& group_id, std::int32_t user_id, const std::string& role = "member");

    // A party hosted by `host` (who is its first member); its id.
    std::int64_t party(std::int32_t host, const PartySeed& seed = {});
    void join(std::int64_t party_id, std::int32_t user_id);

    template <typename... T>
    void exec(const std::string& statement, T&&... values) {
        conn->exec(statement, std::forward<T>(values)...);
    }
    template <typename... T>
    std::int64_t count(const std::string& query, T&&... values) {
        return conn->query_one(query, std::forward<T>(values)...)->i64(0);
    }
    // The first column of the first row as text (empty for NULL or no row).
    template <typename... T>
    std::string text(const std::string& query, T&&... values) {
        auto row = conn->query_one(query, std::forward<T>(values)...);
        return row ? row->str(0) : std::string();
    }

    std::unique_ptr<db::Connection> conn;

private:
    std::map<std::int32_t, std::string> tokens_;
    int codes_ = 0;
};

}  // namespace qzn::test

#pragma once
// A back end on a database with the group, profile, sanction and party tables
// brought up and emptied, and helpers to seed accounts, groups, parties and
// roles straight in the tables.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn::test {

class PartyTest : public BackendTest {
protected:
    void SetUp() override;

    // An account named `name` signed in; its id.
    std::int32_t user(const std::string& name);
    std::string token(std::int32_t id) const { return tokens_.at(id); }
    // Gives the account the platform owner's tier.
    void make_platform_owner(std::int32_t id);

    // A group row with `owner` as its owner member.
    void group(const std::string& id, std::int32_t owner, const std::string& kind = "community",
               const std::string& name = "");
    void member(const std::string& group_id, std::int32_t user_id, const std::string& role = "member");
    void game(const std::string& group_id, const std::string& game);

    // A party row straight in the table, its host as a member; its id.
    std::int64_t party(const std::string& group_id, std::int32_t host, const std::string& visibility = "group",
                       const std::string& kind = "community", std::optional<std::int32_t> capacity = std::nullopt);
    void join(std::int64_t party_id, std::int32_t user_id);
    // A role of the party with the bits; its id.
    std::int64_t party_role(std::int64_t party_id, const std::string& name, std::int64_t bits, bool is_default = false);
    void give_role(std::int64_t party_id, std::int32_t user_id, std::int64_t role_id);
    // A sanction in force of the scope, platform-wide (empty group) or of one group.
    void sanction(std::int32_t user_id, const std::string& scope, const std::string& group_id = "");

    json args(std::int32_t user_id, json extra = json::object()) const {
        extra["token"] = token(user_id);
        return extra;
    }

    void sql(const std::string& statement) { conn->exec_text(statement); }
    template <typename... T>
    void exec(const std::string& statement, T&&... values) {
        conn->exec(statement, std::forward<T>(values)...);
    }
    // The first column of the first row as a number (0 for NULL or no row).
    template <typename... T>
    std::int64_t count(const std::string& query, T&&... values) {
        auto row = conn->query_one(query, std::forward<T>(values)...);
        return row ? row->i64(0) : 0;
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
};

// The keys of a JSON object, in order.
std::vector<std::string> keys_of(const json& object);

}  // namespace qzn::test

#pragma once
// A back end whose database holds groups, their members and parties seeded
// straight in the tables, for the listing, membership, settings and role
// assignment commands: accounts signed in by name, groups with their
// members, parties with their members, roles and sanctions.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn::test {

// What a seeded party is made of; the defaults give an open community party
// of visibility 'group' without limit or game.
struct PartySeed {
    std::string group_id;
    std::int32_t host = 0;
    std::string title = "Soirée";
    std::string status = "open";
    std::string visibility = "group";
    std::optional<std::int32_t> capacity;
    std::optional<std::string> game_slug;
    std::optional<std::string> admin_user_ids;
    std::string party_type = "community";
};

class PartyStateTest : public BackendTest {
protected:
    void SetUp() override;

    // An account named `name` signed in; its id.
    std::int32_t user(const std::string& name);
    std::string token(std::int32_t id) const { return tokens_.at(id); }
    // A group row (kind 'community' unless told) and its members by role.
    void group(const std::string& id, const std::string& name, const std::string& kind = "community",
               bool official = false);
    void member(const std::string& group_id, std::int32_t user_id, const std::string& role = "member");
    // A party row (the host added as a member) aged `age_seconds`; its id.
    std::int64_t party(const PartySeed& seed, int age_seconds = 0);
    void join_row(std::int64_t party_id, std::int32_t user_id, int age_seconds = 0);
    // A party sanction in force, platform-wide (empty group) or of one group.
    void party_ban(std::int32_t user_id, const std::string& group_id = "");

    // `{token, partyId}` of a caller.
    json on_party(std::int32_t caller, std::int64_t party_id) const {
        return {{"token", token(caller)}, {"partyId", party_id}};
    }

    void sql(const std::string& statement) { conn->exec_text(statement); }
    template <typename... T>
    void exec(const std::string& statement, T&&... values) {
        conn->exec(statement, std::forward<T>(values)...);
    }
    template <typename... T>
    std::int64_t count(const std::string& query, T&&... values) {
        return conn->query_one(query, std::forward<T>(values)...)->i64(0);
    }
    // The first column of the first row as text; empty for NULL or no row.
    template <typename... T>
    std::string text(const std::string& query, T&&... values) {
        auto row = conn->query_one(query, std::forward<T>(values)...);
        return row ? row->str(0) : std::string();
    }

    std::unique_ptr<db::Connection> conn;

private:
    std::map<std::int32_t, std::string> tokens_;
};

}  // namespace qzn::test

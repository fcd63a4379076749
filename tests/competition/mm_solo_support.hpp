#pragma once
// A back end on a database with the account, group, party and solo
// matchmaking tables brought up and emptied, and helpers to seed players,
// groups, queue entries and matches straight in the tables.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn::test {

class MmSoloTest : public BackendTest {
protected:
    void SetUp() override;

    // An account named `name`, signed in; its id.
    std::int32_t user(const std::string& name);
    std::string token(std::int32_t id) const { return tokens_.at(id); }
    json args(std::int32_t id, json extra = json::object()) const {
        extra["token"] = token(id);
        return extra;
    }

    // A group row with its members.
    void group(const std::string& id, std::initializer_list<std::int32_t> members);
    void rating(std::int32_t id, const std::string& game, std::int32_t value, std::int32_t games = 1,
                std::int32_t wins = 0);

    // A waiting entry made `age` seconds ago by the database's clock; its id.
    std::int64_t entry(std::int32_t id, std::int32_t rating_at_join, int age = 0, const std::string& group = "g1",
                       const std::string& game = "chess", const std::string& mode = "solo");
    // A match row as the pairing pass makes it, without a party unless given.
    std::int64_t match(std::int32_t a, std::int32_t b, std::int32_t rating_a = 1500, std::int32_t rating_b = 1500,
                       const std::string& game = "chess", std::optional<std::int64_t> party = std::nullopt,
                       int age = 0);

    // `callers` calls of `command` released together, caller i with
    // `args_of(i)`; answers how many succeeded, every other one having to
    // fail with `refusal`.
    int race(int callers, const std::string& command, const std::function<json(int)>& args_of,
             const std::string& refusal);

    // The keys of a JSON object, in order.
    static std::vector<std::string> keys(const json& object);

    // One pairing pass, called directly.
    void pass();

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
    std::string status_of(std::int64_t entry_id) {
        return text("SELECT status FROM matchmaking_queue WHERE id = ?", entry_id);
    }

    std::unique_ptr<db::Connection> conn;
    // Four signed-in accounts every test starts with.
    std::int32_t alice = 0;
    std::int32_t bob = 0;
    std::int32_t carol = 0;
    std::int32_t dave = 0;

private:
    std::map<std::int32_t, std::string> tokens_;
};

}  // namespace qzn::test

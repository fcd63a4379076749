#pragma once
// The football manager on one database: players signed in (alice, bob, carol,
// dave to begin with), leagues made through the commands, and a seeded random
// source for squads and codes.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn::test {

class ZarezavadivTest : public BackendTest {
protected:
    void SetUp() override;

    // An account named `name`, signed in; its id.
    std::int32_t user(const std::string& name);
    json args(std::int32_t id, json extra = json::object());
    CallResult as(std::int32_t id, const std::string& command, json extra = json::object());
    json as_ok(std::int32_t id, const std::string& command, json extra = json::object());
    // The error text of a call of `id` that must fail.
    std::string err_as(std::int32_t id, const std::string& command, json extra = json::object());
    // Calls released together; their results.
    std::vector<CallResult> race(const std::vector<std::pair<std::string, json>>& calls);

    // Rows written straight to the tables, for states the commands reach
    // slowly. Answer the new row's id.
    std::int64_t insert_league(std::int32_t host, const std::string& name, const std::string& status = "open",
                               std::int32_t max_clubs = 20);
    std::int64_t insert_club(std::int64_t league_id, std::int32_t owner, const std::string& name,
                             std::int64_t budget_cents = 0);
    std::int64_t insert_player(std::int64_t club_id, const std::string& name, const std::string& position,
                               std::int32_t rating, std::int64_t wage_cents = 0, std::int32_t morale = 70);
    std::int64_t insert_fixture(std::int64_t league_id, std::int32_t season_no, std::int32_t round_no,
                                std::int64_t home, std::int64_t away, const std::string& status = "scheduled",
                                std::int32_t home_goals = 0, std::int32_t away_goals = 0);

    template <typename... T>
    std::int64_t count(const std::string& query, T&&... values) {
        return conn->query_one(query, std::forward<T>(values)...)->i64(0);
    }

    std::int32_t alice = 0;
    std::int32_t bob = 0;
    std::int32_t carol = 0;
    std::int32_t dave = 0;
    std::unique_ptr<db::Connection> conn;

private:
    std::map<std::int32_t, std::string> tokens_;
};

}  // namespace qzn::test

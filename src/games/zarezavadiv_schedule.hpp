#pragma once
// The season's schedule (a double round robin by the circle method) and the
// league table.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/ctx.hpp"
#include "core/args.hpp"
#include "core/db.hpp"
#include "core/json.hpp"

namespace qzn::zarezavadiv {

using SchedulePair = std::pair<std::int64_t, std::int64_t>;  // home, away
using ScheduleRound = std::vector<SchedulePair>;

// Rounds in playing order for the clubs in join order; fewer than two clubs
// give none.
std::vector<ScheduleRound> build_season_schedule(std::vector<std::int64_t> club_ids);

struct StandingRow {
    std::int32_t rank = 0;
    std::int64_t club_id = 0;
    std::string club_name;
    bool is_me = false;
    std::int32_t played = 0;
    std::int32_t wins = 0;
    std::int32_t draws = 0;
    std::int32_t losses = 0;
    std::int32_t goals_for = 0;
    std::int32_t goals_against = 0;
    std::int32_t goal_diff = 0;
    std::int32_t points = 0;
};
json to_json(const StandingRow& row);
json to_json(const std::vector<StandingRow>& rows);

struct TableClub {
    std::int64_t id = 0;
    std::int32_t user_id = 0;
    std::string name;
};
struct TableResult {
    std::int64_t home_club_id = 0;
    std::int64_t away_club_id = 0;
    std::int32_t home_goals = 0;
    std::int32_t away_goals = 0;
};

// The table of `clubs` (join order) from `results`, best first: points, goal
// difference, goals scored, then the lower-cased name's UTF-8 bytes.
std::vector<StandingRow> compute_standings(const std::vector<TableClub>& clubs, const std::vector<TableResult>& results,
                                           std::int32_t viewer);

// The stored season's table ("SELECT clubs: {e}", "SELECT played fixtures: {e}").
std::vector<StandingRow> load_standings(db::Connection& conn, std::int64_t league_id, std::int32_t season_no,
                                        std::int32_t viewer);

json kopa_standings(Ctx& ctx, const Args& a);

}  // namespace qzn::zarezavadiv

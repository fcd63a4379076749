#pragma once
// The season's schedule (a double round robin by the circle method) and the
// league table.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "games/zarezavadiv_store.hpp"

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
constexpr std::string_view record_name(const StandingRow*) {
    return "KopaStandingRow";
}
template <typename V, typename R>
requires same_record<R, StandingRow>
void visit(V& v, R& r) {
    v.field("rank", r.rank);
    v.field("club_id", r.club_id);
    v.field("club_name", r.club_name);
    v.field("is_me", r.is_me);
    v.field("played", r.played);
    v.field("wins", r.wins);
    v.field("draws", r.draws);
    v.field("losses", r.losses);
    v.field("goals_for", r.goals_for);
    v.field("goals_against", r.goals_against);
    v.field("goal_diff", r.goal_diff);
    v.field("points", r.points);
}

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

std::vector<StandingRow> kopa_standings(Ctx& ctx, const Caller& me, const KopaSeasonArgs& r);

}  // namespace qzn::zarezavadiv

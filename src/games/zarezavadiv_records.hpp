#pragma once
// The replies of the league-level commands.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "games/zarezavadiv_store.hpp"

namespace qzn::zarezavadiv {

struct LobbyDTO {
    LeagueDTO league;
    std::vector<ClubDTO> clubs;
};
json to_json(const LobbyDTO& lobby);

struct NextFixtureDTO {
    std::int64_t id = 0;
    std::int32_t round_no = 0;
    std::int64_t home_club_id = 0;
    std::int64_t away_club_id = 0;
    std::string home_name;
    std::string away_name;
    bool is_home = false;
    std::string status = "scheduled";
};
json to_json(const NextFixtureDTO& fixture);

struct MyClubDTO {
    ClubDTO club;
    std::vector<PlayerDTO> players;
    std::int64_t wage_total_cents = 0;
    std::int32_t squad_rating = 0;
    std::optional<NextFixtureDTO> next_fixture;
};
json to_json(const MyClubDTO& view);

struct SeasonStartDTO {
    LeagueDTO league;
    std::int32_t fixtures_made = 0;
    std::int32_t rounds = 0;
};
json to_json(const SeasonStartDTO& start);

struct PlayDueDTO {
    std::int32_t round_no = 0;
    std::int32_t played = 0;
    std::int32_t forfeits = 0;
    std::int32_t remaining_rounds = 0;
};
json to_json(const PlayDueDTO& day);

struct MatchReplayDTO {
    FixtureDTO fixture;
    std::vector<MatchEventDTO> events;
};
json to_json(const MatchReplayDTO& replay);

struct SeasonCloseDTO {
    std::int64_t champion_club_id = 0;
    std::string champion_name;
    std::int32_t gems_awarded = 0;
    std::int32_t new_season_no = 0;
    std::int32_t released_players = 0;
    std::int32_t fixtures_made = 0;
};
json to_json(const SeasonCloseDTO& close);

}  // namespace qzn::zarezavadiv

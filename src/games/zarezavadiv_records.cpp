/*
 * Turns the league-level replies into JSON objects by hand, nesting the league, club, player,
 * fixture and event values through their own to_json overloads. The keys repeat the field names
 * given to visit in the header, so a renamed or added field has to be changed in both places.
 */
#include "games/zarezavadiv_records.hpp"

namespace qzn::zarezavadiv {

json to_json(const LobbyDTO& lobby) {
    // Starting from an explicit array makes a lobby without clubs come out as an empty list rather
    // than null.
    json clubs = json::array();
    for (const auto& c : lobby.clubs) clubs.push_back(to_json(c));
    json o = json::object();
    o["league"] = to_json(lobby.league);
    o["clubs"] = std::move(clubs);
    return o;
}

json to_json(const NextFixtureDTO& fixture) {
    json o = json::object();
    o["id"] = fixture.id;
    o["round_no"] = fixture.round_no;
    o["home_club_id"] = fixture.home_club_id;
    o["away_club_id"] = fixture.away_club_id;
    o["home_name"] = fixture.home_name;
    o["away_name"] = fixture.away_name;
    o["is_home"] = fixture.is_home;
    o["status"] = fixture.status;
    return o;
}

json to_json(const MyClubDTO& view) {
    json o = json::object();
    o["club"] = to_json(view.club);
    o["players"] = to_json(view.players);
    o["wage_total_cents"] = view.wage_total_cents;
    o["squad_rating"] = view.squad_rating;
    // The key is present even without a next fixture; its value is then null, so readers can test
    // the value instead of looking for the key.
    o["next_fixture"] = view.next_fixture ? to_json(*view.next_fixture) : json(nullptr);
    return o;
}

json to_json(const SeasonStartDTO& start) {
    json o = json::object();
    o["league"] = to_json(start.league);
    o["fixtures_made"] = start.fixtures_made;
    o["rounds"] = start.rounds;
    return o;
}

// The reply for a season with nothing left to play has the same four keys, all 0.
json to_json(const PlayDueDTO& day) {
    json o = json::object();
    o["round_no"] = day.round_no;
    o["played"] = day.played;
    o["forfeits"] = day.forfeits;
    o["remaining_rounds"] = day.remaining_rounds;
    return o;
}

json to_json(const MatchReplayDTO& replay) {
    json o = json::object();
    o["fixture"] = to_json(replay.fixture);
    o["events"] = to_json(replay.events);
    return o;
}

json to_json(const SeasonCloseDTO& close) {
    json o = json::object();
    o["champion_club_id"] = close.champion_club_id;
    o["champion_name"] = close.champion_name;
    o["gems_awarded"] = close.gems_awarded;
    o["new_season_no"] = close.new_season_no;
    o["released_players"] = close.released_players;
    o["fixtures_made"] = close.fixtures_made;
    return o;
}

}  // namespace qzn::zarezavadiv

/*
 * Defines the reply structs and describes each one to generic code. Every struct comes with a
 * record_name overload giving its outward name and a visit template that passes its fields, name
 * by name, to a visitor. The struct, its visit and its to_json list the same fields separately, so
 * a new field must be added to all three.
 */
#pragma once
// The replies of the league-level commands.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records.hpp"
#include "games/zarezavadiv_store.hpp"

namespace qzn::zarezavadiv {

struct LobbyDTO {
    LeagueDTO league;
    std::vector<ClubDTO> clubs;
};
// The pointer is unnamed and never read; its type alone selects the overload. The returned name
// carries a Kopa prefix that the struct lacks, so renaming the struct does not change it.
constexpr std::string_view record_name(const LobbyDTO*) {
    return "KopaLobbyDTO";
}
// The visitor sees fields in the order of these calls, and the strings, not the member names, are
// what it receives as names.
template <typename V, typename R>
requires same_record<R, LobbyDTO>
void visit(V& v, R& r) {
    v.field("league", r.league);
    v.field("clubs", r.clubs);
}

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
constexpr std::string_view record_name(const NextFixtureDTO*) {
    return "KopaNextFixtureDTO";
}
template <typename V, typename R>
requires same_record<R, NextFixtureDTO>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("round_no", r.round_no);
    v.field("home_club_id", r.home_club_id);
    v.field("away_club_id", r.away_club_id);
    v.field("home_name", r.home_name);
    v.field("away_name", r.away_name);
    v.field("is_home", r.is_home);
    v.field("status", r.status);
}

// next_fixture stays empty when there is no match to show, and the JSON then carries null for it.
struct MyClubDTO {
    ClubDTO club;
    std::vector<PlayerDTO> players;
    std::int64_t wage_total_cents = 0;
    std::int32_t squad_rating = 0;
    std::optional<NextFixtureDTO> next_fixture;
};
constexpr std::string_view record_name(const MyClubDTO*) {
    return "KopaMyClubDTO";
}
template <typename V, typename R>
requires same_record<R, MyClubDTO>
void visit(V& v, R& r) {
    v.field("club", r.club);
    v.field("players", r.players);
    v.field("wage_total_cents", r.wage_total_cents);
    v.field("squad_rating", r.squad_rating);
    v.field("next_fixture", r.next_fixture);
}

struct SeasonStartDTO {
    LeagueDTO league;
    std::int32_t fixtures_made = 0;
    std::int32_t rounds = 0;
};
constexpr std::string_view record_name(const SeasonStartDTO*) {
    return "KopaSeasonStartDTO";
}
template <typename V, typename R>
requires same_record<R, SeasonStartDTO>
void visit(V& v, R& r) {
    v.field("league", r.league);
    v.field("fixtures_made", r.fixtures_made);
    v.field("rounds", r.rounds);
}

// All four stay 0 when the season has no scheduled round left. Otherwise played includes the
// forfeits, and fixtures settled by an overlapping call appear in neither count.
struct PlayDueDTO {
    std::int32_t round_no = 0;
    std::int32_t played = 0;
    std::int32_t forfeits = 0;
    // Distinct rounds that still hold a scheduled fixture after the call. With six rounds and the
    // first two fully settled it is 4.
    std::int32_t remaining_rounds = 0;
};
constexpr std::string_view record_name(const PlayDueDTO*) {
    return "KopaPlayDueDTO";
}
template <typename V, typename R>
requires same_record<R, PlayDueDTO>
void visit(V& v, R& r) {
    v.field("round_no", r.round_no);
    v.field("played", r.played);
    v.field("forfeits", r.forfeits);
    v.field("remaining_rounds", r.remaining_rounds);
}

// An empty events list is normal: a fixture that is still scheduled has none yet, and a forfeit
// stores none.
struct MatchReplayDTO {
    FixtureDTO fixture;
    std::vector<MatchEventDTO> events;
};
constexpr std::string_view record_name(const MatchReplayDTO*) {
    return "KopaMatchReplayDTO";
}
template <typename V, typename R>
requires same_record<R, MatchReplayDTO>
void visit(V& v, R& r) {
    v.field("fixture", r.fixture);
    v.field("events", r.events);
}

// Describes both sides of a season change: the champion and gems of the one that ended, and the
// number of the new one.
struct SeasonCloseDTO {
    std::int64_t champion_club_id = 0;
    std::string champion_name;
    std::int32_t gems_awarded = 0;
    std::int32_t new_season_no = 0;
    std::int32_t released_players = 0;
    std::int32_t fixtures_made = 0;
};
constexpr std::string_view record_name(const SeasonCloseDTO*) {
    return "KopaSeasonCloseDTO";
}
template <typename V, typename R>
requires same_record<R, SeasonCloseDTO>
void visit(V& v, R& r) {
    v.field("champion_club_id", r.champion_club_id);
    v.field("champion_name", r.champion_name);
    v.field("gems_awarded", r.gems_awarded);
    v.field("new_season_no", r.new_season_no);
    v.field("released_players", r.released_players);
    v.field("fixtures_made", r.fixtures_made);
}

}  // namespace qzn::zarezavadiv

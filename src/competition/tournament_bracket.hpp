#pragma once
// The shape of a tournament before anyone plays: the match graph of a
// single- or double-elimination bracket of 4 to 32 places, the round robin
// of n parties (circle method), the standard seeding order and the seeding
// of a scored player list. Pure functions over plain records; the start of
// a group tournament and the local planner both draw on them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/records.hpp"

namespace qzn {

struct BracketMatch {
    std::string id;       // "WB-R1-M1", "LB-R2-M1", "GF-M1", "RR-R1-M1", ...
    std::string bracket;  // "winners", "losers" or "grand_final"
    std::uint32_t round = 0;
    std::uint32_t position = 0;
    // Slot numbers of round 1 of the winners' bracket (seeds in a round robin).
    std::optional<std::uint32_t> slot1_seed;
    std::optional<std::uint32_t> slot2_seed;
    std::optional<std::string> next_winner_match_id;
    std::optional<std::string> next_loser_match_id;
};
constexpr std::string_view record_name(const BracketMatch*) {
    return "BracketMatch";
}
template <typename V, typename R>
requires same_record<R, BracketMatch>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("bracket", r.bracket);
    v.field("round", r.round);
    v.field("position", r.position);
    v.field("slot1_seed", r.slot1_seed);
    v.field("slot2_seed", r.slot2_seed);
    v.field("next_winner_match_id", r.next_winner_match_id);
    v.field("next_loser_match_id", r.next_loser_match_id);
}

struct Bracket {
    std::string tournament_id;
    std::string format;
    std::uint32_t participants = 0;
    std::uint32_t wb_rounds = 0;
    std::uint32_t lb_rounds = 0;
    std::vector<BracketMatch> matches;
};
constexpr std::string_view record_name(const Bracket*) {
    return "Bracket";
}
template <typename V, typename R>
requires same_record<R, Bracket>
void visit(V& v, R& r) {
    v.field("tournament_id", r.tournament_id);
    v.field("format", r.format);
    v.field("participants", r.participants);
    v.field("wb_rounds", r.wb_rounds);
    v.field("lb_rounds", r.lb_rounds);
    v.field("matches", r.matches);
}

struct PlayerInput {
    std::string id;
    std::string username;
    double score = 0;
};
constexpr std::string_view record_name(const PlayerInput*) {
    return "PlayerInput";
}
template <typename V, typename R>
requires same_record<R, PlayerInput>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("username", r.username);
    v.field("score", r.score);
}

struct SeededPlayer {
    std::uint32_t seed = 0;
    std::string id;
    std::string username;
    double score = 0;
};
constexpr std::string_view record_name(const SeededPlayer*) {
    return "SeededPlayer";
}
template <typename V, typename R>
requires same_record<R, SeededPlayer>
void visit(V& v, R& r) {
    v.field("seed", r.seed);
    v.field("id", r.id);
    v.field("username", r.username);
    v.field("score", r.score);
}

// The elimination bracket of 4, 8, 16 or 32 places; fails with "Nombre de
// participants invalide (4, 8, 16 ou 32)." or "Format invalide." (the format
// must be exactly "single_elimination" or "double_elimination").
Bracket tournament_generate_bracket(std::string_view tournament_id, std::uint32_t participants,
                                    std::string_view format);

// The round robin of `parties` parties: every pair once, seeds in the slots.
Bracket generate_round_robin(std::string_view tournament_id, std::uint32_t parties);

// The seeding order of a bracket of `size` places (a power of two, at
// least 2): 1, 4, 2, 3 for 4.
std::vector<std::uint32_t> bracket_seed_order(std::uint32_t size);

// The players by score, best first (ties keep their order), each with the
// seed of its rank; fails with "Nombre de joueurs invalide.", "Trop de
// joueurs ({n} > max {max})." or "La liste de joueurs est vide.".
std::vector<SeededPlayer> tournament_seed_players(std::vector<PlayerInput> players, std::uint32_t max_players);

json bracket_match_json(const BracketMatch& match);
json bracket_json(const Bracket& bracket);
json seeded_player_json(const SeededPlayer& player);

}  // namespace qzn

/*
 * Builds match graphs as plain data and touches no database. An elimination bracket is laid out
 * round by round, and its links are ids computed from round and position, not looked up, so the
 * formula that names a match and the one that points at it have to agree. The round robin has no
 * links, only pairs taken from a rotating ring. Seeding sorts a scored list and draws its numbers
 * from the seed order, which is grown by doubling.
 */
#include "competition/tournament_bracket.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/errors.hpp"

namespace qzn {

namespace {

constexpr const char* kBadSize = "Nombre de participants invalide (4, 8, 16 ou 32).";
constexpr const char* kBadFormat = "Format invalide.";
constexpr const char* kBadPlayerCount = "Nombre de joueurs invalide.";
constexpr const char* kNoPlayers = "La liste de joueurs est vide.";

bool is_bracket_size(std::uint32_t n) {
    return n == 4 || n == 8 || n == 16 || n == 32;
}

std::uint32_t log2_of(std::uint32_t n) {
    std::uint32_t r = 0;
    while ((1u << r) < n) ++r;
    return r;
}

// Two neighbours share a successor: positions 1 and 2 map to 1, positions 3 and 4 to 2.
std::uint32_t half_up(std::uint32_t i) {
    return (i + 1) / 2;
}

std::string wb_id(std::uint32_t round, std::uint32_t position) {
    return fmt::format("WB-R{}-M{}", round, position);
}

std::string lb_id(std::uint32_t round, std::uint32_t position) {
    return fmt::format("LB-R{}-M{}", round, position);
}

}  // namespace

Bracket tournament_generate_bracket(std::string_view tournament_id, std::uint32_t participants,
                                    std::string_view format) {
    if (!is_bracket_size(participants)) fail(kBadSize);
    const bool double_elim = format == "double_elimination";
    if (!double_elim && format != "single_elimination") fail(kBadFormat);
    const auto rounds = log2_of(participants);
    // Each winners' round after the first adds two losers' rounds: 8 places have 3 winners' rounds
    // and 4 losers' rounds.
    const auto lb_rounds = double_elim ? 2 * rounds - 2 : 0;

    Bracket out{std::string(tournament_id), std::string(format), participants, rounds, lb_rounds, {}};
    // With p places, p - 1 winners' matches, p - 2 losers' matches and two grand finals make 2p -
    // 1: 7 + 6 + 2 = 15 for 8 places.
    out.matches.reserve(double_elim ? 2 * participants - 1 : participants - 1);
    for (std::uint32_t r = 1; r <= rounds; ++r) {
        for (std::uint32_t i = 1; i <= participants >> r; ++i) {
            BracketMatch m{wb_id(r, i), "winners", r, i, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
            if (r == 1) {
                m.slot1_seed = 2 * i - 1;
                m.slot2_seed = 2 * i;
            }
            if (r < rounds) {
                m.next_winner_match_id = wb_id(r + 1, half_up(i));
            } else if (double_elim) {
                m.next_winner_match_id = "GF-M1";
            }
            // Two first-round losers meet in each first losers' match; a
            // later loser drops in against a losers' bracket survivor.
            if (double_elim) m.next_loser_match_id = r == 1 ? lb_id(1, half_up(i)) : lb_id(2 * r - 2, i);
            out.matches.push_back(std::move(m));
        }
    }
    for (std::uint32_t m = 1; m <= lb_rounds; ++m) {
        // Losers' rounds come in pairs of equal size; with 8 places the four rounds hold 2, 2, 1
        // and 1 matches.
        const auto count = participants >> (half_up(m) + 1);
        for (std::uint32_t i = 1; i <= count; ++i) {
            BracketMatch match{lb_id(m, i), "losers", m, i, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
            if (m == lb_rounds) {
                match.next_winner_match_id = "GF-M1";
            } else {
                // After an odd round the survivor keeps its position, since its next opponent
                // drops in from the winners' bracket; after an even round two survivors meet, so
                // LB-R2-M2 leads to LB-R3-M1.
                match.next_winner_match_id = lb_id(m + 1, m % 2 == 1 ? i : half_up(i));
            }
            out.matches.push_back(std::move(match));
        }
    }
    if (double_elim) {
        out.matches.push_back({"GF-M1", "grand_final", 1, 1, std::nullopt, std::nullopt, std::nullopt, "GF-M2"});
        out.matches.push_back({"GF-M2", "grand_final", 2, 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    }
    return out;
}

Bracket generate_round_robin(std::string_view tournament_id, std::uint32_t parties) {
    Bracket out{std::string(tournament_id), "round_robin", parties, 0, 0, {}};
    // Below two parties there is no pair; going on with 0 would wrap parties - 1 and rotate an
    // empty ring.
    if (parties < 2) return out;
    std::vector<std::uint32_t> ring;
    for (std::uint32_t i = 1; i <= parties; ++i) ring.push_back(i);
    if (parties % 2 == 1) ring.push_back(0);  // the bye
    const auto rounds = parties % 2 == 1 ? parties : parties - 1;
    const auto m = ring.size();
    // With 4 parties the ring reads 1 2 3 4, then 1 4 2 3, then 1 3 4 2, which pairs 1-4 and 2-3,
    // 1-3 and 4-2, 1-2 and 3-4.
    for (std::uint32_t r = 1; r <= rounds; ++r) {
        // Counted apart from i, so the pair skipped for the bye leaves no gap in the match ids.
        std::uint32_t k = 0;
        for (std::size_t i = 0; i < m / 2; ++i) {
            const auto a = ring[i];
            const auto b = ring[m - 1 - i];
            if (a == 0 || b == 0) continue;
            ++k;
            out.matches.push_back({fmt::format("RR-R{}-M{}", r, k), "winners", r, k, a, b, std::nullopt, std::nullopt});
        }
        // The first element stays; the last one moves to the second place.
        std::rotate(ring.begin() + 1, ring.end() - 1, ring.end());
    }
    out.wb_rounds = rounds;
    return out;
}

// Each doubling puts 2d + 1 - e behind every entry e, so the two of a pair add up to the new size
// plus one: 1 4 2 3 becomes 1 8 4 5 2 7 3 6.
std::vector<std::uint32_t> bracket_seed_order(std::uint32_t size) {
    std::vector<std::uint32_t> order{1, 2};
    while (order.size() < size) {
        const auto d = static_cast<std::uint32_t>(order.size());
        std::vector<std::uint32_t> next;
        next.reserve(2 * d);
        for (auto e : order) {
            next.push_back(e);
            next.push_back(2 * d + 1 - e);
        }
        order = std::move(next);
    }
    return order;
}

std::vector<SeededPlayer> tournament_seed_players(std::vector<PlayerInput> players, std::uint32_t max_players) {
    if (!is_bracket_size(max_players)) fail(kBadPlayerCount);
    if (players.size() > max_players) fail("Trop de joueurs ({} > max {}).", players.size(), max_players);
    if (players.empty()) fail(kNoPlayers);
    std::stable_sort(players.begin(), players.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
    const auto order = bracket_seed_order(max_players);
    std::vector<SeededPlayer> out;
    out.reserve(players.size());
    for (std::size_t k = 0; k < players.size(); ++k)
        out.push_back({order[k], std::move(players[k].id), std::move(players[k].username), players[k].score});
    return out;
}

json bracket_match_json(const BracketMatch& match) {
    return record_value(match);
}

json bracket_json(const Bracket& bracket) {
    return record_value(bracket);
}

json seeded_player_json(const SeededPlayer& player) {
    return record_value(player);
}

}  // namespace qzn

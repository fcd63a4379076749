// The shape of a tournament before anyone plays: the elimination bracket of
// every size and both formats, its links, the seeding order, the seeding of
// a scored list, the round robin, and the checks of a tournament's game,
// format, state and start time.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <string>
#include <vector>

#include "competition/tournament_bracket.hpp"
#include "competition/tournament_tables.hpp"
#include "core/errors.hpp"

namespace qzn {
namespace {

// Turns a refusal into its message, so that a test can compare the text. A normal return gives
// "(no error)", which matches no expected message, and an exception of another type passes through
// and fails the test.
template <typename Fn>
std::string error_of(Fn&& fn) {
    try {
        fn();
    } catch (const CommandError& e) {
        return e.what();
    }
    return "(no error)";
}

// An absent link prints as "-", which keeps the number of columns equal in the lines compared
// below.
std::string link(const std::optional<std::string>& v) {
    return v.value_or("-");
}

// Only the first slot is tested before both are read, so a match must carry both seeds or neither.
std::string seeds(const BracketMatch& m) {
    if (!m.slot1_seed) return "-";
    return std::to_string(*m.slot1_seed) + "," + std::to_string(*m.slot2_seed);
}

TEST(TournamentBracket, SizesOfBothFormats) {
    struct Case {
        std::uint32_t places;
        const char* format;
        std::size_t matches;
        std::uint32_t wb_rounds;
        std::uint32_t lb_rounds;
        std::vector<int> lb_round_sizes;
    };
    // With n places, single elimination has n-1 matches. Double elimination has 2n-1: n-1 in the
    // winners bracket, n-2 in the losers bracket and two grand finals, so 7 + 6 + 2 = 15 for
    // eight. The losers bracket has two rounds for each winners round after the first, and its
    // sizes halve every second round.
    const Case cases[] = {
        {4, "single_elimination", 3, 2, 0, {}},
        {8, "single_elimination", 7, 3, 0, {}},
        {16, "single_elimination", 15, 4, 0, {}},
        {32, "single_elimination", 31, 5, 0, {}},
        {4, "double_elimination", 7, 2, 2, {1, 1}},
        {8, "double_elimination", 15, 3, 4, {2, 2, 1, 1}},
        {16, "double_elimination", 31, 4, 6, {4, 4, 2, 2, 1, 1}},
        {32, "double_elimination", 63, 5, 8, {8, 8, 4, 4, 2, 2, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.places) + " " + c.format);
        const auto b = tournament_generate_bracket("T9", c.places, c.format);
        EXPECT_EQ(b.tournament_id, "T9");
        EXPECT_EQ(b.participants, c.places);
        EXPECT_EQ(b.matches.size(), c.matches);
        EXPECT_EQ(b.wb_rounds, c.wb_rounds);
        EXPECT_EQ(b.lb_rounds, c.lb_rounds);
        // The map is ordered by round, so the sizes come out in playing order. Single elimination
        // leaves it empty, which matches the empty list in the table.
        std::map<std::uint32_t, int> lb_sizes;
        // Counts winner links and loser links together, since either kind fills one slot of the
        // match it points to.
        std::map<std::string, int> incoming;
        for (const auto& m : b.matches) {
            if (m.bracket == "losers") ++lb_sizes[m.round];
            if (m.next_winner_match_id) ++incoming[*m.next_winner_match_id];
            if (m.next_loser_match_id) ++incoming[*m.next_loser_match_id];
        }
        std::vector<int> got;
        for (const auto& [round, n] : lb_sizes) got.push_back(n);
        EXPECT_EQ(got, c.lb_round_sizes);
        // Two links into every match past the first round, one into the reset.
        for (const auto& m : b.matches) {
            // The first winners round takes its players from the seeds, so no link may lead there.
            // Reading incoming with [] gives 0 for a match that was never a target.
            if (m.bracket == "winners" && m.round == 1) {
                EXPECT_EQ(incoming[m.id], 0) << m.id;
            } else {
                // GF-M1 is fed by the winners of both brackets. GF-M2 is reached only through the
                // loser link of GF-M1.
                EXPECT_EQ(incoming[m.id], m.id == "GF-M2" ? 1 : 2) << m.id;
            }
        }
    }
}

// Follows the losers through the bracket: those of WB-R1-M1 and WB-R1-M2 meet in LB-R1-M1, and its
// winner meets the loser of WB-R2-M1 in LB-R2-M1. Odd losers rounds pair players already in the
// bracket or fill its first round, and even ones take in those who drop from the winners bracket.
// The loser of the winners final enters in LB-R4-M1, the last losers round.
TEST(TournamentBracket, DoubleEliminationOfEight) {
    const auto b = tournament_generate_bracket("", 8, "double_elimination");
    std::vector<std::string> got;
    // One line for each match: id, bracket, round, position, seeds, then where the winner and the
    // loser go. The comparison also fixes the order of the matches: winners, losers, grand finals.
    for (const auto& m : b.matches)
        got.push_back(fmt::format("{} {} {} {} {} {} {}", m.id, m.bracket, m.round, m.position, seeds(m),
                                  link(m.next_winner_match_id), link(m.next_loser_match_id)));
    EXPECT_EQ(got, (std::vector<std::string>{
                       "WB-R1-M1 winners 1 1 1,2 WB-R2-M1 LB-R1-M1",
                       "WB-R1-M2 winners 1 2 3,4 WB-R2-M1 LB-R1-M1",
                       "WB-R1-M3 winners 1 3 5,6 WB-R2-M2 LB-R1-M2",
                       "WB-R1-M4 winners 1 4 7,8 WB-R2-M2 LB-R1-M2",
                       "WB-R2-M1 winners 2 1 - WB-R3-M1 LB-R2-M1",
                       "WB-R2-M2 winners 2 2 - WB-R3-M1 LB-R2-M2",
                       "WB-R3-M1 winners 3 1 - GF-M1 LB-R4-M1",
                       "LB-R1-M1 losers 1 1 - LB-R2-M1 -",
                       "LB-R1-M2 losers 1 2 - LB-R2-M2 -",
                       "LB-R2-M1 losers 2 1 - LB-R3-M1 -",
                       "LB-R2-M2 losers 2 2 - LB-R3-M1 -",
                       "LB-R3-M1 losers 3 1 - LB-R4-M1 -",
                       "LB-R4-M1 losers 4 1 - GF-M1 -",
                       "GF-M1 grand_final 1 1 - - GF-M2",
                       "GF-M2 grand_final 2 1 - - -",
                   }));
    // An empty tournament id is accepted and kept as it is.
    EXPECT_EQ(b.tournament_id, "");
    const auto doc = bracket_json(b);
    // Comparing the dumped text fixes the order of the keys, which a comparison of JSON values
    // need not do.
    EXPECT_EQ(doc.at("matches").at(0).dump(),
              R"({"id":"WB-R1-M1","bracket":"winners","round":1,"position":1,"slot1_seed":1,"slot2_seed":2,)"
              R"("next_winner_match_id":"WB-R2-M1","next_loser_match_id":"LB-R1-M1"})");
    // Index 14 is GF-M2, the last of the 15 matches. Its seeds are present as null: at() would
    // throw if the key were left out.
    EXPECT_EQ(doc.at("matches").at(14).at("slot1_seed"), nullptr);
}

TEST(TournamentBracket, SingleEliminationOfFourEndsAtItsFinal) {
    const auto b = tournament_generate_bracket("1", 4, "single_elimination");
    ASSERT_EQ(b.matches.size(), 3u);
    EXPECT_EQ(link(b.matches[0].next_winner_match_id), "WB-R2-M1");
    EXPECT_EQ(link(b.matches[1].next_winner_match_id), "WB-R2-M1");
    // The final has no next match, and that is how the end of a single elimination shows in the
    // links.
    EXPECT_EQ(link(b.matches[2].next_winner_match_id), "-");
    for (const auto& m : b.matches) EXPECT_FALSE(m.next_loser_match_id) << m.id;
    // The largest double elimination: the winners final is in round 5, and its loser goes to the
    // last losers round, 2 * (5 - 1) = 8.
    const auto de32 = tournament_generate_bracket("1", 32, "double_elimination");
    for (const auto& m : de32.matches) {
        if (m.id == "WB-R5-M1") {
            EXPECT_EQ(link(m.next_loser_match_id), "LB-R8-M1");
        }
    }
}

// The size is checked before the format: 6 places with "swiss" gives the message about the size.
// The format has to match exactly, without trimming or change of case, so it must be normalized
// before it gets here. A round robin is refused because generate_round_robin builds it.
TEST(TournamentBracket, RefusedSizesAndFormats) {
    const std::string size_text = "Nombre de participants invalide (4, 8, 16 ou 32).";
    const struct {
        std::uint32_t places;
        const char* format;
        std::string error;
    } cases[] = {
        {0, "single_elimination", size_text},          {2, "single_elimination", size_text},
        {3, "double_elimination", size_text},          {12, "single_elimination", size_text},
        {64, "single_elimination", size_text},         {6, "swiss", size_text},
        {8, "Single_Elimination", "Format invalide."}, {8, " single_elimination", "Format invalide."},
        {8, "round_robin", "Format invalide."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of([&] { tournament_generate_bracket("1", c.places, c.format); }), c.error)
            << c.places << " " << c.format;
}

// Each list comes from the one half its size: every seed s is followed by size + 1 - s. From 1, 4,
// 2, 3 the order for eight is 1, 8, then 4, 5, then 2, 7, then 3, 6. Neighbours therefore add up
// to size + 1, and seeds 1 and 2 stand in different halves.
TEST(TournamentBracket, SeedOrders) {
    EXPECT_EQ(bracket_seed_order(4), (std::vector<std::uint32_t>{1, 4, 2, 3}));
    EXPECT_EQ(bracket_seed_order(8), (std::vector<std::uint32_t>{1, 8, 4, 5, 2, 7, 3, 6}));
    EXPECT_EQ(bracket_seed_order(16),
              (std::vector<std::uint32_t>{1, 16, 8, 9, 4, 13, 5, 12, 2, 15, 7, 10, 3, 14, 6, 11}));
    EXPECT_EQ(bracket_seed_order(32),
              (std::vector<std::uint32_t>{1, 32, 16, 17, 8, 25, 9,  24, 4, 29, 13, 20, 5, 28, 12, 21,
                                          2, 31, 15, 18, 7, 26, 10, 23, 3, 30, 14, 19, 6, 27, 11, 22}));
}

TEST(TournamentBracket, SeedingAScoredList) {
    std::vector<PlayerInput> players;
    const char* names = "ABCDEFGH";
    // The scores fall from 1500 to 800, so the list is already sorted, and the numbers printed
    // below are bracket_seed_order(8) itself.
    for (int i = 0; i < 8; ++i)
        players.push_back({std::string(1, names[i]), std::string(1, names[i]), 1500.0 - 100 * i});
    std::string got;
    // The nth player by falling score gets the nth number of the seed order, so the second, B,
    // gets 8. The result stays in order of score, not of seed.
    for (const auto& p : tournament_seed_players(players, 8)) got += p.id + std::to_string(p.seed) + " ";
    EXPECT_EQ(got, "A1 B8 C4 D5 E2 F7 G3 H6 ");

    // Five of eight: seeds 3, 6 and 7 stay free; equal scores keep their order.
    std::vector<PlayerInput> five = {{"x", "x", 10}, {"y", "y", 30}, {"z", "z", 20}, {"u", "u", 20}, {"v", "v", 5}};
    got.clear();
    // Sorted by score the list is y, z, u, x, v, and it takes the first five numbers of the order,
    // 1, 8, 4, 5, 2. z and u both have 20, and z stays ahead because it came first, so the sort
    // must be stable.
    for (const auto& p : tournament_seed_players(five, 8)) got += p.id + std::to_string(p.seed) + " ";
    EXPECT_EQ(got, "y1 z8 u4 x5 v2 ");
    // One player is enough for a bracket of four. The score is a floating point number and prints
    // as 1500.0 even when it is whole.
    EXPECT_EQ(seeded_player_json(tournament_seed_players({{"a", "Ann", 1500}}, 4).at(0)).dump(),
              R"({"seed":1,"id":"a","username":"Ann","score":1500.0})");

    std::vector<PlayerInput> nine(9, PlayerInput{"p", "p", 1});
    // The size is checked before the players: 6 is refused in the same words for an empty list and
    // for nine players. The two messages about the list need a valid size.
    EXPECT_EQ(error_of([&] { tournament_seed_players({}, 6); }), "Nombre de joueurs invalide.");
    EXPECT_EQ(error_of([&] { tournament_seed_players(nine, 6); }), "Nombre de joueurs invalide.");
    EXPECT_EQ(error_of([&] { tournament_seed_players(nine, 8); }), "Trop de joueurs (9 > max 8).");
    EXPECT_EQ(error_of([&] { tournament_seed_players({}, 8); }), "La liste de joueurs est vide.");
}

TEST(TournamentBracket, RoundRobins) {
    // Both seeds are read without a test, because a round robin knows all its pairings from the
    // start and has no slot to fill later.
    const auto pairs = [](std::uint32_t n) {
        std::vector<std::string> out;
        for (const auto& m : generate_round_robin("7", n).matches)
            out.push_back(fmt::format("{}:{}-{}", m.id, *m.slot1_seed, *m.slot2_seed));
        return out;
    };
    // The first player stays in place while the others turn by one each round, and the ends of the
    // row are paired inwards. The row 1, 2, 3, 4 gives 1-4 and 2-3, then 1, 4, 2, 3 gives 1-3 and
    // 4-2, which is why a pair can have the larger number first.
    EXPECT_EQ(pairs(4), (std::vector<std::string>{"RR-R1-M1:1-4", "RR-R1-M2:2-3", "RR-R2-M1:1-3", "RR-R2-M2:4-2",
                                                  "RR-R3-M1:1-2", "RR-R3-M2:3-4"}));
    // With an odd number one player rests in each round. The resting pair gets no match and uses
    // up no position, so 2-3 is M1 of the first round.
    EXPECT_EQ(pairs(3), (std::vector<std::string>{"RR-R1-M1:2-3", "RR-R2-M1:1-3", "RR-R3-M1:1-2"}));
    const auto five = generate_round_robin("7", 5);
    EXPECT_EQ(five.wb_rounds, 5u);
    // Five rounds of two matches, which equals the 5 * 4 / 2 possible pairs.
    EXPECT_EQ(five.matches.size(), 10u);
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> met;
    for (const auto& m : five.matches) {
        EXPECT_EQ(m.bracket, "winners");
        // The smaller number goes first in the key, so that 4-2 and 2-4 count as the same meeting.
        ++met[{std::min(*m.slot1_seed, *m.slot2_seed), std::max(*m.slot1_seed, *m.slot2_seed)}];
    }
    EXPECT_EQ(met.size(), 10u);  // every pair once
    // A single player is no error: the result has no matches and no rounds but still carries its
    // format.
    const auto one = generate_round_robin("7", 1);
    EXPECT_TRUE(one.matches.empty());
    EXPECT_EQ(one.format, "round_robin");
    EXPECT_EQ(one.wb_rounds, 0u);
}

// The checks trim the input, put it in lower case and then look for it in a fixed list. What they
// return is the cleaned form, so callers should go on with the result and not with their input.
TEST(TournamentChecks, GamesFormatsAndStates) {
    const std::string bad_game = "Jeu non supporté (cs2, rust, minecraft attendus).";
    const std::string bad_format = "Format invalide (single_elimination, double_elimination, round_robin).";
    const struct {
        // A plain function pointer lets one table hold all three checks, which therefore have to
        // share this signature.
        std::string (*check)(std::string_view);
        const char* input;
        std::string expected;
    } cases[] = {
        {normalize_tournament_game, " CS2 ", "cs2"},
        {normalize_tournament_game, "Minecraft", "minecraft"},
        {normalize_tournament_game, "rl", bad_game},
        {normalize_tournament_game, "Valorant", bad_game},
        {normalize_tournament_game, "", bad_game},
        {normalize_tournament_format, "Round_Robin", "round_robin"},
        {normalize_tournament_format, "RoundRobin", bad_format},
        {normalize_tournament_format, "swiss", bad_format},
        {validate_tournament_state, " RUNNING ", "running"},
        {validate_tournament_state, "draft", "draft"},
        {validate_tournament_state, "open", "État invalide."},
        {validate_tournament_state, "", "État invalide."},
    };
    for (const auto& c : cases) {
        std::string got;
        // The result and the error message go into the same string, so one comparison serves
        // accepted and refused rows. error_of would lose the returned value.
        try {
            got = c.check(c.input);
        } catch (const CommandError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.expected) << c.input;
    }
}

// The offset is subtracted to reach UTC: 18:30 at -05:00 becomes 23:30, and 01:30 at +0230 on 1
// January becomes 23:00 on 31 December of the year before. A time without an offset is taken as
// UTC already, and a fraction of zero is dropped.
TEST(TournamentChecks, StartTimesInUtc) {
    const std::string bad = "Date invalide (format attendu : YYYY-MM-DD HH:MM:SS).";
    // The refused rows show what is strict: a capital T or a space between date and time, seconds
    // present, dashes in the date, a day that exists in its month, and an offset with a possible
    // hour. A zone name such as UTC is not read.
    const struct {
        const char* input;
        std::string expected;
    } cases[] = {
        {"2025-06-01T18:00:00Z", "2025-06-01 18:00:00"},
        {" 2025-06-01 18:00:00 ", "2025-06-01 18:00:00"},
        {"2025-06-01T18:00:00.000Z", "2025-06-01 18:00:00"},
        {"2030-01-15T18:30:00-05:00", "2030-01-15 23:30:00"},
        {"2025-06-01T18:00:00+02:00", "2025-06-01 16:00:00"},
        {"2025-06-01T18:00:00.000+02:00", "2025-06-01 16:00:00"},
        {"2025-01-01T01:30:00+0230", "2024-12-31 23:00:00"},
        {"2024-02-28T23:00:00-01:00", "2024-02-29 00:00:00"},
        {"2030-01-15t18:30:00", bad},
        {"2025-06-01 18:00", bad},
        {"2025-06-01T18:00:00.000000000+02:00", bad},  // 33 bytes
        {"2025/06/01 18:00:00", bad},
        {"2025-13-01 18:00:00", bad},
        {"2025-02-30 18:00:00", bad},
        {"2025-06-01 18:00:00 UTC", bad},
        {"2025-06-01 18:00:00+25:00", bad},
    };
    for (const auto& c : cases) {
        std::string got;
        try {
            got = normalize_starts_at(c.input);
        } catch (const CommandError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.expected) << c.input;
    }
}

}  // namespace
}  // namespace qzn

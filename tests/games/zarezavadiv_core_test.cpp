// The football manager's pure parts: the schedule, the key stream, the match
// engine, the line strengths and the league table's order.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "games/zarezavadiv_schedule.hpp"
#include "games/zarezavadiv_sim.hpp"

namespace qzn::zarezavadiv {
namespace {

using Rounds = std::vector<ScheduleRound>;

TEST(KopaSchedule, CircleMethodGivesTheDrawnRounds) {
    constexpr std::int64_t A = 11, B = 12, C = 13, D = 14;
    struct Case {
        std::vector<std::int64_t> clubs;
        Rounds rounds;
    };
    // The rounds fit a circle with A held in place while the others rotate, home and away swapped
    // in every second round: A-D and B-C, then C-A and B-D, then A-B and C-D. The second half
    // repeats these with the sides reversed. With three clubs, the one drawn against the empty
    // place rests, which leaves one match a round. One club or none gives no rounds.
    const std::vector<Case> cases = {
        {{A, B, C, D},
         {{{A, D}, {B, C}}, {{C, A}, {B, D}}, {{A, B}, {C, D}}, {{D, A}, {C, B}}, {{A, C}, {D, B}}, {{B, A}, {D, C}}}},
        {{A, B, C}, {{{B, C}}, {{C, A}}, {{A, B}}, {{C, B}}, {{A, C}}, {{B, A}}}},
        {{A, B}, {{{A, B}}, {{B, A}}}},
        {{A}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(build_season_schedule(c.clubs), c.rounds) << c.clubs.size() << " clubs";
}

TEST(KopaSchedule, EveryPairMeetsOnceEachWayAndNobodyPlaysTwiceARound) {
    for (std::int64_t n = 2; n <= 20; ++n) {
        std::vector<std::int64_t> clubs;
        for (std::int64_t i = 1; i <= n; ++i) clubs.push_back(100 + i);
        const auto rounds = build_season_schedule(clubs);
        // An odd number of clubs needs an extra round each way because one club rests every time:
        // 4 clubs play 6 rounds, 5 clubs play 10.
        EXPECT_EQ(rounds.size(), static_cast<std::size_t>(n % 2 == 0 ? 2 * (n - 1) : 2 * n));
        std::set<SchedulePair> seen;
        for (const auto& round : rounds) {
            std::set<std::int64_t> busy;
            for (const auto& [home, away] : round) {
                // insert reports false for a value already in the set, so this catches a club
                // drawn twice in a round and also a club drawn against itself.
                EXPECT_TRUE(busy.insert(home).second && busy.insert(away).second);
                // Pairs are ordered, so A-B and B-A count as two matches. With no repeats allowed,
                // reaching n x (n - 1) below, 12 for 4 clubs, proves that no pairing is missing.
                EXPECT_TRUE(seen.insert({home, away}).second);
            }
        }
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(n * (n - 1)));
    }
}

// RFC 8439, 2.3.2: the ChaCha20 block of its key, nonce and counter 1.
TEST(KopaChacha, TwentyRoundsGiveTheRfcBlock) {
    // The key bytes 00, 01, 02, 03 and so on are packed into little-endian words, hence 0x03020100
    // for the first.
    const std::array<std::uint32_t, 8> key = {0x03020100, 0x07060504, 0x0b0a0908, 0x0f0e0d0c,
                                              0x13121110, 0x17161514, 0x1b1a1918, 0x1f1e1d1c};
    const std::array<std::uint32_t, 3> nonce = {0x09000000, 0x4a000000, 0x00000000};
    const std::array<std::uint32_t, 16> expected = {
        0xe4e7f110, 0x15593bd1, 0x1fdd0f50, 0xc47120a3, 0xc7f4d1c7, 0x0368c033, 0x9aaa2204, 0x4e6cd4c3,
        0x466482d2, 0x09aa9f07, 0x05d7c214, 0xa2028bd9, 0xd19c12b5, 0xb94e16de, 0xe883d0cb, 0x4e3c50a2};
    EXPECT_EQ(chacha_block(key, 1, nonce, 20), expected);
    // Fewer rounds must give another block, which shows that the round count passed in is really
    // used.
    EXPECT_NE(chacha_block(key, 1, nonce, 12), expected);
}

TEST(KopaChacha, DrawsStayInRangeAndDependOnTheFixtureOnly) {
    // a and b share a seed and must agree draw by draw, while c has its own. All three make the
    // same calls in the same order, so a difference in c can only come from its seed.
    MatchRng a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        const double u = a.uniform();
        EXPECT_EQ(u, b.uniform());
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 1.0);
        const auto n = a.below(90);
        EXPECT_EQ(n, b.below(90));
        EXPECT_LT(n, 90u);
        differs |= c.uniform() != u;
        c.below(90);
    }
    EXPECT_TRUE(differs);
    // Over 9000 draws each of the three values is expected 3000 times, with a standard deviation
    // of about 45, so a margin of 200 leaves ample room. The seed is fixed, so the counts are the
    // same on every run.
    MatchRng d(7);
    std::map<std::uint32_t, int> seen;
    for (int i = 0; i < 9000; ++i) ++seen[d.below(3)];
    for (std::uint32_t v = 0; v < 3; ++v) EXPECT_NEAR(seen[v], 3000, 200);
}

// Gives all four strengths the same value, so two equal sides differ only by what the engine adds
// for playing at home.
LineStrengths even(double value, std::vector<ScorerCandidate> scorers = {}) {
    return LineStrengths{std::move(scorers), value, value, value, value};
}

// Ids are base + 1 to base + 3, and the match tests rely on that to tell who scored and for which
// side. Weights 1, 2 and 5 make the attacker five times as likely to be drawn as the defender.
std::vector<ScorerCandidate> squad_of(std::int64_t base) {
    return {{"Défenseur", base + 1, 1}, {"Milieu", base + 2, 2}, {"Attaquant", base + 3, 5}};
}

TEST(KopaMatch, MeansFollowTheLinesWithTheHomeBonusAndClamps) {
    // At equal strength the away mean is the plain 1.35, while the home side counts as 76 against
    // 70: 1.35 x 76 / 70 is about 1.4657.
    const auto equal = goal_means(even(70), even(70));
    EXPECT_NEAR(equal.home, 1.35 * 76.0 / 70.0, 1e-12);
    EXPECT_NEAR(equal.home, 1.466, 5e-4);
    EXPECT_DOUBLE_EQ(equal.away, 1.35);
    // Extreme strengths push both means to their limits, 4.5 at the top and 0.15 at the bottom, so
    // even a hopeless side keeps a small chance to score.
    LineStrengths weak = even(1);
    weak.morale = 0;
    const auto lopsided = goal_means(even(99), weak);
    EXPECT_DOUBLE_EQ(lopsided.home, 4.5);
    EXPECT_DOUBLE_EQ(lopsided.away, 0.15);
}

TEST(KopaMatch, SameFixtureSameOutcome) {
    const auto home = even(70, squad_of(100));
    const auto away = even(65, squad_of(200));
    // The outcome must be a function of the fixture id and the two sides, so that a match
    // simulated again gives the same goals and events. A negative id has to work as well.
    for (std::int64_t id : {1LL, 2LL, 987654321LL, -5LL}) {
        const auto x = simulate_match(id, home, away);
        const auto y = simulate_match(id, home, away);
        EXPECT_EQ(x.home_goals, y.home_goals);
        EXPECT_EQ(x.away_goals, y.away_goals);
        ASSERT_EQ(x.events.size(), y.events.size());
        for (std::size_t i = 0; i < x.events.size(); ++i) {
            EXPECT_EQ(x.events[i].minute, y.events[i].minute);
            EXPECT_EQ(x.events[i].player_id, y.events[i].player_id);
            EXPECT_EQ(x.events[i].kind, y.events[i].kind);
            EXPECT_EQ(x.events[i].is_home, y.events[i].is_home);
        }
    }
}

// Where an event stands in the order of the draws.
int draw_rank(const SimulatedEvent& e) {
    // Home goals rank 0, away goals 1, home cards 2 and away cards 3.
    return (e.kind == "card" ? 2 : 0) + (e.is_home ? 0 : 1);
}

// Plays many fixtures for two equal sides and checks two things: hard limits on every single
// match, and averages that show the drawn goals and scorers follow their means and weights.
TEST(KopaMatch, ManyFixturesStayInBoundsAndKeepTheDrawOrderWithinAMinute) {
    const auto home = even(70, squad_of(100));
    const auto away = even(70, squad_of(200));
    constexpr int kFixtures = 20000;
    double home_total = 0, away_total = 0;
    int ties = 0, attackers = 0, defenders = 0;
    for (std::int64_t id = 1; id <= kFixtures; ++id) {
        const auto m = simulate_match(id, home, away);
        ASSERT_LE(m.home_goals, 6u);
        ASSERT_LE(m.away_goals, 6u);
        home_total += m.home_goals;
        away_total += m.away_goals;
        std::map<std::pair<std::string, bool>, unsigned> kinds;
        for (std::size_t i = 0; i < m.events.size(); ++i) {
            const auto& e = m.events[i];
            ASSERT_GE(e.minute, 1);
            ASSERT_LE(e.minute, 90);
            ++kinds[{e.kind, e.is_home}];
            ASSERT_TRUE(e.player_id.has_value());
            // The two squads use separate id ranges, so an event credited to a player of the wrong
            // side falls outside its range.
            const auto base = e.is_home ? 100 : 200;
            ASSERT_GT(*e.player_id, base);
            ASSERT_LE(*e.player_id, base + 3);
            if (*e.player_id == base + 3) ++attackers;
            if (*e.player_id == base + 1) ++defenders;
            if (i == 0) continue;
            const auto& before = m.events[i - 1];
            ASSERT_LE(before.minute, e.minute);
            // Events are sorted by minute, and those in the same minute must keep the order in
            // which they were drawn. Equal ranks are allowed, as when one side scores twice in a
            // minute.
            if (before.minute == e.minute) {
                ++ties;
                ASSERT_LE(draw_rank(before), draw_rank(e)) << "fixture " << id;
            }
        }
        // Looking up a kind that never occurred yields 0, so a goalless side compares correctly
        // with its score.
        EXPECT_EQ((kinds[{"goal", true}]), m.home_goals);
        EXPECT_EQ((kinds[{"goal", false}]), m.away_goals);
        EXPECT_LE((kinds[{"card", true}]), 1u);
        EXPECT_LE((kinds[{"card", false}]), 1u);
    }
    // Without at least one shared minute the order check above would have passed without testing
    // anything.
    EXPECT_GT(ties, 0);
    // The averages are compared with the means for 70 against 70. Over 20000 matches the standard
    // error is below 0.01, so 0.03 is loose enough for chance and tight enough to notice a lost
    // home bonus of about 0.12.
    EXPECT_NEAR(home_total / kFixtures, 1.466, 0.03);
    EXPECT_NEAR(away_total / kFixtures, 1.35, 0.03);
    // The attacker and defender weights are 5 and 1, so events should fall to them in about that
    // ratio.
    EXPECT_NEAR(static_cast<double>(attackers) / defenders, 5.0, 0.5);
}

TEST(KopaMatch, SideWithoutCandidatesScoresAsJoueur) {
    int events = 0;
    for (std::int64_t id = 1; id <= 200; ++id) {
        const auto m = simulate_match(id, even(1), even(99));
        for (const auto& e : m.events) {
            ++events;
            EXPECT_FALSE(e.player_id.has_value());
            EXPECT_EQ(e.label, "Joueur");
        }
    }
    EXPECT_GT(events, 0);
}

TEST(KopaMatch, ZeroWeightsNameTheFirstCandidate) {
    // Weights that add up to zero leave nothing to draw from, so every event must fall to the
    // first candidate.
    const auto side = even(70, {{"Premier", 5, 0}, {"Second", 6, 0}});
    for (std::int64_t id = 1; id <= 50; ++id) {
        for (const auto& e : simulate_match(id, side, side).events) EXPECT_EQ(e.label, "Premier");
    }
}

// Every line has an easily checked average: keepers 60 and 50, defenders 55, midfielders 65,
// attackers 70. Morale is 70 throughout, so it averages to 70 as well.
std::vector<SquadMember> worked_squad() {
    std::vector<SquadMember> squad = {{1, "G1", "GK", 60, 70}, {2, "G2", "GK", 50, 70}};
    std::int64_t id = 3;
    for (int i = 0; i < 6; ++i) squad.push_back({id++, "D", "DEF", 55, 70});
    for (int i = 0; i < 6; ++i) squad.push_back({id++, "M", "MID", 65, 70});
    for (int i = 0; i < 4; ++i) squad.push_back({id++, "A", "ATT", 70, 70});
    return squad;
}

TEST(KopaLines, EachFormationShiftsTheLines) {
    struct Case {
        std::string formation;
        double attack, midfield, defence;
    };
    // Against the plain averages 70, 65 and 55 of 4-4-2, each formation adds or takes a few
    // points: 4-3-3 gives attack +4 and defence -3, 3-5-2 gives midfield +4 and defence -2. An
    // unknown text shifts nothing. That includes " 4-3-3" with its leading space, since trimming
    // is not done here.
    const std::vector<Case> cases = {
        {"4-4-2", 70, 65, 55}, {"4-2-3-1", 70, 68, 55}, {"4-3-3", 74, 65, 52},
        {"3-4-3", 74, 65, 52}, {"5-3-2", 67, 65, 59},   {"4-5-1", 67, 65, 59},
        {"3-5-2", 70, 69, 53}, {" 4-3-3", 70, 65, 55},  {"442", 70, 65, 55},
    };
    for (const auto& c : cases) {
        const auto lines = line_strengths(worked_squad(), c.formation);
        EXPECT_DOUBLE_EQ(lines.attack, c.attack) << c.formation;
        EXPECT_DOUBLE_EQ(lines.midfield, c.midfield) << c.formation;
        EXPECT_DOUBLE_EQ(lines.defence, c.defence) << c.formation;
        EXPECT_DOUBLE_EQ(lines.morale, 70.0);
    }
    const auto lines = line_strengths(worked_squad(), "4-4-2");
    // The weight follows the position: 1 for the six defenders, 2 for the six midfielders and 5
    // for the four attackers. The two keepers are left out, hence 16 of 18.
    std::map<std::uint32_t, int> weights;
    for (const auto& s : lines.scorers) ++weights[s.weight];
    EXPECT_EQ(lines.scorers.size(), 16u);
    EXPECT_EQ(weights, (std::map<std::uint32_t, int>{{1, 6}, {2, 6}, {5, 4}}));
}

TEST(KopaLines, ThinSquadsFallBackAndWeakLinesStayAtOne) {
    // An empty squad counts as 45 in every line and 70 in morale, and the formation shift still
    // applies: 5-3-2 gives 45 - 3 = 42 in attack and 45 + 4 = 49 in defence.
    const auto empty = line_strengths({}, "5-3-2");
    EXPECT_DOUBLE_EQ(empty.attack, 42.0);
    EXPECT_DOUBLE_EQ(empty.midfield, 45.0);
    EXPECT_DOUBLE_EQ(empty.defence, 49.0);
    EXPECT_DOUBLE_EQ(empty.morale, 70.0);
    EXPECT_TRUE(empty.scorers.empty());

    // Lines without players take the average of the whole squad, here (60 + 50) / 2 = 55.
    const auto keepers = line_strengths({{1, "G1", "GK", 60, 50}, {2, "G2", "GK", 50, 90}}, "4-4-2");
    EXPECT_DOUBLE_EQ(keepers.defence, 55.0);
    EXPECT_DOUBLE_EQ(keepers.attack, 55.0);
    EXPECT_DOUBLE_EQ(keepers.midfield, 55.0);
    EXPECT_DOUBLE_EQ(keepers.morale, 70.0);
    EXPECT_TRUE(keepers.scorers.empty());

    // Positions are matched exactly: "mid" and "WING" both count towards midfield, (80 + 40) / 2 =
    // 60, but neither becomes a scorer.
    const auto odd =
        line_strengths({{1, "x", "mid", 80, 70}, {2, "y", "WING", 40, 70}, {3, "z", "ATT", 30, 70}}, "4-4-2");
    EXPECT_DOUBLE_EQ(odd.midfield, 60.0);
    ASSERT_EQ(odd.scorers.size(), 1u);
    EXPECT_EQ(odd.scorers[0].player_id, 3);

    // An average of 2 less the 3 points of 4-3-3 would be -1, so the line is held at 1.
    const auto feeble = line_strengths({{1, "G", "GK", 2, 70}, {2, "D", "DEF", 2, 70}}, "4-3-3");
    EXPECT_DOUBLE_EQ(feeble.defence, 1.0);
}

TEST(KopaRounding, HalvesGoAwayFromZero) {
    // Rounding halves to even would give 2 and -2 for the first two cases.
    EXPECT_EQ(round_half_away(2.5), 3);
    EXPECT_EQ(round_half_away(-2.5), -3);
    EXPECT_EQ(round_half_away(2.4999), 2);
    EXPECT_EQ(round_half_away(0.5), 1);
}

std::vector<std::string> names(const std::vector<StandingRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.club_name);
    return out;
}

TEST(KopaTable, TiesFallToGoalsThenToTheLowerCasedName) {
    struct Case {
        std::string what;
        std::vector<TableClub> clubs;
        std::vector<TableResult> results;
        std::vector<std::string> order;
    };
    // Names are compared lower-cased and byte by byte, so "zz" comes before "zénith", whose second
    // letter starts with a byte above ASCII. In the goals case A wins 1-0 and B wins 3-2: both
    // have 3 points and a difference of +1, and B leads with 3 goals scored. D passes C in the
    // same way, with 2 goals against 0.
    const std::vector<Case> cases = {
        {"names without results", {{1, 0, "Beta"}, {2, 0, "alpha"}, {3, 0, "Zeta"}}, {}, {"alpha", "Beta", "Zeta"}},
        {"accents after ASCII", {{1, 0, "Étoile"}, {2, 0, "Zénith"}, {3, 0, "zz"}}, {}, {"zz", "Zénith", "Étoile"}},
        {"case only keeps join order",
         {{1, 0, "ALPHA"}, {2, 0, "alpha"}, {3, 0, "Alpha"}},
         {},
         {"ALPHA", "alpha", "Alpha"}},
        {"prefix first", {{1, 0, "Rivers"}, {2, 0, "River"}}, {}, {"River", "Rivers"}},
        {"forfeit counts as a 3-0 win", {{1, 0, "Absent"}, {2, 0, "Present"}}, {{1, 2, 0, 3}}, {"Present", "Absent"}},
        {"goals scored break equal difference",
         {{1, 0, "A"}, {2, 0, "B"}, {3, 0, "C"}, {4, 0, "D"}},
         {{1, 3, 1, 0}, {2, 4, 3, 2}},
         {"B", "A", "D", "C"}},
        {"unknown clubs are skipped", {{1, 0, "A"}}, {{1, 99, 2, 0}, {98, 1, 5, 5}}, {"A"}},
    };
    for (const auto& c : cases) EXPECT_EQ(names(compute_standings(c.clubs, c.results, 0)), c.order) << c.what;
}

TEST(KopaTable, RowsCountEverySide) {
    // Home wins 2-1, draws 1-1 away and wins 3-0 away: 6 goals for, 2 against and 3 + 1 + 3 = 7
    // points. Away's row mirrors the goals and has 1 point. The last argument is the viewing user,
    // so is_me marks the club owned by user 8, not the club with that id.
    const auto rows =
        compute_standings({{1, 7, "Home"}, {2, 8, "Away"}}, {{1, 2, 2, 1}, {2, 1, 1, 1}, {2, 1, 0, 3}}, 8);
    ASSERT_EQ(rows.size(), 2u);
    const auto& top = rows[0];
    EXPECT_EQ(top.club_name, "Home");
    EXPECT_EQ(top.rank, 1);
    EXPECT_FALSE(top.is_me);
    EXPECT_EQ(std::vector<int>({top.played, top.wins, top.draws, top.losses, top.goals_for, top.goals_against,
                                top.goal_diff, top.points}),
              std::vector<int>({3, 2, 1, 0, 6, 2, 4, 7}));
    const auto& second = rows[1];
    EXPECT_EQ(second.rank, 2);
    EXPECT_TRUE(second.is_me);
    EXPECT_EQ(std::vector<int>({second.played, second.wins, second.draws, second.losses, second.goals_for,
                                second.goals_against, second.goal_diff, second.points}),
              std::vector<int>({3, 0, 1, 2, 2, 6, -4, 1}));
}

}  // namespace
}  // namespace qzn::zarezavadiv

// The energy race's rules without a database: start cells, moves, pick-ups,
// banking, steals, the overload, placements, the reveal, the end and its
// claim, and the rewards' arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "games/rush_arena.hpp"
#include "games/rush_sim.hpp"

namespace qzn::rush {
// Failures name cells as (x,y).
inline void PrintTo(const Cell& c, std::ostream* out) {
    *out << "(" << c.x << "," << c.y << ")";
}
}  // namespace qzn::rush

namespace {

using namespace qzn::rush;

// Instants count milliseconds: at_secs multiplies its seconds by 1000 before adding them to this
// base.
constexpr Instant kStart = 1'000'000;

// The cast drops any fraction of a millisecond, so 299.999 s stays below the 300 s limit and tests
// the last moment before it. at_secs(10) is 1'010'000.
constexpr Instant at_secs(double secs) {
    return kStart + static_cast<Instant>(secs * 1000);
}

// `count` players on their start cells, as the start builds them.
RushMatch match_of(std::size_t count, std::uint64_t seed = 7) {
    // User ids start at 100, so a seat and its user id never coincide: seat 0 is user 100. A
    // mix-up of the two then shows in the standings. The fixed default seed makes each run draw
    // the same placements.
    std::vector<qzn::PlayerCard> cards;
    for (std::size_t i = 0; i < count; ++i) {
        cards.push_back(qzn::PlayerCard{static_cast<std::int32_t>(100 + i), "p" + std::to_string(i), std::nullopt});
    }
    return rush_open_match(cards, kStart, seed);
}

// Puts a player somewhere, ready to move.
void put(RushMatch& m, std::size_t seat, std::int32_t x, std::int32_t y, std::int32_t carried = 0) {
    // Score, stolen count and connection stay as they were. A last move one second before the
    // start is well past the 130 ms cadence, so a move at kStart or later isn't refused for coming
    // too soon.
    auto& p = m.players[seat];
    p.x = x;
    p.y = y;
    p.carried = carried;
    p.last_move_at = kStart - 1000;
}

// Looks at stations alone. Fragments sharing a cell are checked separately with a set of
// coordinates.
bool cell_taken(const RushMatch& m, std::int32_t x, std::int32_t y) {
    return std::any_of(m.stations.begin(), m.stations.end(), [&](const Station& s) { return s.x == x && s.y == y; });
}

// The inner area runs from (1,1) to (17,13). Starts are four cells apart along a side and closer
// around a corner, as from (17,1) to (17,4). There are fourteen distinct cells, so seat 14 is back
// on seat 0's cell and seat 15 on seat 1's. Players can therefore share a start cell in a large
// match.
TEST(RushArena, StartCellsGoClockwiseAlongTheInnerEdge) {
    const std::vector<Cell> expected{{1, 1},   {5, 1},   {9, 1},  {13, 1}, {17, 1}, {17, 4}, {17, 8}, {17, 12},
                                     {15, 13}, {11, 13}, {7, 13}, {3, 13}, {1, 12}, {1, 8},  {1, 1}};
    for (std::int32_t seat = 0; seat < static_cast<std::int32_t>(expected.size()); ++seat) {
        EXPECT_EQ(spawn_position(seat), expected[static_cast<std::size_t>(seat)]) << "seat " << seat;
    }
    EXPECT_EQ(spawn_position(15), spawn_position(1));
}

TEST(RushArena, OpeningMatchIsTheStartPicture) {
    std::vector<qzn::PlayerCard> cards{{11, "ana", "http://a"}, {12, "bob", std::nullopt}, {13, "cy", std::nullopt}};
    RushMatch m = rush_open_match(cards, kStart, 1);
    ASSERT_EQ(m.players.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& p = m.players[i];
        EXPECT_EQ(p.seat, static_cast<std::int32_t>(i));
        EXPECT_EQ(p.user_id, cards[i].user_id);
        EXPECT_EQ(p.pseudo, cards[i].pseudo);
        EXPECT_EQ(p.avatar_url, cards[i].avatar_url);
        EXPECT_EQ((Cell{p.x, p.y}), spawn_position(p.seat));
        EXPECT_EQ(p.score + p.carried + p.stolen, 0);
        EXPECT_TRUE(p.connected);
        // Exactly one cadence before the start, so that a move at kStart itself is accepted. A
        // value of kStart would hold everyone still for the first 130 ms.
        EXPECT_EQ(p.last_move_at, kStart - 130);
    }
    EXPECT_TRUE(m.fragments.empty());
    // Four corner stations and no centre one, which would carry true as its last field. The centre
    // arrives with the overload.
    EXPECT_EQ(m.stations, (std::vector<Station>{{2, 2, false}, {16, 2, false}, {2, 12, false}, {16, 12, false}}));
    EXPECT_EQ(m.next_spawn_at, kStart + 750);
    EXPECT_FALSE(m.overload_applied || m.finished || m.rewards_claimed || m.winner_seat);

    // Viewer -1 is someone without a seat. rush_view can advance the match as well as render it,
    // but at kStart no placement is due yet, so the fragments stay empty.
    RushStateDTO first = rush_view(m, -1, kStart).state;
    EXPECT_EQ(first.room, (RoomDTO{0, "", 0, "playing", "7min", false, 0, 12}));
    EXPECT_EQ(first.phase, "collecte");
    EXPECT_EQ(first.elapsed_secs, 0u);
    EXPECT_EQ(first.remaining_secs, 420u);
    EXPECT_EQ(first.my_seat, -1);
    EXPECT_TRUE(first.fragments.empty());
    EXPECT_EQ(first.stations.size(), 4u);

    rush_apply_input(m, 0, "right", kStart);
    EXPECT_EQ(m.players[0].x, 2) << "the first move is accepted at once";
    // The slots fall at 750 and 1500 ms. The third, at 2250 ms, is still ahead of this step.
    rush_step(m, at_secs(2));
    EXPECT_EQ(m.fragments.size(), 2u) << "placements due at 0.75 s and 1.5 s";
}

// Tabled cases pin both sides of each limit: 130 ms is accepted and 129 ms refused, and each edge
// of the inner area stops a move outwards. Directions are matched exactly, so "Up" moves nobody.
TEST(RushSim, MovesKeepTheirCadenceAndTheInnerArea) {
    struct Case {
        std::string name;
        Cell from;
        std::string dir;
        Instant since_last;  // ms since the last accepted move
        bool connected;
        Cell to;  // == from when refused
    };
    const std::vector<Case> cases{
        {"right", {5, 5}, "right", 130, true, {6, 5}},
        {"left", {5, 5}, "left", 500, true, {4, 5}},
        {"up lowers y", {5, 5}, "up", 130, true, {5, 4}},
        {"down", {5, 5}, "down", 130, true, {5, 6}},
        {"within 130 ms", {5, 5}, "right", 129, true, {5, 5}},
        {"right from x 17", {17, 5}, "right", 1000, true, {17, 5}},
        {"left from x 1", {1, 5}, "left", 1000, true, {1, 5}},
        {"up from y 1", {5, 1}, "up", 1000, true, {5, 1}},
        {"down from y 13", {5, 13}, "down", 1000, true, {5, 13}},
        {"upper case", {5, 5}, "Up", 1000, true, {5, 5}},
        {"blank", {5, 5}, "", 1000, true, {5, 5}},
        {"none", {5, 5}, "none", 1000, true, {5, 5}},
        {"disconnected", {5, 5}, "right", 1000, false, {5, 5}},
    };
    for (const auto& c : cases) {
        RushMatch m = match_of(2);
        const Instant now = at_secs(10);
        auto& p = m.players[1];
        p.x = c.from.x;
        p.y = c.from.y;
        p.connected = c.connected;
        // The gap is set relative to `now`, so each row controls the cadence whatever the match's
        // opening values are.
        p.last_move_at = now - c.since_last;
        const Instant before = p.last_move_at;
        rush_apply_input(m, 1, c.dir, now);
        EXPECT_EQ((Cell{p.x, p.y}), c.to) << c.name;
        // A refused move must leave the time of the last accepted one alone. If it were updated, a
        // client repeating a key faster than the cadence would keep postponing its own next move.
        EXPECT_EQ(p.last_move_at, c.to == c.from ? before : now) << c.name;
    }

    RushMatch m = match_of(2);
    put(m, 0, 5, 5);
    rush_apply_input(m, 0, "right", at_secs(10));
    // This refusal at +129 ms is followed by a success at +130 ms. The second move passes because
    // the wait is measured from the accepted move, not from the refused one a millisecond earlier.
    rush_apply_input(m, 0, "right", at_secs(10) + 129);
    EXPECT_EQ(m.players[0].x, 6);
    rush_apply_input(m, 0, "right", at_secs(10) + 130);
    EXPECT_EQ(m.players[0].x, 7);
    // With two players, seat 5 is outside the list. The input has to be ignored before any player
    // is looked up by that index.
    rush_apply_input(m, 5, "right", at_secs(20));  // no such seat
    // Disconnecting goes by user id, not by seat, and the result tells whether such a player was
    // found.
    EXPECT_FALSE(rush_disconnect(m, 999));
    ASSERT_TRUE(rush_disconnect(m, m.players[1].user_id));
    // Twenty seconds since the last move rule out the cadence, and (6,1) is inside the area, so
    // being disconnected is the one thing left to stop this move.
    m.players[1].last_move_at = kStart;
    rush_apply_input(m, 1, "right", at_secs(20));
    EXPECT_EQ(m.players[1].x, spawn_position(1).x) << "a player who left moves no more";
    m.finished = true;
    rush_apply_input(m, 0, "right", at_secs(30));
    EXPECT_EQ(m.players[0].x, 7) << "nothing moves once finished";
}

// Each row makes one move from (5,5) to (6,5), where the station or the fragments lie. A move
// takes one fragment at most, and banking empties the hand into the score: 4 carried give 4 at a
// corner and 4 × 2 = 8 at the centre.
TEST(RushSim, PickUpAndBanking) {
    struct Case {
        std::string name;
        double at;  // seconds
        std::vector<Station> stations;
        std::vector<Fragment> fragments;
        std::int32_t carried;
        std::int32_t score_after;
        std::int32_t carried_after;
        std::size_t fragments_after;
    };
    // The last field of a station marks the centre, which doubles what is banked. Both lists use
    // the same cell, so that flag is the difference between the two banking rows.
    const std::vector<Station> corner{{6, 5, false}};
    const std::vector<Station> centre{{6, 5, true}};
    const std::vector<Case> cases{
        {"pick up", 10, {}, {{6, 5, 1, false}, {6, 5, 3, true}}, 2, 0, 3, 1},
        {"bank 4 at a corner", 10, corner, {}, 4, 4, 0, 0},
        {"bank 4 at the centre", 310, centre, {}, 4, 8, 0, 0},
        {"nothing to bank", 10, corner, {}, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        RushMatch m = match_of(2);
        // Replacing the opening stations keeps banking out of the pick-up row: with a station on
        // (6,5) the carried amount would not stay at 3.
        m.stations = c.stations;
        m.fragments = c.fragments;
        put(m, 0, 5, 5, c.carried);
        rush_apply_input(m, 0, "right", at_secs(c.at));
        EXPECT_EQ(m.players[0].score, c.score_after) << c.name;
        EXPECT_EQ(m.players[0].carried, c.carried_after) << c.name;
        EXPECT_EQ(m.fragments.size(), c.fragments_after) << c.name;
    }
    RushMatch m = match_of(2);
    m.fragments = {{6, 5, 1, false}, {6, 5, 3, true}};
    put(m, 0, 5, 5);
    rush_apply_input(m, 0, "right", at_secs(1));
    // The order of the list decides, not the value: the plain fragment worth 1 goes and the rare
    // one worth 3 stays for the next move onto the cell.
    EXPECT_EQ(m.fragments, (std::vector<Fragment>{{6, 5, 3, true}})) << "the first fragment on the cell goes";
}

// A steal takes half of what the victim carries, rounded down but at least 1: 5 gives 2, 3 gives
// 1, 6 gives 3, and 1 gives 1 although its half rounds to 0. An empty hand gives nothing. The
// limit at 120 s is inclusive.
TEST(RushSim, StealsFromTheSecondMinuteOn) {
    struct Case {
        std::string name;
        double at;
        std::int32_t victim_carried;
        bool victim_connected;
        std::int32_t victim_after;
        std::int32_t mover_after;
    };
    const std::vector<Case> cases{
        {"a carrier of 5 loses 2", 120, 5, true, 3, 2},
        {"a carrier of 1 loses 1", 200, 1, true, 0, 1},
        {"a carrier of 3 loses 1", 200, 3, true, 2, 1},
        {"a carrier of 6 loses 3", 200, 6, true, 3, 3},
        {"a disconnected carrier loses nothing", 200, 5, false, 5, 0},
        {"nothing before 120 s", 119.999, 5, true, 5, 0},
        {"nothing from an empty hand", 200, 0, true, 0, 0},
    };
    for (const auto& c : cases) {
        RushMatch m = match_of(3);
        put(m, 0, 5, 5);
        // The victim waits on the cell the mover is about to enter. That cell is none of the
        // opening stations, so nothing is banked and the taken amount remains in the mover's hand.
        put(m, 1, 6, 5, c.victim_carried);
        m.players[1].connected = c.victim_connected;
        rush_apply_input(m, 0, "right", at_secs(c.at));
        EXPECT_EQ(m.players[1].carried, c.victim_after) << c.name;
        EXPECT_EQ(m.players[0].carried, c.mover_after) << c.name;
        // The mover starts empty, so what he carries and his running total of taken energy must be
        // equal here. The total counts units, not steals.
        EXPECT_EQ(m.players[0].stolen, c.mover_after) << c.name;
    }

    // Onto a station where two carry: the mover banks first, then takes.
    RushMatch m = match_of(3);
    m.stations = {{6, 5, false}};
    put(m, 0, 5, 5, 2);
    put(m, 1, 6, 5, 4);
    put(m, 2, 6, 5, 1);
    // Banking comes first: 2 go to the score and the hand is empty. Then every carrier on the cell
    // pays, 4 / 2 = 2 from seat 1 and 1 from seat 2, which makes 3. With the order reversed the
    // mover would bank 5 at once.
    rush_apply_input(m, 0, "right", at_secs(150));
    EXPECT_EQ(m.players[0].score, 2);
    EXPECT_EQ(m.players[0].carried, 3);
    EXPECT_EQ(m.players[0].stolen, 3);
    EXPECT_EQ(m.players[1].carried, 2);
    EXPECT_EQ(m.players[2].carried, 0);
    EXPECT_EQ(m.players[1].score, 0) << "standing still never banks nor steals";
}

// At 300 s the four corner stations give way to five new ones, the last of them the central one at
// (9,7). Fragments lying under a new station have to go, as no fragment may share a station's
// cell.
TEST(RushSim, OverloadReplacesTheStationsAndClearsTheirCells) {
    RushMatch m = match_of(2);
    m.next_spawn_at = at_secs(1000);  // no placement in the way
    // Five fragments lie on the cells of the coming stations. The other two, at (4,4) and (9,8),
    // are close neighbours and must survive, which shows that the clearing is by exact cell.
    m.fragments = {{3, 3, 1, false},  {4, 4, 1, false}, {15, 11, 1, false}, {3, 11, 1, false},
                   {15, 3, 1, false}, {9, 7, 1, false}, {9, 8, 1, false}};
    rush_step(m, at_secs(299.999));
    EXPECT_FALSE(m.overload_applied);
    EXPECT_EQ(m.stations.size(), 4u);
    rush_step(m, at_secs(300));
    EXPECT_TRUE(m.overload_applied);
    EXPECT_EQ(m.stations,
              (std::vector<Station>{{3, 3, false}, {15, 11, false}, {3, 11, false}, {15, 3, false}, {9, 7, true}}));
    EXPECT_EQ(m.fragments, (std::vector<Fragment>{{4, 4, 1, false}, {9, 8, 1, false}}));
    // A fragment is put by hand on a station cell after the switch. Running the switch again would
    // clear it and leave two, so three shows that overload_applied holds the later steps back.
    m.fragments.push_back({3, 3, 1, false});
    rush_step(m, at_secs(301));
    EXPECT_EQ(m.fragments.size(), 3u) << "the switch happens once";
}

TEST(RushSim, PlacementsCatchUpToTheCap) {
    RushMatch m = match_of(2, 42);
    // By 10 s thirteen slots of 750 ms have passed, more than the ten fragments two players allow.
    // One step works through the overdue slots until the cap stops it.
    rush_step(m, at_secs(10));
    EXPECT_EQ(m.fragments.size(), 10u) << "2 × 2 + 6";
    // At the cap the schedule restarts from the time of the step. Keeping the old beat would give
    // 10.5 s and, over a long full spell, a pile of overdue slots that would refill the arena at
    // once after a pick-up.
    EXPECT_EQ(m.next_spawn_at, at_secs(10) + 750);
    const auto full = m.fragments;
    rush_step(m, at_secs(20));
    EXPECT_EQ(m.fragments, full) << "never more than the cap";
    EXPECT_EQ(m.next_spawn_at, at_secs(20) + 750);
    // Collecting the coordinates in a set exposes duplicates: two fragments on one cell would
    // leave fewer than ten entries.
    std::set<std::pair<std::int32_t, std::int32_t>> cells;
    for (const auto& f : m.fragments) {
        EXPECT_TRUE(f.x >= 1 && f.x <= 17 && f.y >= 1 && f.y <= 13);
        EXPECT_FALSE(cell_taken(m, f.x, f.y)) << "never on a station";
        EXPECT_EQ(f.value, 1);
        EXPECT_FALSE(f.rare);
        cells.insert({f.x, f.y});
    }
    EXPECT_EQ(cells.size(), 10u) << "never on another fragment";

    // Same seed, same player count and same step time as the first match, whose fragments have not
    // changed since 10 s. Placement must therefore draw on the match's own random state and
    // nothing else.
    RushMatch same = match_of(2, 42);
    rush_step(same, at_secs(10));
    EXPECT_EQ(same.fragments, m.fragments) << "one seed, one arena";

    // Below the cap, one fragment per 750 ms slot and the schedule keeps its beat.
    RushMatch slow = match_of(12, 3);
    // The slot at exactly 3000 ms counts, so 750, 1500, 2250 and 3000 make four and the next is
    // due at 3750. Twelve players have a cap far above four, so the restart at the cap does not
    // apply.
    rush_step(slow, at_secs(3));
    EXPECT_EQ(slow.fragments.size(), 4u);
    EXPECT_EQ(slow.next_spawn_at, kStart + 5 * 750);

    // In the overload about 4 in 10 are rare, worth 3.
    RushMatch late = match_of(12, 5);
    std::int32_t rare = 0;
    std::int32_t placed = 0;
    for (int round = 0; round < 40; ++round) {
        late.fragments.clear();
        late.next_spawn_at = kStart + 750;  // a whole arena to fill again
        // The overdue slots begin at 0.75 s, yet rare fragments are expected among them. What
        // counts is the time of the step and not the time a slot was due: judged by their own
        // times, the first slots to fill the arena would all be plain.
        rush_step(late, at_secs(300 + round));
        for (const auto& f : late.fragments) {
            ++placed;
            if (f.rare) {
                ++rare;
                EXPECT_EQ(f.value, 3);
            } else {
                EXPECT_EQ(f.value, 1);
            }
        }
    }
    // Guards the division below and the sample's size. Around 200 draws the share would typically
    // stray by about 0.035, so a tolerance of 0.1 leaves room for another seed or sequence.
    ASSERT_GT(placed, 200);
    EXPECT_NEAR(static_cast<double>(rare) / placed, 0.4, 0.1);
}

// A player is marked as revealed when he carries something and is either the viewer himself or
// seen from 390 s on, when the reveal covers everyone. Seat 1 carries nothing and so is never
// marked, not even for himself at 400 s.
TEST(RushSim, RevealAndRendering) {
    RushMatch m = match_of(3);
    m.next_spawn_at = at_secs(1000);
    m.players[0].carried = 2;
    m.players[1].carried = 0;
    m.players[2].carried = 1;
    struct Case {
        double at;
        std::int32_t viewer;
        std::vector<bool> revealed;
        bool reveal_active;
        std::string phase;
    };
    const std::vector<Case> cases{
        {10, -1, {false, false, false}, false, "collecte"},
        {119, 2, {false, false, true}, false, "collecte"},
        {120, 0, {true, false, false}, false, "confrontation"},
        {389.999, -1, {false, false, false}, false, "surcharge"},
        {390, -1, {true, false, true}, true, "surcharge"},
        {400, 1, {true, false, true}, true, "surcharge"},
    };
    for (const auto& c : cases) {
        RushStateDTO s = rush_render(m, c.viewer, at_secs(c.at));
        std::vector<bool> got;
        for (const auto& p : s.players) got.push_back(p.revealed);
        EXPECT_EQ(got, c.revealed) << c.at;
        EXPECT_EQ(s.reveal_active, c.reveal_active) << c.at;
        EXPECT_EQ(s.phase, c.phase) << c.at;
        EXPECT_EQ(s.my_seat, c.viewer);
        EXPECT_EQ(s.players[1].carried, 0);
        EXPECT_EQ(s.players[2].carried, 1) << "carried is sent whatever revealed says";

        RushStateDTO other = s;
        // Works on the finished picture, so one rendering can serve several viewers. It has to
        // withdraw the previous viewer's mark as well: at 119 s seat 2 was revealed to himself,
        // and once turned to seat 0 he no longer is.
        rush_reveal_for_seat(other, 0);
        EXPECT_EQ(other.players[0].revealed, true) << c.at;
        EXPECT_EQ(other.players[2].revealed, c.reveal_active) << c.at;
    }
    // A clock behind the start gives zero, not a negative time.
    EXPECT_EQ(rush_render(m, -1, kStart - 5000).elapsed_secs, 0u) << "before the start";
}

// Score decides first, then carried energy, then the higher seat. Carried energy breaks ties but
// is not added: 7 beats 5 with 9 in hand. Without any score there is no winner, yet the match
// still ends and its claim is still handed out.
TEST(RushSim, EndChoosesTheWinnerAndClaimsOnce) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::int32_t, std::int32_t>> score_carried;
        std::vector<bool> connected;
        std::optional<std::int32_t> winner;
    };
    const std::vector<Case> cases{
        {"highest score", {{3, 0}, {7, 0}, {5, 9}}, {true, true, true}, 1},
        {"then carried", {{7, 1}, {7, 4}, {7, 2}}, {true, true, true}, 1},
        {"then the later seat", {{7, 3}, {7, 3}}, {true, true}, 1},
        {"disconnected players count", {{9, 0}, {2, 0}}, {false, true}, 0},
        {"nobody scored", {{0, 5}, {0, 2}}, {true, true}, std::nullopt},
    };
    for (const auto& c : cases) {
        RushMatch m = match_of(c.score_carried.size());
        for (std::size_t i = 0; i < c.score_carried.size(); ++i) {
            m.players[i].score = c.score_carried[i].first;
            m.players[i].carried = c.score_carried[i].second;
            m.players[i].connected = c.connected[i];
        }
        RushView during = rush_view(m, 0, at_secs(419.999));
        EXPECT_FALSE(during.state.finished) << c.name;
        EXPECT_EQ(during.claim, RewardClaim{}) << c.name;
        // Viewing is enough to end the match, with no separate step. This first view past the
        // limit gets the claim; later ones get an empty claim, which keeps the rewards from being
        // paid again by each poll.
        RushView end = rush_view(m, 0, at_secs(420));
        EXPECT_TRUE(end.state.finished) << c.name;
        EXPECT_EQ(end.state.winner_seat, c.winner) << c.name;
        EXPECT_EQ(end.claim, (RewardClaim{true, c.winner})) << c.name;
        EXPECT_EQ(end.state.elapsed_secs, 420u);
        EXPECT_EQ(end.state.remaining_secs, 0u);
        RushView later = rush_view(m, 0, at_secs(500));
        EXPECT_EQ(later.claim, RewardClaim{}) << c.name;
        // Equality of the whole state includes the times, so elapsed time stays at 420 s even
        // though the clock has gone on to 500 s.
        EXPECT_EQ(later.state, end.state) << c.name << ": the final picture stays";
    }

    // A move applied before the step that ends the match still counts.
    RushMatch m = match_of(2);
    m.stations = {{6, 5, false}};
    put(m, 0, 5, 5, 2);
    // The end depends on the finished flag, not on the clock alone. At 421 s no step has set it
    // yet, so this move still banks 2, and those 2 points make seat 0 the winner.
    rush_apply_input(m, 0, "right", at_secs(421));
    rush_step(m, at_secs(421));
    EXPECT_EQ(m.winner_seat, 0);
    const auto standings = final_standings(m);
    EXPECT_EQ(standings[0], (FinalStanding{0, 100, 2, 0, 0, true}));
    EXPECT_EQ(standings.size(), 2u);
}

// Ranks follow score, then carried energy, then the lower seat, while the winner is passed in
// separately. On a full tie the two rules pick different players, so the winner may stand at rank
// 2.
TEST(RushRewards, RanksToGemsWithinTheCaps) {
    struct Case {
        std::string name;
        std::vector<FinalStanding> standings;  // seat, user, score, carried, stolen, connected
        std::optional<std::int32_t> winner;
        // (user, match amount with no win today, reason) in rank order
        std::vector<std::tuple<std::int32_t, std::int32_t, std::string>> paid;
    };
    // A score of 3 or more is worth one gem extra: rank 2 pays 4 with a score of 7 but 3 with a
    // score of 2, and rank 3 pays 3 or 2 likewise. From rank 4 on that gem is all there is, apart
    // from the top taker's. The winner gets 8 at rank 1 or 2 alike. In the last row user 10 took
    // as much as user 14 but still gets the plain 6, so the later seat has the taker's gem.
    const std::vector<Case> cases{
        {"worked example",
         {{0, 10, 7, 0, 0, true}, {1, 11, 2, 1, 0, true}, {2, 12, 7, 3, 0, true}, {3, 13, 0, 4, 0, true}},
         2,
         {{12, 8, "rush_win"}, {10, 4, "rush_reward"}, {11, 2, "rush_reward"}}},
        {"two players pay nothing", {{0, 10, 9, 0, 0, true}, {1, 11, 3, 0, 0, true}}, 0, {}},
        {"tie: lower seat ranks first, the winner is the later seat",
         {{0, 10, 5, 1, 0, true}, {1, 11, 5, 1, 0, true}, {2, 12, 1, 0, 0, true}},
         1,
         {{10, 6, "rush_reward"}, {11, 8, "rush_win"}, {12, 2, "rush_reward"}}},
        {"a disconnected first uses up its rank",
         {{0, 10, 9, 0, 0, false}, {1, 11, 2, 0, 0, true}, {2, 12, 1, 0, 0, true}},
         0,
         {{11, 3, "rush_reward"}, {12, 2, "rush_reward"}}},
        {"fourth with a score of 3 gets 1, of 2 nothing",
         {{0, 10, 9, 0, 0, true},
          {1, 11, 8, 0, 0, true},
          {2, 12, 7, 0, 0, true},
          {3, 13, 3, 0, 0, true},
          {4, 14, 2, 0, 0, true}},
         std::nullopt,
         {{10, 6, "rush_reward"}, {11, 4, "rush_reward"}, {12, 3, "rush_reward"}, {13, 1, "rush_reward"}}},
        {"the top taker at rank 5 with score 1 gets 1, the later seat on a tie",
         {{0, 10, 9, 0, 2, true},
          {1, 11, 8, 0, 0, true},
          {2, 12, 7, 0, 0, true},
          {3, 13, 5, 0, 0, true},
          {4, 14, 1, 0, 2, true}},
         std::nullopt,
         {{10, 6, "rush_reward"},
          {11, 4, "rush_reward"},
          {12, 3, "rush_reward"},
          {13, 1, "rush_reward"},
          {14, 1, "rush_reward"}}},
    };
    for (const auto& c : cases) {
        const auto lines = rush_reward_lines(c.standings, c.winner);
        std::vector<std::tuple<std::int32_t, std::int32_t, std::string>> got;
        for (const auto& line : lines) {
            // True stands for no win yet today. It is passed for every line, so the expected
            // amounts also show that a line other than the winner's ignores it.
            got.emplace_back(line.user_id, rush_match_amount(line, true), std::string(rush_reward_reason(line)));
        }
        EXPECT_EQ(got, c.paid) << c.name;
    }

    const auto example = rush_reward_lines(
        {{0, 10, 7, 0, 0, true}, {1, 11, 2, 1, 0, true}, {2, 12, 7, 3, 0, true}, {3, 13, 0, 4, 0, true}}, 2);
    ASSERT_EQ(example.size(), 3u);
    // The fields are rank, seat, user, winner and the amount before the first-win gem, so 7 here
    // becomes the 8 of the table above.
    EXPECT_EQ(example[0], (RewardLine{1, 2, 12, true, 7}));
    EXPECT_EQ(rush_match_amount(example[0], false), 7) << "no first-win bonus after a win today";
    EXPECT_EQ(rush_match_amount(example[1], false), 4) << "only the winner gets it";
}

TEST(RushRewards, DayCapAndReference) {
    struct Case {
        std::int32_t amount;
        std::int64_t day_sum;
        std::int32_t grant;
    };
    // The daily limit is 40. After 32 an amount of 8 just fits, after 38 it is cut to 2, and from
    // 40 on nothing is granted. A sum already above the limit, such as 57, must give 0 and not a
    // negative grant.
    for (const auto& c : std::vector<Case>{{8, 0, 8}, {8, 32, 8}, {8, 38, 2}, {5, 40, 0}, {5, 57, 0}, {0, 0, 0}}) {
        EXPECT_EQ(rush_day_grant(c.amount, c.day_sum), c.grant) << c.amount << " after " << c.day_sum;
    }
    EXPECT_EQ(rush_reward_ref(57, 12), "rush:57:12");
}

}  // namespace

// The shooter's records: how they are written, and how a stored snapshot is
// read back. No database.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "games/tac2d_records.hpp"
#include "games/tac2d_sim.hpp"

namespace qzn::tac2d {
namespace {

// Returns the keys in iteration order. The lists compared below are not alphabetical, so they hold
// only while json objects keep insertion order; a sorting object type would fail these tests.
std::vector<std::string> keys_of(const json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items()) out.push_back(key);
    return out;
}

// The room every sample is built on. Host 7 is also the viewer of sample_state, and the counts (2
// on T, 1 on CT, 3 in all) match the three players seated there.
RoomDTO sample_room() {
    RoomDTO room;
    room.id = 41;
    room.code = "AB2CDE";
    room.host_user = 7;
    room.status = "playing";
    room.team_size = 2;
    room.target_rounds = 3;
    room.is_host = true;
    room.member_count = 3;
    room.count_t = 2;
    room.count_ct = 1;
    return room;
}

// A match some way into its first round: moved players, a bullet, the bomb.
GameStateDTO sample_state() {
    // Seating order is what the later tests index by: players[0] is user 7, players[1] is 5 and
    // players[2] is 9. The accent, the quoted nickname and the two absent avatars give the writers
    // text to escape or pass through, and nulls.
    SimGame game =
        opening_match({{7, "CT", "Zoé", "https://img/7.png"}, {5, "T", "cinq \"5\"", {}}, {9, "T", "neuf", {}}}, 3, 0);
    // Phase and timer are set by hand rather than reached by stepping. The reader's edits look for
    // "phase":"live" literally, so changing this value breaks them.
    game.phase = "live";
    game.timer = 613;
    // Inputs go in before the steps, so that the snapshot has moved players and at least one
    // bullet; the key test asserts that the bullet list is not empty.
    apply_player_input(game.players[0], -1, 0.3f, 2.9f, true, false, false);
    apply_player_input(game.players[1], 1, 1, 0.1f, false, true, false);
    for (int i = 0; i < 5; ++i) step_once(game);
    // Built for viewer 7, the first player, so the stored text carries that player's is_me,
    // my_money and my_weapon. The personalizing test starts from exactly this view.
    return build_state_dto(game, sample_room(), 7);
}

TEST(Tac2dRecords, KeysAreWrittenInTheirOrder) {
    const json state = record_value(sample_state());
    // The whole list is compared in order, so a field that is added, dropped, renamed or moved in
    // the writer fails here, even if the values are right.
    EXPECT_EQ(keys_of(state),
              (std::vector<std::string>{"room",      "width",         "height",       "walls",        "players",
                                        "bullets",   "phase",         "seconds_left", "round",        "score_t",
                                        "score_ct",  "target_rounds", "round_winner", "match_winner", "my_money",
                                        "my_weapon", "weapons",       "bomb",         "bomb_sites",   "started"}));
    EXPECT_EQ(keys_of(state["room"]),
              (std::vector<std::string>{"id", "code", "host_user", "status", "team_size", "target_rounds", "is_host",
                                        "member_count", "count_t", "count_ct"}));
    EXPECT_EQ(keys_of(state["players"][0]),
              (std::vector<std::string>{"user_id", "team", "pseudo", "avatar_url", "x", "y", "angle", "hp", "dead",
                                        "is_me", "money", "weapon"}));
    EXPECT_EQ(keys_of(state["bomb"]), (std::vector<std::string>{"x", "y", "state", "carried", "progress", "fuse"}));
    EXPECT_EQ(keys_of(state["walls"][0]), (std::vector<std::string>{"x", "y", "w", "h"}));
    EXPECT_EQ(keys_of(state["weapons"][0]), (std::vector<std::string>{"id", "name", "price", "damage"}));
    // Must be fatal: state is const, and indexing a missing element of a const json array is
    // undefined rather than creating one.
    ASSERT_FALSE(state["bullets"].empty());
    EXPECT_EQ(keys_of(state["bullets"][0]), (std::vector<std::string>{"x", "y"}));
    // Filled by position, so this line depends on the field order of LobbyMember. The empty braces
    // are the absent avatar, which the text below expects as null rather than left out.
    LobbyMember member{5, "cinq", {}, false, "T"};
    EXPECT_EQ(record_value(member).dump(),
              R"({"user_id":5,"pseudo":"cinq","avatar_url":null,"is_host":false,"team":"T"})");
    GameLobby lobby{sample_room(), {member}};
    EXPECT_EQ(keys_of(record_value(lobby)), (std::vector<std::string>{"room", "members"}));
}

struct FloatCase {
    float value;
    const char* text;
};

TEST(Tac2dRecords, FloatsAreWrittenAsTheShortest32BitText) {
    // Zero keeps its sign, whole values keep ".0", and large ones turn to an exponent without it,
    // as in 1e+20. The float nearest pi needs eight digits, 3.1415927, to be told from its
    // neighbours. Infinity and NaN have no JSON form and become null.
    const FloatCase cases[] = {
        {480.0f, "480.0"},
        {360.0f, "360.0"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {0.1f, "0.1"},
        {0.05f, "0.05"},
        {1.85f, "1.85"},
        {kPi, "3.1415927"},
        {-18.5f, "-18.5"},
        {1e20f, "1e+20"},
        {0.0010000028f, "0.0010000028"},
        {std::numeric_limits<float>::infinity(), "null"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(float_text(c.value), c.text);
        BulletDTO b{c.value, 1};
        // The placeholder starts with no bullets, so the one pushed is the only element and the
        // search text can include both brackets. For 0.05 it looks for
        // "bullets":[{"x":0.05,"y":1.0}], which also shows that the integer 1 put in y is written
        // as 1.0.
        GameStateDTO s = placeholder_state(sample_room(), "playing", 2);
        s.bullets.push_back(b);
        EXPECT_NE(snapshot_text(s).find(std::string(R"("bullets":[{"x":)") + c.text + ",\"y\":1.0}]"),
                  std::string::npos);
    }
    // The reply's own serialiser prints the same digits for the common values.
    EXPECT_EQ(float_json(0.1f).dump(), "0.1");
    // Widening a float straight to double would show its extra digits: 0.1f would print as
    // 0.10000000149011612. float_json has to hand over a double whose own shortest text is the
    // short one.
    EXPECT_EQ(float_json(480.0f).dump(), "480.0");
    EXPECT_EQ(float_json(3.1415927f).dump(), "3.1415927");
}

// Whatever digits the reply's serialiser picks, they read back to the float.
TEST(Tac2dRecords, AFloatInAReplyReadsBackToItself) {
    int longer = 0;
    // Sweeps both signs and passes close to zero, with a step that is not a round binary fraction,
    // so the values have varied mantissas.
    for (float f = -500.0f; f < 500.0f; f += 0.0137f) {
        const std::string reply = float_json(f).dump();
        // Exact equality is intended, since the text must identify one 32-bit float. The assertion
        // is fatal so that a broken conversion stops at its first value instead of reporting
        // thousands.
        ASSERT_EQ(std::strtof(reply.c_str(), nullptr), f) << reply;
        // A different text is not an error here, as the line above has already shown that it reads
        // back exactly. The count only keeps such cases rare.
        if (reply != float_text(f)) ++longer;
    }
    EXPECT_LT(longer, 100);  // of some 73,000
}

TEST(Tac2dRecords, AbsentOptionalsAreWrittenNull) {
    // The placeholder leaves both winners and the bomb unset. Searching for neighbouring keys in
    // one piece checks the null, the absence of blanks and the order of the fields together.
    const std::string text = snapshot_text(placeholder_state(sample_room(), "open", 0));
    EXPECT_NE(text.find(R"("round_winner":null,"match_winner":null)"), std::string::npos);
    EXPECT_NE(text.find(R"("bomb":null)"), std::string::npos);
    EXPECT_NE(text.find(R"("width":480.0,"height":360.0)"), std::string::npos);
    EXPECT_NE(text.find(R"("players":[],"bullets":[])"), std::string::npos);
    const std::string match = snapshot_text(sample_state());
    EXPECT_NE(match.find(R"("pseudo":"cinq \"5\"","avatar_url":null)"), std::string::npos);
    EXPECT_NE(match.find(R"("pseudo":"Zoé","avatar_url":"https://img/7.png")"), std::string::npos);
}

TEST(Tac2dRecords, TheReplyAndTheStoredTextAgree) {
    const GameStateDTO state = sample_state();
    // Two separate writers must agree byte for byte, so a field changed in one has to be changed
    // in the other. The sweep above allows a few floats to differ in their digits, so this
    // equality is shown for the values of this state, not for every float.
    EXPECT_EQ(record_value(state).dump(), snapshot_text(state));
}

TEST(Tac2dRecords, ASnapshotReadsBackAsWritten) {
    const GameStateDTO state = sample_state();
    const std::string text = snapshot_text(state);
    const SnapshotRead read = read_snapshot(text);
    // Fatal because the lines below dereference read.state, which is only usable after a
    // successful read.
    ASSERT_TRUE(read.ok()) << read.error;
    // Writing the result again and comparing texts covers every field at once; the checks after it
    // look at a float, a present avatar and an absent one directly.
    EXPECT_EQ(snapshot_text(*read.state), text);
    EXPECT_EQ(read.state->players[0].x, state.players[0].x);
    EXPECT_EQ(read.state->players[0].avatar_url, "https://img/7.png");
    EXPECT_FALSE(read.state->players[1].avatar_url);
    // The placeholder, with its nulls, too.
    const std::string empty = snapshot_text(placeholder_state(sample_room(), "done", 5));
    const SnapshotRead back = read_snapshot(empty);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(snapshot_text(*back.state), empty);
}

// Text edits of a stored snapshot, and what the reader makes of them.
struct ReadCase {
    const char* name;
    // Receives the stored text by value and returns the edited one, so the cases cannot affect
    // each other.
    std::function<std::string(std::string)> edit;
    const char* error;  // empty when the read succeeds
    // May be left empty with {}, which makes a std::function that tests false; the loop looks
    // before calling it.
    std::function<void(const GameStateDTO&)> check;
};

// A pattern that is not found is reported as a failure and the text comes back unchanged. Without
// that report, a change in the writer's format would leave a case quietly reading the unedited
// snapshot.
std::string replace_first(std::string text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Both strings are captured by copy, because the returned function is stored in the case table and
// runs after the parameters are gone.
std::function<std::string(std::string)> swap(std::string from, std::string to) {
    return [from, to](std::string text) { return replace_first(std::move(text), from, to); };
}

TEST(Tac2dRecords, TheSnapshotReaderIsStrict) {
    // Accepted edits come first, refused ones after. Unknown keys are skipped, so renaming bomb to
    // bomb_ merely leaves the optional bomb unset, while renaming walls loses a required field.
    // The integer limits are hit just past the edge: 4294967296 is 2^32, 2147483648 is 2^31.
    // 18446744073709551616 is 2^64, which no 64-bit integer holds, so it is reported as not an
    // integer rather than out of range. 1e39 exceeds the largest float, about 3.4e38.
    const ReadCase cases[] = {
        {"as written", swap("", ""), "", {}},
        {"blanks around", [](std::string t) { return " \n\t" + t + " \r\n"; }, "", {}},
        {"an extra key at the top",
         swap(R"("started":true})", R"("started":true,"extra":{"a":[1,{"b":null}],"c":"x"}})"),
         "",
         {}},
        {"an extra key inside a player", swap(R"("hp":)", R"("skin":[1,2,{"x":3}],"hp":)"), "", {}},
        {"an extra key named like a field of another record", swap(R"("hp":)", R"("room":7,"hp":)"), "", {}},
        {"bomb missing", swap(R"("bomb":{)", R"("bomb_":{)"), "", [](const GameStateDTO& s) { EXPECT_FALSE(s.bomb); }},
        {"winners missing", swap(R"("round_winner":null,"match_winner":null,)", ""), "",
         [](const GameStateDTO& s) { EXPECT_FALSE(s.round_winner || s.match_winner); }},
        {"a player's avatar missing", swap(R"("avatar_url":"https://img/7.png",)", ""), "",
         [](const GameStateDTO& s) { EXPECT_FALSE(s.players[0].avatar_url); }},
        {"an integer in a float field", swap(R"("width":480.0)", R"("width":40)"), "",
         [](const GameStateDTO& s) { EXPECT_EQ(s.width, 40.0f); }},
        {"an exponent in a float field", swap(R"("width":480.0)", R"("width":4.8E2)"), "",
         [](const GameStateDTO& s) { EXPECT_EQ(s.width, 480.0f); }},
        {"a double-precision text in a float field", swap(R"("width":480.0)", R"("width":0.10000000149011612)"), "",
         [](const GameStateDTO& s) { EXPECT_EQ(s.width, 0.1f); }},
        {"null bomb", swap(R"("bomb":{)", R"("bomb":null,"b":{)"), "",
         [](const GameStateDTO& s) { EXPECT_FALSE(s.bomb); }},
        {"a player as an array",
         [](std::string t) {
             // In array form the values are taken in the order of the keys: id 9, team, pseudo,
             // null avatar, x 1, y 2, angle 3, hp 4, dead, is_me, money 6, weapon 1. The array
             // goes in front of the existing user 9, so it becomes players[2] and the count rises
             // to four.
             return replace_first(t, R"({"user_id":9,)",
                                  R"([9,"T","neuf",null,1,2,3,4,false,false,6,1],{"user_id":9,)");
         },
         "",
         [](const GameStateDTO& s) {
             ASSERT_EQ(s.players.size(), 4u);
             EXPECT_EQ(s.players[2].user_id, 9);
             EXPECT_EQ(s.players[2].hp, 4);
             EXPECT_EQ(s.players[2].weapon, 1u);
         }},
        {"a wall as an array", swap(R"("walls":[{"x":0.0,"y":0.0,"w":480.0,"h":8.0})", R"("walls":[[0,0,480,8])"), "",
         [](const GameStateDTO& s) { EXPECT_EQ(s.walls[0].w, 480.0f); }},

        {"a repeated key at the top",
         swap(R"("started":true})", R"("started":true,"started":false})"),
         "repeated field `started`",
         {}},
        {"a repeated key inside a player", swap(R"("hp":100,)", R"("hp":100,"hp":100,)"), "repeated field `hp`", {}},
        {"a repeated optional key",
         swap(R"("round_winner":null,)", R"("round_winner":null,"round_winner":"T",)"),
         "repeated field `round_winner`",
         {}},
        {"walls missing", swap(R"("walls":)", R"("wall":)"), "missing field `walls`", {}},
        {"a player's x missing",
         swap(R"("user_id":9,"team":"T","pseudo":"neuf","avatar_url":null,"x":)",
              R"("user_id":9,"team":"T","pseudo":"neuf","avatar_url":null,"X":)"),
         "missing field `x` at players[2]",
         {}},
        {"1.0 in an integer", swap(R"("round":1,)", R"("round":1.0,)"), "expected an integer at round", {}},
        {"1e0 in an integer", swap(R"("round":1,)", R"("round":1e0,)"), "expected an integer at round", {}},
        {"-1 in round", swap(R"("round":1,)", R"("round":-1,)"), "out of range at round", {}},
        {"-1 in my_weapon", swap(R"("my_weapon":0,)", R"("my_weapon":-1,)"), "out of range at my_weapon", {}},
        {"round beyond 32 bits", swap(R"("round":1,)", R"("round":4294967296,)"), "out of range at round", {}},
        {"a user id beyond 32 bits",
         swap(R"("user_id":9,)", R"("user_id":2147483648,)"),
         "out of range at players[2].user_id",
         {}},
        {"a weapon id beyond 64 bits",
         swap(R"("my_weapon":0,)", R"("my_weapon":18446744073709551616,)"),
         "expected an integer at my_weapon",
         {}},
        {"null in a float", swap(R"("width":480.0)", R"("width":null)"), "expected a number at width", {}},
        {"1e39 in a float", swap(R"("width":480.0)", R"("width":1e39)"), "out of range for a float at width", {}},
        {"a string in a float", swap(R"("width":480.0)", R"("width":"480")"), "expected a number at width", {}},
        {"null in a required string", swap(R"("phase":"live")", R"("phase":null)"), "expected a string at phase", {}},
        {"a number in a boolean", swap(R"("started":true)", R"("started":1)"), "expected a boolean at started", {}},
        {"a number for the room", swap(R"("room":{)", R"("room":5,"r":{)"), "expected an object at room", {}},
        {"a short array",
         swap(R"("walls":[{"x":0.0,"y":0.0,"w":480.0,"h":8.0})", R"("walls":[[0,0,480])"),
         "short array, `h` missing at walls[0]",
         {}},
        {"a long array",
         swap(R"("walls":[{"x":0.0,"y":0.0,"w":480.0,"h":8.0})", R"("walls":[[0,0,480,8,9])"),
         "too many values in array at walls[0]",
         {}},
        {"trailing text", [](std::string t) { return t + "x"; }, "trailing characters", {}},
        {"a second object", [](std::string t) { return t + "{}"; }, "trailing characters", {}},
        {"cut short", [](std::string t) { return t.substr(0, t.size() / 2); }, "malformed JSON", {}},
        {"empty", [](std::string) { return std::string(); }, "malformed JSON", {}},
        {"not an object", [](std::string) { return std::string("[]"); }, "short array, `room` missing", {}},
        {"a bare number", [](std::string) { return std::string("42"); }, "expected an object at the top", {}},
    };
    const std::string text = snapshot_text(sample_state());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The edit works on a copy, so each case starts from the same intact snapshot.
        const SnapshotRead read = read_snapshot(c.edit(text));
        if (std::string(c.error).empty()) {
            ASSERT_TRUE(read.ok()) << read.error;
            if (c.check) c.check(*read.state);
        } else {
            ASSERT_FALSE(read.ok());
            // Only a part of the message has to match, so a case may name the reason and leave out
            // the position the reader adds.
            EXPECT_NE(read.error.find(c.error), std::string::npos) << read.error;
        }
    }
}

TEST(Tac2dRecords, DeeplyNestedUnknownValuesAreSkippedWithoutRecursion) {
    // Two hundred thousand open brackets with as many closing ones. A reader that called itself
    // for each level would need that many stack frames and could crash; skipping must track depth
    // without the call stack.
    std::string deep(200000, '[');
    deep += std::string(200000, ']');
    std::string text = snapshot_text(sample_state());
    text = replace_first(text, R"("started":true})", R"("started":true,"deep":)" + deep + "}");
    const SnapshotRead read = read_snapshot(text);
    EXPECT_TRUE(read.ok()) << read.error;
}

TEST(Tac2dRecords, PersonalizingFillsTheViewersFields) {
    const std::string stored = snapshot_text(sample_state());  // the host's view, viewer 7
    struct Case {
        std::int32_t viewer;
        std::vector<bool> is_me;
        std::int32_t money;
        std::uint64_t weapon;
    };
    // Users 7 and 9 are in the match; 42 is not, so no player is marked as the viewer and money
    // and weapon fall to 0.
    const Case cases[] = {
        {7, {true, false, false}, 800, 0},
        {9, {false, false, true}, 800, 0},
        {42, {false, false, false}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viewer);
        // Read afresh for each viewer, because personalize_state changes the state in place and
        // flags from the previous viewer would otherwise carry over.
        SnapshotRead read = read_snapshot(stored);
        ASSERT_TRUE(read.ok()) << read.error;
        GameStateDTO& s = *read.state;
        // Gives user 9 a purse and weapon unlike the others', so values copied from the wrong
        // player, or left from viewer 7, show up.
        s.players[2].money = 2500;
        s.players[2].weapon = 2;
        RoomDTO mine = sample_room();
        // The snapshot was stored with is_host true. Viewers 9 and 42 must end with false, which
        // can only come from the room passed in here.
        mine.is_host = c.viewer == 7;
        personalize_state(s, mine, c.viewer);
        EXPECT_EQ(s.room.is_host, c.viewer == 7);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(s.players[i].is_me, c.is_me[i]) << i;
        // The table holds the opening values; viewer 9 is expected to see the 2500 and weapon 2
        // set above instead.
        EXPECT_EQ(s.my_money, c.viewer == 9 ? 2500 : c.money);
        EXPECT_EQ(s.my_weapon, c.viewer == 9 ? 2u : c.weapon);
    }
}

TEST(Tac2dRecords, ThePlaceholderShowsTheArenaAndNoMatch) {
    struct Case {
        const char* status;
        std::int32_t target;
        const char* phase;
        std::uint32_t want_target;
    };
    // Only the exact status "done" gives match_over; "Done" falls back to lobby like the rest.
    // Targets below 1 are raised to 1 before they become unsigned, so -3 gives 1 and not a huge
    // number.
    const Case cases[] = {
        {"open", 8, "lobby", 8}, {"playing", 2, "lobby", 2}, {"done", 3, "match_over", 3}, {"open", 1, "lobby", 1},
        {"open", 0, "lobby", 1}, {"open", -3, "lobby", 1},   {"Done", 3, "lobby", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // The sample room itself says "playing" with a target of 3, yet the expected values follow
        // the two separate arguments: status "open" with 8 gives a target of 8.
        const GameStateDTO s = placeholder_state(sample_room(), c.status, c.target);
        EXPECT_EQ(s.phase, c.phase);
        EXPECT_EQ(s.target_rounds, c.want_target);
        EXPECT_EQ(s.room.id, 41);
        EXPECT_EQ(s.walls.size(), 9u);
        EXPECT_EQ(s.bomb_sites.size(), 2u);
        EXPECT_EQ(s.weapons.size(), 4u);
        EXPECT_TRUE(s.players.empty() && s.bullets.empty());
        EXPECT_EQ(s.round, 0u);
        EXPECT_EQ(s.seconds_left, 0.0f);
        EXPECT_FALSE(s.bomb || s.round_winner || s.match_winner || s.started);
    }
    // Spot checks on one wall, one site and one weapon. They are picked by index, so reordering
    // the arena's lists fails here even when the sizes above still match.
    const GameStateDTO s = placeholder_state(sample_room(), "open", 8);
    EXPECT_EQ(s.walls[5].x, 300.0f);
    EXPECT_EQ(s.walls[5].h, 80.0f);
    EXPECT_EQ(s.bomb_sites[1].y, 250.0f);
    EXPECT_EQ(s.weapons[1].name, "SMG");
    EXPECT_EQ(s.weapons[1].price, 1200);
}

}  // namespace
}  // namespace qzn::tac2d

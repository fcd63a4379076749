// The kart race's records: the writer's key order and float texts, and the
// strict snapshot reader.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "games/nitro_records.hpp"
#include "games/nitro_sim.hpp"
#include "games/nitro_track.hpp"

namespace {

using namespace qzn::nitro;

// Start and step are both at instant 0, so the countdown still reads 3.0 and the only car stands
// on its grid place (800, 741.5). The -1 handed to nitro_step comes back as my_seat. The accent
// and the quotes in the pseudo make the writer show its handling of UTF-8 and of escapes.
GameStateDTO sample_state() {
    NitroRace race = nitro_new_race({{100, "Zoé \"z\"", std::nullopt}}, 0);
    return nitro_step(race, -1, 0);
}

// sample_state() written out byte for byte. The long checkpoint digits are the rounding that the
// track really carries, so they must not be tidied. The edits made by sample_with search this
// text, so a change of format here has to be followed in their search strings.
const std::string kSampleText =
    R"({"room":{"id":0,"code":"","host_user":0,"status":"playing","is_host":false,"member_count":1},)"
    R"("track":{"width":1600.0,"height":1000.0,"radius":360.0,"road_half":130.0,"margin":200.0,"laps":3,)"
    R"("start_x":800.0,"start_y":800.0,"checkpoints":[{"x":200.0,"y":500.00000000000006},)"
    R"({"x":799.9999999999999,"y":200.0},{"x":1400.0,"y":499.99999999999994},{"x":800.0000000000002,"y":800.0}]},)"
    R"("cars":[{"seat":0,"user_id":100,"pseudo":"Zoé \"z\"","avatar_url":null,"x":800.0,"y":741.5,)"
    R"("angle":3.141592653589793,"speed":0.0,"lap":0,"next_cp":0,"finished":false,"rank":0}],)"
    R"("my_seat":-1,"countdown":3.0,"finished":false})";

// Only the first occurrence is replaced, so the search string must be narrow enough to hit the
// intended one. For example "x":800.0, with its comma skips the checkpoint at 800.0000000000002
// and lands on the car. A string that is not found fails the test, since the case would otherwise
// run on the untouched sample.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The sample with one piece of its text replaced.
std::string sample_with(const std::string& from, const std::string& to) {
    return replaced(kSampleText, from, to);
}

TEST(NitroRecords, WriterKeepsTheFieldOrderAndTheDoubles) {
    EXPECT_EQ(snapshot_text(sample_state()), kSampleText);
    // Each number and text differs from the others, so two swapped fields would show.
    EXPECT_EQ(record_json(RoomDTO{42, "AB2CDE", 7, "open", true, 3}).dump(),
              R"({"id":42,"code":"AB2CDE","host_user":7,"status":"open","is_host":true,"member_count":3})");
    // The reply's JSON value prints the same text as the snapshot.
    EXPECT_EQ(record_json(sample_state()).dump(), kSampleText);

    GameStateDTO odd = sample_state();
    // JSON has no NaN, and the writer puts null in its place. The other values set here check that
    // short decimals stay short and that the é is written as it is, not as an escape.
    odd.cars[0].speed = std::numeric_limits<double>::quiet_NaN();
    odd.cars[0].x = 0.1;
    odd.cars[0].avatar_url = "http://a/é.png";
    odd.countdown = 2.05;
    std::string text = snapshot_text(odd);
    EXPECT_NE(text.find(R"("avatar_url":"http://a/é.png","x":0.1,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("speed":null,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("countdown":2.05,)"), std::string::npos) << text;
}

TEST(NitroRecords, FloatTextsAreShortestAndReadBack) {
    struct Case {
        double value;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The table covers both zeros, the point where small values turn to an exponent (0.00001 is
    // written out, 1e-06 is not), a large value with an exponent, and the three values that have
    // no JSON number.
    const Case cases[] = {
        {0.0, "0.0"},       {-0.0, "-0.0"},    {1600.0, "1600.0"},       {-150.0, "-150.0"},
        {0.1, "0.1"},       {2.05, "2.05"},    {123456.75, "123456.75"}, {500.00000000000006, "500.00000000000006"},
        {0.0907, "0.0907"}, {1e-5, "0.00001"}, {1e-6, "1e-06"},          {1e16, "1e+16"},
        {inf, "null"},      {-inf, "null"},    {std::nan(""), "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        GameStateDTO state = sample_state();
        state.countdown = c.value;
        std::string text = snapshot_text(state);
        // The comma after the value makes the match cover the whole number: without it, 0.1 would
        // also be found in 0.12.
        EXPECT_NE(text.find(std::string(R"("countdown":)") + c.text + ","), std::string::npos) << text;
        if (!std::isfinite(c.value)) {
            EXPECT_FALSE(read_snapshot(text).ok());  // null is no float
            continue;
        }
        SnapshotRead read = read_snapshot(text);
        ASSERT_TRUE(read.ok()) << read.error;
        // Exact equality is meant: the shortest text must still give back the same double.
        EXPECT_EQ(read.state->countdown, c.value);
        // -0.0 == 0.0 is true, so only the sign bit shows that the minus survived.
        EXPECT_EQ(std::signbit(read.state->countdown), std::signbit(c.value));
    }
}

TEST(NitroRecords, WrittenStatesReadBackEqual) {
    GameStateDTO state = sample_state();
    // The three avatars are a URL, none and an empty string. The last two must stay distinct after
    // reading.
    NitroRace race = nitro_new_race({{1, "a", "http://x/a.png"}, {2, "b", std::nullopt}, {3, "c", ""}}, 0);
    nitro_set_input(race, 0, 1, 1);
    // The first step ends the countdown and the second adds 0.200000001 s, so the car under
    // throttle and steering gets doubles with long fractions to write.
    nitro_step(race, 2, 3'000'000'000);
    GameStateDTO moving = nitro_step(race, 2, 3'200'000'001);
    // The room id does not fit in 32 bits and the host is negative, which checks the width and the
    // sign of both fields.
    moving.room = RoomDTO{9'000'000'000, "XYZ234", -5, "playing", true, 3};
    for (const GameStateDTO& s : {state, moving}) {
        SnapshotRead read = read_snapshot(snapshot_text(s));
        ASSERT_TRUE(read.ok()) << read.error;
        EXPECT_EQ(*read.state, s);
    }
}

TEST(NitroRecords, ReaderTable) {
    struct Case {
        const char* name;
        std::string text;
        // Otherwise a piece of text the message must contain, such as the name of the refused
        // field; "?" accepts any message that is not empty.
        const char* error;  // nullptr: read
    };
    // Unknown keys are skipped at every level, but a known key given twice is refused. A float
    // field takes the whole number 800, while an integer field refuses even 1.0, and a lap of
    // 3000000000 is over the 32-bit limit of 2147483647. For "cars not a list" both brackets are
    // changed, so that the text stays valid JSON and the type is what gets refused.
    const Case cases[] = {
        {"the sample", kSampleText, nullptr},
        {"blanks around", " \n\t" + kSampleText + " \r\n", nullptr},
        {"a car without avatar_url", sample_with(R"("avatar_url":null,)", ""), nullptr},
        {"extra keys at every level",
         sample_with(R"({"seat":0,)", R"({"z":[1,{"a":null}],"seat":0,)").replace(0, 1, R"({"extra":{"b":2},)"),
         nullptr},
        {"a whole x", sample_with(R"("x":800.0,)", R"("x":800,)"), nullptr},
        {"the array form of a checkpoint",
         sample_with(R"({"x":200.0,"y":500.00000000000006})", "[200,500.00000000000006]"), nullptr},
        {"missing countdown", sample_with(R"("countdown":3.0,)", ""), "countdown"},
        {"room without member_count", sample_with(R"(,"member_count":1)", ""), "member_count"},
        {"a key given twice", sample_with(R"("lap":0,)", R"("lap":0,"lap":1,)"), "lap"},
        {"two objects", kSampleText + kSampleText, "?"},
        {"trailing text", kSampleText + " x", "?"},
        {"not JSON", "{\"room\":", "?"},
        {"a seat of 1.5", sample_with(R"("seat":0,)", R"("seat":1.5,)"), "seat"},
        {"a seat of 1.0", sample_with(R"("seat":0,)", R"("seat":1.0,)"), "seat"},
        {"a lap beyond 32 bits", sample_with(R"("lap":0,)", R"("lap":3000000000,)"), "lap"},
        {"a null float", sample_with(R"("speed":0.0,)", R"("speed":null,)"), "speed"},
        {"a text float", sample_with(R"("speed":0.0,)", R"("speed":"0",)"), "speed"},
        {"a boolean as 0", sample_with(R"("finished":false,"rank")", R"("finished":0,"rank")"), "finished"},
        {"a number as pseudo", sample_with(R"("pseudo":"Zoé \"z\"")", R"("pseudo":7)"), "pseudo"},
        {"cars not a list",
         replaced(sample_with(R"("cars":[)", R"("cars":{"a":)"), R"(}],"my_seat")", R"(}},"my_seat")"), "cars"},
        {"a short array form", sample_with(R"({"x":200.0,"y":500.00000000000006})", "[200]"), "CheckpointDTO"},
        {"the state as a number", "3", "GameStateDTO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotRead read = read_snapshot(c.text);
        if (c.error == nullptr) {
            EXPECT_TRUE(read.ok()) << read.error;
            continue;
        }
        EXPECT_FALSE(read.ok());
        EXPECT_FALSE(read.error.empty());
        if (std::string(c.error) != "?") {
            EXPECT_NE(read.error.find(c.error), std::string::npos) << read.error;
        }
    }
}

TEST(NitroRecords, ReaderTakesWhatTheTextSays) {
    SnapshotRead whole = read_snapshot(sample_with(R"("x":800.0,)", R"("x":800,)"));
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole.state->cars[0].x, 800.0);

    SnapshotRead bare = read_snapshot(sample_with(R"("avatar_url":null,)", ""));
    ASSERT_TRUE(bare.ok());
    EXPECT_FALSE(bare.state->cars[0].avatar_url.has_value());
    // A missing avatar_url and a null one give the same state.
    EXPECT_EQ(*bare.state, sample_state());

    // The whole state as arrays of its values, in field order.
    std::string arrays = R"([[5,"C",2,"open",true,1],[1600,1000,360,130,200,3,800,800,[[1,2]]],)"
                         R"([[0,7,"p",null,1.5,2,0,-10.25,1,2,true,1]],3,0,true])";
    // The reader checks shapes and types, not whether the values agree: my_seat is 3 here although
    // the only car has seat 0.
    SnapshotRead read = read_snapshot(arrays);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.state->room, (RoomDTO{5, "C", 2, "open", true, 1}));
    EXPECT_EQ(read.state->track.checkpoints, (std::vector<CheckpointDTO>{{1, 2}}));
    EXPECT_EQ(read.state->cars[0], (CarDTO{0, 7, "p", std::nullopt, 1.5, 2, 0, -10.25, 1, 2, true, 1}));
    EXPECT_EQ(read.state->my_seat, 3);
    EXPECT_TRUE(read.state->finished);
}

}  // namespace

// The bomb maze's records: the writers' key order and the strict snapshot
// reader, the hidden marks and the empty state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "games/bombix_records.hpp"

namespace {

using namespace qzn::bombix;

// Builds the record whose text is kSampleText, so a value changed here has to change there too.
// Width and height are not set, yet the text shows 15 and 13: they come from the defaults of
// GameStateDTO. One player has an avatar and the other has none, which covers both forms of that
// field.
GameStateDTO sample_state() {
    GameStateDTO s;
    s.room = RoomDTO{0, "", 0, "playing", "foret", false, 2};
    s.grid = {"#*.", "#+#"};
    s.players = {PlayerDTO{0, 11, "Zoé \"z\"", std::nullopt, 1, 0, true, true, 2, 3, 1, true, false, true},
                 PlayerDTO{1, 12, "bob", "http://x/a.png", 2, 1, false, false, 1, 1, 0, false, true, false}};
    s.bombs = {{3, 4}};
    // The same cell stands twice: the list is kept as it is, duplicates included, through writing
    // and reading.
    s.explosions = {{1, 1}, {1, 1}};
    s.powerups = {{5, 6, "kick"}};
    s.my_seat = -1;
    s.finished = true;
    s.winner_seat = 1;
    return s;
}

// The exact bytes record_text gives for sample_state(): no spaces, keys in a fixed order, an
// absent avatar written as null. The reader tests search for pieces of this text, so a changed
// value or key order here also breaks those searches.
const std::string kSampleText =
    R"({"room":{"id":0,"code":"","host_user":0,"status":"playing","biome":"foret","is_host":false,"member_count":2},)"
    R"("width":15,"height":13,"grid":["#*.","#+#"],)"
    R"("players":[{"seat":0,"user_id":11,"pseudo":"Zoé \"z\"","avatar_url":null,"x":1,"y":0,"alive":true,)"
    R"("hidden":true,"range":2,"max_bombs":3,"speed":1,"can_kick":true,"pierce":false,"shield":true},)"
    R"({"seat":1,"user_id":12,"pseudo":"bob","avatar_url":"http://x/a.png","x":2,"y":1,"alive":false,)"
    R"("hidden":false,"range":1,"max_bombs":1,"speed":0,"can_kick":false,"pierce":true,"shield":false}],)"
    R"("bombs":[{"x":3,"y":4}],"explosions":[{"x":1,"y":1},{"x":1,"y":1}],"powerups":[{"x":5,"y":6,"kind":"kick"}],)"
    R"("my_seat":-1,"finished":true,"winner_seat":1})";

// The sample with one piece of its text replaced.
std::string sample_with(const std::string& from, const std::string& to) {
    std::string text = kSampleText;
    // Only the first match is replaced, so a piece has to be long enough to be unique:
    // {"x":3,"y":4} names the one bomb, while {"x":1,"y":1} stands twice in the explosions.
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// Compares whole texts rather than parsed values, since a parsed comparison would let another key
// order or added spaces through.
TEST(BombixRecords, WritersKeepTheFieldOrderCompact) {
    EXPECT_EQ(record_text(sample_state()), kSampleText);
    EXPECT_EQ(
        record_text(RoomDTO{42, "AB2CDE", 7, "open", "classic", true, 3}),
        R"({"id":42,"code":"AB2CDE","host_user":7,"status":"open","biome":"classic","is_host":true,"member_count":3})");
    GameLobby lobby{RoomDTO{1, "C", 2, "open", "volcan", false, 2},
                    {LobbyMember{2, "h\nô", std::nullopt, true, -1}, LobbyMember{3, "m", "u", false, 0}}};
    // The line break in the name is written as a backslash and an n, while ô stays as its UTF-8
    // bytes. The missing avatar becomes null instead of being left out.
    EXPECT_EQ(record_text(lobby),
              R"({"room":{"id":1,"code":"C","host_user":2,"status":"open","biome":"volcan","is_host":false,)"
              R"("member_count":2},"members":[{"user_id":2,"pseudo":"h\nô","avatar_url":null,"is_host":true,)"
              R"("seat":-1},{"user_id":3,"pseudo":"m","avatar_url":"u","is_host":false,"seat":0}]})");
    GameStateDTO odd = sample_state();
    // Brings together the bytes a text writer has to treat apart: control characters, a backslash,
    // quotes, a valid two-byte é, and ff fe, which cannot occur in UTF-8.
    odd.players[0].pseudo = std::string("tab\there \x01 \\ \"q\" caf\xc3\xa9 bad\xff\xfe end");
    odd.players[1].avatar_url = "\x7f/\u00e9";
    odd.room.code = "\n";
    // This dump is compact (-1), leaves non-ASCII characters unescaped (false) and puts U+FFFD in
    // place of invalid bytes. Without the replace handler the library throws on ff fe.
    EXPECT_EQ(record_text(odd), record_json(odd).dump(-1, ' ', false, qzn::json::error_handler_t::replace))
        << "the direct writer writes what the JSON value dumps, escapes and replaced bytes included";
    // The invalid bytes were replaced on writing, so the name read back no longer equals the one
    // in odd. Just its first four characters are compared, with the tab decoded again.
    auto reread = read_game_state(record_text(odd));
    ASSERT_TRUE(reread.ok()) << reread.error;
    EXPECT_EQ(reread.state->players[0].pseudo.substr(0, 4), "tab\t");
    EXPECT_EQ(record_text(lobby), record_json(lobby).dump());
    GameStateDTO none = sample_state();
    none.winner_seat.reset();
    // The closing brace in the searched piece ties the null to the end of the record.
    EXPECT_NE(record_text(none).find(R"("winner_seat":null})"), std::string::npos);
}

// Pairs a text with the record it must give. Together the cases set the reader's tolerance:
// optional fields may be null or missing, unknown keys are passed over whatever they nest, keys
// may come in another order, and a record may be an array of its values in field order.
TEST(BombixRecords, ReaderAcceptsWhatTheWriterWritesAndTheLooserForms) {
    struct Case {
        std::string name;
        std::string text;
        GameStateDTO expected;
    };
    GameStateDTO base = sample_state();
    GameStateDTO no_winner = base;
    no_winner.winner_seat.reset();
    GameStateDTO no_avatar = base;
    no_avatar.players[1].avatar_url.reset();
    GameStateDTO negative = base;
    negative.bombs[0].x = -3;
    GameStateDTO big_id = base;
    // This number does not fit in 32 bits, so the room's id must be read as a 64-bit integer,
    // unlike the cell coordinates, which the refusal test holds to 32 bits.
    big_id.room.id = 9'000'000'000'000;
    // A removed key takes one comma with it, the leading one for winner_seat, which is last, and
    // the trailing one for avatar_url. The text stays valid JSON, so the case tests the missing
    // key alone.
    const std::vector<Case> cases = {
        {"as written", kSampleText, base},
        {"white space after", kSampleText + " \t\r\n", base},
        {"winner key missing", sample_with(R"(,"winner_seat":1)", ""), no_winner},
        {"winner null", sample_with(R"("winner_seat":1)", R"("winner_seat":null)"), no_winner},
        {"avatar key missing", sample_with(R"("avatar_url":"http://x/a.png",)", ""), no_avatar},
        {"avatar null", sample_with(R"("http://x/a.png")", "null"), no_avatar},
        {"extra keys skipped", sample_with(R"({"x":3,"y":4})", R"({"y":4,"fuse":{"a":[1,{"b":2}]},"x":3})"), base},
        {"extra key in room", sample_with(R"("member_count":2})", R"("member_count":2,"extra":[[1],{"z":null}]})"),
         base},
        {"cell as an array", sample_with(R"({"x":3,"y":4})", "[3,4]"), base},
        {"power-up as an array", sample_with(R"({"x":5,"y":6,"kind":"kick"})", R"([5,6,"kick"])"), base},
        {"room as an array",
         sample_with(
             R"({"id":0,"code":"","host_user":0,"status":"playing","biome":"foret","is_host":false,"member_count":2})",
             R"([0,"",0,"playing","foret",false,2])"),
         base},
        {"negative whole number", sample_with(R"({"x":3,"y":4})", R"({"x":-3,"y":4})"), negative},
        {"64-bit room id", sample_with(R"("id":0)", R"("id":9000000000000)"), big_id},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = read_game_state(c.text);
        // Ends the whole test on a refusal, because the next line dereferences the state.
        ASSERT_TRUE(read.ok()) << read.error;
        EXPECT_EQ(*read.state, c.expected);
    }
    GameStateDTO whole = base;
    // The array form at all levels at once: 11 values for the state, 7 for the room, 14 for a
    // player, 2 for a cell and 3 for a power-up. Position carries the meaning, so adding or moving
    // a field changes this text as well.
    std::string as_array = R"([[0,"",0,"playing","foret",false,2],15,13,["#*.","#+#"],)"
                           R"([[0,11,"Zoé \"z\"",null,1,0,true,true,2,3,1,true,false,true],)"
                           R"([1,12,"bob","http://x/a.png",2,1,false,false,1,1,0,false,true,false]],)"
                           R"([[3,4]],[[1,1],[1,1]],[[5,6,"kick"]],-1,true,1])";
    auto read = read_game_state(as_array);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(*read.state, whole);
    EXPECT_EQ(record_text(*read.state), kSampleText) << "read back and written again, nothing changes";
}

TEST(BombixRecords, ReaderRefusesWhatIsNotExactlyARecord) {
    struct Case {
        std::string name;
        std::string text;
        std::string message;  // a part of the reader's message
    };
    // Strictness goes by how a number is written, not by its value: 15.0 is refused for width
    // although it is whole. 2147483648 is one more than a signed 32-bit integer holds, and
    // -2147483649 one less. A key of the record may not stand twice, even with the same value. In
    // array form nothing can be left out: the player without an avatar has 13 values, not 14, and
    // is refused, though the same gap is accepted in the form with keys.
    const std::vector<Case> cases = {
        {"trailing text", kSampleText + " x", ""},
        {"second record", kSampleText + kSampleText, ""},
        {"duplicate key", sample_with(R"({"x":3,"y":4})", R"({"x":3,"y":4,"x":3})"), "`x`"},
        {"duplicate room key", sample_with(R"("width":15,)", R"("width":15,"width":15,)"), "`width`"},
        {"my_seat missing", sample_with(R"("my_seat":-1,)", ""), "`my_seat`"},
        {"grid missing", sample_with(R"("grid":["#*.","#+#"],)", ""), "`grid`"},
        {"hidden missing", sample_with(R"("hidden":true,)", ""), "`hidden`"},
        {"1.0 in an integer", sample_with(R"("width":15)", R"("width":15.0)"), "`width`"},
        {"1.0 in a cell", sample_with(R"({"x":3,"y":4})", R"({"x":1.0,"y":4})"), "`x`"},
        {"fraction", sample_with(R"({"x":3,"y":4})", R"({"x":1.5,"y":4})"), "`x`"},
        {"exponent", sample_with(R"({"x":3,"y":4})", R"({"x":1e2,"y":4})"), "`x`"},
        {"beyond 32 bits", sample_with(R"({"x":3,"y":4})", R"({"x":2147483648,"y":4})"), "`x`"},
        {"below 32 bits", sample_with(R"({"x":3,"y":4})", R"({"x":-2147483649,"y":4})"), "`x`"},
        {"string in a number", sample_with(R"("height":13)", R"("height":"13")"), "`height`"},
        {"null in a number", sample_with(R"("my_seat":-1)", R"("my_seat":null)"), "`my_seat`"},
        {"number in a bool", sample_with(R"("finished":true)", R"("finished":1)"), "`finished`"},
        {"number in a text", sample_with(R"("kind":"kick")", R"("kind":3)"), "`kind`"},
        {"object in a list", sample_with(R"("bombs":[{"x":3,"y":4}])", R"("bombs":{"x":3,"y":4})"), "`bombs`"},
        {"short cell", sample_with(R"({"x":3,"y":4})", "[3]"), "struct CellDTO with 2 elements"},
        {"long cell", sample_with(R"({"x":3,"y":4})", "[3,4,5]"), "struct CellDTO with 2 elements"},
        {"short power-up", sample_with(R"({"x":5,"y":6,"kind":"kick"})", "[5,6]"), "struct PowerUpDTO with 3 elements"},
        {"short room",
         sample_with(
             R"({"id":0,"code":"","host_user":0,"status":"playing","biome":"foret","is_host":false,"member_count":2})",
             R"([0,"",0])"),
         "struct RoomDTO with 7 elements"},
        {"short player array without the avatar",
         "[[0,\"\",0,\"playing\",\"foret\",false,2],15,13,[],"
         "[[0,11,\"a\",1,0,true,true,2,3,1,true,false,true]],[],[],[],-1,true,null]",
         "struct PlayerDTO with 14 elements"},
        {"short state", R"([[0,"",0,"playing","foret",false,2],15,13])", "struct GameStateDTO with 11 elements"},
        {"cell as a number", sample_with(R"({"x":3,"y":4})", "7"), "struct CellDTO"},
        {"state as text", R"("snapshot")", "struct GameStateDTO"},
        {"empty text", "", ""},
        {"not JSON", "{\"room\":", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = read_game_state(c.text);
        // Plain expectations, so a failing case does not keep the following ones from running.
        EXPECT_FALSE(read.ok());
        EXPECT_FALSE(read.error.empty());
        // An empty part leaves the wording free; the case then asks just for a refusal with some
        // message.
        if (!c.message.empty()) {
            EXPECT_NE(read.error.find(c.message), std::string::npos) << read.error;
        }
    }
}

// The sample grid has the rows #*. and #+#, with x as the column and y as the row. Seat 0 at x 1,
// y 0 stands on *, which hides it from viewer -1 and from seat 1, but not from itself. At x 1, y 1
// the + hides nobody.
TEST(BombixRecords, MarkHiddenUsesOnlyTheRecordsGrid) {
    struct Case {
        std::string name;
        std::int32_t viewer;
        std::int32_t seat, x, y;
        bool hidden;
    };
    // x 3 lies inside the record's width of 15 but past the row's three characters, and y 2 inside
    // the height of 13 but past the two rows. The lookup therefore has to go by the grid's real
    // sizes, not by width and height.
    const std::vector<Case> cases = {
        {"nobody sees a player on cover", -1, 0, 1, 0, true},
        {"another seat does not", 1, 0, 1, 0, true},
        {"the viewer sees itself", 0, 0, 1, 0, false},
        {"floor hides nobody", -1, 0, 2, 0, false},
        {"a block hides nobody", -1, 0, 1, 1, false},
        {"beyond the row's end", -1, 0, 3, 0, false},
        {"past the last row", -1, 0, 1, 2, false},
        {"negative x", -1, 0, -1, 0, false},
        {"negative y", -1, 0, 1, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameStateDTO s = sample_state();
        s.players.resize(1);
        s.players[0].seat = c.seat;
        s.players[0].x = c.x;
        s.players[0].y = c.y;
        // Starts from the opposite of the expected mark, so a call that leaves it alone fails: an
        // old mark must be cleared as well as a new one set.
        s.players[0].hidden = !c.hidden;
        GameStateDTO before = s;
        bombix_mark_hidden(s, c.viewer);
        EXPECT_EQ(s.players[0].hidden, c.hidden);
        // Puts the old mark back, so that the comparison covers the rest of the record.
        s.players[0].hidden = before.players[0].hidden;
        EXPECT_EQ(s, before) << "nothing else changes";
    }
}

TEST(BombixRecords, EmptyStateCarriesTheRoomAndItsEnd) {
    for (const std::string status : {"playing", "done", "open"}) {
        SCOPED_TRACE(status);
        RoomDTO room{5, "ABCDEF", 3, status, "desert", true, 2};
        GameStateDTO s = bombix_empty_state(room, 1);
        // finished follows the room's status: true for done, false for playing and open. The grid
        // is empty although width and height keep 15 and 13, the second argument comes out as
        // my_seat, and the winner is null even when the room is done.
        EXPECT_EQ(record_text(s),
                  R"({"room":)" + record_text(room) +
                      R"(,"width":15,"height":13,"grid":[],"players":[],"bombs":[],"explosions":[],"powerups":[],)"
                      R"("my_seat":1,"finished":)" +
                      (status == "done" ? "true" : "false") + R"(,"winner_seat":null})");
    }
}

}  // namespace

// The energy race's records: the writers' key order, the strict snapshot
// reader, the idle state and the stored input rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "games/rush_records.hpp"

namespace {

using namespace qzn::rush;

// The sample mixes kinds of values so that a slip in a writer or reader shows: an accented name
// with quotes in it, one absent and one present avatar, a connected and a disconnected player.
// Width, height, reveal_active and finished are not set here, so they come from the DTO's
// defaults, which the sample text spells out as 19, 15, false and false.
RushStateDTO sample_state() {
    RushStateDTO s;
    s.room = RoomDTO{0, "", 0, "playing", "7min", false, 0, 12};
    s.my_seat = 1;
    s.phase = "confrontation";
    // 130 elapsed and 290 remaining add up to 420 seconds, the same total the idle state test
    // expects for a 7min room.
    s.elapsed_secs = 130;
    s.remaining_secs = 290;
    s.players = {RushPlayerDTO{0, 11, "Zoé \"z\"", std::nullopt, 1, 1, true, 4, 2, false},
                 RushPlayerDTO{1, 12, "bob", "http://x/a.png", 17, 13, false, 0, 3, true}};
    s.fragments = {FragmentDTO{5, 6, 3, true}};
    s.stations = {StationDTO{2, 2, false}, StationDTO{9, 7, true}};
    s.winner_seat = 1;
    return s;
}

// A literal in the writer's key order with no white space, kept apart from sample_state() so that
// it can check the writer. Change the two together. The reader cases also search for exact pieces
// of this text, so a new value here may need new search strings there.
const std::string kSampleText =
    R"({"room":{"id":0,"code":"","host_user":0,"status":"playing","mode":"7min","is_host":false,"member_count":0,)"
    R"("max_players":12},"width":19,"height":15,"my_seat":1,"phase":"confrontation","elapsed_secs":130,)"
    R"("remaining_secs":290,"reveal_active":false,)"
    R"("players":[{"seat":0,"user_id":11,"pseudo":"Zoé \"z\"","avatar_url":null,"x":1,"y":1,"connected":true,)"
    R"("score":4,"carried":2,"revealed":false},{"seat":1,"user_id":12,"pseudo":"bob",)"
    R"("avatar_url":"http://x/a.png","x":17,"y":13,"connected":false,"score":0,"carried":3,"revealed":true}],)"
    R"("fragments":[{"x":5,"y":6,"value":3,"rare":true}],)"
    R"("stations":[{"x":2,"y":2,"center":false},{"x":9,"y":7,"center":true}],"finished":false,"winner_seat":1})";

// The sample with one piece of its text replaced.
std::string sample_with(const std::string& from, const std::string& to) {
    // Works on a copy, so one case cannot affect the next. If a piece occurs more than once, the
    // first occurrence is the one replaced.
    std::string text = kSampleText;
    auto at = text.find(from);
    // A piece that is not found is reported here, and then replace throws std::out_of_range for
    // the npos position. A case can therefore not run by mistake on the unchanged sample.
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(RushRecords, WritersKeepTheFieldOrderCompact) {
    EXPECT_EQ(record_text(sample_state()), kSampleText);
    // The direct text writer and the JSON tree must agree byte for byte, so a field added to one
    // has to be added to the other at the same position.
    EXPECT_EQ(record_text(sample_state()), record_json(sample_state()).dump());
    EXPECT_EQ(record_text(RoomDTO{42, "AB2CDE", 7, "open", "7min", true, 3, 12}),
              R"({"id":42,"code":"AB2CDE","host_user":7,"status":"open","mode":"7min","is_host":true,)"
              R"("member_count":3,"max_players":12})");
    // The first name holds a real newline, which must come out as the two characters \n, while ô
    // stays as plain UTF-8. An absent avatar is written as null and its key is kept.
    GameLobby lobby{RoomDTO{1, "C", 2, "open", "7min", false, 2, 12},
                    {LobbyMember{2, "h\nô", std::nullopt, true, -1}, LobbyMember{3, "m", "u", false, -1}}};
    const std::string lobby_text =
        R"({"room":{"id":1,"code":"C","host_user":2,"status":"open","mode":"7min","is_host":false,)"
        R"("member_count":2,"max_players":12},"members":[{"user_id":2,"pseudo":"h\nô","avatar_url":null,)"
        R"("is_host":true,"seat":-1},{"user_id":3,"pseudo":"m","avatar_url":"u","is_host":false,"seat":-1}]})";
    EXPECT_EQ(record_text(lobby), lobby_text);
    EXPECT_EQ(rush_lobby_json(lobby), lobby_text);
    RushStateDTO odd = sample_state();
    // Covers the escaping paths in one string: a tab, a control byte, a backslash, a valid
    // two-byte é and the byte ff, which is never valid in UTF-8.
    odd.players[0].pseudo = std::string("tab\there \x01 \\ caf\xc3\xa9 bad\xff end");
    odd.winner_seat.reset();
    // The replace handler is needed because dump throws on invalid UTF-8 by default. The other
    // arguments are the defaults: compact output with non-ASCII characters left unescaped. The
    // text writer must substitute the bad byte in the same way.
    EXPECT_EQ(record_text(odd), record_json(odd).dump(-1, ' ', false, qzn::json::error_handler_t::replace));
    // The closing brace in the pattern also pins winner_seat as the last key of the record.
    EXPECT_NE(record_text(odd).find(R"("winner_seat":null})"), std::string::npos);
}

TEST(RushRecords, ReaderAcceptsWhatTheWriterWritesAndTheLooserForms) {
    struct Case {
        std::string name;
        std::string text;
        RushStateDTO expected;
    };
    const RushStateDTO base = sample_state();
    // Each expected state is the base with one field changed, so a failed comparison points at the
    // field that the case is about.
    RushStateDTO no_winner = base;
    no_winner.winner_seat.reset();
    RushStateDTO no_avatar = base;
    no_avatar.players[1].avatar_url.reset();
    RushStateDTO no_players = base;
    no_players.players.clear();
    // Despite the variable's name the id is a small negative one: the reader takes a signed room
    // id and does not check its range of meaning.
    RushStateDTO big_id = base;
    big_id.room.id = -5;
    RushStateDTO odd_phase = base;
    odd_phase.phase = "autre";
    // Two cuts recur below. The players cut runs from the opening bracket to the closing one,
    // hence the + 1. The room cut starts at 8, the length of {"room":, and with the closing brace
    // at index p its length is p - 7, which includes that brace. Records may also be given as
    // arrays, with the values in field order.
    const std::vector<Case> cases{
        {"round trip", kSampleText, base},
        {"trailing white space", kSampleText + " \t\r\n", base},
        {"extra keys of every kind", sample_with(R"("width":19)", R"("o":{"a":[1,{"b":2}]},"n":1.5,"w":19,"width":19)"),
         base},
        {"winner_seat missing", sample_with(R"(,"winner_seat":1)", ""), no_winner},
        {"winner_seat null", sample_with(R"("winner_seat":1)", R"("winner_seat":null)"), no_winner},
        {"avatar_url missing", sample_with(R"("avatar_url":"http://x/a.png",)", ""), no_avatar},
        {"empty players",
         sample_with(kSampleText.substr(kSampleText.find("[{\"seat\":0"),
                                        kSampleText.find("],\"fragments\"") - kSampleText.find("[{\"seat\":0") + 1),
                     "[]"),
         no_players},
        {"negative room id", sample_with(R"("id":0)", R"("id":-5)"), big_id},
        {"unknown phase", sample_with(R"("confrontation")", R"("autre")"), odd_phase},
        {"station as an array", sample_with(R"({"x":9,"y":7,"center":true})", "[9,7,true]"), base},
        {"room as an array",
         sample_with(kSampleText.substr(8, kSampleText.find("},\"width\"") - 7),
                     R"([0,"",0,"playing","7min",false,0,12])"),
         base},
        {"elapsed at the top of u64", sample_with(R"("elapsed_secs":130)", R"("elapsed_secs":18446744073709551615)"),
         [&] {
             // 18446744073709551615 is 2^64 - 1, the largest value the field can hold, so the
             // reader must not pass it through a signed integer or a double.
             RushStateDTO s = base;
             s.elapsed_secs = 18446744073709551615ULL;
             return s;
         }()},
    };
    for (const auto& c : cases) {
        auto read = read_rush_state(c.text);
        // ASSERT rather than EXPECT, because the next line dereferences the state. The first
        // refused text therefore ends the test, and later cases do not run.
        ASSERT_TRUE(read.ok()) << c.name << ": " << read.error;
        EXPECT_EQ(*read.state, c.expected) << c.name;
    }
}

TEST(RushRecords, ReaderRefusesEveryBreach) {
    struct Case {
        std::string name;
        std::string text;
        std::string message_part;  // empty: any message
    };
    // Several cases mirror accepted ones. Unknown keys are ignored but may not repeat; "X" counts
    // as unknown, so x is then missing. 1e1 equals 10 yet is refused for its form, as is 19.0.
    // 2147483648 is one above the 32-bit maximum. Trailing white space is accepted, but a second
    // object is not, and an array must have exactly as many values as the record has fields.
    const std::vector<Case> cases{
        {"missing connected", sample_with(R"("connected":true,)", ""), "connected"},
        {"key twice", sample_with(R"("score":4,)", R"("score":4,"score":4,)"), "duplicate field `score`"},
        {"unknown key twice", sample_with(R"("width":19)", R"("k":1,"k":1,"width":19)"), "duplicate field `k`"},
        {"key case differs", sample_with(R"("x":5,"y":6,"value")", R"("X":5,"y":6,"value")"), "missing field `x`"},
        {"width as 19.0", sample_with(R"("width":19)", R"("width":19.0)"), "width"},
        {"width with an exponent", sample_with(R"("width":19)", R"("width":1e1)"), "width"},
        {"negative elapsed", sample_with(R"("elapsed_secs":130)", R"("elapsed_secs":-1)"), "elapsed_secs"},
        {"x out of i32", sample_with(R"("x":5)", R"("x":2147483648)"), "x"},
        {"players null",
         sample_with(kSampleText.substr(kSampleText.find("[{\"seat\":0"),
                                        kSampleText.find("],\"fragments\"") - kSampleText.find("[{\"seat\":0") + 1),
                     "null"),
         "players"},
        {"station of two values", sample_with(R"({"x":9,"y":7,"center":true})", "[9,7]"),
         "struct StationDTO with 3 elements"},
        {"station of four values", sample_with(R"({"x":9,"y":7,"center":true})", "[9,7,true,1]"),
         "struct StationDTO with 3 elements"},
        {"room as a number", sample_with(kSampleText.substr(8, kSampleText.find("},\"width\"") - 7), "7"),
         "struct RoomDTO"},
        {"not a record", "12", "struct RushStateDTO"},
        {"state of one value", "[1]", "struct RushStateDTO with 13 elements"},
        {"bool as a number", sample_with(R"("finished":false)", R"("finished":0)"), "finished"},
        {"text as a number", sample_with(R"("phase":"confrontation")", R"("phase":3)"), "phase"},
        {"two objects", kSampleText + kSampleText, ""},
        {"cut short", kSampleText.substr(0, 60), ""},
        {"empty text", "", ""},
    };
    for (const auto& c : cases) {
        auto read = read_rush_state(c.text);
        // EXPECT is enough here, since the state is not dereferenced, and the remaining cases
        // still run after a failure.
        EXPECT_FALSE(read.ok()) << c.name;
        EXPECT_FALSE(read.error.empty()) << c.name;
        if (!c.message_part.empty()) {
            EXPECT_NE(read.error.find(c.message_part), std::string::npos) << c.name << ": " << read.error;
        }
    }
}

TEST(RushRecords, IdleStateFollowsTheRoom) {
    const RoomDTO done{7, "ABCDEF", 3, "done", "7min", false, 2, 12};
    // The third argument is the finished flag, worked out by the caller from the room's status.
    RushStateDTO idle = rush_idle_state(done, 1, done.status == "done");
    EXPECT_EQ(idle.room, done);
    EXPECT_EQ(idle.width, 19);
    EXPECT_EQ(idle.height, 15);
    EXPECT_EQ(idle.my_seat, 1);
    EXPECT_EQ(idle.phase, "collecte");
    EXPECT_EQ(idle.elapsed_secs, 0u);
    // Seven minutes at 60 seconds make 420, so nothing of the race has been used up yet.
    EXPECT_EQ(idle.remaining_secs, 420u);
    EXPECT_FALSE(idle.reveal_active);
    EXPECT_TRUE(idle.players.empty() && idle.fragments.empty() && idle.stations.empty());
    EXPECT_TRUE(idle.finished);
    EXPECT_FALSE(idle.winner_seat.has_value());
    EXPECT_FALSE(rush_idle_state(RoomDTO{7, "ABCDEF", 3, "playing", "7min", false, 2, 12}, -1, false).finished);
}

TEST(RushRecords, InputRowsFallBackOnUnreadableColumns) {
    // The rows share one list of column names through the pointer, and values are matched to it by
    // position.
    auto names = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"seat", "dir"});
    using qzn::db::Value;
    qzn::db::Rows rows;
    rows.emplace_back(names, std::vector<Value>{std::int64_t{2}, std::string("up")});
    rows.emplace_back(names, std::vector<Value>{nullptr, std::string("left")});
    rows.emplace_back(names, std::vector<Value>{std::int64_t{3}, nullptr});
    rows.emplace_back(names, std::vector<Value>{std::string("x"), std::int64_t{4}});
    // 5,000,000,000 does not fit in 32 bits. It must become -1; cutting it down to its low 32 bits
    // would give 705032704, a wrong seat that looks like a real number.
    rows.emplace_back(names, std::vector<Value>{std::int64_t{5'000'000'000}, std::string("down")});
    // An unreadable seat falls back to -1 and an unreadable direction to none, column by column.
    // The row is kept and its other column still counts, so the result has as many entries as the
    // input, in the same order.
    EXPECT_EQ(read_input_rows(rows),
              (std::vector<InputRow>{{2, "up"}, {-1, "left"}, {3, "none"}, {-1, "none"}, {-1, "down"}}));
    EXPECT_TRUE(read_input_rows({}).empty());
}

}  // namespace

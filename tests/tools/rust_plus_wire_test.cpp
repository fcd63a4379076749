// The Rust+ companion messages: the requests written byte for byte with the
// companion's field numbers, the replies read back field by field from
// inside their AppMessage, both checked against libprotobuf (the stand-in's
// own encoding), and foreign or cut content read without harm.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/rust_plus_standin.hpp"
#include "tools/rust_plus_wire.hpp"

namespace qzn {
namespace {

// Turns raw bytes into upper-case pairs with one blank between them, so a failed comparison can be
// read byte by byte. Each byte but the last takes three characters, which the substr calls on such
// text count on.
std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        // Where char is signed, 0xFF would be -1 and its shift a negative index into kDigits; the
        // cast keeps both halves within 0 to 15.
        const auto b = static_cast<unsigned char>(c);
        if (!out.empty()) out += ' ';
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Takes ints so that values above 127, such as 0xC2, can stand in a braced list without a
// narrowing error; the cast then keeps the low eight bits.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// `content` as field `number` (wire type 2) of a message, written here by
// hand: a key and a length below 128 each take one byte.
std::string nested(int number, const std::string& content) {
    // Field 9 gives 9 * 8 + 2 = 74, the 0x4A seen in the payloads below. Field 15 is the last
    // whose key fits in one byte, so fields 20 and 24 are spelled out as A2 01 and C2 01.
    return bytes({number * 8 + 2, static_cast<int>(content.size())}) + content;
}
// An AppMessage around the fields of an AppResponse, or of an AppBroadcast.
std::string response(const std::string& fields) {
    return nested(1, fields);
}
std::string broadcast(const std::string& fields) {
    return nested(2, fields);
}

TEST(RustPlusWire, FieldWritersUseTheShortestVarint) {
    struct Case {
        std::uint8_t field;
        std::uint64_t value;
        std::string expected;
    };
    // A varint holds seven bits a byte, lowest first, with the top bit set while more follow. For
    // 300 the low seven bits are 0x2C, written AC, and the rest is 02; the key before them is 2 *
    // 8 = 0x10. The largest value needs ten bytes, the last one carrying the single bit left after
    // 9 * 7 = 63.
    const Case cases[] = {
        {1, 0, "08 00"},
        {1, 127, "08 7F"},
        {1, 128, "08 80 01"},
        {2, 300, "10 AC 02"},
        {3, std::numeric_limits<std::uint64_t>::max(), "18 FF FF FF FF FF FF FF FF FF 01"},
    };
    for (const auto& c : cases) EXPECT_EQ(hex(encode_varint_field(c.field, c.value)), c.expected) << c.value;
    EXPECT_EQ(hex(encode_bytes_field(1, "abc")), "0A 03 61 62 63");
    // An empty text still writes its key and a zero length, so the field is present and not left
    // out.
    EXPECT_EQ(hex(encode_bytes_field(4, "")), "22 00");
    // The key of field 30 is 30 * 8 + 2 = 242, past 127, and so takes two bytes: F2 01.
    EXPECT_EQ(hex(encode_long_bytes_field(30, "")), "F2 01 00");
    EXPECT_EQ(hex(encode_long_bytes_field(24, "ab")), "C2 01 02 61 62");
    // With a small field number the long writer gives the same one-byte key as the short one, not
    // a key padded to two bytes.
    EXPECT_EQ(hex(encode_long_bytes_field(1, "")), "0A 00");
}

// Every request the client builds, read by libprotobuf with the companion's
// public AppRequest: a message it accepts (every required field there),
// carrying exactly the one sub-request meant, and written back to the same
// bytes.
TEST(RustPlusWire, EveryRequestIsTheCompanionsOwn) {
    struct Case {
        const char* name;
        std::string bytes;
        std::uint32_t seq;
        std::string asked;
        std::string kind;
        // The last bytes of the request in hex, which are its sub-request. 42 00 is field 8 with
        // no content, 5A 00 is field 11 with none, and F2 01 opens field 30 around the camera's
        // name.
        std::string tail;
    };
    const std::uint64_t steam = 76561198000000001ULL;
    const Case cases[] = {
        {"connection test", build_connection_test_request(1, steam, 1234), 1, "get_info", "connection_test", "42 00"},
        {"team info", build_team_info_request(1, steam, 1234), 1, "get_team_info", "team_info", "5A 00"},
        // No camera list in the companion's requests: the list asks for the
        // server's info (field 24 would be a clan-chat message).
        {"camera list", build_camera_list_request(1, steam, 1234), 1, "get_info", "connection_test", "42 00"},
        {"camera probe", build_camera_subscribe_request(1, steam, 1234, "CAM1"), 1, "camera_subscribe",
         "camera_subscribe", "F2 01 06 0A 04 43 41 4D 31"},
        {"camera relay", build_camera_subscribe_request(2, steam, 1234, "CAM1"), 2, "camera_subscribe",
         "camera_subscribe", "F2 01 06 0A 04 43 41 4D 31"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto written = hex(c.bytes);
        // The first six characters are the key of field 1, its one-byte value and the blank after
        // it.
        EXPECT_EQ(written.substr(0, 6), c.seq == 1 ? "08 01 " : "08 02 ");
        EXPECT_EQ(written.substr(written.size() - c.tail.size()), c.tail);
        const auto decoded = test::standin_decode_request(c.bytes);
        // The decoded fields mean nothing when parsing failed, so the test ends here and prints
        // the bytes.
        ASSERT_TRUE(decoded.parsed) << written;
        EXPECT_EQ(decoded.seq, c.seq);
        EXPECT_EQ(decoded.player_id, steam);
        EXPECT_EQ(decoded.player_token, 1234);
        // Comparing with a list of exactly one name also catches a second sub-request sent along
        // with the right one.
        EXPECT_EQ(decoded.asked, std::vector<std::string>{c.asked});
        EXPECT_EQ(decoded.kind, c.kind);
        // A padded varint or another field order could still parse with the right values; writing
        // the decoded request back shows such a difference.
        EXPECT_EQ(hex(test::standin_request_bytes(decoded)), written);
    }
    // What the camera list sent before: the public definition reads field 24
    // as sendClanMessage, and one without its message is no request.
    const auto envelope = encode_varint_field(1, 1) + encode_varint_field(2, steam) + encode_varint_field(3, 1234);
    EXPECT_FALSE(test::standin_decode_request(envelope + encode_long_bytes_field(24, "")).parsed);
}

TEST(RustPlusWire, PlayerTokensAreSignExtended) {
    struct Case {
        std::int32_t token;
        std::size_t token_bytes;  // after the key 0x18
    };
    // A negative token is widened to 64 bits before it is written, as protobuf does for an int32,
    // so -1 takes all ten bytes. The largest positive token has 31 bits and fits in five, since 5
    // * 7 = 35.
    const Case cases[] = {{0, 1},
                          {127, 1},
                          {128, 2},
                          {-1, 10},
                          {std::numeric_limits<std::int32_t>::min(), 10},
                          {std::numeric_limits<std::int32_t>::max(), 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        // Seq 1 and player id 7 are both below 128, which keeps their fields at two bytes each and
        // puts the token's key at index 4.
        const auto request = build_connection_test_request(1, 7, c.token);
        // seq (2 bytes) and player id (2 bytes) come first, "42 00" last.
        ASSERT_EQ(static_cast<unsigned char>(request[4]), 0x18);
        // For -1 this is 4 + 1 + 10 + 2 = 17 bytes.
        EXPECT_EQ(request.size(), 4 + 1 + c.token_bytes + 2);
        // The value starts at index 5, so its tenth byte is at 4 + 10 = 14. It holds bit 63 alone,
        // hence 01.
        if (c.token < 0) {
            EXPECT_EQ(static_cast<unsigned char>(request[4 + c.token_bytes]), 0x01);
        }
        EXPECT_EQ(test::standin_decode_request(request).player_token, c.token);
    }
}

TEST(RustPlusWire, CameraIdentifiersAreWrittenAsGiven) {
    // 200 characters push both the inner and the outer length past 127, so each needs a second
    // byte.
    const std::string long_id(200, 'x');
    const auto request = build_camera_subscribe_request(1, 1, 1, long_id);
    // The bytes before the sub-request are 08 01 10 01 18 01, as seq, player id and token are all
    // 1, so the first F2 01 found is the key of field 30.
    const auto at = request.find("\xF2\x01");
    ASSERT_NE(at, std::string::npos);
    // The outer length is 1 + 2 + 200 = 203, written CB 01: the inner key, the inner length and
    // the name. The cut falls within the inner length, C8 01 for 200.
    EXPECT_EQ(hex(request.substr(at, 6)), "F2 01 CB 01 0A C8");
    // Two bytes of key and two of length come before the 203 bytes of content.
    EXPECT_EQ(request.size() - at, 4u + 203u);
    EXPECT_EQ(test::standin_decode_request(request).camera_id, long_id);

    const auto empty = build_camera_subscribe_request(1, 1, 1, "");
    // An empty name is still written as 0A 00 inside field 30; leaving it out would end the
    // request with F2 01 00.
    EXPECT_EQ(hex(empty.substr(empty.size() - 5)), "F2 01 02 0A 00");
    // Blanks around the name are kept when subscribing, whereas the camera list reader trims the
    // names it returns.
    const auto padded = build_camera_subscribe_request(1, 1, 1, " CAM ");
    EXPECT_EQ(test::standin_decode_request(padded).camera_id, " CAM ");
}

TEST(RustPlusWire, WorkedRepliesReadAsExpected) {
    // AppMessage.response (1) > teamInfo (9) > leaderSteamId 42 and one
    // member: steamId 42, name abc, isOnline (5) true.
    const auto team = read_team_info(
        bytes({0x0A, 0x0F, 0x4A, 0x0D, 0x08, 0x2A, 0x12, 0x09, 0x08, 0x2A, 0x12, 0x03, 0x61, 0x62, 0x63, 0x28, 0x01}));
    ASSERT_TRUE(team);
    // What the payload leaves out shows its default here: the position and spawn time are zero,
    // and a member without field 7 is alive. The leader mark comes from comparing the member's id
    // 42 with the team's leader id.
    EXPECT_EQ(team_info_json(*team).dump(),
              R"({"leader_steam_id":"42","members":[{"steam_id":"42","name":"abc","x":0.0,"y":0.0,"spawn_time":0,)"
              R"("is_online":true,"is_alive":true,"is_team_leader":true}]})");

    // AppMessage.broadcast (2) > cameraRays (10): verticalFov 60, sampleOffset 5, rayData 01 02.
    const auto frame =
        read_camera_frame(bytes({0x12, 0x0A, 0x52, 0x08, 0x08, 0x3C, 0x10, 0x05, 0x1A, 0x02, 0x01, 0x02}));
    ASSERT_TRUE(frame);
    // The field of view comes here as the varint 3C; the replies built by libprotobuf carry it as
    // a float, and the reader takes both.
    EXPECT_EQ(frame->vertical_fov, 60u);
    EXPECT_EQ(frame->sample_offset, 5u);
    EXPECT_EQ(hex(frame->ray_data), "01 02");

    // AppMessage.response > cameraSubscribeInfo (20): width 320, height 240.
    const auto info = read_camera_info(bytes({0x0A, 0x09, 0xA2, 0x01, 0x06, 0x08, 0xC0, 0x02, 0x10, 0xF0, 0x01}));
    ASSERT_TRUE(info);
    // C0 02 is 64 + 2 * 128 = 320, and F0 01 is 112 + 128 = 240.
    EXPECT_EQ(info->width, 320u);
    EXPECT_EQ(info->height, 240u);

    // C2 01 is the key of field 24, and each name inside it is a field 1.
    EXPECT_EQ(read_camera_list(bytes({0x0A, 0x08, 0xC2, 0x01, 0x05, 0x0A, 0x03, 0x61, 0x62, 0x63})),
              std::vector<std::string>{"abc"});

    // AppMessage.response > error (5) > error (1).
    EXPECT_EQ(read_response_error(response(nested(5, nested(1, "not_found")))), "not_found");
    // An error without text gives an empty string, while a reply without an error gives nullopt.
    // Callers must test for a value and not for an empty text, or such a failure would pass for
    // success.
    EXPECT_EQ(read_response_error(response(nested(5, ""))), "");
    EXPECT_EQ(read_response_error(test::standin_error_reply("no_player")), "no_player");
    EXPECT_EQ(read_response_error(test::standin_info_reply("Serveur")), std::nullopt);
    // Field 5 counts as an error when it lies inside the response; directly in the outer message
    // it is ignored.
    EXPECT_EQ(read_response_error(nested(5, nested(1, "top level"))), std::nullopt);
    // Text that is not UTF-8 is dropped, but the error itself is still reported.
    EXPECT_EQ(read_response_error(response(nested(5, nested(1, "\xff")))), "");
}

TEST(RustPlusWire, TeamRepliesFromLibprotobuf) {
    // Neither FF nor FE can occur in UTF-8.
    const std::string bad_utf8 = "\xff\xfe";
    // The seventh value of a member is its alive flag. Alice's nullopt leaves field 7 out, while
    // Bob's false writes it as 0, and the reader has to tell these apart. Bob's eighth value is a
    // death time, there to show that it is not taken for the spawn time.
    const auto payload = test::standin_team_reply(
        9001, {{9001, "Alice", 12.5F, -3.25F, 77, true, std::nullopt},
               {9002, "Bob", 0, 0, 0, false, false, 1700000000},
               {9003, bad_utf8, std::numeric_limits<float>::infinity(), 1, 4294967295u, false, true}});
    const auto team = read_team_info(payload);
    ASSERT_TRUE(team);
    EXPECT_EQ(team->leader_steam_id, "9001");
    // The checks below index three members, so another count must end the test here.
    ASSERT_EQ(team->members.size(), 3u);
    EXPECT_EQ(team->members[0].name, "Alice");
    EXPECT_FLOAT_EQ(team->members[0].x, 12.5F);
    EXPECT_FLOAT_EQ(team->members[0].y, -3.25F);
    EXPECT_EQ(team->members[0].spawn_time, 77u);
    EXPECT_TRUE(team->members[0].is_online);
    EXPECT_TRUE(team->members[0].is_alive);  // no field 7: alive
    EXPECT_TRUE(team->members[0].is_team_leader);
    EXPECT_FALSE(team->members[1].is_online);
    EXPECT_FALSE(team->members[1].is_alive);     // field 7 written as 0
    EXPECT_EQ(team->members[1].spawn_time, 0u);  // the death time (8) is not the spawn time
    EXPECT_FALSE(team->members[1].is_team_leader);
    EXPECT_EQ(team->members[2].name, "");  // not UTF-8: listed without a name
    // This is the largest unsigned 32-bit value; read into a signed type it would come out as -1.
    EXPECT_EQ(team->members[2].spawn_time, 4294967295u);
    const auto json = team_info_json(*team);
    // JSON has no infinity, so a coordinate that is not finite becomes null by itself, and the
    // same member's y is kept.
    EXPECT_TRUE(json["members"][2]["x"].is_null());  // not finite
    EXPECT_EQ(json["members"][2]["y"], 1.0);
    EXPECT_EQ(json["leader_steam_id"], "9001");
}

// Steam IDs pass 2^53 (where a front-end number stops being exact): they
// are answered as text, every digit kept.
TEST(RustPlusWire, SteamIdsAreAnsweredAsText) {
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold: it would come
    // back ending in 992.
    const std::uint64_t ids[] = {76561198000000001ULL, 9007199254740993ULL, std::numeric_limits<std::uint64_t>::max()};
    for (const auto id : ids) {
        SCOPED_TRACE(id);
        // The second id is one below the leader's. Compared as doubles the two would be equal for
        // each of these ids, and both members would be marked as leader.
        const auto team = read_team_info(test::standin_team_reply(id, {{id, "A"}, {id - 1, "B"}}));
        ASSERT_TRUE(team);
        const auto json = team_info_json(*team);
        EXPECT_EQ(json["leader_steam_id"], std::to_string(id));
        EXPECT_EQ(json["members"][0]["steam_id"], std::to_string(id));
        EXPECT_EQ(json["members"][1]["steam_id"], std::to_string(id - 1));
        EXPECT_TRUE(json["members"][0]["is_team_leader"]);
        EXPECT_FALSE(json["members"][1]["is_team_leader"]);
    }
}

TEST(RustPlusWire, TeamReaderEdgeCases) {
    struct Case {
        const char* name;
        std::string payload;
        // False means the reader gives nullopt, which differs from a team that was found but has
        // no members; the json text is then not compared.
        bool found;
        std::string json;
    };
    // In the "empty member" case the team has no leader id, and both ids are answered as "0". The
    // member is still not marked as leader, so a missing leader id matches nobody.
    const std::string empty_member =
        R"({"steam_id":"0","name":"","x":0.0,"y":0.0,"spawn_time":0,"is_online":false,"is_alive":true,"is_team_leader":false})";
    // Unreadable data ends the reading, and what came before is kept. In "oversized length" 127
    // bytes are announced but 08 07 is all that is left, giving leader 7. In "varint cut at the
    // end" 81 promises another byte, and the 1 read so far stands. In "fixed64 cut short" four of
    // the eight bytes are there, so the 4A 00 among them is not seen as field 9.
    const Case cases[] = {
        {"no field 9", response(bytes({0x08, 0x01, 0x2A, 0x00})), false, ""},
        {"field 9 with another wire type", response(bytes({0x48, 0x01})), false, ""},
        {"empty field 9", response(bytes({0x4A, 0x00})), true, R"({"leader_steam_id":"0","members":[]})"},
        {"empty member", response(bytes({0x4A, 0x02, 0x12, 0x00})), true,
         R"({"leader_steam_id":"0","members":[)" + empty_member + "]}"},
        {"group wire type before field 9", response(bytes({0x0B, 0x4A, 0x00})), false, ""},
        // A group key inside the first member ends it; the next is read.
        {"group key inside a member",
         response(bytes({0x4A, 0x09, 0x12, 0x03, 0x08, 0x05, 0x13, 0x12, 0x02, 0x08, 0x06})), true,
         R"({"leader_steam_id":"0","members":[{"steam_id":"5","name":"","x":0.0,"y":0.0,"spawn_time":0,"is_online":false,"is_alive":true,"is_team_leader":false},{"steam_id":"6","name":"","x":0.0,"y":0.0,"spawn_time":0,"is_online":false,"is_alive":true,"is_team_leader":false}]})"},
        // A length past the end stops at the end of the data.
        {"oversized length", response(bytes({0x4A, 0x7F, 0x08, 0x07})), true,
         R"({"leader_steam_id":"7","members":[]})"},
        {"huge length", response(bytes({0x4A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x08, 0x07})),
         true, R"({"leader_steam_id":"7","members":[]})"},
        {"fixed64 cut short", response(bytes({0x09, 0x01, 0x02, 0x4A, 0x00})), false, ""},
        {"later field 9 not read", response(bytes({0x4A, 0x02, 0x08, 0x01, 0x4A, 0x02, 0x08, 0x02})), true,
         R"({"leader_steam_id":"1","members":[]})"},
        {"varint cut at the end", response(bytes({0x4A, 0x02, 0x08, 0x81})), true,
         R"({"leader_steam_id":"1","members":[]})"},
        // Field 2 as a fixed64 is no member; a fixed32 is stepped over.
        {"fields stepped over",
         response(bytes({0x4A, 0x10, 0x11, 1, 2, 3, 4, 5, 6, 7, 8, 0x1D, 1, 2, 3, 4, 0x08, 0x03})), true,
         R"({"leader_steam_id":"3","members":[]})"},
        // The leader is marked among the members by the team's leader id.
        {"leader marked", response(nested(9, bytes({0x08, 0x06, 0x12, 0x02, 0x08, 0x05, 0x12, 0x02, 0x08, 0x06}))),
         true,
         R"({"leader_steam_id":"6","members":[{"steam_id":"5","name":"","x":0.0,"y":0.0,"spawn_time":0,"is_online":false,"is_alive":true,"is_team_leader":false},{"steam_id":"6","name":"","x":0.0,"y":0.0,"spawn_time":0,"is_online":false,"is_alive":true,"is_team_leader":true}]})"},
        // The team is only read inside the response of an AppMessage.
        {"no wrapper", bytes({0x4A, 0x00}), false, ""},
        {"a broadcast", broadcast(bytes({0x4A, 0x00})), false, ""},
        {"empty payload", "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto team = read_team_info(c.payload);
        EXPECT_EQ(team.has_value(), c.found);
        // EXPECT_EQ lets the test go on after a mismatch, so the value is checked again before it
        // is dereferenced.
        if (team && c.found) {
            EXPECT_EQ(team_info_json(*team).dump(), c.json);
        }
    }
}

TEST(RustPlusWire, CameraListReader) {
    struct Case {
        const char* name;
        std::string payload;
        std::vector<std::string> expected;
    };
    // The no-break space, blank and tab trim to nothing, and an empty name is dropped. C3 must be
    // followed by a continuation byte and 28 is none, so that name is dropped too, unlike a team
    // member, who stays listed without a name. In "cut short" both lengths run past the data, and
    // B is still read from what is left.
    const Case cases[] = {
        {"blanks, empty, white space and bad UTF-8",
         test::standin_camera_list_reply({"  CAM1 ", "", "\u00a0 \t", std::string("\xc3\x28", 2)}),
         {"CAM1"}},
        {"no field 24", test::standin_camera_info_reply(1, 1), {}},
        {"second field 24 ignored",
         response(bytes({0xC2, 0x01, 0x03, 0x0A, 0x01, 0x41, 0xC2, 0x01, 0x03, 0x0A, 0x01, 0x42})),
         {"A"}},
        {"order kept", test::standin_camera_list_reply({"Z", "A", "M"}), {"Z", "A", "M"}},
        {"cut short", response(bytes({0xC2, 0x01, 0x09, 0x0A, 0x01, 0x41, 0x0A, 0x09, 0x42})), {"A", "B"}},
        {"no wrapper", bytes({0xC2, 0x01, 0x05, 0x0A, 0x03, 0x61, 0x62, 0x63}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_camera_list(c.payload), c.expected);
    }
}

TEST(RustPlusWire, CameraInfoReader) {
    struct Case {
        const char* name;
        std::string payload;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> expected;
    };
    // A first field 20 without a width is passed over and the next one is tried, whereas a second
    // field 9 or 24 is not read. Both width and height must be there. In "low 32 bits" 81 80 80 80
    // 10 is 2^32 + 1, which is cut to 1.
    const Case cases[] = {
        {"libprotobuf", test::standin_camera_info_reply(160, 90), std::pair{160u, 90u}},
        {"first incomplete, second whole",
         response(bytes({0xA2, 0x01, 0x03, 0x10, 0xF0, 0x01, 0xA2, 0x01, 0x06, 0x08, 0xC0, 0x02, 0x10, 0xF0, 0x01})),
         std::pair{320u, 240u}},
        {"width only", response(bytes({0xA2, 0x01, 0x03, 0x08, 0xC0, 0x02})), std::nullopt},
        {"empty field 20", response(bytes({0xA2, 0x01, 0x00})), std::nullopt},
        {"low 32 bits",
         response(bytes({0xA2, 0x01, 0x0C, 0x08, 0x81, 0x80, 0x80, 0x80, 0x10, 0x10, 0x81, 0x80, 0x80, 0x80, 0x10})),
         std::pair{1u, 1u}},
        {"no field 20", test::standin_camera_list_reply({"A"}), std::nullopt},
        {"no wrapper", bytes({0xA2, 0x01, 0x06, 0x08, 0xC0, 0x02, 0x10, 0xF0, 0x01}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = read_camera_info(c.payload);
        // A mismatch ends the test here, so the expected pair below is dereferenced when it
        // exists.
        ASSERT_EQ(info.has_value(), c.expected.has_value());
        if (info) {
            EXPECT_EQ(std::pair(info->width, info->height), *c.expected);
        }
    }
}

TEST(RustPlusWire, CameraFrameReader) {
    struct Case {
        const char* name;
        std::string payload;
        bool found;
        std::uint32_t fov;
        std::uint32_t offset;
        std::string rays;
    };
    // The ray bytes decide whether there is a frame; missing numbers just read as 0. A later
    // rayData replaces an earlier one, so rays followed by empty rays give no frame. An empty
    // first field 10 also gives none, even with a whole one after it. A field of view sent as a
    // float becomes a whole number, 59.6 giving 60, and the negative one, -1.0, gives 0.
    const Case cases[] = {
        {"libprotobuf", test::standin_camera_frame_reply(65, 12, "\x01\x02\x03"), true, 65, 12, "\x01\x02\x03"},
        {"a field of view with a fraction", test::standin_camera_frame_reply(59.6F, 0, "x"), true, 60, 0, "x"},
        {"no numbers", test::standin_camera_frame_reply(std::nullopt, std::nullopt, "ab"), true, 0, 0, "ab"},
        {"empty rays", test::standin_camera_frame_reply(1, 2, ""), false, 0, 0, ""},
        {"rays then empty rays", broadcast(bytes({0x52, 0x06, 0x1A, 0x02, 0x01, 0x02, 0x1A, 0x00})), false, 0, 0, ""},
        {"empty first field 10", broadcast(bytes({0x52, 0x00, 0x52, 0x04, 0x1A, 0x02, 0x01, 0x02})), false, 0, 0, ""},
        {"no field 10", test::standin_camera_info_reply(1, 1), false, 0, 0, ""},
        {"rays cut short", broadcast(bytes({0x52, 0x05, 0x1A, 0x10, 0x07})), true, 0, 0, "\x07"},
        {"field of view as a varint", broadcast(bytes({0x52, 0x06, 0x08, 0x3C, 0x1A, 0x02, 0x01, 0x02})), true, 60, 0,
         "\x01\x02"},
        {"negative field of view", broadcast(bytes({0x52, 0x09, 0x0D, 0x00, 0x00, 0x80, 0xBF, 0x1A, 0x02, 0x01, 0x02})),
         true, 0, 0, "\x01\x02"},
        {"a response is no broadcast", response(bytes({0x52, 0x04, 0x1A, 0x02, 0x01, 0x02})), false, 0, 0, ""},
        {"no wrapper", bytes({0x52, 0x04, 0x1A, 0x02, 0x01, 0x02}), false, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = read_camera_frame(c.payload);
        ASSERT_EQ(frame.has_value(), c.found);
        // The case expected no frame, so the zeros in its row are placeholders and are not
        // compared.
        if (!frame) continue;
        EXPECT_EQ(frame->vertical_fov, c.fov);
        EXPECT_EQ(frame->sample_offset, c.offset);
        EXPECT_EQ(frame->ray_data, c.rays);
    }
}

TEST(RustPlusWire, CameraFrameRecordKeepsItsFieldOrder) {
    // The explicit length 2 keeps the leading zero byte, at which a plain literal would end. FF
    // must come out as 255 and not as -1.
    const RustPlusCameraFrame frame{std::string("\x00\xff", 2), 60, 5};
    // The width and height are passed in separately, since a frame does not carry them. Comparing
    // the dumped text fixes the order of the keys as well; a JSON type that sorts its keys would
    // put height first.
    EXPECT_EQ(camera_frame_json("srv", "CAM", {160, 90}, frame).dump(),
              R"({"server_id":"srv","identifier":"CAM","width":160,"height":90,"sample_offset":5,)"
              R"("vertical_fov":60,"ray_data":[0,255]})");
    EXPECT_EQ(connection_test_json(12).dump(), R"({"connected":true,"ping_ms":12})");
}

}  // namespace
}  // namespace qzn

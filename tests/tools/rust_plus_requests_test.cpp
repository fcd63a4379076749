// The three one-reply Rust+ requests against the stand-in server: what each
// command answers for every kind of first message (binary, text, ping,
// close, a dropped connection, silence, an oversized message), whether it
// closes the link, and the checks and failures before the reply.
#include "rust_plus_support.hpp"
#include "support/free_port.hpp"
#include "support/silent_host.hpp"

namespace qzn::test {
namespace {

// How the command left the stand-in's connection.
enum class Ending { ClosedByClient, DroppedByClient, ServerEnded };

// One row of the outcome tables: what the server sends, what the command must answer and who ended
// the link. Exactly one of `value` and `error` applies, and `check` picks it by whether `value` is
// set.
struct Outcome {
    const char* name;
    StandinScript script;
    // A held JSON null (written nullptr in the tables) means success with any answer, while
    // std::nullopt means that the command must fail.
    std::optional<json> value;  // the answer, or
    std::string error;          // the error text (a prefix when it ends with ": ")
    Ending ending;
};

// The tests that go through `check` share its fixed expectations: one request, with seq 1 and the
// numeric form of kSteamId. Arguments handed to it must therefore use that Steam ID.
class RustPlusRequestsTest : public RustPlusTest {
protected:
    // Runs one command against a stand-in that answers with `outcome`'s
    // script and checks the answer and how the connection ended.
    void check(const std::string& command, json args_template, const Outcome& outcome,
               const std::string& expected_kind) {
        SCOPED_TRACE(outcome.name);
        // The handler refers to `outcome`, which the caller keeps alive for the whole call, and
        // gives the same script to any request.
        RustPlusStandin server([&](const StandinRequest&) { return outcome.script; });
        json args = std::move(args_template);
        // Sets or replaces the port, which is known only once the server runs. This is why callers
        // may pass link_args(0) or no port at all.
        args["port"] = server.port();
        // Uses `call` and not `ok` or `err`, because a row may expect either result.
        const auto r = call(command, args);
        if (outcome.value) {
            EXPECT_TRUE(r.ok) << r.error();
            // Null is skipped since some answers cannot be fixed in advance, such as a measured
            // round trip. An empty array is not null and is compared.
            if (r.ok && !outcome.value->is_null()) {
                EXPECT_EQ(r.value, *outcome.value);
            }
        } else {
            // A failed assertion leaves only this function: the rest of the row is skipped, but
            // the caller's loop goes on to the next one.
            ASSERT_FALSE(r.ok) << r.value.dump();
            // "Erreur WebSocket : " ends with a colon and a space, so only the start of the
            // message is compared. A text ending otherwise must match in full.
            if (outcome.error.ends_with(": ")) {
                EXPECT_TRUE(r.error().starts_with(outcome.error)) << r.error();
            } else {
                EXPECT_EQ(r.error(), outcome.error);
            }
        }
        // The command may answer before the server has seen the link end, so the counters below
        // are read only when no connection is open.
        ASSERT_TRUE(server.wait_open_at_most(0, 3s));
        // When the server ended the link, both this count and the next must be 0: the client
        // neither closed nor dropped it.
        EXPECT_EQ(server.client_closes(), outcome.ending == Ending::ClosedByClient ? 1 : 0);
        EXPECT_EQ(server.client_drops(), outcome.ending == Ending::DroppedByClient ? 1 : 0);
        const auto requests = server.requests();
        // Also shows that the command does not ask again after a failure. It stops the function
        // because the next lines index the request.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_TRUE(requests[0].parsed);
        EXPECT_EQ(requests[0].kind, expected_kind);
        EXPECT_EQ(requests[0].seq, 1u);
        EXPECT_EQ(requests[0].player_id, kSteamNumber);
    }
};

// A frame announcing 20 MiB: refused from its header, and the client closes
// the link with a close message of its own.
StandinScript huge_message() {
    // The wait keeps the server from ending the link first, so that the client's close message can
    // be counted.
    return {{Kind::HugeHeader, {}, 0ms, 20ull * 1024 * 1024}, {Kind::Wait, {}, 300ms}};
}

TEST_F(RustPlusRequestsTest, ConnectionTestOutcomes) {
    // No port, as `check` fills it in. The negative token shows that the sign is accepted.
    const json args = {{"host", "127.0.0.1"}, {"steamId", kSteamId}, {"playerToken", -123456789}};
    const std::string kEmpty = "Réponse vide — vérifiez le Steam ID et le Player Token.";
    const std::string kClosed =
        "Connexion fermée immédiatement — vérifiez IP, port et que le serveur Rust est en ligne.";
    const std::string kSilent = "Timeout 5 s — le serveur Rust ne répond pas. Player Token peut être expiré.";
    // Nearly any first message proves that the server is reachable, even text, a ping or bytes
    // that cannot be parsed. The failures are an error reply, an empty binary message, an
    // oversized one, a dropped connection and silence. A proper close counts as success, whereas a
    // drop does not.
    const Outcome cases[] = {
        {"server info", {{Kind::Binary, standin_info_reply("Serveur")}}, nullptr, "", Ending::ClosedByClient},
        {"any binary reply", {{Kind::Binary, standin_camera_info_reply(1, 1)}}, nullptr, "", Ending::ClosedByClient},
        // The server refuses the request with an AppError: the test says so.
        {"refused",
         {{Kind::Binary, standin_error_reply("not_found")}},
         std::nullopt,
         "Le serveur Rust a refusé la requête (not_found) — vérifiez le Steam ID et le Player Token.",
         Ending::ClosedByClient},
        {"refused without a reason",
         {{Kind::Binary, standin_error_reply("")}},
         std::nullopt,
         "Le serveur Rust a refusé la requête — vérifiez le Steam ID et le Player Token.",
         Ending::ClosedByClient},
        {"garbage bytes", {{Kind::Binary, "\xff\xff\xff"}}, nullptr, "", Ending::ClosedByClient},
        {"empty binary", {{Kind::Binary, ""}}, std::nullopt, kEmpty, Ending::DroppedByClient},
        {"text", {{Kind::Text, "hello"}}, nullptr, "", Ending::ClosedByClient},
        {"ping", {{Kind::Ping}}, nullptr, "", Ending::ClosedByClient},
        {"close", {{Kind::Close}}, nullptr, "", Ending::ServerEnded},
        {"dropped", {{Kind::Drop}}, std::nullopt, kClosed, Ending::ServerEnded},
        {"silence", {}, std::nullopt, kSilent, Ending::DroppedByClient},
        {"20 MiB message", huge_message(), std::nullopt, "Erreur WebSocket : ", Ending::ClosedByClient},
    };
    for (const auto& c : cases) check("rust_plus_test_connection", args, c, "connection_test");
}

TEST_F(RustPlusRequestsTest, ConnectionTestAnswersItsRoundTrip) {
    RustPlusStandin server([](const StandinRequest&) {
        // The delay gives the measured time a known lower bound. A single byte is enough of a
        // reply, as any binary message that is neither empty nor an error counts.
        return StandinScript{{Kind::Wait, {}, 120ms}, {Kind::Binary, "x"}};
    });
    // This command takes its token from the arguments, so nothing is stored first. The plus sign
    // in "+42" is accepted and the server sees 42.
    const auto answer = ok("rust_plus_test_connection",
                           {{"host", "127.0.0.1"}, {"port", server.port()}, {"steamId", "+42"}, {"playerToken", 7}});
    ASSERT_TRUE(answer.is_object());
    EXPECT_EQ(answer.begin().key(), "connected");
    EXPECT_EQ(answer["connected"], true);
    // The lower bound is the server's own delay of 120 ms. The upper one is loose, to leave room
    // for a slow machine.
    EXPECT_GE(answer["ping_ms"].get<std::uint64_t>(), 120u);
    EXPECT_LT(answer["ping_ms"].get<std::uint64_t>(), 1500u);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].player_id, 42u);
    EXPECT_EQ(requests[0].player_token, 7);
}

TEST_F(RustPlusRequestsTest, TeamInfoOutcomes) {
    // Unlike the connection test, this command reads the token from the keyring and refuses to
    // start without one.
    store_token("-123456789");
    const std::string kNoTeam = "Aucune info d'équipe reçue — serveur solo ou token expiré.";
    const std::string kUnexpected = "Réponse inattendue.";
    const std::string kTimeout = "Timeout — serveur ne répond pas.";
    // 1.5 and 2.5 are exact in a float, so they can be compared with the JSON numbers below
    // without rounding.
    const auto team = standin_team_reply(
        11, {{11, "Alice", 1.5F, 2.5F, 3, true, true}, {12, "Bob", -4, 8, 0, false, false, 1700000000}});
    // Steam IDs are expected as strings: one such as 76561198000000001 is above 2^53, where a
    // JavaScript number no longer holds every integer. is_team_leader follows from the ids: the
    // leader is 11, so it is true for Alice (11) and false for Bob (12).
    const json team_json = {{"leader_steam_id", "11"},
                            {"members",
                             {{{"steam_id", "11"},
                               {"name", "Alice"},
                               {"x", 1.5},
                               {"y", 2.5},
                               {"spawn_time", 3},
                               {"is_online", true},
                               {"is_alive", true},
                               {"is_team_leader", true}},
                              {{"steam_id", "12"},
                               {"name", "Bob"},
                               {"x", -4.0},
                               {"y", 8.0},
                               {"spawn_time", 0},
                               {"is_online", false},
                               {"is_alive", false},
                               {"is_team_leader", false}}}}};
    // The empty team needs its length of 4 spelled out, since its last byte is zero and would end
    // a plain C string. That row is a success with leader "0", while a reply without the team
    // field is an error. Text and a ping fail here, although the connection test accepts both.
    const Outcome cases[] = {
        {"team", {{Kind::Binary, team}}, team_json, "", Ending::ClosedByClient},
        {"empty team",
         {{Kind::Binary, std::string("\x0a\x02\x4a\x00", 4)}},
         json{{"leader_steam_id", "0"}, {"members", json::array()}},
         "",
         Ending::ClosedByClient},
        {"no team field",
         {{Kind::Binary, standin_camera_list_reply({"A"})}},
         std::nullopt,
         kNoTeam,
         Ending::ClosedByClient},
        {"refused", {{Kind::Binary, standin_error_reply("no_team")}}, std::nullopt, kNoTeam, Ending::ClosedByClient},
        {"garbage bytes", {{Kind::Binary, "\x0f\xff"}}, std::nullopt, kNoTeam, Ending::ClosedByClient},
        {"text", {{Kind::Text, "{}"}}, std::nullopt, kUnexpected, Ending::DroppedByClient},
        {"ping", {{Kind::Ping}}, std::nullopt, kUnexpected, Ending::DroppedByClient},
        {"close", {{Kind::Close}}, std::nullopt, kUnexpected, Ending::ServerEnded},
        {"dropped", {{Kind::Drop}}, std::nullopt, kTimeout, Ending::ServerEnded},
        {"silence", {}, std::nullopt, kTimeout, Ending::DroppedByClient},
        {"20 MiB message", huge_message(), std::nullopt, "Erreur WebSocket : ", Ending::ClosedByClient},
    };
    for (const auto& c : cases) check("rust_plus_get_team_info", link_args(0), c, "team_info");
}

TEST_F(RustPlusRequestsTest, CameraListOutcomes) {
    store_token("5");
    // Names are trimmed, so " GATE " is answered as "GATE". A first message without a list, even
    // text, a ping or a close, gives an empty list and no error. Only a drop, silence and the
    // oversized message fail.
    const Outcome cases[] = {
        {"list",
         {{Kind::Binary, standin_camera_list_reply({"DOME1", " GATE "})}},
         json{"DOME1", "GATE"},
         "",
         Ending::ClosedByClient},
        {"no list field", {{Kind::Binary, standin_team_reply(1, {})}}, json::array(), "", Ending::ClosedByClient},
        {"text", {{Kind::Text, "x"}}, json::array(), "", Ending::ClosedByClient},
        {"ping", {{Kind::Ping}}, json::array(), "", Ending::ClosedByClient},
        {"close", {{Kind::Close}}, json::array(), "", Ending::ServerEnded},
        {"dropped", {{Kind::Drop}}, std::nullopt, "Connexion fermée par le serveur.", Ending::ServerEnded},
        {"silence", {}, std::nullopt, "Timeout — le serveur ne répond pas à getCameraList.", Ending::DroppedByClient},
        {"20 MiB message", huge_message(), std::nullopt, "Erreur WebSocket : ", Ending::ClosedByClient},
    };
    // The companion has no camera-list request: the list asks with getInfo.
    for (const auto& c : cases) check("rust_plus_get_cameras", link_args(0), c, "connection_test");
}

TEST_F(RustPlusRequestsTest, TheStoredTokenTravelsWithTheRequest) {
    // The lowest signed 32-bit value, kept as text in the keyring, must reach the server as the
    // same number.
    store_token("-2147483648");
    RustPlusStandin server([](const StandinRequest&) {
        // The explicit length keeps the zero byte at the end, which a plain literal would lose.
        return StandinScript{{Kind::Binary, std::string("\x0a\x02\x4a\x00", 4)}};
    });
    ok("rust_plus_get_team_info", link_args(server.port(), "+7"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].player_token, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(requests[0].player_id, 7u);
}

TEST_F(RustPlusRequestsTest, ChecksBeforeConnecting) {
    // Nothing listens on this port, so a check that ran only after connecting would show up as a
    // "WebSocket Rust+ : " error instead of its own text.
    const int refused = free_tcp_port();
    const json test_args = {{"host", "127.0.0.1"}, {"port", refused}, {"playerToken", 1}};
    const std::string kTestSteam = "Steam ID invalide — doit être un entier 64 bits";
    // Spaces on either side, a sign without digits and 2^64 are all refused. A plus sign before
    // digits is valid, as "+42" shows above.
    for (const char* steam : {" 1", "1 ", "abc", "-1", "", "+", "18446744073709551616"}) {
        SCOPED_TRACE(steam);
        auto a = test_args;
        a["steamId"] = steam;
        EXPECT_EQ(err("rust_plus_test_connection", a), kTestSteam);
    }
    // Without a token the token text comes first, whatever the Steam ID.
    EXPECT_EQ(err("rust_plus_get_team_info", link_args(refused, "abc")), "Aucun Player Token pour ce serveur.");
    // The same check as for the team, but each command has its own wording.
    EXPECT_EQ(err("rust_plus_get_cameras", link_args(refused, "abc")),
              "Aucun Player Token pour ce serveur — ajoutez-le d'abord.");
    // With a token stored, the same calls get one step further and fail on the Steam ID, still
    // without connecting.
    store_token("12");
    EXPECT_EQ(err("rust_plus_get_team_info", link_args(refused, "abc")), "Steam ID invalide");
    EXPECT_EQ(err("rust_plus_get_cameras", link_args(refused, " 1")), "Steam ID invalide");

    // Arguments the bridge refuses before the body runs.
    for (const json& port : {json(65536), json(-1), json("28082"), json(1.5)}) {
        auto a = test_args;
        a["steamId"] = kSteamId;
        a["port"] = port;
        const auto r = call("rust_plus_test_connection", a);
        EXPECT_FALSE(r.ok);
        // The exact text is left open. What matters is that the error does not come from a
        // connection attempt.
        EXPECT_FALSE(r.error().starts_with("WebSocket")) << r.error();
    }
    auto big_token = test_args;
    big_token["steamId"] = kSteamId;
    // 2147483648 is one more than a signed 32-bit token can hold, and the LL suffix keeps the
    // literal in a 64-bit type.
    big_token["playerToken"] = 2147483648LL;
    EXPECT_FALSE(call("rust_plus_test_connection", big_token).ok);
}

TEST_F(RustPlusRequestsTest, ConnectionFailures) {
    // Without a token the team and camera commands would stop before connecting, and this test
    // would not reach the failures it is about.
    store_token("12");
    const int refused = free_tcp_port();
    json test_args = {{"host", "127.0.0.1"}, {"port", refused}, {"steamId", kSteamId}, {"playerToken", 1}};
    struct Case {
        const char* command;
        json args;
    };
    // The table copies the arguments, so changing test_args further down does not affect these
    // rows.
    const Case refused_cases[] = {
        {"rust_plus_test_connection", test_args},
        {"rust_plus_get_team_info", link_args(refused)},
        {"rust_plus_get_cameras", link_args(refused)},
    };
    for (const auto& c : refused_cases) {
        SCOPED_TRACE(c.command);
        EXPECT_TRUE(err(c.command, c.args).starts_with("WebSocket Rust+ : ")) << c.command;
    }
    // Port 0 and an IPv6 address without brackets never make a usable address.
    auto port_zero = test_args;
    // Unlike 65536, port 0 is accepted as an argument, so the error comes from the connection step
    // and carries its prefix.
    port_zero["port"] = 0;
    EXPECT_TRUE(err("rust_plus_test_connection", port_zero).starts_with("WebSocket Rust+ : "));
    auto bare_ipv6 = test_args;
    bare_ipv6["host"] = "::1";
    EXPECT_TRUE(err("rust_plus_test_connection", bare_ipv6).starts_with("WebSocket Rust+ : "));

    // A host that takes the connection and never answers the handshake.
    SilentHost silent;
    const std::string url = "ws://127.0.0.1:" + std::to_string(silent.port());
    test_args["port"] = silent.port();
    // The 8 seconds are fixed wording and do not follow the connect limit, which the base fixture
    // shortens to 1500 ms, scaled. The other two commands name only the address.
    EXPECT_EQ(err("rust_plus_test_connection", test_args),
              "Timeout — impossible de joindre " + url + " dans les 8 secondes");
    EXPECT_EQ(err("rust_plus_get_team_info", link_args(silent.port())), "Timeout — impossible de joindre " + url);
    EXPECT_EQ(err("rust_plus_get_cameras", link_args(silent.port())), "Timeout — impossible de joindre " + url);
}

}  // namespace
}  // namespace qzn::test

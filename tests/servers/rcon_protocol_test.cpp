#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "servers/rcon_oneshot.hpp"
#include "servers/rcon_protocol.hpp"
#include "support/rcon_server.hpp"

namespace qzn {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string le32(std::int32_t v) {
    std::string out;
    const auto u = static_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((u >> shift) & 0xFF));
    return out;
}

// A packet laid out by hand: size, id, type, body and the two trailing bytes.
std::string raw_packet(std::int32_t size, std::int32_t id, std::int32_t type, const std::string& body,
                       std::string tail = std::string(2, '\0')) {
    return le32(size) + le32(id) + le32(type) + body + tail;
}

// What a client reads first from a server that writes `bytes` and closes.
RconRead read_from(const std::string& bytes) {
    test::FakeSourceRcon server([&](test::FakeRconPeer& peer) { peer.send_raw(bytes); });
    asio::io_context io;
    rcon::tcp::socket socket(io);
    socket.connect({asio::ip::address_v4::loopback(), static_cast<unsigned short>(server.port())});
    return rcon_read_packet(socket);
}

TEST(RconCodec, EncodesThePacketLayout) {
    const std::string status = rcon_encode_packet(2, 2, "status");
    EXPECT_EQ(status, std::string("\x10\0\0\0\x02\0\0\0\x02\0\0\0status\0\0", 20));
    const std::string empty = rcon_encode_packet(1, 3, "");
    EXPECT_EQ(empty.size(), 14U);
    EXPECT_EQ(empty.substr(0, 4), le32(10));
}

TEST(RconCodec, ReadsPacketsAndRefusesBadSizes) {
    struct Case {
        const char* name;
        std::string bytes;
        RconRead::Kind kind;
        std::string body_or_error;
    };
    const std::string big(4086, 'x');
    const Case cases[] = {
        {"size 10, empty body", raw_packet(10, 5, 0, ""), RconRead::Kind::Packet, ""},
        {"size 4096", raw_packet(4096, 5, 0, big), RconRead::Kind::Packet, big},
        {"size 9", raw_packet(9, 5, 0, "", std::string(1, '\0')), RconRead::Kind::Error, "invalid packet size: 9"},
        {"size 4097", raw_packet(4097, 5, 0, big + "y"), RconRead::Kind::Error, "invalid packet size: 4097"},
        {"size -1", le32(-1), RconRead::Kind::Error, "invalid packet size: -1"},
        {"trailing bytes dropped", raw_packet(12, 5, 0, "ab", "zz"), RconRead::Kind::Packet, "ab"},
        {"invalid UTF-8 replaced",
         raw_packet(13, 5, 0,
                    "a\xFF"
                    "b"),
         RconRead::Kind::Packet,
         "a\xEF\xBF\xBD"
         "b"},
        {"eof in the size", std::string("\x0A\0", 2), RconRead::Kind::Error, "read size: early eof"},
        {"eof in the body", le32(20) + le32(1), RconRead::Kind::Error, "read body: early eof"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RconRead got = read_from(c.bytes);
        ASSERT_EQ(got.kind, c.kind);
        if (c.kind == RconRead::Kind::Packet) {
            EXPECT_EQ(got.packet.id, 5);
            EXPECT_EQ(got.packet.body, c.body_or_error);
        } else {
            EXPECT_EQ(got.error, c.body_or_error);
        }
    }
}

TEST(RconCodec, TimeLimitedReadElapsesOnSilence) {
    test::FakeSourceRcon server([](test::FakeRconPeer& peer) { peer.read(); });
    asio::io_context io;
    rcon::tcp::socket socket(io);
    socket.connect({asio::ip::address_v4::loopback(), static_cast<unsigned short>(server.port())});
    EXPECT_EQ(rcon_read_packet(io, socket, 200ms).kind, RconRead::Kind::Elapsed);
}

TEST(RconCodec, QuakeGamesAndReplies) {
    EXPECT_TRUE(is_quake_rcon_game(std::string(" ETLegacy ")));
    EXPECT_TRUE(is_quake_rcon_game(std::string("OpenArena")));
    EXPECT_TRUE(is_quake_rcon_game(std::string("\tQ3 ")));
    EXPECT_FALSE(is_quake_rcon_game(std::string("quake")));
    EXPECT_FALSE(is_quake_rcon_game(std::string("q3a")));
    EXPECT_FALSE(is_quake_rcon_game(std::string("")));
    EXPECT_FALSE(is_quake_rcon_game(std::nullopt));

    const std::string ff = "\xFF\xFF\xFF\xFF";
    EXPECT_EQ(parse_quake_rcon_reply(ff + "print\nhello"), "hello");
    EXPECT_EQ(parse_quake_rcon_reply("print\n\nx"), "\nx");
    EXPECT_EQ(parse_quake_rcon_reply("printer"), "er");
    EXPECT_EQ(parse_quake_rcon_reply("print\n"), "");
    EXPECT_EQ(parse_quake_rcon_reply(ff), "");
    EXPECT_EQ(parse_quake_rcon_reply("\xFF\xFF\xFFok"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDok");
}

TEST(RconQuake, GathersEveryDatagramUntilSilence) {
    test::FakeQuakeRcon server(
        [](const std::string&) {
            return std::vector<std::string>{"\xFF\xFF\xFF\xFFprint\none ", "\xFF\xFF\xFF\xFFprint\ntwo ",
                                            "\xFF\xFF\xFF\xFFprint\nthree"};
        },
        300ms);
    const auto address = rcon_address("127.0.0.1", server.port());
    const RconReply reply = quake_rcon_exchange(address, "secret", "status");
    ASSERT_TRUE(reply.ok) << reply.text;
    EXPECT_EQ(reply.text, "one two three");
    ASSERT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(server.requests().front(), "\xFF\xFF\xFF\xFFrcon secret status");
}

TEST(RconQuake, SilentServerAnswersEmptyText) {
    test::FakeQuakeRcon server([](const std::string&) { return std::vector<std::string>{}; });
    const RconReply reply = quake_rcon_exchange(rcon_address("127.0.0.1", server.port()), "pw", "status");
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.text, "");
}

TEST(RconQuake, UnresolvableAddressFailsAtConnect) {
    const RconReply reply = quake_rcon_exchange("no-such-host.invalid:27960", "pw", "status");
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.text.starts_with("connexion UDP vers no-such-host.invalid:27960: ")) << reply.text;
}

// The one-shot exchange: its own connection, the authentication, one command.
TEST(RconOneShot, AuthenticatesAndGathersTheReply) {
    struct Case {
        const char* name;
        std::function<void(test::FakeRconPeer&)> script;
        bool ok;
        std::string text;
    };
    const std::string chunk(4086, 'a');
    const Case cases[] = {
        {"type 0 then answer, three packets joined",
         [&](test::FakeRconPeer& peer) {
             test::accept_auth(peer, "pw");
             const auto command = peer.read();
             peer.send(command->id, 0, chunk);
             peer.send(command->id, 0, chunk);
             peer.send(command->id, 0, std::string(100, 'b'));
         },
         true, chunk + chunk + std::string(100, 'b')},
        {"refused with id -1",
         [](test::FakeRconPeer& peer) {
             peer.read();
             peer.send(-1, 2, "");
         },
         false, "authentification RCON refusée — mot de passe incorrect"},
        {"type 0 then id 7 accepted",
         [](test::FakeRconPeer& peer) {
             peer.read();
             peer.send(0, 0, "");
             peer.send(7, 0, "");
             peer.read();
             peer.send(2, 0, "ok");
         },
         true, "ok"},
        {"reply then close",
         [](test::FakeRconPeer& peer) {
             test::accept_auth(peer, "pw");
             peer.read();
             peer.send(2, 0, "bye");
             peer.close();
         },
         true, "bye"},
        {"close without reply",
         [](test::FakeRconPeer& peer) {
             test::accept_auth(peer, "pw");
             peer.read();
             peer.close();
         },
         false, "read size: early eof"},
        {"empty bodies then close",
         [](test::FakeRconPeer& peer) {
             test::accept_auth(peer, "pw");
             peer.read();
             peer.send(2, 0, "");
             peer.close();
         },
         false, "read size: early eof"},
        {"silent after the command",
         [](test::FakeRconPeer& peer) {
             test::accept_auth(peer, "pw");
             peer.read();
             peer.read();
         },
         true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeSourceRcon server(c.script);
        const RconReply reply =
            rcon_exec_once("minecraft", "127.0.0.1", static_cast<std::uint16_t>(server.port()), "pw", "list");
        EXPECT_EQ(reply.ok, c.ok);
        EXPECT_EQ(reply.text, c.text);
    }
}

TEST(RconOneShot, QuakeDialectNeedsAPasswordAndConnectFailuresAreNamed) {
    test::FakeQuakeRcon quake([](const std::string&) { return std::vector<std::string>{"x"}; });
    const RconReply no_password = rcon_exec_once("openarena", "127.0.0.1", quake.port(), "", "status");
    EXPECT_FALSE(no_password.ok);
    EXPECT_EQ(no_password.text, "Mot de passe RCON requis pour ETLegacy.");
    EXPECT_TRUE(quake.requests().empty());
    const RconReply udp = rcon_exec_once("ETLegacy ", "127.0.0.1", quake.port(), "pw", "status");
    EXPECT_TRUE(udp.ok);
    EXPECT_EQ(udp.text, "x");

    // A port nobody listens on: the socket was bound, closed, and stays free.
    asio::io_context io;
    rcon::tcp::acceptor probe(io, {asio::ip::address_v4::loopback(), 0});
    const auto closed_port = probe.local_endpoint().port();
    probe.close();
    const RconReply refused = rcon_exec_once("rust", "127.0.0.1", closed_port, "pw", "serverinfo");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text,
              fmt::format("Connexion TCP impossible vers 127.0.0.1:{} : Connection refused", closed_port));
}

}  // namespace
}  // namespace qzn

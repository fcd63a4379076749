#include <gtest/gtest.h>

#include <fmt/format.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>

#include "platform/credentials.hpp"
#include "support/call.hpp"
#include "servers/rcon_protocol.hpp"
#include "support/rcon_server.hpp"

namespace qzn {
namespace {

constexpr std::string_view kService = "qu3nzo-rcon";

class RconSessionsTest : public test::BackendTest {
protected:
    // A console server id with its stored password (none when empty).
    std::string server_id(const std::string& password) {
        static std::atomic<int> next{0};
        const auto id = fmt::format("rcon-test-{}-{}", ::getpid(), next++);
        if (!password.empty()) platform::set_secret(kService, id, password);
        ids_.push_back(id);
        return id;
    }
    void TearDown() override {
        for (const auto& id : ids_) platform::delete_secret(kService, id);
        test::BackendTest::TearDown();
    }
    json connect_args(const std::string& id, int port, json game = nullptr) {
        return {{"serverId", id}, {"host", "127.0.0.1"}, {"port", port}, {"game", game}};
    }
    std::vector<std::string> ids_;
};

// Authentication answers as Source servers send them, and what the command
// packets gather.
TEST_F(RconSessionsTest, SourceAuthenticationTable) {
    struct Case {
        const char* name;
        std::string password;
        std::function<void(test::FakeRconPeer&)> script;
        std::string error;  // "" connects
    };
    const Case cases[] = {
        {"type 0 then the answer", "pw", [](test::FakeRconPeer& p) { test::accept_auth(p, "pw"); }, ""},
        {"the answer alone", "pw",
         [](test::FakeRconPeer& p) {
             p.read();
             p.send(1, 2, "");
         },
         ""},
        {"id 7 accepted", "pw",
         [](test::FakeRconPeer& p) {
             p.read();
             p.send(7, 2, "");
         },
         ""},
        {"id -1 refused", "bad", [](test::FakeRconPeer& p) { test::accept_auth(p, "pw"); },
         "authentification RCON refusée — mot de passe incorrect"},
        {"closed at once", "pw", [](test::FakeRconPeer&) {}, "read size: early eof"},
        {"empty password sends an empty body", "", [](test::FakeRconPeer& p) { test::accept_auth(p, ""); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeSourceRcon server([&](test::FakeRconPeer& p) {
            c.script(p);
            p.read();  // holds the connection until the client goes
        });
        const auto id = server_id(c.password);
        const auto result = call("rcon_connect", connect_args(id, server.port(), "minecraft"));
        if (c.error.empty()) {
            ASSERT_TRUE(result.ok) << result.error();
            EXPECT_EQ(result.value["connected"], true);
            EXPECT_TRUE(result.value["ping_ms"].is_number_unsigned());
            EXPECT_EQ(ok("rcon_is_connected", {{"serverId", id}}), true);
            ASSERT_FALSE(server.packets().empty());
            EXPECT_EQ(server.packets().front().type, 3);
            EXPECT_EQ(server.packets().front().body, c.password);
        } else {
            ASSERT_FALSE(result.ok);
            EXPECT_EQ(result.error(), c.error);
            EXPECT_EQ(ok("rcon_is_connected", {{"serverId", id}}), false);
        }
        ok("rcon_disconnect", {{"serverId", id}});
    }
}

TEST_F(RconSessionsTest, CommandsGatherPacketsAndCarryLateRepliesOver) {
    std::mutex mutex;
    std::condition_variable cv;
    bool release_late = false;
    test::FakeSourceRcon server([&](test::FakeRconPeer& p) {
        test::accept_auth(p, "pw");
        // First command: three packets.
        auto first = p.read();
        if (!first) return;
        p.send(first->id, 0, "a");
        p.send(first->id, 0, "b");
        p.send(first->id, 0, "c");
        // Second command: answered only after the client stopped waiting.
        auto second = p.read();
        if (!second) return;
        {
            std::unique_lock lock(mutex);
            cv.wait(lock, [&] { return release_late; });
        }
        p.send(second->id, 0, "late");
        // Third command: its own answer follows the late one.
        auto third = p.read();
        if (!third) return;
        p.send(third->id, 0, "+now");
        p.read();
    });
    const auto id = server_id("pw");
    ok("rcon_connect", connect_args(id, server.port()));
    EXPECT_EQ(ok("rcon_send", {{"serverId", id}, {"command", "status"}}), "abc");
    EXPECT_EQ(ok("rcon_send", {{"serverId", id}, {"command", "slow"}}), "");
    {
        std::lock_guard lock(mutex);
        release_late = true;
    }
    cv.notify_all();
    EXPECT_EQ(ok("rcon_send", {{"serverId", id}, {"command", ""}}), "late+now");
    const auto packets = server.packets();
    ASSERT_EQ(packets.size(), 4U);
    EXPECT_EQ(packets[1].id, 2);
    EXPECT_EQ(packets[1].type, 2);
    EXPECT_EQ(packets[1].body, "status");
    EXPECT_EQ(packets[3].body, "");

    ok("rcon_disconnect", {{"serverId", id}});
    EXPECT_EQ(ok("rcon_is_connected", {{"serverId", id}}), false);
    EXPECT_EQ(err("rcon_send", {{"serverId", id}, {"command", "status"}}),
              "serveur non connecté — utilise rcon_connect d'abord");
    EXPECT_TRUE(ok("rcon_disconnect", {{"serverId", id}}).is_null());
}

// A reply packet larger than the protocol allows (as a server that sends
// 4,096 bytes of body in one packet does) leaves the rest of it in the
// stream: the session ends there, instead of every later command reading the
// leftovers, and a new connect works again.
TEST_F(RconSessionsTest, AReplyThatBreaksTheFramingEndsTheSession) {
    std::atomic<int> connection{0};
    test::FakeSourceRcon server([&](test::FakeRconPeer& p) {
        const int n = ++connection;
        test::accept_auth(p, "pw");
        // The oversized packet: 4,096 bytes of body, declared size 4,106.
        const std::string oversized = rcon_encode_packet(2, 0, std::string(4096, 'x'));
        while (auto command = p.read()) {
            if (n == 1) {
                p.send(2, 0, "a");
                p.send_raw(oversized);
            } else if (n == 2) {
                p.send_raw(oversized);
            } else {
                p.send(2, 0, "fine");
            }
        }
    });
    const auto id = server_id("pw");
    const json send = {{"serverId", id}, {"command", "list"}};
    // What came before the broken packet is the answer; the session ends.
    ok("rcon_connect", connect_args(id, server.port()));
    EXPECT_EQ(ok("rcon_send", send), "a");
    EXPECT_EQ(ok("rcon_is_connected", {{"serverId", id}}), false);
    EXPECT_EQ(err("rcon_send", send), "serveur non connecté — utilise rcon_connect d'abord");
    // Nothing came before it: the answer is the framing error.
    ok("rcon_connect", connect_args(id, server.port()));
    EXPECT_EQ(err("rcon_send", send), "invalid packet size: 4106");
    EXPECT_EQ(ok("rcon_is_connected", {{"serverId", id}}), false);
    ok("rcon_connect", connect_args(id, server.port()));
    EXPECT_EQ(ok("rcon_send", send), "fine");
    EXPECT_EQ(ok("rcon_send", send), "fine");
    EXPECT_EQ(ok("rcon_is_connected", {{"serverId", id}}), true);
    ok("rcon_disconnect", {{"serverId", id}});
}

TEST_F(RconSessionsTest, ASecondConnectReplacesTheFirst) {
    test::FakeSourceRcon first([](test::FakeRconPeer& p) {
        test::accept_auth(p, "pw");
        while (p.read()) p.send(2, 0, "first");
    });
    test::FakeSourceRcon second([](test::FakeRconPeer& p) {
        test::accept_auth(p, "pw");
        while (p.read()) p.send(2, 0, "second");
    });
    const auto id = server_id("pw");
    ok("rcon_connect", connect_args(id, first.port()));
    ok("rcon_connect", connect_args(id, second.port()));
    EXPECT_EQ(ok("rcon_is_connected", {{"serverId", id}}), true);
    EXPECT_EQ(ok("rcon_send", {{"serverId", id}, {"command", "x"}}), "second");
    // A failed connect leaves the session in place.
    EXPECT_FALSE(call("rcon_connect", connect_args(id, first.port() == 1 ? 2 : 1)).ok);
    EXPECT_EQ(ok("rcon_send", {{"serverId", id}, {"command", "x"}}), "second");
    ok("rcon_disconnect", {{"serverId", id}});
}

TEST_F(RconSessionsTest, RefusedConnectionExplainsWhatToCheck) {
    boost::asio::io_context io;
    rcon::tcp::acceptor probe(io, {boost::asio::ip::address_v4::loopback(), 0});
    const int port = probe.local_endpoint().port();
    probe.close();
    const auto id = server_id("pw");
    const auto text = err("rcon_connect", connect_args(id, port));
    EXPECT_TRUE(text.starts_with(fmt::format("Connexion refusée par 127.0.0.1:{} : le port est joignable", port)))
        << text;
    EXPECT_NE(text.find(fmt::format("`+rcon.web 1 +rcon.port {}`", port)), std::string::npos);
    EXPECT_NE(err("rcon_connect", connect_args(id, 70000)).find("`port`"), std::string::npos);
}

TEST_F(RconSessionsTest, QuakeDialect) {
    test::FakeQuakeRcon server([](const std::string& request) {
        if (request.find("rcon good ") != std::string::npos) {
            return std::vector<std::string>{"\xFF\xFF\xFF\xFFprint\nmap: oasis\n"};
        }
        if (request.find("rcon silent ") != std::string::npos) return std::vector<std::string>{};
        return std::vector<std::string>{"\xFF\xFF\xFF\xFFprint\nBad rconpassword.\n"};
    });
    const auto address = fmt::format("127.0.0.1:{}", server.port());

    const auto none = server_id("");
    EXPECT_EQ(err("rcon_connect", connect_args(none, server.port(), "etlegacy")),
              "Mot de passe RCON requis pour ETLegacy. Définis `rconpassword` dans la config du serveur, puis "
              "renseigne-le ici.");
    EXPECT_TRUE(server.requests().empty());

    EXPECT_EQ(err("rcon_connect", connect_args(server_id("wrong"), server.port(), "openarena")),
              "Mot de passe RCON incorrect (le serveur a répondu « Bad rconpassword »).");
    EXPECT_EQ(err("rcon_connect", connect_args(server_id("silent"), server.port(), "et")),
              fmt::format("Aucune réponse de {}. Vérifie que le serveur ETLegacy tourne, que le port jeu/UDP est "
                          "ouvert (port-forwarding / firewall), et que tu vises bien le port jeu (souvent 27960).",
                          address));

    const auto good = server_id("good");
    const auto connected = ok("rcon_connect", connect_args(good, server.port(), " Q3 "));
    EXPECT_GE(connected["ping_ms"].get<std::uint64_t>(), 800U);
    EXPECT_EQ(server.requests().back(), "\xFF\xFF\xFF\xFFrcon good status");
    EXPECT_EQ(ok("rcon_send", {{"serverId", good}, {"command", "map_restart"}}), "map: oasis\n");
    EXPECT_EQ(server.requests().back(), "\xFF\xFF\xFF\xFFrcon good map_restart");
    ok("rcon_disconnect", {{"serverId", good}});
}

}  // namespace
}  // namespace qzn

/*
 * Checks stream_same_server_user_ids, which narrows a list of user ids to those found on the
 * caller's game servers. A user qualifies by a party with the same RCON host, or by appearing in
 * the player list that one of the caller's consoles returns. The first test writes hosts straight
 * into the table, so only the comparison is at work; the other two register a scripted fake
 * console and let the command query it.
 */
#include <gtest/gtest.h>

#include <string>

#include "community_support.hpp"
#include "servers/party_rcon_config.hpp"
#include "support/rcon_server.hpp"

namespace qzn {
namespace {

// Adding an account number gives the 64-bit Steam id, so kSteamBase + 1 is the account written
// [U:1:1] in a status reply.
constexpr std::int64_t kSteamBase = 76561197960265728LL;

// A Source server answering "status" with `reply`.
test::FakeSourceRcon::Script status_reply(std::string reply) {
    return [reply](test::FakeRconPeer& p) {
        if (!test::accept_auth(p, "pw")) return;
        // The reply repeats the request's id, by which an RCON client pairs an answer with its
        // command.
        if (auto command = p.read(); command && command->body == "status") p.send(command->id, 0, reply);
        p.read();
    };
}

class StreamSameServerTest : public test::CommunityTest {
protected:
    void SetUp() override {
        CommunityTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        // The table must exist before the DELETE, which keeps hosts of an earlier test from
        // matching.
        ensure_party_rcon_table(ctx);
        sql("DELETE FROM party_rcon_configs");
        me = user("moi");
    }
    // A running party of `members` whose RCON host is `rcon_host` (stored
    // straight in the table: no password, no console is asked for it).
    std::int64_t party_on(const std::string& rcon_host, std::vector<std::int32_t> members,
                          const std::string& game = "rust", int port = 27015, const std::string& status = "open") {
        // Each call makes a new party, so two calls with one host share only that host, not the
        // party.
        const auto id = server_party();
        exec("UPDATE group_parties SET status = ? WHERE id = ?", status, id);
        for (const auto who : members) join(id, who);
        exec(
            "INSERT INTO party_rcon_configs (party_id, game, host, port, password_keychain_key) VALUES (?, ?, ?, ?, "
            "?)",
            id, game, rcon_host, port, "party-rcon-" + std::to_string(id));
        return id;
    }
    json same(json ids) { return ok("stream_same_server_user_ids", args(me, {{"userIds", std::move(ids)}})); }
    std::int32_t me = 0;
};

// The caller's host has blanks and capitals and the friend's another port, so a match needs
// trimming, lower-casing and no port.
TEST_F(StreamSameServerTest, HostsAreComparedNormalisedWithoutPorts) {
    const auto friend_ = user("ami");
    const auto ended = user("fini");
    const auto blank = user("vide");
    const auto elsewhere = user("ailleurs");
    EXPECT_EQ(same({friend_}), json::array());  // the caller is in no party yet
    party_on(" Game.Example.TEST ", {me});
    party_on("game.example.test", {friend_}, "rust", 27016);
    party_on("game.example.test", {ended}, "rust", 27015, "ended");
    party_on("   ", {blank});
    party_on("other.example.test", {elsewhere});

    struct Case {
        const char* name;
        json ids;
        json expected;
    };
    const Case cases[] = {
        {"empty list", json::array(), json::array()},
        {"only the caller", {me}, json::array()},
        {"one server, two ports", {friend_}, {friend_}},
        {"repeated ids once", {friend_, me, friend_, ended, blank, elsewhere}, {friend_}},
        {"unknown user", {987654}, json::array()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(same(c.ids), c.expected);
    }
    EXPECT_EQ(err("stream_same_server_user_ids", {{"token", "nope"}, {"userIds", {friend_}}}),
              "Session expirée, reconnecte-toi");
    // rfind at position 0 gives 0 only for a prefix, so the detail after it stays open.
    EXPECT_EQ(err("stream_same_server_user_ids", args(me, {{"userIds", {"1"}}})).rfind("invalid args `userIds`", 0),
              0u);
}

// Zed matches steamer by Steam id, "  BOB " matches bob by name, and "carlito" matches carl by
// nickname.
TEST_F(StreamSameServerTest, PlayersListedByTheCallersServers) {
    const auto by_steam = user("steamer");
    const auto by_name = user("bob");
    const auto by_nick = user("carl");
    const auto blank_nick = user("nobody");
    const auto host_and_player = user("both");
    const auto stranger = user("stranger");
    exec("UPDATE users SET nickname = ' Carlito ' WHERE id = ?", by_nick);
    // Faces the empty player name in the reply: two empty names must not match.
    exec("UPDATE users SET nickname = '' WHERE id = ?", blank_nick);
    exec("INSERT INTO user_profiles (user_id, steam_username) VALUES (?, ?)", by_steam, std::to_string(kSteamBase + 1));
    test::FakeSourceRcon server(status_reply(
        "# userid name uniqueid\n# 2 \"Zed\" [U:1:1] 01:00\n# 3 \"  BOB \" BOT\n# 4 \"carlito\" BOT\n# 5 \"both\" "
        "BOT\n# 6 \"\" BOT\n"));
    const auto console = server_party();
    join(console, me);
    ok("party_rcon_config_set", args(host, {{"partyId", console},
                                            {"game", "cs2"},
                                            {"host", "127.0.0.1"},
                                            {"port", server.port()},
                                            {"password", "pw"}}));
    // A second host of the caller's, shared with one viewer, and a console
    // whose port is out of range (asked for nothing, and no failure).
    party_on("lan.example.test", {me});
    // Matches twice, by host and by the listed name "both", yet must appear once.
    party_on("lan.example.test", {host_and_player});
    party_on("bad-port.example.test", {me}, "cs2", 70000);

    // Seven ids go in and four come out: by_name is repeated, while stranger and blank_nick match
    // nothing.
    EXPECT_EQ(same({stranger, by_name, by_steam, host_and_player, blank_nick, by_nick, by_name}),
              json({host_and_player, by_steam, by_name, by_nick}));  // then in the database's order
    EXPECT_GE(server.connections(), 1);
}

// The reply carries no Steam ids, so a steam_username equal to the listed "steve" must not count.
TEST_F(StreamSameServerTest, MinecraftListsNamesOnly) {
    const auto by_steam = user("steve_steam");
    const auto by_name = user("alex");
    exec("INSERT INTO user_profiles (user_id, steam_username) VALUES (?, 'steve')", by_steam);
    test::FakeSourceRcon server([](test::FakeRconPeer& p) {
        if (!test::accept_auth(p, "pw")) return;
        // Answering only "list" also proves which command is sent for this game.
        if (auto command = p.read(); command && command->body == "list")
            p.send(command->id, 0, "There are 2 of a max of 20 players online: steve, Alex");
        p.read();
    });
    const auto console = server_party();
    join(console, me);
    ok("party_rcon_config_set", args(host, {{"partyId", console},
                                            {"game", "minecraft"},
                                            {"host", "127.0.0.1"},
                                            {"port", server.port()},
                                            {"password", "pw"}}));
    EXPECT_EQ(same({by_steam, by_name}), json({by_name}));
}

}  // namespace
}  // namespace qzn

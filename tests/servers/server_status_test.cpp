#include <gtest/gtest.h>

#include "servers/server_status.hpp"

namespace qzn {
namespace {

using Status = ParsedServerStatus;

TEST(ServerStatusParse, StatusByGame) {
    struct Case {
        const char* name;
        const char* game;
        std::string reply;
        std::optional<std::int32_t> players, max_players;
        std::optional<std::string> map, hostname;
    };
    const Case cases[] = {
        {"rust json", "rust", R"( {"Players":7,"MaxPlayers":50,"Map":"Procedural","Hostname":"R","X":1} )", 7, 50,
         "Procedural", "R"},
        {"rust not json", "rust", "players: 7", {}, {}, {}, {}},
        {"rust array", "rust", "[1,2]", {}, {}, {}, {}},
        {"rust fraction", "rust", R"({"Players":7.0,"MaxPlayers":"50"})", {}, {}, {}, {}},
        {"Rust is the status form", "Rust", R"({"Players":7})", {}, {}, {}, {}},
        {"minecraft", "minecraft", "There are 3 of a max of 20 players online: a, b, c", 3, 20, {}, {}},
        {"minecraft capitals", "minecraft", "THERE ARE 3 OF A MAX OF 20 PLAYERS", 3, 20, {}, {}},
        {"minecraft without the phrase", "minecraft", "3 / 20", {}, {}, {}, {}},
        {"palworld two rows", "palworld", "name,playeruid,steamid\na,1,765\n\nb,2,766\n", 2, {}, {}, {}},
        {"palworld header only, capitals", "palworld", "NAME,PLAYERUID,STEAMID\r\n", 0, {}, {}, {}},
        {"palworld empty", "palworld", "", 0, {}, {}, {}},
        {"source status", "cs2",
         "hostname: My Server\nmap     : de_dust2 at: 0 x, 0 y, 0 z\nplayers : 2 humans, 0 bots (20/0 max) (not "
         "hibernating)\n",
         2, 20, "de_dust2", "My Server"},
        {"brackets without digits", "cs2", "players : 2 humans, 0 bots (none) 16", 2, 16, {}, {}},
        {"single number", "cs2", "players: 5", 5, 5, {}, {}},
        {"HOSTNAME in capitals", "cs2", "HOSTNAME: Big", {}, {}, {}, "Big"},
        {"hostname without colon", "cs2", "hostname Big", {}, {}, {}, {}},
        {"later players line keeps the maximum", "cs2", "players: 2 (16 max)\nplayers: 3", 3, 16, {}, {}},
        {"overflowing digits count 0",
         "cs2",
         "players: 99999999999999999999 (000000000000000000007 max)",
         0,
         7,
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Status got = parse_rcon_status(c.game, c.reply);
        EXPECT_EQ(got.players, c.players);
        EXPECT_EQ(got.max_players, c.max_players);
        EXPECT_EQ(got.map, c.map);
        EXPECT_EQ(got.hostname, c.hostname);
    }
}

TEST(ServerStatusParse, PlayersByGame) {
    const auto base = kSteamId64Base;
    struct Case {
        const char* name;
        const char* game;
        std::string reply;
        std::vector<std::pair<std::string, std::optional<std::string>>> players;
    };
    const Case cases[] = {
        {"rust sends nothing", "rust", "# \"a\" [U:1:1]", {}},
        {"source ids",
         "cs2",
         "# userid name uniqueid\n# 2 \"Alice\" [U:1:1] 01:00\n# 3 \"Bob\" STEAM_0:1:2 active\n#4 \"Carl\" BOT\n# 5 "
         "\"  \" [U:1:9]\nnot a player \"x\"",
         {{"Alice", std::to_string(base + 1)}, {"Bob", std::to_string(base + 5)}, {"Carl", std::nullopt}}},
        {"palworld",
         "palworld",
         "name,playeruid,steamid\nAlice,123,76561198000000001\nBob,4,abc\n,5,76561198000000002\n",
         {{"Alice", "76561198000000001"}, {"Bob", std::nullopt}}},
        {"minecraft",
         "minecraft",
         "There are 2 of a max of 20 players Online: Steve, alex",
         {{"Steve", {}}, {"alex", {}}}},
        {"minecraft nobody", "minecraft", "There are 0 of a max of 20 players online:   ", {}},
        {"minecraft without colon", "minecraft", "nobody", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = parse_rcon_players(c.game, c.reply);
        ASSERT_EQ(got.size(), c.players.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.players[i].first);
            EXPECT_EQ(got[i].steam_id, c.players[i].second);
        }
    }
}

TEST(ServerStatusParse, HelpersAndJson) {
    EXPECT_EQ(value_after_colon("map: a:b "), "a:b");
    EXPECT_EQ(value_after_colon("map:   "), std::nullopt);
    EXPECT_EQ(value_after_colon("map"), std::nullopt);
    EXPECT_EQ(digit_runs("a-12b3٣4"), (std::vector<std::int64_t>{12, 3, 4}));
    EXPECT_EQ(rcon_status_command("Minecraft"), "status");
    EXPECT_EQ(rcon_status_command("palworld"), "ShowPlayers");
    EXPECT_EQ(server_live_status_json(ServerLiveStatus{"rcon", false, {}, {}, {}, {}}).dump(),
              R"({"kind":"rcon","online":false,"player_count":null,"max_players":null,"map":null,"hostname":null})");
}

}  // namespace
}  // namespace qzn

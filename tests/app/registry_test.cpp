#include <gtest/gtest.h>

#include <set>

#include "app/registry.hpp"

namespace qzn {
namespace {

TEST(Registry, HoldsEveryCommandOnce) {
    std::set<std::string_view> names;
    std::size_t sync = 0;
    for (const auto& e : kRegistry) {
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
        EXPECT_GE(e.name.size(), 5u);
        EXPECT_LE(e.name.size(), 36u);
        for (char c : e.name) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') << e.name;
        EXPECT_FALSE(subsystem_name(e.owner).empty()) << e.name;
        sync += e.kind == CommandKind::Sync;
    }
    EXPECT_EQ(kCommandCount, 923u);
    EXPECT_EQ(sync, 65u);
}

TEST(Registry, EverySubsystemBelongsToOneArea) {
    const std::pair<int, std::string_view> cases[] = {
        {1, "app"},        {2, "accounts"}, {3, "schema"},   {4, "app"},          {5, "social"},
        {7, "social"},     {8, "groups"},   {12, "groups"},  {13, "social"},      {14, "accounts"},
        {15, "parties"},   {17, "parties"}, {18, "servers"}, {21, "servers"},     {22, "streaming"},
        {24, "streaming"}, {25, "social"},  {26, "social"},  {27, "competition"}, {30, "competition"},
        {31, "games"},     {38, "games"},   {39, "market"},  {40, "market"},      {41, "staff"},
        {44, "staff"},     {45, "tools"},   {46, "tools"},   {47, "ai"},          {0, ""},
        {48, ""},          {-1, ""},
    };
    for (const auto& [number, area] : cases) EXPECT_EQ(subsystem_area(number), area) << number;
    for (const auto& e : kRegistry) EXPECT_FALSE(subsystem_area(e.owner).empty()) << e.name;
}

TEST(Registry, EveryNameFindsItself) {
    for (std::size_t i = 0; i < kCommandCount; ++i) EXPECT_EQ(find_command(kRegistry[i].name), static_cast<int>(i));
}

TEST(Registry, LookupIsExact) {
    const std::string too_long(37, 'a');
    for (std::string_view name : std::initializer_list<std::string_view>{
             "Greet", "GREET", "gree", "greet ", " greet", "greets", "greet_x", "APP_QUIT", "",
             std::string_view(too_long), "plugin:greet", std::string_view("greet\0", 6)}) {
        EXPECT_EQ(find_command(name), -1) << "[" << name << "]";
    }
}

TEST(Registry, NamesThatBeginLongerNamesFindOnlyThemselves) {
    const std::pair<std::string_view, std::string_view> pairs[] = {
        {"ai_chat", "ai_chat_stream"},
        {"posts_feed", "posts_feed_channel"},
        {"profile_save", "profile_save_games"},
        {"tac2d_join", "tac2d_join_random"},
    };
    for (auto [short_name, long_name] : pairs) {
        const int a = find_command(short_name), b = find_command(long_name);
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        EXPECT_NE(a, b);
        EXPECT_EQ(kRegistry[a].name, short_name);
        EXPECT_EQ(kRegistry[b].name, long_name);
    }
}

TEST(Registry, KindsAndOwnersOfKnownCommands) {
    struct Case {
        std::string_view name;
        CommandKind kind;
        int owner;
    } cases[] = {
        {"greet", CommandKind::Sync, 1},
        {"app_env", CommandKind::Sync, 1},
        {"ws_status", CommandKind::Async, 1},
        {"auth_login", CommandKind::Async, 2},
        {"revshare_estimate", CommandKind::Sync, 39},
        {"party_share_inject_relaunch_elevated", CommandKind::Sync, 21},
        {"party_share_kill_switch_set_shortcut", CommandKind::Sync, 1},
        {"system_idle_seconds", CommandKind::Sync, 7},
    };
    for (const auto& c : cases) {
        const int i = find_command(c.name);
        ASSERT_GE(i, 0) << c.name;
        EXPECT_EQ(kRegistry[i].kind, c.kind) << c.name;
        EXPECT_EQ(kRegistry[i].owner, c.owner) << c.name;
    }
}

}  // namespace
}  // namespace qzn

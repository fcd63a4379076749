#include "app/registry.hpp"

namespace qzn {

static_assert(find_command("greet") >= 0);
static_assert(find_command("Greet") < 0);
static_assert(find_command("party_share_inject_relaunch_elevated") >= 0);

std::string_view subsystem_name(int number) {
    static constexpr std::string_view kNames[] = {
        "",
        "Application shell and command dispatch",
        "Sessions, accounts and roles",
        "Database schema and environments",
        "Application context and configuration",
        "Profiles and discovery",
        "Posts, stories and feeds",
        "Friends, relations and presence",
        "Groups",
        "Group membership and moderation",
        "Official groups, game groups and recruiting",
        "Group channels and roles",
        "Group events, voice and forum",
        "Direct messages, calls and link previews",
        "Account security and privacy",
        "Parties",
        "Party chat, roles and voice",
        "Looking for group",
        "Game-server control",
        "Server hosting",
        "Private networking and relay",
        "Remote play",
        "Streaming and capture",
        "Stream community",
        "Video channels, watch parties and highlights",
        "Articles and journals",
        "Media upload and storage",
        "Matchmaking",
        "Match votes, reports and statistics",
        "Tournaments and leagues",
        "Quests",
        "Mini-game framework and quiz",
        "Tactical shooter mini-game",
        "Bomb-maze mini-game",
        "Rush mini-game",
        "Racing mini-game",
        "Drawing mini-game",
        "Board-game mini-game",
        "Football-manager mini-game",
        "Advertising",
        "Sponsorship offers and gems",
        "Moderation",
        "Anti-bot defence",
        "Administration",
        "Support tickets and bug reports",
        "Game library, mods and editor",
        "Game companions",
        "AI assistants and translation",
    };
    if (number < 0 || number >= static_cast<int>(std::size(kNames))) return "";
    return kNames[number];
}

std::string_view subsystem_area(int number) {
    struct Range {
        int first;
        int last;
        std::string_view area;
    };
    static constexpr Range kAreas[] = {
        {1, 1, "app"},         {2, 2, "accounts"}, {3, 3, "schema"},        {4, 4, "app"},       {5, 7, "social"},
        {8, 12, "groups"},     {13, 13, "social"}, {14, 14, "accounts"},    {15, 17, "parties"}, {18, 21, "servers"},
        {22, 24, "streaming"}, {25, 26, "social"}, {27, 30, "competition"}, {31, 38, "games"},   {39, 40, "market"},
        {41, 44, "staff"},     {45, 46, "tools"},  {47, 47, "ai"},
    };
    for (const auto& range : kAreas) {
        if (number >= range.first && number <= range.last) return range.area;
    }
    return "";
}

}  // namespace qzn

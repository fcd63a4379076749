#pragma once
// The games and Steam accounts installed on this machine, read from the
// launchers' own files (Steam, the Epic Games launcher, the Riot client, GOG
// Galaxy) without starting them or going online; the scan that records the
// games in the signed-in user's library; and the reading of a typed Steam
// handle as a SteamID64.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

struct InstalledGame {
    std::string provider;
    std::string app_id;
    std::string name;
    std::string install_path;
};
constexpr std::string_view record_name(const InstalledGame*) {
    return "InstalledGame";
}
template <typename V, typename R>
requires same_record<R, InstalledGame>
void visit(V& v, R& r) {
    v.field("provider", r.provider);
    v.field("app_id", r.app_id);
    v.field("name", r.name);
    v.field("install_path", r.install_path);
}

struct GameAccount {
    std::string provider;
    std::string account_id;
    std::string display_name;
    bool most_recent = false;
};
constexpr std::string_view record_name(const GameAccount*) {
    return "GameAccount";
}
template <typename V, typename R>
requires same_record<R, GameAccount>
void visit(V& v, R& r) {
    v.field("provider", r.provider);
    v.field("account_id", r.account_id);
    v.field("display_name", r.display_name);
    v.field("most_recent", r.most_recent);
}

// Every launcher's games: Steam, then Epic, Riot and GOG, each list sorted by
// app id with its repeats removed. Never fails.
std::vector<InstalledGame> collect_installed_games();
// The Steam accounts remembered on this machine, the last one used first.
std::vector<GameAccount> collect_game_accounts();

std::optional<std::filesystem::path> find_steam_root();
std::vector<InstalledGame> read_steam_library(const std::filesystem::path& library);
std::optional<std::string> vdf_line_value(std::string_view line, std::string_view key);
std::optional<std::string> vdf_find_value(std::string_view text, std::string_view key);

// A typed handle: a ready SteamID64, or a vanity name to look up.
struct SteamInput {
    std::optional<std::string> steam_id64;
    std::string vanity;
};
SteamInput parse_steam_input(std::string_view handle);
std::optional<std::string> extract_steam_id64(std::string_view page);

const ModuleDescriptor& games_scan_module();

}  // namespace qzn

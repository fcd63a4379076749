/*
 * Tells the running game by matching each process's lower-cased name against a fixed table, with
 * separate rules for Minecraft, whose Java process has a generic name. find_running_game takes a
 * fresh process list and asks game_of_process about one entry after another until one matches. The
 * command and running_game_value both go through it, so they follow the same rules. Nothing is
 * cached between calls.
 */
#include "parties/running_game.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "core/binding.hpp"
#include "core/text.hpp"
#include "platform/process_list.hpp"

namespace qzn {

namespace {

// Searched in this order; the first row that lists a process's name wins.
const KnownGame kKnownGames[] = {
    {"cs2", {"cs2.exe", "cs2"}},
    {"csgo", {"csgo.exe", "csgo"}},
    {"rocket-league", {"rocketleague.exe", "rocketleague"}},
    {"league-of-legends", {"leagueclient.exe", "league of legends.exe", "leagueclientux.exe"}},
    {"valorant", {"valorant.exe", "valorant-win64-shipping.exe"}},
    {"apex-legends", {"r5apex.exe", "r5apex_dx12.exe"}},
    {"fortnite", {"fortniteclient-win64-shipping.exe", "fortniteclient-win64-shipping_easyanticheat_eos.exe"}},
    {"gta-v", {"gta5.exe", "gtavlauncher.exe", "gta-v.exe"}},
    {"dota2", {"dota2.exe", "dota2"}},
    {"overwatch", {"overwatch.exe"}},
    {"wow", {"wow.exe", "wowclassic.exe", "world of warcraft.exe"}},
    {"rust", {"rustclient.exe"}},
    {"pubg", {"tslgame.exe"}},
    {"among-us", {"among us.exe", "amongus.exe"}},
    {"warzone", {"modernwarfare.exe", "warzone.exe", "cod.exe"}},
    {"destiny2", {"destiny2.exe"}},
    {"elden-ring", {"eldenring.exe"}},
    {"roblox", {"robloxplayerbeta.exe", "robloxplayer.exe"}},
    {"the-finals", {"discovery.exe", "the-finals.exe", "the finals.exe"}},
    {"marvel-rivals", {"marvel-win64-shipping.exe", "marvelrivals.exe"}},
    {"lethal-company", {"lethal company.exe"}},
    {"palworld", {"palworld-win64-shipping.exe", "palworld.exe"}},
    {"helldivers-2", {"helldivers2.exe"}},
    {"tarkov", {"escapefromtarkov.exe"}},
    {"starcraft-2", {"sc2.exe", "sc2_x64.exe"}},
    {"hearthstone", {"hearthstone.exe"}},
    {"diablo-4", {"diablo iv.exe", "diabloiv.exe"}},
    {"path-of-exile", {"pathofexile.exe", "pathofexile_x64.exe"}},
    {"ff14", {"ffxiv_dx11.exe", "ffxiv.exe"}},
    {"deadlock", {"project8.exe", "deadlock.exe"}},
    {"war-thunder", {"aces.exe"}},
    {"world-of-tanks", {"wot.exe", "worldoftanks.exe"}},
    {"fifa-25", {"fc25.exe", "fc25_x64.exe", "fifa25.exe"}},
    {"fifa-24", {"fc24.exe", "fc24_x64.exe", "fifa24.exe"}},
    {"cyberpunk-2077", {"cyberpunk2077.exe"}},
    {"witcher-3", {"witcher3.exe"}},
    {"skyrim", {"skyrimse.exe", "skyrim.exe"}},
    {"fall-guys", {"fallguys_client_game.exe"}},
    {"smite", {"smite.exe"}},
    {"paladins", {"paladins.exe"}},
    {"brawlhalla", {"brawlhalla.exe"}},
};

// Minecraft has no row in kKnownGames, so known_games() does not list this key although
// game_of_process can return it.
constexpr std::string_view kMinecraft = "minecraft";

// Minecraft runs inside a Java virtual machine: the game shows in the
// arguments of the windowed runtime (the console java.exe is a server or a
// tool, and stays out).
bool is_minecraft_java(std::string_view lower_name, std::span<const std::string> arguments) {
    // An exact match on the runtime's name is required first, so a program that merely has
    // "minecraft" among its arguments, such as an editor with a file open, is not taken for the
    // game.
    if (lower_name != "java" && lower_name != "javaw" && lower_name != "javaw.exe") return false;
    std::string joined;
    for (const auto& argument : arguments) {
        if (!joined.empty()) joined += ' ';
        joined += argument;
    }
    // The arguments are joined and lower-cased so that one search covers them all: "javaw.exe"
    // started with a class path containing "com/mojang" gives no match, but "com.mojang" in any
    // argument does.
    const auto lower = to_lower_unicode(joined);
    return lower.find("minecraft") != std::string::npos || lower.find("net.minecraft") != std::string::npos ||
           lower.find("com.mojang") != std::string::npos;
}

bool is_minecraft_launcher(std::string_view lower_name) {
    // The launcher is matched by a part of its name, so "minecraftlauncher.exe" passes with any
    // prefix or suffix, while "minecraft.exe" must be the whole name.
    return lower_name.find("minecraftlauncher") != std::string_view::npos || lower_name == "minecraft.exe";
}

std::optional<std::string> detect_running_game(Ctx&, const Caller&, const NoArgs&) {
    return find_running_game();
}

}  // namespace

// The span views a namespace-scope array, so callers may keep it.
std::span<const KnownGame> known_games() {
    return kKnownGames;
}

std::optional<std::string_view> game_of_process(std::string_view executable_name,
                                                std::span<const std::string> arguments) {
    // The table holds lower-case names and is compared by whole name: "CS2.exe" becomes "cs2.exe"
    // and gives "cs2", while "cs2-helper.exe" matches nothing. A new row with a capital letter in
    // a process name would never match.
    const auto lower = to_lower_unicode(executable_name);
    for (const auto& game : kKnownGames) {
        const auto& names = game.process_names;
        if (std::find(names.begin(), names.end(), lower) != names.end()) return game.key;
    }
    // Reached only when no row matched, so the table takes precedence over the Minecraft rules.
    // The returned view points at a string literal, as the table's keys do, and does not depend on
    // the arguments.
    if (is_minecraft_java(lower, arguments) || is_minecraft_launcher(lower)) return kMinecraft;
    return std::nullopt;
}

std::optional<std::string> find_running_game() {
    // The order of the processes decides before the order of the table: with "valorant.exe" listed
    // ahead of "cs2.exe" the answer is "valorant", although the cs2 row stands first.
    for (const auto& process : list_processes()) {
        if (auto game = game_of_process(process.executable_name, process.arguments)) return std::string(*game);
    }
    return std::nullopt;
}

json running_game_value() {
    const auto game = find_running_game();
    return game ? json(*game) : json(nullptr);
}

const ModuleDescriptor& running_game_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "detect_running_game", .fn = bind<detect_running_game>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"running_game", kCommands};
    return kModule;
}

}  // namespace qzn

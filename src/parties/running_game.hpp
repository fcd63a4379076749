#pragma once
// Which known game runs on this machine, told by the names of the running
// processes: a short game key ("cs2", "minecraft", "valorant" ...) or
// nothing. The page asks every few seconds to show what the user plays, and
// a game snap records the answer. Command `detect_running_game` (no
// arguments, no token): the key or null.
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/module.hpp"

namespace qzn {

struct KnownGame {
    std::string_view key;
    // Lower-case executable names, as Windows and Linux builds name them.
    std::initializer_list<std::string_view> process_names;
};

// The table, in the order it is searched.
std::span<const KnownGame> known_games();

// The game of one process (its executable name as the process list gives
// it, and its arguments), or nothing.
std::optional<std::string_view> game_of_process(std::string_view executable_name,
                                                std::span<const std::string> arguments);

// A fresh look at the running processes: the game of the first one that
// names a known game, in the order the system lists them.
std::optional<std::string> find_running_game();
// The same as a JSON value: the key, or null.
json running_game_value();

const ModuleDescriptor& running_game_module();

}  // namespace qzn

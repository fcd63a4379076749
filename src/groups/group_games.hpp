#pragma once
// The games a group lists (`group_games`): reading and adding one game,
// removing one, adding several known games at once. A community group lists
// any number of games; a game group lists exactly its own.
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn {

// The slug of a requested game: trimmed and lower-cased, 1 to 64 characters
// of a-z, 0-9, hyphen and underscore. Fails with the length or the character
// sentence.
std::string normalize_group_game_slug(std::string_view game);

// Whether every character is an ASCII small letter, digit, hyphen or
// underscore.
bool is_game_slug_text(std::string_view slug);

// The own game of a game group, from its stored name: lower-cased, spaces as
// hyphens, without colons and apostrophes.
std::string slug_from_group_name(std::string_view name);

// One listed game row (`GroupGame`) read from `id, group_id, game, server_id,
// display_name`.
json group_game_json(const db::Row& row);

// Adds `index` to `table` with the `add` statement unless the table has it,
// once per process; a failure fails the caller with the step's text.
void ensure_table_index(Ctx& ctx, std::string_view table, std::string_view index, std::string_view add);

// Adds the index on `group_games (game, group_id)` once per process: the
// owner and known-game look-ups find a game's rows through it.
void ensure_group_games_game_index(Ctx& ctx);

const ModuleDescriptor& group_games_module();

}  // namespace qzn

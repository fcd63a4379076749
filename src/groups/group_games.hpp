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
#include "core/records.hpp"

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

// One game a group lists; the live server figures are not known here and
// stay null.
struct GroupGame {
    std::int64_t id = 0;
    std::string group_id;
    std::string game;
    std::optional<std::string> server_id;
    std::optional<std::string> display_name;
    std::optional<std::string> status;
    std::optional<std::int32_t> player_count;
    std::optional<std::int32_t> max_players;
};
constexpr std::string_view record_name(const GroupGame*) {
    return "GroupGame";
}
template <typename V, typename R>
requires same_record<R, GroupGame>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("group_id", r.group_id);
    v.field("game", r.game);
    v.field("server_id", r.server_id);
    v.field("display_name", r.display_name);
    v.field("status", r.status);
    v.field("player_count", r.player_count);
    v.field("max_players", r.max_players);
}

// One listed game row read from `id, group_id, game, server_id, display_name`.
GroupGame group_game_of(const db::Row& row);

// Adds `index` to `table` with the `add` statement unless the table has it,
// once per process; a failure fails the caller with the step's text.
void ensure_table_index(Ctx& ctx, std::string_view table, std::string_view index, std::string_view add);

// Adds the index on `group_games (game, group_id)` once per process: the
// owner and known-game look-ups find a game's rows through it.
void ensure_group_games_game_index(Ctx& ctx);

const ModuleDescriptor& group_games_module();

}  // namespace qzn

#pragma once
// The mini-game score store: every submitted score (`minigame_scores`), the
// games staff switched off (`minigame_disabled`), one record per game launch
// with its play time (`minigame_playtime`), and the table of bests that the
// submissions keep (`minigame_bests`), from which the ranks and leaderboards
// are read instead of aggregating every score row.
//
// `minigame_bests` holds one row per player and game, and one per player
// under the game '' for all games together: the best score, the latest time
// that best was reached (`best_at`), the game it was reached in
// (`best_game`; the game itself on a game's row), the number of score rows and
// the time of the latest one. A submission writes its score row and both best
// rows in one transaction; clearing a game's scores removes its rows and
// works the all-games rows out again from the games that remain.
//
// Also here: the accepted slugs and the rule that turns a game identifier
// into one, the two guards of the module's commands and the gem balance read.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/guards.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// The accepted slugs, in the order the staff overview lists them.
inline constexpr std::array<std::string_view, 25> MINIGAME_SLUGS = {
    "snake",     "tetris",      "2048",     "sudoku",     "minesweeper", "solitaire",  "memory",
    "pong-solo", "breakout",    "flappy",   "air-hockey", "tictactoe",   "battleship", "checkers",
    "reversi",   "quiztime",    "drawrace", "werewolf",   "truthdare",   "trivia",     "poker",
    "bombix",    "zarezavadiv", "tac2d",    "rush",
};

// The game key of a player's all-games row in `minigame_bests`.
inline constexpr std::string_view kAllGames = "";

// The identifier trimmed of White_Space with its ASCII capitals lowered, when
// it is one of MINIGAME_SLUGS; otherwise fails with "Slug de jeu invalide
// (1..32 caractères)." (empty, or longer than 32 characters) or "Jeu '{slug}'
// non supporté.".
std::string normalize_minigame_slug(std::string_view raw);

// The caller of a player command: the token looked up exactly as sent; fails
// with "Session invalide.".
std::int32_t minigame_session_user(Ctx& ctx, const SessionToken& token);

// The caller of a staff command: the token trimmed, then any staff role
// ("moderation" as well as "owner"); fails with "Session invalide." or
// "Accès refusé : staff Qu3nzo requis.".
std::int32_t require_minigame_staff(Ctx& ctx, const SessionToken& token);

// How a player command on one game opens, once its arguments are read: the
// slug, then the caller, the pool and the tables; each fails with its own text.
struct MinigameCall {
    std::int32_t user_id = 0;
    std::string game;
};
MinigameCall open_minigame_call(Ctx& ctx, const SessionToken& token, std::string_view raw_game);

// The arguments of a player command on one game: the token (looked up as
// sent, checked by open_minigame_call after the slug), then the game.
struct MinigameGameArgs {
    AsGivenToken token;
    std::string game;
};
constexpr std::string_view record_name(const MinigameGameArgs*) {
    return "MinigameGameArgs";
}
template <typename V, typename R>
requires same_record<R, MinigameGameArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("game", r.game);
}

// Creates the four tables once per process (a table created now for a store
// that already holds scores gets its bests worked out from them). Fails with
// "minigame_scores create: {e}", "minigame_disabled create: {e}",
// "minigame_playtime create: {e}" or "minigame_bests create: {e}".
void ensure_minigame_tables(Ctx& ctx);

// The user's gem balance, 0 when the user row is missing; fails with "gems
// balance: {e}". Runs on `conn`, inside the caller's transaction when it has
// one.
std::int32_t read_gem_balance(db::Connection& conn, std::int32_t user_id);

// Binds `ensure_minigame_tables` to the bring-up.
const ModuleDescriptor& minigame_store_module();

}  // namespace qzn

#pragma once
// City league tournaments: announcements any signed-in player publishes (a
// title, one of five games, one of ten cities, a format label, a start, an
// announced gem prize, a number of places and an optional minimum league),
// which other players register for and withdraw from. The status is never
// stored: it follows from the clock (open before the start, live for three
// hours, closed afterwards). Format, prize and minimum league are shown
// only: no bracket is drawn, no gems move and no rating is compared.
//
// Two tables, created once per process: `league_tournaments` (never changed
// once written) and `league_tournament_regs` (one row per user and
// tournament). A registration runs in one transaction that locks the
// tournament's row, so players racing for the last place never overfill it.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// The league boards and tournaments share their games: the argument
// trimmed, its ASCII letters lower-cased, and one of "cs2", "lol", "apex",
// "rocketl", "valorant"; anything else fails with "Jeu inconnu.".
std::string normalize_league_game(std::string_view text);

// Creates `league_tournaments` then `league_tournament_regs`, once per
// process; fails with "league_tournaments create: {e}" or
// "league_tournament_regs create: {e}" (the next call tries again).
void ensure_league_tables(Ctx& ctx);

// The clock league statuses follow, in milliseconds since 1970: the wall
// clock, unless the runtime holds a `LeagueClock` (tests step through the
// start and the end of a tournament with one).
struct LeagueClock {
    std::function<std::int64_t()> now_ms;
};
std::int64_t league_now_ms(Ctx& ctx);

// "open" before `starts_at`, "live" for three hours from it, then "closed".
std::string_view league_status(std::int64_t starts_at_ms, std::int64_t now_ms);

const ModuleDescriptor& league_tournaments_module();

}  // namespace qzn

#pragma once
// The bomb maze's rules: inputs, the step to a clock reading and the
// rendering. Pure and deterministic: the callers pass the instant (read once
// per command, before the match lock) and the match's generator; the rules
// take no lock, read no clock and touch no database.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "games/bombix_records.hpp"

namespace qzn::bombix {

// Applies one seat's input at `now`: first the bomb drop (from the cell the
// player stands on), then the move "up", "down", "left" or "right" (any other
// text moves nothing) under the speed cadence, with kicks, ice slides and the
// pick-up of one power-up. An input that does not apply changes nothing.
void bombix_apply_input(BombixMatch& match, std::int32_t seat, std::string_view dir, bool drop_bomb, Instant now);

// Advances the match to `now`: kicked bombs slide a cell, the biome acts
// (volcano closings made up, at most one desert gust), old explosions expire,
// due bombs detonate and chain, and the end is settled. Draws the power-up
// drops and the gusts from `rng`. Nothing once the match is finished.
void bombix_step(BombixMatch& match, Instant now, Rng& rng);
// The same with the match's own generator.
void bombix_step(BombixMatch& match, Instant now);

// The claim of a finished match, handed out once: the winner or a draw the
// first time, nothing afterwards and while the match runs.
PrizeClaim bombix_take_claim(BombixMatch& match);

// The arena as texts, one per row, by cell kind: '.', '#', '+', '*'.
std::vector<std::string> bombix_render_grid(const BombixMatch& match);

// One player as `viewer_seat` sees it: hidden when on a bush and not the
// viewer (-1 is nobody, so everyone on a bush is hidden).
PlayerDTO bombix_player_entry(const BombixMatch& match, const MatchPlayer& player, std::int32_t viewer_seat);

// The state record of the match for `viewer_seat`, without stepping; its room
// is the placeholder (id 0, empty code, "done" or "playing", the match's
// biome, the player count), which the replies replace.
GameStateDTO bombix_render(const BombixMatch& match, std::int32_t viewer_seat);

// Steps to `now`, takes the claim and renders for `viewer_seat`.
struct BombixView {
    GameStateDTO state;
    PrizeClaim claim;
};
BombixView bombix_view(BombixMatch& match, std::int32_t viewer_seat, Instant now, Rng& rng);
BombixView bombix_view(BombixMatch& match, std::int32_t viewer_seat, Instant now);

}  // namespace qzn::bombix

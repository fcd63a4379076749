#include "games/tac2d_sim.hpp"

#include <stdexcept>

namespace qzn::tac2d {

namespace {
[[noreturn]] void not_built() {
    throw std::logic_error("tac2d simulation: not built yet");
}
}  // namespace

SimGame opening_match(const std::vector<Seat>&, std::int32_t, std::int64_t) {
    not_built();
}
void place_at_spawns(std::vector<SimPlayer>&) {
    not_built();
}
void tac2d_step(SimGame&, std::int64_t) {
    not_built();
}
void step_once(SimGame&) {
    not_built();
}
void end_round(SimGame&, std::string_view) {
    not_built();
}
void reset_bomb(SimGame&) {
    not_built();
}
bool advance_bullet(SimBullet&, std::vector<SimPlayer>&) {
    not_built();
}
void apply_player_input(SimPlayer&, float, float, float, bool, bool, bool) {
    not_built();
}
bool apply_purchase(const SimGame&, SimPlayer&, std::int64_t) {
    not_built();
}
SimPlayer* find_player(SimGame&, std::int32_t) {
    not_built();
}
const SimPlayer* find_player(const SimGame&, std::int32_t) {
    not_built();
}
std::vector<std::int32_t> match_winners(const SimGame&) {
    not_built();
}
GameStateDTO build_state_dto(const SimGame&, const RoomDTO&, std::int32_t) {
    not_built();
}

}  // namespace qzn::tac2d

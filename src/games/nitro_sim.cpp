#include "games/nitro_sim.hpp"

#include <stdexcept>

namespace qzn::nitro {

std::int32_t input_sign(std::int32_t) {
    throw std::logic_error("not built yet");
}
double seconds_between(Instant, Instant) {
    throw std::logic_error("not built yet");
}
bool nitro_set_input(NitroRace&, std::int32_t, std::int32_t, std::int32_t) {
    throw std::logic_error("not built yet");
}
bool nitro_retire_driver(NitroRace&, std::int32_t) {
    throw std::logic_error("not built yet");
}
void nitro_update_car(NitroCar&, double) {
    throw std::logic_error("not built yet");
}
bool checkpoint_passed(double, double, std::int32_t) {
    throw std::logic_error("not built yet");
}
GameStateDTO nitro_step(NitroRace&, std::int32_t, Instant) {
    throw std::logic_error("not built yet");
}
GameStateDTO nitro_render(const NitroRace&, std::int32_t, Instant) {
    throw std::logic_error("not built yet");
}
std::array<std::int32_t, 3> nitro_podium(const NitroRace&) {
    throw std::logic_error("not built yet");
}

}  // namespace qzn::nitro

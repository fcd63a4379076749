#include "games/nitro_track.hpp"

#include <stdexcept>

namespace qzn::nitro {

TrackDTO nitro_build_track() {
    throw std::logic_error("not built yet");
}
double road_distance(double, double) {
    throw std::logic_error("not built yet");
}
bool on_road(double, double) {
    throw std::logic_error("not built yet");
}
double checkpoint_angle(std::int32_t) {
    throw std::logic_error("not built yet");
}
CheckpointDTO checkpoint_point(std::int32_t) {
    throw std::logic_error("not built yet");
}
NitroCar grid_car(std::int32_t, const GridEntry&) {
    throw std::logic_error("not built yet");
}
NitroRace nitro_new_race(const std::vector<GridEntry>&, Instant) {
    throw std::logic_error("not built yet");
}
GameStateDTO nitro_waiting_state(const RoomDTO&, std::int32_t, bool) {
    throw std::logic_error("not built yet");
}

}  // namespace qzn::nitro

#include "games/nitro_records.hpp"

#include <stdexcept>

namespace qzn::nitro {

json record_json(const RoomDTO&) {
    throw std::logic_error("not built yet");
}
json record_json(const CheckpointDTO&) {
    throw std::logic_error("not built yet");
}
json record_json(const TrackDTO&) {
    throw std::logic_error("not built yet");
}
json record_json(const CarDTO&) {
    throw std::logic_error("not built yet");
}
json record_json(const GameStateDTO&) {
    throw std::logic_error("not built yet");
}
std::string snapshot_text(const GameStateDTO&) {
    throw std::logic_error("not built yet");
}
SnapshotRead read_snapshot(std::string_view) {
    throw std::logic_error("not built yet");
}

}  // namespace qzn::nitro

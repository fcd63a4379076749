#include "games/tac2d_records.hpp"

#include <stdexcept>

namespace qzn::tac2d {

namespace {
[[noreturn]] void not_built() {
    throw std::logic_error("tac2d records: not built yet");
}
}  // namespace

json float_json(float) {
    not_built();
}
std::string float_text(float) {
    not_built();
}
json to_json(const RoomDTO&) {
    not_built();
}
json to_json(const LobbyMember&) {
    not_built();
}
json to_json(const GameLobby&) {
    not_built();
}
json to_json(const WallDTO&) {
    not_built();
}
json to_json(const BulletDTO&) {
    not_built();
}
json to_json(const BombDTO&) {
    not_built();
}
json to_json(const WeaponDTO&) {
    not_built();
}
json to_json(const PlayerStateDTO&) {
    not_built();
}
json to_json(const GameStateDTO&) {
    not_built();
}
std::string snapshot_text(const GameStateDTO&) {
    not_built();
}
SnapshotRead read_snapshot(std::string_view) {
    not_built();
}
std::vector<WallDTO> wall_dtos() {
    not_built();
}
std::vector<WallDTO> bomb_site_dtos() {
    not_built();
}
std::vector<WeaponDTO> weapon_dtos() {
    not_built();
}
void personalize_state(GameStateDTO&, const RoomDTO&, std::int32_t) {
    not_built();
}
GameStateDTO placeholder_state(const RoomDTO&, std::string_view, std::int32_t) {
    not_built();
}

}  // namespace qzn::tac2d

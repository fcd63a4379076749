#pragma once
// The room rows every host-run room game keeps alike: its tables created once
// per process, a member's seat, membership and the member count, each read
// with the game's own statement, and the host's clock that a test may pin.
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"

namespace qzn {

// One table of a game: the step's label ("<table> create") and its statement.
struct RoomTable {
    std::string_view label;
    std::string_view create;
};

// Creates the game's tables in order, once per process under `once_key`; a
// failure ("<label>: {e}") leaves the next call to try again.
void ensure_room_tables(Ctx& ctx, std::string_view once_key, std::initializer_list<RoomTable> tables);

// The member's seat (-1 before the start) through `select_seat` (binds: room
// id, user id; answers `seat`), or nothing when he is not a member; fails
// with "SELECT seat: {e}".
std::optional<std::int32_t> select_member_seat(db::Connection& conn, std::string_view select_seat, std::int64_t room_id,
                                               std::int32_t user_id);

// Whether `count_membership` (binds: room id, user id) counts a row; fails
// with "membership check: {e}".
bool holds_membership(db::Connection& conn, std::string_view count_membership, std::int64_t room_id,
                      std::int32_t user_id);

// What `count_members` (binds: room id) counts, 0 without a row; fails with
// "COUNT members: {e}".
std::int64_t count_room_members(db::Connection& conn, std::string_view count_members, std::int64_t room_id);

// `pinned` when a test pinned the clock (0 or more), otherwise the steady
// clock in `Unit`s.
template <typename Unit>
std::int64_t pinned_or_steady(std::int64_t pinned) {
    if (pinned >= 0) return pinned;
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<Unit>(since).count();
}

}  // namespace qzn

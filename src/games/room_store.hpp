#pragma once
// The room rows every host-run room game keeps alike: its tables created once
// per process, a member's seat, membership and the member count, the lobby's
// members and a member leaving, each with the game's own statements, and the
// host's clock that a test may pin.
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/db_steps.hpp"
#include "games/common.hpp"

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

// The room's members through `select_members` (binds: room id; answers
// `user_id`, `seat`), in its order, each with his card, as the game's
// `Member{user_id, pseudo, avatar_url, is_host, seat}`. Fails with "SELECT
// members: {e}" or the card's read.
template <typename Member>
std::vector<Member> load_lobby_members(db::Connection& conn, std::string_view select_members, std::int64_t room_id,
                                       std::int32_t host_user) {
    const auto rows = db_step("SELECT members", [&] { return conn.query(select_members, room_id); });
    std::vector<Member> members;
    for (const auto& row : rows) {
        const auto member = i32_or(row, "user_id", 0);
        auto card = load_player_card(conn, member);
        members.push_back(Member{member, std::move(card.pseudo), std::move(card.avatar_url), member == host_user,
                                 i32_or(row, "seat", -1)});
    }
    return members;
}

// A game's statements for a member leaving its room.
struct RoomLeaving {
    std::string_view room_done;      // binds: room id; ends the room
    std::string_view delete_member;  // binds: room id, user id
};

// `user_id` leaves the room of `host_user` in `status`: the host ends it
// ("UPDATE room done: {e}") and `drop_hosted` drops its match; in an open room
// another member's row goes ("DELETE member: {e}"); in a started one
// `mark_gone` marks him.
void leave_room(db::Connection& conn, const RoomLeaving& leaving, std::int64_t room_id, std::int32_t host_user,
                std::string_view status, std::int32_t user_id, const std::function<void()>& drop_hosted,
                const std::function<void()>& mark_gone);

// `pinned` when a test pinned the clock (0 or more), otherwise the steady
// clock in `Unit`s.
template <typename Unit>
std::int64_t pinned_or_steady(std::int64_t pinned) {
    if (pinned >= 0) return pinned;
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<Unit>(since).count();
}

}  // namespace qzn

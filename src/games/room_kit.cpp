/*
 * Turns an open room into a running match in a single transaction, with every refusal thrown
 * before the first write and the game's own rows written last, just before the commit.
 */
#include "games/room_kit.hpp"

#include <fmt/format.h>

#include "core/db_steps.hpp"
#include "core/errors.hpp"

namespace qzn {

StartedRoom start_room(db::Connection& conn, const RoomStart& start, std::int64_t room_id, std::int32_t user_id,
                       const RoomStartSteps& steps) {
    auto tx = db_step("begin tx", [&] { return db::Transaction(conn); });
    // Joins lock this same row, so the member list read below cannot gain a player before the
    // commit.
    auto row = db_step("SELECT room", [&] { return tx->query_one(start.lock_room, room_id); });
    if (!row) fail(kRoomNotFound);
    if (i32_or(*row, "host_user", 0) != user_id) fail(std::string(start.host_only));
    if (str_or(*row, "status") != "open") fail(std::string(start.started));
    const auto members = db_step("SELECT members for start", [&] { return tx->query(start.select_members, room_id); });
    const auto count = static_cast<std::int64_t>(members.size());
    if (count < start.min_players) fail(fmt::format(fmt::runtime(start.too_few), start.min_players));
    if (start.max_players > 0 && count > start.max_players) fail("Salon complet ({} joueurs max).", start.max_players);
    if (steps.check) steps.check(members);
    // `row` is moved from here; later code must read `started.room`, whose `status` still says
    // "open".
    StartedRoom started{std::move(*row), {}};
    for (std::size_t i = 0; i < members.size(); ++i) {
        // The seat is the position in join order: three members get 0, 1 and 2.
        const auto seat = static_cast<std::int32_t>(i);
        const auto member = i32_or(members[i], "user_id", 0);
        if (!start.set_seat.empty()) db_step("UPDATE seat", [&] { tx->exec(start.set_seat, seat, room_id, member); });
        if (start.cards) started.seats.push_back(load_player_card(*tx, member));
    }
    if (!start.mark_playing.empty()) db_step("UPDATE room start", [&] { tx->exec(start.mark_playing, room_id); });
    if (!start.purge_inputs.empty()) db_step("purge inputs", [&] { tx->exec(start.purge_inputs, room_id); });
    // Without cards `seats` is empty, so `count` alone gives the number of players; a throw here
    // skips the commit.
    if (steps.open) steps.open(*tx, started.seats, static_cast<std::int32_t>(count));
    db_step("commit tx", [&] { tx.commit(); });
    return started;
}

}  // namespace qzn

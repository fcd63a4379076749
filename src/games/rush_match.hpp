#pragma once
// The energy race's match commands: the host's start, the inputs and the
// state polls, and the rewards by final rank. The match runs in the host's
// process (`RushMatches`); the host's state poll applies the stored
// directions of the other seats, steps the match to the present, stores its
// picture as the room's snapshot and pays the end once. The other players
// store their direction and read the snapshot.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"
#include "games/rush_records.hpp"

namespace qzn {

// Every energy-race command, the hosted matches and the clock.
const ModuleDescriptor& rush_module();

}  // namespace qzn

namespace qzn::rush {

// The host's leave: the room's match, if this process holds one, is dropped.
void drop_match(Ctx& ctx, std::int64_t room_id);
// A player leaving a started room: his player of the match, if this process
// holds it, is disconnected (no longer moves nor loses fragments).
void mark_player_gone(Ctx& ctx, std::int64_t room_id, std::int32_t user_id);

// Closes the room ('playing' to 'done') and pays the standings by rank, in
// one transaction on `conn`: the payees' balance rows are locked (ascending
// id) before each one's ledger reference and the day's rush gems are read
// with locking reads, so that two payouts of one room pay once and two rooms
// ending together keep every player within 40 gems a day. A payee without an
// account, or whose balance cannot grow, is passed over. Fails with the
// failing step; nothing of it stays.
void rush_pay_rewards(Ctx& ctx, db::Connection& conn, std::int64_t room_id, std::optional<std::int32_t> winner_seat,
                      const std::vector<FinalStanding>& standings);

}  // namespace qzn::rush

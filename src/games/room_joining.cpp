#include "games/room_joining.hpp"

#include <string>

#include "core/count_guards.hpp"
#include "core/db_steps.hpp"
#include "core/errors.hpp"

namespace qzn {

namespace {

constexpr int kQuickJoinAttempts = 6;

// Under the room's lock: the caller takes a place unless he holds one
// already, the guard row of the places written; false when the room is full
// without him.
bool seat_in_locked_room(db::Transaction& tx, const RoomJoining& joining, const db::Row& locked, std::int64_t room_id,
                         std::int32_t user_id) {
    if (joining.seating) return joining.seating->seat(*tx, locked, room_id, user_id);
    write_count_guard(*tx, joining.guard_scope, room_id);
    const auto count = db_step("COUNT members", [&] { return tx->query_one(joining.count_members, room_id)->i64(0); });
    const auto mine =
        db_step("membership check", [&] { return tx->query_one(joining.count_membership, room_id, user_id)->i64(0); });
    if (mine != 0) return true;
    if (count >= joining.capacity) return false;
    db_step("INSERT member", [&] { tx->exec(joining.insert_member, room_id, user_id); });
    return true;
}

// One attempt on a candidate: true when the caller took a place, or holds
// one already. The pick ran before the lock: another join of the same caller
// (a second click, another window) may have seated him in the room since.
bool take_place(db::Connection& conn, const RoomJoining& joining, std::int64_t room_id, std::int32_t user_id) {
    auto tx = db_step("begin tx", [&] { return db::Transaction(conn); });
    auto row = db_step("SELECT room", [&] { return tx->query_one(joining.lock_status, room_id); });
    if (!row || str_or(*row, "status") != "open") return false;
    if (!seat_in_locked_room(tx, joining, *row, room_id, user_id)) return false;
    db_step("commit tx", [&] { tx.commit(); });
    return true;
}

}  // namespace

std::int64_t join_room_by_code(db::Connection& conn, const RoomJoining& joining, const std::string& code,
                               std::int32_t user_id) {
    auto tx = db_step("begin tx", [&] { return db::Transaction(conn); });
    auto row = db_step("SELECT room by code", [&] { return tx->query_one(joining.lock_by_code, code); });
    if (!row) fail("Aucun salon avec ce code.");
    if (str_or(*row, "status") != "open") fail("Ce salon a déjà démarré ou est terminé.");
    const auto room_id = i64_or(*row, "id", 0);
    if (!seat_in_locked_room(tx, joining, *row, room_id, user_id)) {
        if (joining.seating) fail(joining.seating->full(*row));
        fail("Salon complet ({} joueurs max).", joining.capacity);
    }
    db_step("commit tx", [&] { tx.commit(); });
    return room_id;
}

std::int64_t join_random_room(db::Connection& conn, const RoomJoining& joining, std::int32_t user_id) {
    for (int attempt = 0; attempt < kQuickJoinAttempts; ++attempt) {
        auto row = db_step("SELECT salon aléatoire", [&] {
            if (joining.capacity == 0) return conn.query_one(joining.pick_random, user_id);
            return conn.query_one(joining.pick_random, joining.capacity, user_id);
        });
        if (!row) fail(std::string(joining.none_open));
        const auto room_id = i64_or(*row, "id", 0);
        if (take_place(conn, joining, room_id, user_id)) return room_id;
    }
    fail(std::string(joining.all_filled));
}

}  // namespace qzn

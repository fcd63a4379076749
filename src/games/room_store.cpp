/*
 * Runs the statements a room game hands in and turns their rows into plain values, so the SQL
 * stays with the game. Except for `ensure_room_tables`, which takes its own connection, everything
 * runs on the caller's, inside whatever transaction he has open there.
 */
#include "games/room_store.hpp"

#include "core/db_steps.hpp"

namespace qzn {

void ensure_room_tables(Ctx& ctx, std::string_view once_key, std::initializer_list<RoomTable> tables) {
    ensure_once(ctx, once_key, [&] {
        auto conn = ctx.db().acquire();
        for (const auto& table : tables) db_step(table.label, [&] { exec_schema_change(*conn, table.create); });
    });
}

std::optional<std::int32_t> select_member_seat(db::Connection& conn, std::string_view select_seat, std::int64_t room_id,
                                               std::int32_t user_id) {
    auto row = db_step("SELECT seat", [&] { return conn.query_one(select_seat, room_id, user_id); });
    if (!row) return std::nullopt;
    // Nothing means no member row, -1 a member without a seat yet; callers must keep the two
    // apart.
    return i32_or(*row, "seat", -1);
}

bool holds_membership(db::Connection& conn, std::string_view count_membership, std::int64_t room_id,
                      std::int32_t user_id) {
    auto row = db_step("membership check", [&] { return conn.query_one(count_membership, room_id, user_id); });
    return row && row->i64(0) > 0;
}

std::int64_t count_room_members(db::Connection& conn, std::string_view count_members, std::int64_t room_id) {
    auto row = db_step("COUNT members", [&] { return conn.query_one(count_members, room_id); });
    return row ? row->i64(0) : 0;
}

void leave_room(db::Connection& conn, const RoomLeaving& leaving, std::int64_t room_id, std::int32_t host_user,
                std::string_view status, std::int32_t user_id, const std::function<void()>& drop_hosted,
                const std::function<void()>& mark_gone) {
    // The host is tested before the status: a host leaving an open room ends it instead of
    // deleting only his own row.
    if (host_user == user_id) {
        db_step("UPDATE room done", [&] { conn.exec(leaving.room_done, room_id); });
        // Comes after the UPDATE, so a failed statement leaves the hosted match in place.
        drop_hosted();
    } else if (status == "open") {
        db_step("DELETE member", [&] { conn.exec(leaving.delete_member, room_id, user_id); });
    } else {
        mark_gone();
    }
}

}  // namespace qzn

#include "games/kermesse_rooms.hpp"

#include <string>
#include <vector>

#include "core/count_guards.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "games/common.hpp"
#include "games/kermesse_store.hpp"

namespace qzn::kermesse {

namespace {

constexpr std::string_view kCodeInPlay = "SELECT COUNT(*) FROM kermesse_rooms WHERE code = ? AND status <> 'done'";
constexpr std::string_view kInsertRoom = "INSERT INTO kermesse_rooms (code, host_user, status) VALUES (?, ?, 'open')";
constexpr std::string_view kInsertHost = "INSERT INTO kermesse_members (room_id, user_id) VALUES (?, ?)";
constexpr std::string_view kLockByCode =
    "SELECT id, status FROM kermesse_rooms WHERE code = ? AND status <> 'done' ORDER BY id DESC LIMIT 1 FOR UPDATE";
constexpr std::string_view kLockStatus = "SELECT status FROM kermesse_rooms WHERE id = ? LIMIT 1 FOR UPDATE";
constexpr std::string_view kLockHost = "SELECT host_user, status FROM kermesse_rooms WHERE id = ? LIMIT 1 FOR UPDATE";
constexpr std::string_view kCountMembers = "SELECT COUNT(*) FROM kermesse_members WHERE room_id = ?";
constexpr std::string_view kCountSeat = "SELECT COUNT(*) FROM kermesse_members WHERE room_id = ? AND user_id = ?";
constexpr std::string_view kInsertMember = "INSERT INTO kermesse_members (room_id, user_id) VALUES (?, ?)";
// Open rooms with a free place that do not hold the caller, drawn at random;
// the status index keeps finished rooms out of the scan.
constexpr std::string_view kPickRandom =
    "SELECT r.id FROM kermesse_rooms r WHERE r.status = 'open' AND (SELECT COUNT(*) FROM kermesse_members m WHERE "
    "m.room_id = r.id) < ? AND NOT EXISTS (SELECT 1 FROM kermesse_members m2 WHERE m2.room_id = r.id AND "
    "m2.user_id = ?) ORDER BY RAND() LIMIT 1";
constexpr std::string_view kSelectMembers =
    "SELECT user_id, seat FROM kermesse_members WHERE room_id = ? ORDER BY joined_at ASC, user_id ASC";
constexpr std::string_view kUpdateSeat = "UPDATE kermesse_members SET seat = ? WHERE room_id = ? AND user_id = ?";
constexpr std::string_view kUpdateStart = "UPDATE kermesse_rooms SET status = 'playing', state_json = ? WHERE id = ?";
constexpr std::string_view kRoomDone = "UPDATE kermesse_rooms SET status = 'done' WHERE id = ?";
constexpr std::string_view kDeleteMember = "DELETE FROM kermesse_members WHERE room_id = ? AND user_id = ?";

constexpr CodeDraw kKermesseCodeDraw{kRoomCodeAlphabet, 12, "Impossible de générer un code unique, réessaie"};
constexpr int kRandomPicks = 6;

std::int32_t count_in(db::Connection& tx, std::int64_t room_id) {
    return db_step("COUNT members", [&] {
        auto row = tx.query_one(kCountMembers, room_id);
        return static_cast<std::int32_t>(row ? row->i64(0) : 0);
    });
}

bool holds_kermesse_seat(db::Connection& tx, std::int64_t room_id, std::int32_t user_id) {
    return db_step("membership check", [&] {
        auto seat = tx.query_one(kCountSeat, room_id, user_id);
        return seat && seat->i64(0) > 0;
    });
}

}  // namespace

RoomDTO kermesse_create(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto user_id = me.user_id;
    ensure_kermesse_tables(ctx);
    auto conn = ctx.db().acquire();
    std::int64_t room_id = 0;
    {
        // Room and host membership together: a failure leaves no room without
        // members for the random join to offer.
        auto tx = db_step("begin tx", [&] { return db::Transaction(*conn); });
        const auto in_play = [&](const std::string& code) {
            return db_step("code unique check", [&] {
                auto row = tx->query_one(kCodeInPlay, code);
                return row && row->i64(0) > 0;
            });
        };
        try {
            room_id = insert_with_fresh_code(kKermesseCodeDraw, in_play, [&](const std::string& code) {
                return static_cast<std::int64_t>(tx->exec(kInsertRoom, code, user_id).last_insert_id);
            });
        } catch (const db::DbError& e) {
            fail("INSERT room: {}", e.what());
        }
        db_step("INSERT host member", [&] { tx->exec(kInsertHost, room_id, user_id); });
        db_step("commit tx", [&] { tx.commit(); });
    }
    return room_reply(*conn, room_id, user_id);
}

RoomDTO kermesse_join(Ctx& ctx, const Caller& me, const RoomCodeArgs& r) {
    const auto user_id = me.user_id;
    const auto typed = read_typed_room_code(r.code);
    if (!typed) fail("Aucun salon avec ce code.");
    ensure_kermesse_tables(ctx);
    ensure_count_guards(ctx);
    auto conn = ctx.db().acquire();
    std::int64_t room_id = 0;
    {
        auto tx = db_step("begin tx", [&] { return db::Transaction(*conn); });
        auto row = db_step("SELECT room by code", [&] { return tx->query_one(kLockByCode, *typed); });
        if (!row) fail("Aucun salon avec ce code.");
        room_id = i64_or(*row, "id", 0);
        if (str_or(*row, "status") != "open") fail("Ce salon a déjà démarré ou est terminé.");
        write_count_guard(*tx, "kermesse_places", room_id);
        const auto members = count_in(*tx, room_id);
        if (!holds_kermesse_seat(*tx, room_id, user_id)) {
            if (members >= kCapacity) fail("Salon complet ({} joueurs max).", kCapacity);
            db_step("INSERT member", [&] { tx->exec(kInsertMember, room_id, user_id); });
        }
        db_step("commit tx", [&] { tx.commit(); });
    }
    return room_reply(*conn, room_id, user_id);
}

RoomDTO kermesse_join_random(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto user_id = me.user_id;
    ensure_kermesse_tables(ctx);
    ensure_count_guards(ctx);
    auto conn = ctx.db().acquire();
    for (int pick = 0; pick < kRandomPicks; ++pick) {
        auto found = db_step("SELECT salon aléatoire", [&] {
            return conn->query_one(kPickRandom, static_cast<std::int64_t>(kCapacity), user_id);
        });
        if (!found) fail("Aucune partie ouverte à rejoindre pour le moment. Crée la tienne !");
        const auto room_id = found->i64(0);
        auto tx = db_step("begin tx", [&] { return db::Transaction(*conn); });
        auto row = db_step("SELECT room", [&] { return tx->query_one(kLockStatus, room_id); });
        if (!row || str_or(*row, "status") != "open") continue;
        write_count_guard(*tx, "kermesse_places", room_id);
        // The pick ran before the lock: another join of the caller may have
        // seated him here since.
        if (!holds_kermesse_seat(*tx, room_id, user_id)) {
            if (count_in(*tx, room_id) >= kCapacity) continue;
            db_step("INSERT member", [&] { tx->exec(kInsertMember, room_id, user_id); });
        }
        db_step("commit tx", [&] { tx.commit(); });
        return room_reply(*conn, room_id, user_id);
    }
    fail("Les parties se sont remplies, réessaie ou crée la tienne.");
}

GameLobby kermesse_lobby(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    auto call = open_member_call(ctx, me.user_id, r.room_id);
    const auto user_id = me.user_id;
    const auto room_id = call.room.id;
    const auto& room = call.room;
    auto& conn = call.conn;
    auto rows = db_step("SELECT members", [&] { return conn->query(kSelectMembers, room_id); });
    GameLobby lobby;
    for (const auto& row : rows) {
        const auto member = i32_or(row, "user_id", 0);
        auto card = load_player_card(*conn, member);
        lobby.members.push_back(LobbyMember{member, std::move(card.pseudo), std::move(card.avatar_url),
                                            member == room.host_user, i32_or(row, "seat", -1)});
    }
    lobby.room = count_members(*conn, room, user_id);
    return lobby;
}

RoomDTO kermesse_start(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    const auto room_id = r.room_id;
    const auto user_id = me.user_id;
    ensure_kermesse_tables(ctx);
    auto conn = ctx.db().acquire();
    {
        auto tx = db_step("begin tx", [&] { return db::Transaction(*conn); });
        auto row = db_step("SELECT room", [&] { return tx->query_one(kLockHost, room_id); });
        if (!row) fail(kRoomNotFound);
        if (i32_or(*row, "host_user", 0) != user_id) fail("Seul l'hôte peut démarrer la partie.");
        if (str_or(*row, "status") != "open") fail("La partie a déjà démarré.");
        auto rows = db_step("SELECT members for start", [&] { return tx->query(kSelectMembers, room_id); });
        if (static_cast<std::int32_t>(rows.size()) < kMinPlayers)
            fail("Il faut au moins {} joueurs pour démarrer.", kMinPlayers);
        std::vector<GamePlayer> players;
        std::int32_t seat = 0;
        for (const auto& member : rows) {
            const auto member_id = i32_or(member, "user_id", 0);
            db_step("UPDATE seat", [&] { tx->exec(kUpdateSeat, seat, room_id, member_id); });
            // The card is read on the transaction's own connection.
            auto card = load_player_card(*tx, member_id);
            GamePlayer player;
            player.seat = seat++;
            player.user_id = member_id;
            player.username = std::move(card.pseudo);
            player.avatar_url = std::move(card.avatar_url);
            players.push_back(std::move(player));
        }
        const auto text = write_state(initial_state(std::move(players)));
        db_step("UPDATE room start", [&] { tx->exec(kUpdateStart, text, room_id); });
        db_step("commit tx", [&] { tx.commit(); });
    }
    return room_reply(*conn, room_id, user_id);
}

Nothing kermesse_leave(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    auto call = open_member_call(ctx, me.user_id, r.room_id);
    const auto user_id = me.user_id;
    const auto room_id = call.room.id;
    const auto& room = call.room;
    auto& conn = call.conn;
    if (room.host_user == user_id) {
        db_step("UPDATE room done", [&] { conn->exec(kRoomDone, room_id); });
    } else if (room.status == "open") {
        db_step("DELETE member", [&] { conn->exec(kDeleteMember, room_id, user_id); });
    }
    return nullptr;
}

}  // namespace qzn::kermesse

#include "core/count_guards.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "games/common.hpp"
#include "games/gartic_store.hpp"

namespace qzn::gartic {

namespace {

constexpr std::string_view kCreateRooms =
    "CREATE TABLE IF NOT EXISTS `gartic_rooms` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`code` VARCHAR(12) NOT NULL, "
    "`host_user` INT(11) NOT NULL, "
    "`status` VARCHAR(16) NOT NULL DEFAULT 'open', "
    "`round` INT(11) NOT NULL DEFAULT 0, "
    "`total_rounds` INT(11) NOT NULL DEFAULT 0, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "UNIQUE INDEX `uniq_gr_code` (`code`), "
    "INDEX `idx_gr_status` (`status`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
constexpr std::string_view kCreateMembers =
    "CREATE TABLE IF NOT EXISTS `gartic_members` ("
    "`room_id` BIGINT NOT NULL, "
    "`user_id` INT(11) NOT NULL, "
    "`seat` INT(11) NOT NULL DEFAULT -1, "
    "`joined_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`room_id`, `user_id`), "
    "INDEX `idx_gm_seat` (`room_id`, `seat`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
constexpr std::string_view kCreateEntries =
    "CREATE TABLE IF NOT EXISTS `gartic_entries` ("
    "`room_id` BIGINT NOT NULL, "
    "`album` INT(11) NOT NULL, "
    "`step` INT(11) NOT NULL, "
    "`author_user` INT(11) NOT NULL, "
    "`kind` VARCHAR(8) NOT NULL, "
    "`content` LONGTEXT NOT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`room_id`, `album`, `step`), "
    "INDEX `idx_ge_step` (`room_id`, `step`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kSelectRoom =
    "SELECT id, code, host_user, status, round, total_rounds FROM gartic_rooms WHERE id = ? LIMIT 1";
constexpr std::string_view kCountMembers = "SELECT COUNT(*) FROM gartic_members WHERE room_id = ?";
constexpr std::string_view kCountSeat = "SELECT COUNT(*) FROM gartic_members WHERE room_id = ? AND user_id = ?";
constexpr std::string_view kSelectSeat = "SELECT seat FROM gartic_members WHERE room_id = ? AND user_id = ? LIMIT 1";
constexpr std::string_view kSelectPseudo = "SELECT username FROM users WHERE id = ? LIMIT 1";

constexpr std::string_view kCodeInPlay = "SELECT COUNT(*) FROM gartic_rooms WHERE code = ? AND status <> 'done'";
constexpr std::string_view kInsertRoom = "INSERT INTO gartic_rooms (code, host_user, status) VALUES (?, ?, 'open')";
constexpr std::string_view kInsertMember = "INSERT INTO gartic_members (room_id, user_id) VALUES (?, ?)";
constexpr std::string_view kLockByCode =
    "SELECT id, status FROM gartic_rooms WHERE code = ? AND status <> 'done' ORDER BY id DESC LIMIT 1 FOR UPDATE";
constexpr std::string_view kLockStatus = "SELECT status FROM gartic_rooms WHERE id = ? LIMIT 1 FOR UPDATE";
constexpr std::string_view kLockForStart = "SELECT host_user, status FROM gartic_rooms WHERE id = ? LIMIT 1 FOR UPDATE";
// Open rooms with a free seat that do not hold the caller; the status index
// keeps the finished rooms out of the scan.
constexpr std::string_view kPickRandom =
    "SELECT r.id FROM gartic_rooms r WHERE r.status = 'open' AND (SELECT COUNT(*) FROM gartic_members m WHERE "
    "m.room_id = r.id) < ? AND NOT EXISTS (SELECT 1 FROM gartic_members m2 WHERE m2.room_id = r.id AND m2.user_id = "
    "?) ORDER BY RAND() LIMIT 1";
constexpr std::string_view kMembersInOrder =
    "SELECT user_id, seat FROM gartic_members WHERE room_id = ? ORDER BY joined_at ASC, user_id ASC";
constexpr std::string_view kUpdateSeat = "UPDATE gartic_members SET seat = ? WHERE room_id = ? AND user_id = ?";
constexpr std::string_view kUpdateStart =
    "UPDATE gartic_rooms SET status = 'playing', round = 0, total_rounds = ? WHERE id = ?";
constexpr std::string_view kRoomDone = "UPDATE gartic_rooms SET status = 'done' WHERE id = ?";
constexpr std::string_view kDeleteMember = "DELETE FROM gartic_members WHERE room_id = ? AND user_id = ?";

constexpr RoomCreation kGarticCreation{
    {kRoomCodeAlphabet, 12, "Impossible de générer un code unique, réessaie"}, kCodeInPlay, kInsertRoom, kInsertMember};
constexpr int kRandomAttempts = 6;

std::int32_t count_in(db::Connection& conn, std::int64_t room_id) {
    return db_step("COUNT members", [&] {
        auto row = conn.query_one(kCountMembers, room_id);
        return static_cast<std::int32_t>(row ? row->i64(0) : 0);
    });
}

RoomDTO room_reply(db::Connection& conn, std::int64_t room_id, std::int32_t viewer) {
    return build_room_dto(conn, load_room(conn, room_id), viewer);
}

}  // namespace

void ensure_gartic_tables(Ctx& ctx) {
    ensure_once(ctx, "gartic", [&] {
        auto conn = ctx.db().acquire();
        db_step("gartic_rooms create", [&] { exec_schema_change(*conn, kCreateRooms); });
        db_step("gartic_members create", [&] { exec_schema_change(*conn, kCreateMembers); });
        db_step("gartic_entries create", [&] { exec_schema_change(*conn, kCreateEntries); });
    });
}

RoomRow load_room(db::Connection& conn, std::int64_t room_id) {
    auto row = db_step("SELECT room", [&] { return conn.query_one(kSelectRoom, room_id); });
    if (!row) fail(kRoomNotFound);
    RoomRow room;
    room.id = i64_or(*row, "id", room_id);
    room.code = str_or(*row, "code");
    room.host_user = i32_or(*row, "host_user", 0);
    room.status = str_or(*row, "status", "open");
    room.round = i32_or(*row, "round", 0);
    room.total_rounds = i32_or(*row, "total_rounds", 0);
    return room;
}

RoomDTO build_room_dto(db::Connection& conn, const RoomRow& room, std::int32_t viewer) {
    const auto members = count_in(conn, room.id);
    return RoomDTO{room.id,    room.code,         room.host_user,           room.status,
                   room.round, room.total_rounds, viewer == room.host_user, members};
}

bool is_member(db::Connection& conn, std::int64_t room_id, std::int32_t user_id) {
    return db_step("membership check", [&] {
        auto row = conn.query_one(kCountSeat, room_id, user_id);
        return row && row->i64(0) > 0;
    });
}

std::optional<std::int32_t> find_seat(db::Connection& conn, std::int64_t room_id, std::int32_t user_id) {
    auto row = db_step("SELECT seat", [&] { return conn.query_one(kSelectSeat, room_id, user_id); });
    if (!row) return std::nullopt;
    return i32_or(*row, "seat", -1);
}

std::string load_pseudo(db::Connection& conn, std::int32_t user_id) {
    try {
        auto row = conn.query_one(kSelectPseudo, user_id);
        if (row) {
            auto name = str_or(*row, "username");
            if (!name.empty()) return name;
        }
    } catch (const db::DbError&) {
    }
    return "#" + std::to_string(user_id);
}

RoomDTO gartic_create(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto user_id = me.user_id;
    ensure_gartic_tables(ctx);
    auto conn = ctx.db().acquire();
    const auto room_id = insert_room_with_host(*conn, kGarticCreation, user_id);
    return room_reply(*conn, room_id, user_id);
}

RoomDTO gartic_join(Ctx& ctx, const Caller& me, const RoomCodeArgs& r) {
    const auto user_id = me.user_id;
    const auto typed = read_typed_room_code(r.code);
    if (!typed) fail("Aucun salon avec ce code.");
    ensure_gartic_tables(ctx);
    ensure_count_guards(ctx);
    auto conn = ctx.db().acquire();
    std::int64_t room_id = 0;
    {
        auto tx = db_step("begin tx", [&] { return db::Transaction(*conn); });
        auto row = db_step("SELECT room by code", [&] { return tx->query_one(kLockByCode, *typed); });
        if (!row) fail("Aucun salon avec ce code.");
        room_id = i64_or(*row, "id", 0);
        if (str_or(*row, "status") != "open") fail("Ce salon a déjà démarré ou est terminé.");
        write_count_guard(*tx, "gartic_places", room_id);
        const auto members = count_in(*tx, room_id);
        if (!is_member(*tx, room_id, user_id)) {
            if (members >= kMaxPlayers) fail("Salon complet ({} joueurs max).", kMaxPlayers);
            db_step("INSERT member", [&] { tx->exec(kInsertMember, room_id, user_id); });
        }
        db_step("commit tx", [&] { tx.commit(); });
    }
    return room_reply(*conn, room_id, user_id);
}

RoomDTO gartic_join_random(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto user_id = me.user_id;
    ensure_gartic_tables(ctx);
    ensure_count_guards(ctx);
    auto conn = ctx.db().acquire();
    for (int attempt = 0; attempt < kRandomAttempts; ++attempt) {
        auto pick =
            db_step("SELECT salon aléatoire", [&] { return conn->query_one(kPickRandom, kMaxPlayers, user_id); });
        if (!pick) fail("Aucune partie ouverte à rejoindre pour le moment. Crée la tienne !");
        const auto room_id = pick->i64(0);
        auto tx = db_step("begin tx", [&] { return db::Transaction(*conn); });
        auto row = db_step("SELECT room", [&] { return tx->query_one(kLockStatus, room_id); });
        if (!row || str_or(*row, "status") != "open") continue;
        write_count_guard(*tx, "gartic_places", room_id);
        // The pick ran before the lock: another join of the caller may have
        // seated him here since.
        if (!is_member(*tx, room_id, user_id)) {
            if (count_in(*tx, room_id) >= kMaxPlayers) continue;
            db_step("INSERT member", [&] { tx->exec(kInsertMember, room_id, user_id); });
        }
        db_step("commit tx", [&] { tx.commit(); });
        return room_reply(*conn, room_id, user_id);
    }
    fail("Les parties se sont remplies, réessaie ou crée la tienne.");
}

namespace {

// A command of a room's member (the session checked): the tables made, the
// room read ("Salon introuvable") and the membership checked ("Tu n'es pas
// dans ce salon.").
struct MemberCall {
    db::PooledConnection conn;
    RoomRow room;
};

MemberCall open_member_call(Ctx& ctx, std::int32_t user_id, std::int64_t room_id) {
    ensure_gartic_tables(ctx);
    auto conn = ctx.db().acquire();
    auto room = load_room(*conn, room_id);
    if (!is_member(*conn, room_id, user_id)) fail(kNotInRoom);
    return MemberCall{std::move(conn), std::move(room)};
}

}  // namespace

GameLobby gartic_lobby(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    auto call = open_member_call(ctx, me.user_id, r.room_id);
    const auto room_id = call.room.id;
    const auto user_id = me.user_id;
    auto& conn = call.conn;
    const auto& room = call.room;
    auto rows = db_step("SELECT members", [&] { return conn->query(kMembersInOrder, room_id); });
    GameLobby lobby;
    for (const auto& row : rows) {
        const auto id = i32_or(row, "user_id", 0);
        lobby.members.push_back(LobbyMember{id, load_pseudo(*conn, id), id == room.host_user, i32_or(row, "seat", -1)});
    }
    lobby.room = build_room_dto(*conn, room, user_id);
    return lobby;
}

RoomDTO gartic_start(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    const auto room_id = r.room_id;
    const auto user_id = me.user_id;
    ensure_gartic_tables(ctx);
    auto conn = ctx.db().acquire();
    {
        auto tx = db_step("begin tx", [&] { return db::Transaction(*conn); });
        auto row = db_step("SELECT room", [&] { return tx->query_one(kLockForStart, room_id); });
        if (!row) fail(kRoomNotFound);
        if (i32_or(*row, "host_user", 0) != user_id) fail("Seul l'hôte peut démarrer la partie.");
        if (str_or(*row, "status") != "open") fail("La partie a déjà démarré.");
        auto members = db_step("SELECT members for start", [&] { return tx->query(kMembersInOrder, room_id); });
        const auto n = static_cast<std::int32_t>(members.size());
        if (n < kMinPlayers) fail("Il faut au moins {} joueurs pour démarrer.", kMinPlayers);
        std::int32_t seat = 0;
        for (const auto& member : members) {
            const auto id = i32_or(member, "user_id", 0);
            db_step("UPDATE seat", [&] { tx->exec(kUpdateSeat, seat, room_id, id); });
            ++seat;
        }
        db_step("UPDATE room start", [&] { tx->exec(kUpdateStart, n, room_id); });
        db_step("commit tx", [&] { tx.commit(); });
    }
    return room_reply(*conn, room_id, user_id);
}

Nothing gartic_leave(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    auto call = open_member_call(ctx, me.user_id, r.room_id);
    const auto room_id = call.room.id;
    const auto user_id = me.user_id;
    auto& conn = call.conn;
    const auto& room = call.room;
    if (user_id == room.host_user || room.status != "open") {
        db_step("UPDATE room done", [&] { conn->exec(kRoomDone, room_id); });
    } else {
        db_step("DELETE member", [&] { conn->exec(kDeleteMember, room_id, user_id); });
    }
    return nullptr;
}

}  // namespace qzn::gartic

#pragma once
// The room plumbing of every host-run room game, written once. A game names
// its statements and texts in a `RoomKit`, with its own reading of a room
// row (`load`) and of the room as one viewer sees it (`view`); its commands
// hand the kit their caller and keep only the game's rules, state and own
// commands.
//
// Every multi-row write is one transaction on the command's connection: the
// creation (the room and its host's member row), a join (under the room's
// row lock, with the count guard of its places written, see room_joining),
// the start (the room's lock, the seats in join order and the game's own
// rows). The host's leave ends the room and drops the match this process
// hosts; another member leaves an open room, and is marked gone from a
// started one.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/binding.hpp"
#include "core/count_guards.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "games/common.hpp"
#include "games/room_joining.hpp"
#include "games/room_store.hpp"

namespace qzn {

inline constexpr const char* kNotInRoom = "Tu n'es pas dans ce salon.";

// How every room game draws a fresh code: twelve draws of six characters.
inline constexpr CodeDraw kRoomCodeDraw{kRoomCodeAlphabet, 12, "Impossible de générer un code unique, réessaie"};

// The statements of a room table's creation: the check of a drawn code, the
// room insert (binds: code, host, then the game's own settings) and the
// host's member insert (binds: room id, host).
struct RoomCreation {
    CodeDraw draw;
    std::string_view code_in_use;
    std::string_view insert_room;
    std::string_view insert_host;
};

// Inserts the room with a fresh code (its `settings` bound after the code and
// the host) and its host's member row in one transaction on `conn` ("code
// unique check: {e}", "INSERT room: {e}", "INSERT host member: {e}"), so that
// a failure leaves no member-less room; answers the new room's id.
template <typename... Settings>
std::int64_t insert_room_with_host(db::Connection& conn, const RoomCreation& creation, std::int32_t host,
                                   const Settings&... settings) {
    auto tx = db_step("begin tx", [&] { return db::Transaction(conn); });
    const auto in_use = [&](const std::string& code) {
        return db_step("code unique check", [&] {
            auto row = tx->query_one(creation.code_in_use, code);
            return row && row->i64(0) > 0;
        });
    };
    std::int64_t room_id = 0;
    try {
        room_id = insert_with_fresh_code(creation.draw, in_use, [&](const std::string& code) {
            return static_cast<std::int64_t>(tx->exec(creation.insert_room, code, host, settings...).last_insert_id);
        });
    } catch (const db::DbError& e) {
        fail("INSERT room: {}", e.what());
    }
    db_step("INSERT host member", [&] { tx->exec(creation.insert_host, room_id, host); });
    db_step("commit tx", [&] { tx.commit(); });
    return room_id;
}

// A game's room statements, each bound as its comment says.
struct RoomRows {
    void (*ensure_tables)(Ctx& ctx);
    std::string_view select_seat;    // binds: room id, user id; answers `seat`
    std::string_view count_members;  // binds: room id
    RoomCreation creation;
    // Its `count_membership` serves every membership test.
    RoomJoining joining;
    RoomLeaving leaving;
    // The lobby's members (binds: room id; answers `user_id`, `seat`), in
    // join order.
    std::string_view select_members;
};

// A game's rows with its reading of a room (`Room`, failing with "Salon
// introuvable" or "SELECT room: {e}") and of the room as `viewer` sees it
// (`View`, the reply of the room commands).
template <typename Room, typename View>
struct RoomKit {
    using Reply = View;
    RoomRows rows;
    Room (*load)(db::Connection& conn, std::int64_t room_id);
    View (*view)(db::Connection& conn, const Room& room, std::int32_t viewer);
};

// The member's seat (-1 before the start), nothing when he is not a member
// ("SELECT seat: {e}").
inline std::optional<std::int32_t> member_seat(db::Connection& conn, const RoomRows& rows, std::int64_t room_id,
                                               std::int32_t user_id) {
    return select_member_seat(conn, rows.select_seat, room_id, user_id);
}
// Whether `user_id` holds a member row ("membership check: {e}").
inline bool is_room_member(db::Connection& conn, const RoomRows& rows, std::int64_t room_id, std::int32_t user_id) {
    return holds_membership(conn, rows.joining.count_membership, room_id, user_id);
}
// The member count ("COUNT members: {e}").
inline std::int64_t room_member_count(db::Connection& conn, const RoomRows& rows, std::int64_t room_id) {
    return count_room_members(conn, rows.count_members, room_id);
}

// The room read back and viewed by `viewer`.
template <typename Room, typename View>
View room_reply(db::Connection& conn, const RoomKit<Room, View>& kit, std::int64_t room_id, std::int32_t viewer) {
    return kit.view(conn, kit.load(conn, room_id), viewer);
}

// What a command on one room opens with once its caller is known: the
// tables, a connection the command keeps and the room (its read's errors are
// the command's).
template <typename Room>
struct RoomCall {
    db::PooledConnection conn;
    Room room;
};
template <typename Room, typename View>
RoomCall<Room> open_room(Ctx& ctx, const RoomKit<Room, View>& kit, std::int64_t room_id) {
    kit.rows.ensure_tables(ctx);
    auto conn = ctx.db().acquire();
    auto room = kit.load(*conn, room_id);
    return RoomCall<Room>{std::move(conn), std::move(room)};
}
// The same for a member of the room only ("Tu n'es pas dans ce salon.").
template <typename Room, typename View>
RoomCall<Room> open_member_room(Ctx& ctx, const RoomKit<Room, View>& kit, std::int64_t room_id, std::int32_t user_id) {
    auto call = open_room(ctx, kit, room_id);
    if (!is_room_member(*call.conn, kit.rows, room_id, user_id)) fail(kNotInRoom);
    return call;
}

// The room row with a fresh code (and the game's `settings`) and the
// caller's host seat, in one transaction: no room is ever left without its
// host.
template <typename Room, typename View, typename... Settings>
View create_room(Ctx& ctx, const RoomKit<Room, View>& kit, std::int32_t user_id, const Settings&... settings) {
    kit.rows.ensure_tables(ctx);
    auto conn = ctx.db().acquire();
    const auto room_id = insert_room_with_host(*conn, kit.rows.creation, user_id, settings...);
    return room_reply(*conn, kit, room_id, user_id);
}

// Joins the open room of the code the caller typed ("Aucun salon avec ce
// code." for a text that names no room, then the errors of
// join_room_by_code).
template <typename Room, typename View>
View join_room(Ctx& ctx, const RoomKit<Room, View>& kit, std::string_view typed, std::int32_t user_id) {
    const auto code = read_typed_room_code(typed);
    if (!code) fail("Aucun salon avec ce code.");
    kit.rows.ensure_tables(ctx);
    ensure_count_guards(ctx);
    auto conn = ctx.db().acquire();
    const auto room_id = join_room_by_code(*conn, kit.rows.joining, *code, user_id);
    return room_reply(*conn, kit, room_id, user_id);
}

// Joins an open room with a place, picked at random (join_random_room).
template <typename Room, typename View>
View join_any_room(Ctx& ctx, const RoomKit<Room, View>& kit, std::int32_t user_id) {
    kit.rows.ensure_tables(ctx);
    ensure_count_guards(ctx);
    auto conn = ctx.db().acquire();
    const auto room_id = join_random_room(*conn, kit.rows.joining, user_id);
    return room_reply(*conn, kit, room_id, user_id);
}

// The lobby of a member: the members in join order with their cards (the
// game's `Lobby{room, members}`), then the room as he sees it.
template <typename Lobby, typename Room, typename View>
Lobby room_lobby(Ctx& ctx, const RoomKit<Room, View>& kit, std::int64_t room_id, std::int32_t user_id) {
    auto [conn, room] = open_member_room(ctx, kit, room_id, user_id);
    using Member = typename decltype(Lobby::members)::value_type;
    Lobby lobby;
    lobby.members = load_lobby_members<Member>(*conn, kit.rows.select_members, room_id, room.host_user);
    lobby.room = kit.view(*conn, room, user_id);
    return lobby;
}

// The room commands a game binds straight to its kit (`bind<room_create<
// kRooms>>()`), for the caller: the creation, the join by the typed code, the
// random join and the lobby (`Lobby` its lobby reply).
template <const auto& Kit>
typename std::remove_cvref_t<decltype(Kit)>::Reply room_create(Ctx& ctx, const Caller& me, const NoArgs&) {
    return create_room(ctx, Kit, me.user_id);
}
template <const auto& Kit>
typename std::remove_cvref_t<decltype(Kit)>::Reply room_join(Ctx& ctx, const Caller& me, const RoomCodeArgs& r) {
    return join_room(ctx, Kit, r.code, me.user_id);
}
template <const auto& Kit>
typename std::remove_cvref_t<decltype(Kit)>::Reply room_join_random(Ctx& ctx, const Caller& me, const NoArgs&) {
    return join_any_room(ctx, Kit, me.user_id);
}
template <typename Lobby, const auto& Kit>
Lobby room_lobby_of(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    return room_lobby<Lobby>(ctx, Kit, r.room_id, me.user_id);
}

// A member leaves (leave_room): `drop_hosted` runs once the host ended the
// room, `mark_gone` for another member of a started one.
template <typename Room, typename View>
void leave_member_room(Ctx& ctx, const RoomKit<Room, View>& kit, std::int64_t room_id, std::int32_t user_id,
                       const std::function<void()>& drop_hosted, const std::function<void()>& mark_gone) {
    auto [conn, room] = open_member_room(ctx, kit, room_id, user_id);
    leave_room(*conn, kit.rows.leaving, room_id, room.host_user, room.status, user_id, drop_hosted, mark_gone);
}

// A game's start: its statements and refusals.
struct RoomStart {
    std::string_view lock_room;       // binds: room id; answers at least `host_user`, `status`; locks the row
    std::string_view select_members;  // binds: room id; answers `user_id` in join order
    std::string_view set_seat{};      // binds: seat, room id, user id; empty: the members keep no seat
    std::string_view mark_playing{};  // binds: room id; empty: the game's `open` step writes the status
    std::string_view purge_inputs{};  // binds: room id; the inputs stored before the start; empty: none
    bool cards = true;                // whether the members' cards are read (on the transaction)
    std::int64_t min_players = 0;     // 0: the game checks its members itself
    std::int64_t max_players = 0;     // 0: no upper bound checked
    std::string_view host_only = "Seul l'hôte peut démarrer la partie.";
    std::string_view started = "La partie a déjà démarré.";
    std::string_view too_few = "Il faut au moins {} joueurs pour démarrer.";  // {}: min_players
};

// What the start hands the game inside its transaction.
struct RoomStartSteps {
    // The members as read, before any seat (the game's own refusal).
    std::function<void(const std::vector<db::Row>& members)> check;
    // The room's own writes once the members are seated, the room marked
    // playing and the inputs purged, given the members' cards in seat order
    // (empty when the start reads none) and their count.
    std::function<void(db::Connection& tx, const std::vector<PlayerCard>& seats, std::int32_t count)> open;
};

// A started room: its locked row as read, the members' cards in seat order.
struct StartedRoom {
    db::Row room;
    std::vector<PlayerCard> seats;
};

// Starts the room of `room_id` for its host in one transaction on `conn`:
// locks the room ("Salon introuvable", then the start's `host_only` and
// `started`), reads the members ("SELECT members for start: {e}"), refuses
// fewer than `min_players` or more than `max_players` ("Salon complet ({}
// joueurs max).") and what the game's check refuses, seats them in join
// order ("UPDATE seat: {e}") with their cards, marks the room playing
// ("UPDATE room start: {e}"), purges its inputs ("purge inputs: {e}"), runs
// the game's `open` and commits.
StartedRoom start_room(db::Connection& conn, const RoomStart& start, std::int64_t room_id, std::int32_t user_id,
                       const RoomStartSteps& steps = {});

// The snapshots of a game's running matches, one row a room: the host's
// polls publish them, the other members read them.
struct RoomSnapshots {
    // binds: room id, snapshot, write counter; the greater counter keeps its
    // picture, so an older rendering stored late changes nothing.
    std::string_view store;
    std::string_view select;  // binds: room id; answers `snapshot`
};

// Publishes the host's rendering `seq` of the room ("{label}: {e}").
inline void publish_snapshot(db::Connection& conn, const RoomSnapshots& snapshots, std::int64_t room_id,
                             const std::string& snapshot, std::int64_t seq, std::string_view label) {
    db_step(label, [&] { conn.exec(snapshots.store, room_id, snapshot, seq); });
}

// The room's last published state read by `read(text)` (a reading with
// `ok()`, `error` and `state`), nothing before the first one ("SELECT
// gamestate: {e}", "parse gamestate: {e}").
template <typename Read>
auto read_published_state(db::Connection& conn, const RoomSnapshots& snapshots, std::int64_t room_id, Read&& read)
    -> std::optional<std::remove_cvref_t<decltype(*read(std::string()).state)>> {
    auto row = db_step("SELECT gamestate", [&] { return conn.query_one(snapshots.select, room_id); });
    if (!row) return std::nullopt;
    auto reading = read(str_or(*row, "snapshot"));
    if (!reading.ok()) fail("parse gamestate: {}", reading.error);
    return std::move(*reading.state);
}

// A member's state poll: the room read, his seat checked ("Tu n'es pas dans
// ce salon.") and the room viewed by him, then `host(conn, room, view, seat)`
// answers for the host and `member(conn, room, view, seat)` for the others.
template <typename Room, typename View, typename Host, typename Member>
auto poll_room_state(Ctx& ctx, const RoomKit<Room, View>& kit, std::int64_t room_id, std::int32_t user_id, Host&& host,
                     Member&& member) {
    auto [conn, room] = open_room(ctx, kit, room_id);
    const auto seat = member_seat(*conn, kit.rows, room_id, user_id);
    if (!seat) fail(kNotInRoom);
    const auto view = kit.view(*conn, room, user_id);
    if (room.host_user == user_id) return host(*conn, room, view, *seat);
    return member(*conn, room, view, *seat);
}

// The matches this process hosts, by room id: a match lives in the client
// that started it and nowhere else. The mutex guards the map and every match
// in it; it is held for in-memory work only, never across a database call.
template <typename Hosted>
struct HostedRooms {
    std::mutex mutex;
    std::map<std::int64_t, std::unique_ptr<Hosted>> rooms;

    // Whether a match of the room is hosted here.
    bool holds(std::int64_t room_id) {
        std::lock_guard lock(mutex);
        return rooms.contains(room_id);
    }
    // Registers the room's fresh match, replacing any earlier one.
    void put(std::int64_t room_id, std::unique_ptr<Hosted> hosted) {
        std::lock_guard lock(mutex);
        rooms[room_id] = std::move(hosted);
    }
    // Drops the room's match; it is destroyed once the lock is released.
    void drop(std::int64_t room_id) {
        std::unique_ptr<Hosted> dropped;
        std::lock_guard lock(mutex);
        if (auto it = rooms.find(room_id); it != rooms.end()) {
            dropped = std::move(it->second);
            rooms.erase(it);
        }
    }
    // Runs `fn(hosted)` under the lock when the room's match is hosted here;
    // false otherwise.
    template <typename Fn>
    bool with(std::int64_t room_id, Fn&& fn) {
        std::lock_guard lock(mutex);
        auto it = rooms.find(room_id);
        if (it == rooms.end()) return false;
        fn(*it->second);
        return true;
    }
};

}  // namespace qzn

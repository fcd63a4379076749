#pragma once
// Joining a mini-game room before its start, the same for every game with a
// rooms table and a members table: by the typed code or at random, each in a
// transaction that locks the room's row before its members are counted, so
// that the capacity holds when many clients join at once.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/db.hpp"

namespace qzn {

// A game that seats a joiner by its own rule (the teams of a match) instead
// of the member count against the capacity.
struct RoomSeating {
    // Under the room's lock, `locked` the row the lock read: seats the caller
    // unless he holds a place already, writing the count guard of the places
    // it counts; false when the room is full without him.
    bool (*seat)(db::Connection& tx, const db::Row& locked, std::int64_t room_id, std::int32_t user_id);
    // The refusal of a full room joined by its code.
    std::string (*full)(const db::Row& locked);
};

// A game's joining statements and capacity.
struct RoomJoining {
    // 0 with a `seating`: the random pick binds the user id alone (its
    // statement knows each room's capacity).
    std::int64_t capacity;
    std::string_view lock_by_code;      // binds: code; answers `id`, `status`; locks the row
    std::string_view lock_status;       // binds: room id; answers `status`; locks the row
    std::string_view count_members;     // binds: room id
    std::string_view count_membership;  // binds: room id, user id
    std::string_view insert_member;     // binds: room id, user id
    std::string_view pick_random;       // binds: capacity, user id; answers `id` of an open room with a place
    // The random join's answers when no room is open, and when every pick
    // filled or started before its lock.
    std::string_view none_open = "Aucune partie ouverte à rejoindre pour le moment. Crée la tienne !";
    std::string_view all_filled = "Les parties se sont remplies, réessaie ou crée la tienne.";
    // The count guard of a room's places (see core/count_guards.hpp); the
    // callers make its table before joining.
    std::string_view guard_scope = "game_room_places";
    // The game's own seating; null: the capacity counts.
    const RoomSeating* seating = nullptr;
};

// Joins the open room of `code` (as read_typed_room_code gave it), or finds
// the caller in it already; answers its id. Fails with "Aucun salon avec ce
// code.", "Ce salon a déjà démarré ou est terminé.", "Salon complet ({}
// joueurs max)." or the failing step; nothing is written then.
std::int64_t join_room_by_code(db::Connection& conn, const RoomJoining& joining, const std::string& code,
                               std::int32_t user_id);

// Joins an open room with a place that the caller is not in, picked at
// random, at most six picks; answers its id (a pick that another join of the
// caller seated him in meanwhile is joined already). Fails with the joining's
// `none_open` when there is none, its `all_filled` when every pick filled or
// started before its lock, or the failing step.
std::int64_t join_random_room(db::Connection& conn, const RoomJoining& joining, std::int32_t user_id);

}  // namespace qzn

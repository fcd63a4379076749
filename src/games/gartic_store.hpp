#pragma once
// The drawing chain's store and the helpers its commands share: rooms, their
// members with the seats given at the start, and the entries of the albums,
// in three tables every client shares. Nothing of a room stays in memory
// between calls.
//
// Album a is opened by the player in seat a; in round r the player in seat s
// works on album (s - r) mod n, a sentence on even rounds and a drawing on odd
// ones, so every album moves one seat up per round.
#include <cstdint>
#include <optional>
#include <string>

#include <vector>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"
#include "core/records.hpp"
#include "games/common.hpp"
#include "games/room_kit.hpp"

namespace qzn::gartic {

inline constexpr std::int32_t kMaxPlayers = 8;
inline constexpr std::int32_t kMinPlayers = 3;

// Creates the three tables once per process ("gartic_rooms create: {e}",
// "gartic_members create: {e}", "gartic_entries create: {e}").
void ensure_gartic_tables(Ctx& ctx);

struct RoomRow {
    std::int64_t id = 0;
    std::string code;
    std::int32_t host_user = 0;
    std::string status = "open";
    std::int32_t round = 0;
    std::int32_t total_rounds = 0;
};

// A room as one viewer sees it, with its member count.
struct RoomDTO {
    std::int64_t id = 0;
    std::string code;
    std::int32_t host_user = 0;
    std::string status;
    std::int32_t round = 0;
    std::int32_t total_rounds = 0;
    bool is_host = false;
    std::int32_t member_count = 0;
};
constexpr std::string_view record_name(const RoomDTO*) {
    return "GarticRoom";
}
template <typename V, typename R>
requires same_record<R, RoomDTO>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("code", r.code);
    v.field("host_user", r.host_user);
    v.field("status", r.status);
    v.field("round", r.round);
    v.field("total_rounds", r.total_rounds);
    v.field("is_host", r.is_host);
    v.field("member_count", r.member_count);
}

// One member as the lobby lists him (seat -1 before the start).
struct LobbyMember {
    std::int32_t user_id = 0;
    std::string pseudo;
    bool is_host = false;
    std::int32_t seat = -1;
};
constexpr std::string_view record_name(const LobbyMember*) {
    return "GarticLobbyMember";
}
template <typename V, typename R>
requires same_record<R, LobbyMember>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("is_host", r.is_host);
    v.field("seat", r.seat);
}

struct GameLobby {
    RoomDTO room;
    std::vector<LobbyMember> members;
};
constexpr std::string_view record_name(const GameLobby*) {
    return "GarticLobby";
}
template <typename V, typename R>
requires same_record<R, GameLobby>
void visit(V& v, R& r) {
    v.field("room", r.room);
    v.field("members", r.members);
}

// What the caller works on this round, and the entry he continues.
struct Assignment {
    std::int32_t album = 0;
    std::int32_t step = 0;
    std::string kind;
    std::optional<std::string> prev_kind;
    std::optional<std::string> prev_content;
    std::optional<std::string> prev_author;
    bool submitted = false;
};
constexpr std::string_view record_name(const Assignment*) {
    return "GarticAssignment";
}
template <typename V, typename R>
requires same_record<R, Assignment>
void visit(V& v, R& r) {
    v.field("album", r.album);
    v.field("step", r.step);
    v.field("kind", r.kind);
    v.field("prev_kind", r.prev_kind);
    v.field("prev_content", r.prev_content);
    v.field("prev_author", r.prev_author);
    v.field("submitted", r.submitted);
}

// The caller's view of the game: the entries of the round given so far
// out of `total`, and his assignment while the game is being played.
struct StateDTO {
    RoomDTO room;
    std::int32_t submitted = 0;
    std::int32_t total = 0;
    std::optional<Assignment> assignment;
};
constexpr std::string_view record_name(const StateDTO*) {
    return "GarticState";
}
template <typename V, typename R>
requires same_record<R, StateDTO>
void visit(V& v, R& r) {
    v.field("room", r.room);
    v.field("submitted", r.submitted);
    v.field("total", r.total);
    v.field("assignment", r.assignment);
}

struct AlbumStep {
    std::int32_t step = 0;
    std::int32_t author_id = 0;
    std::string author_pseudo;
    std::string kind;
    std::string content;
};
constexpr std::string_view record_name(const AlbumStep*) {
    return "GarticStep";
}
template <typename V, typename R>
requires same_record<R, AlbumStep>
void visit(V& v, R& r) {
    v.field("step", r.step);
    v.field("author_id", r.author_id);
    v.field("author_pseudo", r.author_pseudo);
    v.field("kind", r.kind);
    v.field("content", r.content);
}

struct Album {
    std::int32_t album = 0;
    std::int32_t owner_id = 0;
    std::string owner_pseudo;
    std::vector<AlbumStep> steps;
};
constexpr std::string_view record_name(const Album*) {
    return "GarticAlbum";
}
template <typename V, typename R>
requires same_record<R, Album>
void visit(V& v, R& r) {
    v.field("album", r.album);
    v.field("owner_id", r.owner_id);
    v.field("owner_pseudo", r.owner_pseudo);
    v.field("steps", r.steps);
}

struct Albums {
    std::vector<Album> albums;
};
constexpr std::string_view record_name(const Albums*) {
    return "GarticAlbums";
}
template <typename V, typename R>
requires same_record<R, Albums>
void visit(V& v, R& r) {
    v.field("albums", r.albums);
}

// The entry is checked to be a text before the session, as it always was.
struct SubmitArgs {
    SessionToken token;
    std::int64_t room_id = 0;
    json content;
};
constexpr std::string_view record_name(const SubmitArgs*) {
    return "GarticSubmitArgs";
}
template <typename V, typename R>
requires same_record<R, SubmitArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("roomId", r.room_id);
    v.field("content", r.content);
}

// "Salon introuvable" or "SELECT room: {e}"; unreadable columns take defaults.
RoomRow load_room(db::Connection& conn, std::int64_t room_id);
// The room as `viewer` sees it, with its member count ("COUNT members: {e}").
RoomDTO build_room_dto(db::Connection& conn, const RoomRow& room, std::int32_t viewer);
// The drawing chain's rooms for the shared room plumbing (games/room_kit).
extern const RoomKit<RoomRow, RoomDTO> kRooms;
// The user name, else "#" and the id; never fails.
std::string load_pseudo(db::Connection& conn, std::int32_t user_id);

// The number of albums of a started room: its rounds, at least 1.
std::int32_t album_count(std::int32_t total_rounds);
// The album the player in `seat` works on in `round`.
std::int32_t album_for(std::int32_t seat, std::int32_t round, std::int32_t total_rounds);
// "text" on even rounds, "image" on odd ones.
const char* kind_of_round(std::int32_t round);

// The caller's view of the running game, read on `conn`.
StateDTO player_state(db::Connection& conn, const RoomRow& room, std::int32_t user_id);

// The room commands of its own (the creation and the joins are the room
// kit's).
GameLobby gartic_lobby(Ctx& ctx, const Caller& me, const RoomIdArgs& r);
RoomDTO gartic_start(Ctx& ctx, const Caller& me, const RoomIdArgs& r);
Nothing gartic_leave(Ctx& ctx, const Caller& me, const RoomIdArgs& r);
// The game commands.
StateDTO gartic_state(Ctx& ctx, const Caller& me, const RoomIdArgs& r);
StateDTO gartic_submit(Ctx& ctx, const Caller& me, const SubmitArgs& r);
Albums gartic_albums(Ctx& ctx, const Caller& me, const RoomIdArgs& r);

}  // namespace qzn::gartic

namespace qzn {

// The drawing chain: rooms, lobby, start, state, entries and albums.
const ModuleDescriptor& gartic_module();

}  // namespace qzn

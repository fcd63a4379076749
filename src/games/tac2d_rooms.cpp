/*
 * Runs the shooter's room commands on top of the shared room kit: the SQL texts and the seating
 * rule here are packed into `kRooms`, and create, join and random join hand that table to the kit.
 * Seating and team switches both count heads and write inside a transaction, so the team sizes
 * hold when players arrive together. The lobby reply is built in one place and serves both the
 * plain read and the team switch. Leaving also touches the matches held in this process, which sit
 * behind `HostedGames::mutex` and not in the database.
 */
#include "games/tac2d_rooms.hpp"

#include <algorithm>

#include "core/count_guards.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "games/common.hpp"
#include "games/room_kit.hpp"

namespace qzn::tac2d {

namespace {

// Finished rooms are not counted, so a code becomes free again once its room is done.
// `kLockByCode` filters the same way.
constexpr std::string_view kCodeInPlay = "SELECT COUNT(*) FROM tac2d_rooms WHERE code = ? AND status <> 'done'";
constexpr std::string_view kInsertRoom =
    "INSERT INTO tac2d_rooms (code, host_user, status, team_size, target_rounds) VALUES (?, ?, 'open', ?, ?)";
// The host takes a T seat, so the first joiner meets t = 1, c = 0 and is placed on CT.
constexpr std::string_view kInsertHost = "INSERT INTO tac2d_members (room_id, user_id, team) VALUES (?, ?, 'T')";
// `FOR UPDATE` keeps the room row locked until the transaction ends, so a head count made after it
// cannot be overtaken by another call that takes the same lock.
constexpr std::string_view kLockByCode =
    "SELECT id, status, team_size FROM tac2d_rooms WHERE code = ? AND status <> 'done' ORDER BY id DESC LIMIT 1 FOR "
    "UPDATE";
constexpr std::string_view kLockById = "SELECT status, team_size FROM tac2d_rooms WHERE id = ? LIMIT 1 FOR UPDATE";
constexpr std::string_view kCountSeat = "SELECT COUNT(*) FROM tac2d_members WHERE room_id = ? AND user_id = ?";
constexpr std::string_view kCountT = "SELECT COUNT(*) FROM tac2d_members WHERE room_id = ? AND team = 'T'";
constexpr std::string_view kCountCT = "SELECT COUNT(*) FROM tac2d_members WHERE room_id = ? AND team = 'CT'";
constexpr std::string_view kInsertMember = "INSERT INTO tac2d_members (room_id, user_id, team) VALUES (?, ?, ?)";
// Open rooms with a free seat that do not hold the caller, drawn at random;
// the status index keeps finished rooms out of the scan.
constexpr std::string_view kPickRandom =
    "SELECT r.id FROM tac2d_rooms r WHERE r.status = 'open' AND (SELECT COUNT(*) FROM tac2d_members m WHERE "
    "m.room_id = r.id) < r.team_size * 2 AND NOT EXISTS ( SELECT 1 FROM tac2d_members m2 WHERE m2.room_id = r.id AND "
    "m2.user_id = ?) ORDER BY RAND() LIMIT 1";
// `user_id` breaks ties between members with the same `joined_at`, which keeps the list in a
// stable order.
constexpr std::string_view kSelectMembers =
    "SELECT user_id, team FROM tac2d_members WHERE room_id = ? ORDER BY team ASC, joined_at ASC, user_id ASC";
// Leaves the mover out of the count. In a full team of 2, a player who picks the team he is
// already in counts 1 other and passes.
constexpr std::string_view kCountOthers =
    "SELECT COUNT(*) FROM tac2d_members WHERE room_id = ? AND team = ? AND user_id <> ?";
constexpr std::string_view kUpdateTeam = "UPDATE tac2d_members SET team = ? WHERE room_id = ? AND user_id = ?";
constexpr std::string_view kMarkRoomDone = "UPDATE tac2d_rooms SET status = 'done' WHERE id = ?";
constexpr std::string_view kDeleteMember = "DELETE FROM tac2d_members WHERE room_id = ? AND user_id = ?";

constexpr std::string_view kCountAll = "SELECT COUNT(*) FROM tac2d_members WHERE room_id = ?";

// Changes a to z only; other bytes, accented letters included, stay as they are whatever the
// locale.
std::string upper_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return out;
}

// Runs a count that takes the room id as its one parameter; no row counts as 0.
std::int32_t count_of(db::Connection& conn, std::string_view label, std::string_view query, std::int64_t room_id) {
    return db_step(label, [&] {
        auto row = conn.query_one(query, room_id);
        return static_cast<std::int32_t>(row ? row->i64(0) : 0);
    });
}

// Seats the caller in the locked room by the placement rule, unless he sits
// there already; false when both teams are full. The places' guard row is
// written only for a joiner to seat.
bool seat_by_team(db::Connection& tx, const db::Row& locked, std::int64_t room_id, std::int32_t user_id) {
    // Tested before the counts, so a member who joins again gets his room back even when it is
    // full.
    if (holds_membership(tx, kCountSeat, room_id, user_id)) return true;
    write_count_guard(tx, "tac2d_places", room_id);
    const auto t = count_of(tx, "COUNT T", kCountT, room_id);
    const auto c = count_of(tx, "COUNT CT", kCountCT, room_id);
    // With a size of 2, counts of 2 and 1 give CT, and 2 and 2 give nothing, which is reported as
    // a full room.
    const auto team = place_joiner(i32_or(locked, "team_size", 2), t, c);
    if (!team) return false;
    db_step("INSERT member", [&] { tx.exec(kInsertMember, room_id, user_id, *team); });
    return true;
}

// The refusal text for a full room: a size of 3 gives "3v3".
std::string full_room(const db::Row& locked) {
    const auto team_size = i32_or(locked, "team_size", 2);
    return fmt::format("Salon complet ({}v{} joueurs max).", team_size, team_size);
}

// Replaces a plain capacity test: `kRooms` points at this pair and leaves its own `capacity` at 0.
constexpr RoomSeating kTeamSeating{seat_by_team, full_room};

}  // namespace

// A room's capacity is its teams' (the random pick reads it from each room).
constinit const RoomKit<RoomRow, RoomDTO> kRooms{
    .rows = {.ensure_tables = ensure_tac2d_tables,
             .select_seat = {},
             .count_members = kCountAll,
             .creation = {kRoomCodeDraw, kCodeInPlay, kInsertRoom, kInsertHost},
             .joining = {.capacity = 0,
                         .lock_by_code = kLockByCode,
                         .lock_status = kLockById,
                         .count_members = kCountAll,
                         .count_membership = kCountSeat,
                         .insert_member = kInsertMember,
                         .pick_random = kPickRandom,
                         .guard_scope = "tac2d_places",
                         .seating = &kTeamSeating},
             .leaving = {kMarkRoomDone, kDeleteMember},
             .select_members = kSelectMembers},
    .load = load_room,
    .view = build_room_dto};

// Sizes out of range are pulled to the nearest bound, not refused: a team size of 9 becomes 5, and
// 0 rounds become 1. The two values are passed in the order of the last two placeholders of
// `kInsertRoom`.
RoomDTO tac2d_create(Ctx& ctx, const Caller& me, const Tac2dCreateArgs& r) {
    const auto team_size = r.team_size ? std::clamp(*r.team_size, 1, 5) : 2;
    const auto target_rounds = r.target_rounds ? std::clamp(*r.target_rounds, 1, 30) : 8;
    return create_room(ctx, kRooms, me.user_id, team_size, target_rounds);
}

RoomDTO tac2d_join(Ctx& ctx, const Caller& me, const Tac2dJoinArgs& r) {
    return join_room(ctx, kRooms, r.code, me.user_id);
}

RoomDTO tac2d_join_random(Ctx& ctx, const Caller& me, const NoArgs&) {
    return join_any_room(ctx, kRooms, me.user_id);
}

// Members come in the order of `kSelectMembers`, with one player card loaded for each.
static GameLobby fetch_lobby(Ctx& ctx, std::int32_t user_id, std::int64_t room_id) {
    auto [conn, room] = open_member_room(ctx, kRooms, room_id, user_id);
    auto rows = db_step("SELECT members", [&] { return conn->query(kSelectMembers, room_id); });
    GameLobby lobby;
    for (const auto& row : rows) {
        LobbyMember member;
        member.user_id = i32_or(row, "user_id", 0);
        auto card = load_player_card(*conn, member.user_id);
        member.pseudo = std::move(card.pseudo);
        member.avatar_url = std::move(card.avatar_url);
        member.is_host = member.user_id == room.host_user;
        member.team = str_or(row, "team", "T");
        lobby.members.push_back(std::move(member));
    }
    lobby.room = build_room_dto(*conn, room, user_id);
    return lobby;
}

GameLobby tac2d_lobby(Ctx& ctx, const Caller& me, const Tac2dLobbyArgs& r) {
    return fetch_lobby(ctx, me.user_id, r.room_id);
}

// The team name is checked before the database is touched. The switch itself is committed first,
// then the lobby is read afresh for the reply.
GameLobby tac2d_set_team(Ctx& ctx, const Caller& me, const Tac2dTeamArgs& r) {
    const auto room_id = r.room_id;
    const auto user_id = me.user_id;
    // Makes the input tolerant of case and outer blanks: " ct " is taken as "CT".
    const auto team = upper_ascii(trim_ws(r.team));
    if (team != "T" && team != "CT") fail("Équipe inconnue (T ou CT).");
    // Only the connection is kept. The room read here is not locked, so status and size are read
    // again inside the transaction.
    auto conn = open_member_room(ctx, kRooms, room_id, user_id).conn;
    {
        // Counted and moved under the room's lock, as the joins seat: two
        // players moving into one team at once never overshoot its size.
        auto tx = db_step("begin tx", [&] { return db::Transaction(*conn); });
        // This lock must come before the status test and the count; without it the match could
        // start, or another player take the last seat, between the check and the update.
        auto row = db_step("SELECT room", [&] { return tx->query_one(kLockById, room_id); });
        if (!row) fail(kRoomNotFound);
        if (str_or(*row, "status") != "open") fail("La partie a déjà démarré.");
        const auto team_size = i32_or(*row, "team_size", 2);
        const auto others = db_step("COUNT cible", [&] {
            auto count = tx->query_one(kCountOthers, room_id, team, user_id);
            return static_cast<std::int32_t>(count ? count->i64(0) : 0);
        });
        if (others >= team_size) fail("Cette équipe est complète.");
        db_step("UPDATE team", [&] { tx->exec(kUpdateTeam, team, room_id, user_id); });
        // Committed inside the block, so `fetch_lobby` below reads the new team and the room lock
        // is no longer held.
        db_step("commit tx", [&] { tx.commit(); });
    }
    return fetch_lobby(ctx, user_id, room_id);
}

namespace {

// A non-host leaving a running match that this process hosts: his player
// goes, and a side left empty loses the match.
void drop_from_match(Ctx& ctx, std::int64_t room_id, std::int32_t user_id) {
    // The lock is held to the end of the function, because `game` refers to an entry inside the
    // shared map.
    auto& hosted = ctx.state<HostedGames>();
    std::lock_guard lock(hosted.mutex);
    auto found = hosted.matches.find(room_id);
    if (found == hosted.matches.end()) return;
    auto& game = found->second;
    auto player = std::find_if(game.players.begin(), game.players.end(),
                               [&](const SimPlayer& p) { return p.user_id == user_id; });
    if (player == game.players.end()) return;
    // Copied before the erase, which makes `player` invalid.
    const std::string team = player->team;
    std::erase_if(game.players, [&](const SimPlayer& p) { return p.user_id == user_id; });
    const bool side_left =
        std::any_of(game.players.begin(), game.players.end(), [&](const SimPlayer& p) { return p.team == team; });
    // A match that already has a winner keeps it, even when the last player of a side goes.
    if (side_left || game.match_winner) return;
    // If the last T leaves, CT wins at once. `step_once` does nothing in "match_over", so the
    // match then stands still; the scores are left as they were.
    game.match_winner = team == "T" ? "CT" : "T";
    game.phase = "match_over";
    game.timer = 0;
}

}  // namespace

// Gives `leave_room` two ways to update the hosted match: `drop_hosted` removes it whole, the
// other takes out one player. Both capture locals by reference, so they must not outlive this
// call.
Nothing tac2d_leave(Ctx& ctx, const Caller& me, const Tac2dRoomArgs& r) {
    const auto room_id = r.room_id;
    auto call = open_member_call(ctx, me.user_id, room_id);
    const auto user_id = call.user_id;
    const auto drop_hosted = [&] {
        auto& hosted = ctx.state<HostedGames>();
        std::lock_guard lock(hosted.mutex);
        hosted.matches.erase(room_id);
    };
    leave_room(*call.conn, kRooms.rows.leaving, room_id, call.room.host_user, call.room.status, user_id, drop_hosted,
               [&] { drop_from_match(ctx, room_id, user_id); });
    return nullptr;
}

// With a size of 2, successive joiners meet (0,0), (1,0), (1,1) and (2,1) and get T, CT, T and CT;
// (2,2) gives nothing. When T is the smaller side but full, CT holds at least as many, so the
// second test fails too.
std::optional<std::string> place_joiner(std::int32_t team_size, std::int32_t t, std::int32_t c) {
    if (t <= c && t < team_size) return std::string("T");
    if (c < team_size) return std::string("CT");
    return std::nullopt;
}

}  // namespace qzn::tac2d

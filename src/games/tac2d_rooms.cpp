#include "games/tac2d_rooms.hpp"

#include <algorithm>

#include "core/count_guards.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "games/common.hpp"

namespace qzn::tac2d {

namespace {

constexpr std::string_view kCodeInPlay = "SELECT COUNT(*) FROM tac2d_rooms WHERE code = ? AND status <> 'done'";
constexpr std::string_view kInsertRoom =
    "INSERT INTO tac2d_rooms (code, host_user, status, team_size, target_rounds) VALUES (?, ?, 'open', ?, ?)";
constexpr std::string_view kInsertHost = "INSERT INTO tac2d_members (room_id, user_id, team) VALUES (?, ?, 'T')";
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
constexpr std::string_view kSelectMembers =
    "SELECT user_id, team FROM tac2d_members WHERE room_id = ? ORDER BY team ASC, joined_at ASC, user_id ASC";
constexpr std::string_view kCountOthers =
    "SELECT COUNT(*) FROM tac2d_members WHERE room_id = ? AND team = ? AND user_id <> ?";
constexpr std::string_view kUpdateTeam = "UPDATE tac2d_members SET team = ? WHERE room_id = ? AND user_id = ?";
constexpr std::string_view kMarkRoomDone = "UPDATE tac2d_rooms SET status = 'done' WHERE id = ?";
constexpr std::string_view kDeleteMember = "DELETE FROM tac2d_members WHERE room_id = ? AND user_id = ?";

constexpr CodeDraw kTac2dCodeDraw{kRoomCodeAlphabet, 12, "Impossible de générer un code unique, réessaie"};
constexpr int kRandomAttempts = 6;

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return out;
}

std::int32_t count_of(db::Connection& conn, std::string_view label, std::string_view query, std::int64_t room_id) {
    return db_step(label, [&] {
        auto row = conn.query_one(query, room_id);
        return static_cast<std::int32_t>(row ? row->i64(0) : 0);
    });
}

RoomDTO room_reply(db::Connection& conn, std::int64_t room_id, std::int32_t viewer) {
    return build_room_dto(conn, load_room(conn, room_id), viewer);
}

// Seats the caller in the locked room of `tx` by the placement rule; false
// when both teams are full.
bool holds_tac2d_seat(db::Connection& tx, std::int64_t room_id, std::int32_t user_id) {
    return db_step("membership check", [&] {
        auto seat = tx.query_one(kCountSeat, room_id, user_id);
        return seat && seat->i64(0) > 0;
    });
}

bool take_seat(db::Connection& tx, std::int64_t room_id, std::int32_t team_size, std::int32_t user_id) {
    write_count_guard(tx, "tac2d_places", room_id);
    const auto t = count_of(tx, "COUNT T", kCountT, room_id);
    const auto c = count_of(tx, "COUNT CT", kCountCT, room_id);
    const auto team = place_joiner(team_size, t, c);
    if (!team) return false;
    db_step("INSERT member", [&] { tx.exec(kInsertMember, room_id, user_id, *team); });
    return true;
}

}  // namespace

RoomDTO tac2d_create(Ctx& ctx, const Caller& me, const Tac2dCreateArgs& r) {
    const auto user_id = me.user_id;
    const auto team_size = r.team_size ? std::clamp(*r.team_size, 1, 5) : 2;
    const auto target_rounds = r.target_rounds ? std::clamp(*r.target_rounds, 1, 30) : 8;
    ensure_tac2d_tables(ctx);
    auto conn = ctx.db().acquire();
    std::int64_t room_id = 0;
    {
        // Room and host seat together: a failure leaves no member-less room
        // for the random join to offer.
        auto tx = db_step("begin tx", [&] { return db::Transaction(*conn); });
        const auto in_play = [&](const std::string& code) {
            return db_step("code unique check", [&] {
                auto row = tx->query_one(kCodeInPlay, code);
                return row && row->i64(0) > 0;
            });
        };
        try {
            room_id = insert_with_fresh_code(kTac2dCodeDraw, in_play, [&](const std::string& code) {
                return static_cast<std::int64_t>(
                    tx->exec(kInsertRoom, code, user_id, team_size, target_rounds).last_insert_id);
            });
        } catch (const db::DbError& e) {
            fail("INSERT room: {}", e.what());
        }
        db_step("INSERT host member", [&] { tx->exec(kInsertHost, room_id, user_id); });
        db_step("commit tx", [&] { tx.commit(); });
    }
    return room_reply(*conn, room_id, user_id);
}

RoomDTO tac2d_join(Ctx& ctx, const Caller& me, const Tac2dJoinArgs& r) {
    const auto user_id = me.user_id;
    const auto typed = read_typed_room_code(r.code);
    if (!typed) fail("Aucun salon avec ce code.");
    const auto& code = *typed;
    ensure_tac2d_tables(ctx);
    ensure_count_guards(ctx);
    auto conn = ctx.db().acquire();
    std::int64_t room_id = 0;
    {
        auto tx = db_step("begin tx", [&] { return db::Transaction(*conn); });
        auto row = db_step("SELECT room by code", [&] { return tx->query_one(kLockByCode, code); });
        if (!row) fail("Aucun salon avec ce code.");
        room_id = i64_or(*row, "id", 0);
        const auto team_size = i32_or(*row, "team_size", 2);
        if (str_or(*row, "status") != "open") fail("Ce salon a déjà démarré ou est terminé.");
        if (!holds_tac2d_seat(*tx, room_id, user_id) && !take_seat(*tx, room_id, team_size, user_id))
            fail("Salon complet ({}v{} joueurs max).", team_size, team_size);
        db_step("commit tx", [&] { tx.commit(); });
    }
    return room_reply(*conn, room_id, user_id);
}

RoomDTO tac2d_join_random(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto user_id = me.user_id;
    ensure_tac2d_tables(ctx);
    ensure_count_guards(ctx);
    auto conn = ctx.db().acquire();
    for (int attempt = 0; attempt < kRandomAttempts; ++attempt) {
        auto pick = db_step("SELECT salon aléatoire", [&] { return conn->query_one(kPickRandom, user_id); });
        if (!pick) fail("Aucune partie ouverte à rejoindre pour le moment. Crée la tienne !");
        const auto room_id = pick->i64(0);
        auto tx = db_step("begin tx", [&] { return db::Transaction(*conn); });
        auto row = db_step("SELECT room", [&] { return tx->query_one(kLockById, room_id); });
        if (!row || str_or(*row, "status") != "open") continue;
        // The pick ran before the lock: another join of the caller may have
        // seated him here since.
        if (!holds_tac2d_seat(*tx, room_id, user_id) && !take_seat(*tx, room_id, i32_or(*row, "team_size", 2), user_id))
            continue;
        db_step("commit tx", [&] { tx.commit(); });
        return room_reply(*conn, room_id, user_id);
    }
    fail("Les parties se sont remplies, réessaie ou crée la tienne.");
}

static GameLobby fetch_lobby(Ctx& ctx, std::int32_t user_id, std::int64_t room_id) {
    ensure_tac2d_tables(ctx);
    auto conn = ctx.db().acquire();
    const auto room = load_member_room(*conn, room_id, user_id);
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

GameLobby tac2d_set_team(Ctx& ctx, const Caller& me, const Tac2dTeamArgs& r) {
    const auto room_id = r.room_id;
    const auto user_id = me.user_id;
    const auto team = upper_ascii(trim_ws(r.team));
    if (team != "T" && team != "CT") fail("Équipe inconnue (T ou CT).");
    ensure_tac2d_tables(ctx);
    auto conn = ctx.db().acquire();
    load_member_room(*conn, room_id, user_id);
    {
        // Counted and moved under the room's lock, as the joins seat: two
        // players moving into one team at once never overshoot its size.
        auto tx = db_step("begin tx", [&] { return db::Transaction(*conn); });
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
        db_step("commit tx", [&] { tx.commit(); });
    }
    return fetch_lobby(ctx, user_id, room_id);
}

namespace {

// A non-host leaving a running match that this process hosts: his player
// goes, and a side left empty loses the match.
void drop_from_match(Ctx& ctx, std::int64_t room_id, std::int32_t user_id) {
    auto& hosted = ctx.state<HostedGames>();
    std::lock_guard lock(hosted.mutex);
    auto found = hosted.matches.find(room_id);
    if (found == hosted.matches.end()) return;
    auto& game = found->second;
    auto player = std::find_if(game.players.begin(), game.players.end(),
                               [&](const SimPlayer& p) { return p.user_id == user_id; });
    if (player == game.players.end()) return;
    const std::string team = player->team;
    std::erase_if(game.players, [&](const SimPlayer& p) { return p.user_id == user_id; });
    const bool side_left =
        std::any_of(game.players.begin(), game.players.end(), [&](const SimPlayer& p) { return p.team == team; });
    if (side_left || game.match_winner) return;
    game.match_winner = team == "T" ? "CT" : "T";
    game.phase = "match_over";
    game.timer = 0;
}

}  // namespace

Nothing tac2d_leave(Ctx& ctx, const Caller& me, const Tac2dRoomArgs& r) {
    const auto room_id = r.room_id;
    auto call = open_member_call(ctx, me.user_id, room_id);
    const auto user_id = call.user_id;
    auto& conn = call.conn;
    const auto& room = call.room;
    if (call.by_host()) {
        db_step("UPDATE room done", [&] { conn->exec(kMarkRoomDone, room_id); });
        auto& hosted = ctx.state<HostedGames>();
        std::lock_guard lock(hosted.mutex);
        hosted.matches.erase(room_id);
        return nullptr;
    }
    if (room.status == "open") {
        db_step("DELETE member", [&] { conn->exec(kDeleteMember, room_id, user_id); });
        return nullptr;
    }
    drop_from_match(ctx, room_id, user_id);
    return nullptr;
}

std::optional<std::string> place_joiner(std::int32_t team_size, std::int32_t t, std::int32_t c) {
    if (t <= c && t < team_size) return std::string("T");
    if (c < team_size) return std::string("CT");
    return std::nullopt;
}

}  // namespace qzn::tac2d

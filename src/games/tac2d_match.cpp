/*
 * Serves the match commands from two stores: the tac2d tables and the matches held in this
 * process, which are touched only under the HostedGames mutex. A start writes the room in one
 * transaction, registers the match, then publishes snapshot 1. Inputs and purchases split on
 * by_host(): the host's change the SimPlayer directly, a member's are upserted into tac2d_inputs.
 * A host poll reads and claims those rows before it takes the lock, applies them, steps the match
 * and builds the snapshot under the lock, then publishes and pays after releasing it. A member
 * poll only reads the stored snapshot and adapts it to its viewer.
 */
#include "games/tac2d_match.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "games/common.hpp"
#include "games/tac2d_rooms.hpp"
#include "market/gems.hpp"

namespace qzn::tac2d {

namespace {

// The members keep no seat: the match places them by team.
constexpr RoomStart kStart{
    .lock_room = "SELECT host_user, status, target_rounds FROM tac2d_rooms WHERE id = ? LIMIT 1 FOR UPDATE",
    .select_members =
        "SELECT user_id, team FROM tac2d_members WHERE room_id = ? ORDER BY team ASC, joined_at ASC, user_id ASC",
    .mark_playing = "UPDATE tac2d_rooms SET status = 'playing' WHERE id = ?",
    .purge_inputs = "DELETE FROM tac2d_inputs WHERE room_id = ?",
    .started = "La partie a déjà démarré ou est terminée."};
// A snapshot replaces the stored one only when it is later: of two
// overlapping host polls, the older one stores nothing.
constexpr RoomSnapshots kSnapshots{
    "INSERT INTO tac2d_gamestate (room_id, snapshot, seq) VALUES (?, ?, ?) ON DUPLICATE KEY UPDATE snapshot = "
    "IF(VALUES(seq) > seq, VALUES(snapshot), snapshot), seq = GREATEST(seq, VALUES(seq))",
    "SELECT snapshot FROM tac2d_gamestate WHERE room_id = ? LIMIT 1"};
// buy_weapon is left out of the update, so a purchase still waiting survives new moves. seq grows
// on each write to an existing row, so a claim made with an older seq matches nothing and the
// purchase waits for a later poll.
constexpr std::string_view kUpsertInput =
    "INSERT INTO tac2d_inputs (room_id, user_id, dx, dy, angle, shoot, plant, defuse, seq) VALUES (?, ?, ?, ?, ?, ?, "
    "?, ?, 1) ON DUPLICATE KEY UPDATE dx = VALUES(dx), dy = VALUES(dy), angle = IF(?, VALUES(angle), angle), shoot = "
    "VALUES(shoot), plant = VALUES(plant), defuse = VALUES(defuse), seq = seq + 1";
// Leaves the stored move and actions of an existing row alone. Only one purchase can wait: a
// second one before the claim replaces the first.
constexpr std::string_view kUpsertBuy =
    "INSERT INTO tac2d_inputs (room_id, user_id, buy_weapon, seq) VALUES (?, ?, ?, 1) ON DUPLICATE KEY UPDATE "
    "buy_weapon = VALUES(buy_weapon), seq = seq + 1";
// The second parameter excludes the host, whose input was already applied in memory.
constexpr std::string_view kSelectInputs =
    "SELECT user_id, dx, dy, angle, shoot, plant, defuse, buy_weapon, seq FROM tac2d_inputs WHERE room_id = ? AND "
    "user_id <> ?";
// A purchase is claimed before it is delivered: only the poll that resets
// the row it read, unchanged since, delivers it.
constexpr std::string_view kClaimBuy =
    "UPDATE tac2d_inputs SET buy_weapon = -1 WHERE room_id = ? AND user_id = ? AND seq = ? AND buy_weapon >= 0";
constexpr std::string_view kRoomDone = "UPDATE tac2d_rooms SET status = 'done' WHERE id = ?";
constexpr std::string_view kWinnerGems = "SELECT gems FROM users WHERE id = ?";

constexpr const char* kNoMatch = "Partie introuvable ou terminée.";
constexpr const char* kNotInMatch = "Tu n'es pas dans cette partie.";
constexpr std::int32_t kWinPrize = 5;
constexpr std::string_view kWinReason = "tac2d_win";

// The nearest 32-bit float of a JSON number; beyond the float range it is
// infinite.
float to_f32(double value) {
    // The range test comes before the cast because C++ does not define the conversion of a double
    // that lies outside the float range. So 1e39 becomes +infinity and -1e39 becomes -infinity,
    // while NaN and infinities skip the branch and convert as they are.
    constexpr double kOverflow = 3.4028235677973366e38;  // largest float plus half a step
    if (std::isfinite(value) && std::fabs(value) >= kOverflow)
        return std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(value > 0 ? 1 : -1));
    return static_cast<float>(value);
}

float finite_or_zero(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

// Room 42 gives "tac2d:42". pay_winners both searches the ledger and credits under this text, so
// changing its form would make earlier payments unrecognisable.
std::string ref_of(std::int64_t room_id) {
    return "tac2d:" + std::to_string(room_id);
}

struct InputRow {
    // The row's version at reading time; kClaimBuy must find the same one.
    std::int64_t seq = 0;
    std::int32_t user_id = -1;
    float dx = 0;
    float dy = 0;
    float angle = 0;
    // -1 means no purchase, the same value kClaimBuy writes back once it has taken one.
    std::int32_t buy_weapon = -1;
    bool shoot = false;
    bool plant = false;
    bool defuse = false;
    bool claimed = false;  // this poll reset the purchase and delivers it
};

std::vector<InputRow> read_input_rows(const std::vector<db::Row>& rows) {
    std::vector<InputRow> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        InputRow in;
        in.seq = i64_or(row, "seq", 0);
        in.user_id = i32_or(row, "user_id", -1);
        in.dx = static_cast<float>(f64_or(row, "dx", 0.0));
        in.dy = static_cast<float>(f64_or(row, "dy", 0.0));
        in.angle = static_cast<float>(f64_or(row, "angle", 0.0));
        in.shoot = i64_or(row, "shoot", 0) != 0;
        in.plant = i64_or(row, "plant", 0) != 0;
        in.defuse = i64_or(row, "defuse", 0) != 0;
        in.buy_weapon = i32_or(row, "buy_weapon", -1);
        out.push_back(in);
    }
    return out;
}

// The answer can be out of date as soon as the lock is released, so host_state looks the match up
// again before using it.
bool holds_match(HostedGames& hosted, std::int64_t room_id) {
    std::lock_guard lock(hosted.mutex);
    return hosted.matches.count(room_id) > 0;
}

// Runs `change` on the caller's player of the match this process hosts,
// under the lock; "Partie introuvable ou terminée." without the match, "Tu
// n'es pas dans cette partie." without the player.
template <typename Change>
void with_hosted_player(Ctx& ctx, std::int64_t room_id, std::int32_t user_id, Change&& change) {
    auto& hosted = ctx.state<HostedGames>();
    std::lock_guard lock(hosted.mutex);
    auto found = hosted.matches.find(room_id);
    if (found == hosted.matches.end()) fail(kNoMatch);
    auto* player = find_player(found->second, user_id);
    if (!player) fail(kNotInMatch);
    // The mutex is still held here, so the change must stay short, must not lock it again and must
    // not keep the references it is given.
    change(found->second, *player);
}

// One player's input: the move and aim as any numbers (held as 32-bit
// floats), the actions false when not given.
struct Tac2dInputArgs {
    SessionToken token;
    std::int64_t room_id = 0;
    double dx = 0;
    double dy = 0;
    double angle = 0;
    // An optional lets a caller leave the action out; tac2d_input then reads it as false.
    std::optional<bool> shoot;
    std::optional<bool> plant;
    std::optional<bool> defuse;
};
constexpr std::string_view record_name(const Tac2dInputArgs*) {
    return "Tac2dInputArgs";
}
template <typename V, typename R>
requires same_record<R, Tac2dInputArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("roomId", r.room_id);
    v.field("dx", r.dx);
    v.field("dy", r.dy);
    v.field("angle", r.angle);
    v.field("shoot", r.shoot);
    v.field("plant", r.plant);
    v.field("defuse", r.defuse);
}

struct Tac2dBuyArgs {
    SessionToken token;
    std::int64_t room_id = 0;
    // An index into WEAPONS, not yet range-checked at this point; tac2d_buy does that first.
    std::uint64_t weapon = 0;
};
constexpr std::string_view record_name(const Tac2dBuyArgs*) {
    return "Tac2dBuyArgs";
}
template <typename V, typename R>
requires same_record<R, Tac2dBuyArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("roomId", r.room_id);
    v.field("weapon", r.weapon);
}

RoomDTO tac2d_start(Ctx& ctx, const Caller& me, const Tac2dRoomArgs& r) {
    const auto room_id = r.room_id;
    const auto user_id = me.user_id;
    ensure_tac2d_tables(ctx);
    auto& hosted = ctx.state<HostedGames>();
    auto conn = ctx.db().acquire();
    std::vector<Seat> seats;
    RoomDTO room;
    // Status, seats, cards, the purge of lobby inputs and the room's record
    // in one transaction: a failure leaves the room open for another start,
    // and after the commit only the match's registration and its first
    // snapshot remain.
    RoomStartSteps steps;
    // Collects the seats while counting the "CT" ones; any other team counts as the opposing side.
    // With three seats, a count of 1 or 2 passes, while 0 or 3 fails. No members at all gives 0
    // and fails too.
    steps.check = [&](const std::vector<db::Row>& members) {
        int ct = 0;
        for (const auto& member : members) {
            Seat seat;
            seat.user_id = i32_or(member, "user_id", 0);
            seat.team = str_or(member, "team", "T");
            if (seat.team == "CT") ++ct;
            seats.push_back(std::move(seat));
        }
        if (ct == 0 || ct == static_cast<int>(seats.size()))
            fail("Il faut au moins un joueur dans chaque équipe (T et CT).");
    };
    steps.open = [&](db::Connection& tx, const std::vector<PlayerCard>& cards, std::int32_t) {
        // Cards are matched to seats by index, so they have to come in the order of the members
        // that check received, and check has to run first.
        for (std::size_t i = 0; i < seats.size(); ++i) {
            seats[i].pseudo = cards[i].pseudo;
            seats[i].avatar_url = cards[i].avatar_url;
        }
        // Read through tx, so the returned room includes what this transaction has written so far.
        room = build_room_dto(tx, load_room(tx, room_id), user_id);
    };
    const auto started = start_room(*conn, kStart, room_id, user_id, steps);
    const auto target_rounds = i32_or(started.room, "target_rounds", 8);
    auto game = opening_match(seats, target_rounds, tac2d_now_ms(ctx));
    // Host polls increment seq before publishing, so the first poll stores 2 and passes the
    // "VALUES(seq) > seq" test against this seed.
    game.seq = 1;
    // Built from the local match before it is registered, so no lock is needed yet.
    const auto text = snapshot_text(build_state_dto(game, room, user_id));
    {
        std::lock_guard lock(hosted.mutex);
        // Stores a copy and replaces any match already held under this id. The local one stays
        // private to this call, which is why its seq can be read below without the lock.
        hosted.matches.insert_or_assign(room_id, game);
    }
    publish_snapshot(*conn, kSnapshots, room_id, text, static_cast<std::int64_t>(game.seq), "seed gamestate");
    return room;
}

// The host's input acts at once on the match in memory. A member's is only stored here and takes
// effect when the host next polls.
Nothing tac2d_input(Ctx& ctx, const Caller& me, const Tac2dInputArgs& r) {
    const auto room_id = r.room_id;
    const auto dx = to_f32(r.dx);
    const auto dy = to_f32(r.dy);
    const auto angle = to_f32(r.angle);
    const bool shoot = r.shoot.value_or(false);
    const bool plant = r.plant.value_or(false);
    const bool defuse = r.defuse.value_or(false);
    auto call = open_member_call(ctx, me.user_id, room_id);
    const auto user_id = call.user_id;
    auto& conn = call.conn;
    if (call.by_host()) {
        with_hosted_player(ctx, room_id, user_id, [&](SimGame&, SimPlayer& player) {
            apply_player_input(player, dx, dy, angle, shoot, plant, defuse);
        });
        return nullptr;
    }
    // A direction beyond the float range moves nobody, and an aim that is
    // not a number keeps the stored one: the row only ever holds numbers.
    const bool finite_angle = std::isfinite(angle);
    // The ninth parameter feeds the IF on angle. An aim of 1e39 becomes infinite, so 0 is bound
    // with a flag of 0: an existing row keeps its old aim, and a new row starts at 0.
    db_step("tac2d_inputs upsert", [&] {
        conn->exec(kUpsertInput, room_id, user_id, static_cast<double>(finite_or_zero(dx)),
                   static_cast<double>(finite_or_zero(dy)), static_cast<double>(finite_or_zero(angle)), shoot ? 1 : 0,
                   plant ? 1 : 0, defuse ? 1 : 0, finite_angle ? 1 : 0);
    });
    return nullptr;
}

Nothing tac2d_buy(Ctx& ctx, const Caller& me, const Tac2dBuyArgs& r) {
    const auto room_id = r.room_id;
    const auto weapon = r.weapon;
    // Tested before either path, because the id indexes WEAPONS for the host and is narrowed to 32
    // bits for a member. With four weapons, ids 0 to 3 pass and 4 fails.
    if (weapon >= WEAPONS.size()) fail("Arme inconnue.");
    auto call = open_member_call(ctx, me.user_id, room_id);
    const auto user_id = call.user_id;
    auto& conn = call.conn;
    if (call.by_host()) {
        with_hosted_player(ctx, room_id, user_id, [&](SimGame& game, SimPlayer& player) {
            if (game.phase != "buy") fail("Achat possible uniquement en phase d'achat.");
            const auto price = WEAPONS[weapon].price;
            // Exact change is enough: 1200 buys the SMG and leaves 0, and money never goes below
            // zero here.
            if (player.money < price) fail("Budget insuffisant.");
            player.money -= price;
            player.weapon = weapon;
        });
        return nullptr;
    }
    // A member gets no answer about phase or budget: the wish is only recorded, and apply_purchase
    // receives it with the match at a later host poll.
    db_step("tac2d_inputs buy upsert",
            [&] { conn->exec(kUpsertBuy, room_id, user_id, static_cast<std::int32_t>(weapon)); });
    return nullptr;
}

// Pays every winner not yet paid, in one transaction with the room's close;
// a failure pays nobody and the next poll tries again.
void pay_winners(db::Connection& conn, std::int64_t room_id, const std::vector<std::int32_t>& winners) {
    const auto ref = ref_of(room_id);
    auto tx = db_step("begin tx gems", [&] { return db::Transaction(conn); });
    // The update holds the room's row until the commit, so a second payment for the same room
    // waits here and finds the first one's ledger entries afterwards.
    db_step("UPDATE room done", [&] { tx->exec(kRoomDone, room_id); });
    db_step("SELECT solde", [&] { lock_user_rows(*tx, winners); });
    for (auto winner : winners) {
        // The match's paid flag lives only in memory; this ledger entry is what stops a second
        // prize when a poll repeats the payment after a commit.
        if (db_step("SELECT ledger existant", [&] { return ledger_holds(*tx, winner, kWinReason, ref); })) continue;
        // The limit is 2147483647, so a balance of 2147483642 is still paid and reaches it
        // exactly, while 2147483643 is skipped.
        auto balance = db_step("SELECT solde", [&] { return tx->query_one(kWinnerGems, winner); });
        // No account, or a balance that cannot grow: nothing to pay.
        if (!balance || balance->i64(0) > std::numeric_limits<std::int32_t>::max() - kWinPrize) continue;
        credit_gems_in(*tx, winner, kWinPrize, kWinReason, ref);
    }
    db_step("commit tx gems", [&] { tx.commit(); });
}

GameStateDTO host_state(Ctx& ctx, db::Connection& conn, const RoomRow& room, const RoomDTO& viewer_room,
                        std::int32_t user_id) {
    auto& hosted = ctx.state<HostedGames>();
    const auto placeholder = [&] { return placeholder_state(viewer_room, room.status, room.target_rounds); };
    // Has to come before the claims: a claim erases the purchase from its row, and without a match
    // here nobody would deliver it.
    if (!holds_match(hosted, room.id)) return placeholder();
    auto inputs =
        read_input_rows(db_step("SELECT inputs", [&] { return conn.query(kSelectInputs, room.id, user_id); }));
    for (auto& in : inputs) {
        if (in.buy_weapon < 0) continue;
        // One affected row means this poll owns the purchase. Zero means another poll took it or
        // the row changed since it was read; in the latter case the purchase stays for a later
        // poll.
        in.claimed =
            db_step("clear buy", [&] { return conn.exec(kClaimBuy, room.id, in.user_id, in.seq).affected_rows; }) == 1;
    }
    const auto now = tac2d_now_ms(ctx);
    GameStateDTO state;
    std::string text;
    std::uint64_t seq = 0;
    std::optional<std::vector<std::int32_t>> winners;
    {
        // The queries are done by now, so the mutex is not held while waiting for the database.
        std::lock_guard lock(hosted.mutex);
        auto found = hosted.matches.find(room.id);
        if (found == hosted.matches.end()) return placeholder();
        auto& game = found->second;
        // Stored inputs in player order, whatever order the rows came in.
        for (auto& player : game.players) {
            auto in = std::find_if(inputs.begin(), inputs.end(),
                                   [&](const InputRow& row) { return row.user_id == player.user_id; });
            if (in == inputs.end()) continue;
            apply_player_input(player, in->dx, in->dy, in->angle, in->shoot, in->plant, in->defuse);
            // Purchases and inputs are applied before the step, so the step already sees them.
            if (in->claimed) apply_purchase(game, player, in->buy_weapon);
        }
        tac2d_step(game, now);
        // Until paid is set, each host poll that finds the match over collects the winners again,
        // which is what retries a failed payment.
        if (game.phase == "match_over" && !game.paid) winners = match_winners(game);
        // Incremented under the lock, so overlapping polls get distinct numbers. They may publish
        // in either order, and the larger number wins in the table.
        seq = ++game.seq;
        state = build_state_dto(game, viewer_room, user_id);
        // The stored text is the host's own view; personalize_state rewrites the viewer's fields
        // for each member who reads it.
        text = snapshot_text(state);
    }
    publish_snapshot(conn, kSnapshots, room.id, text, static_cast<std::int64_t>(seq), "UPSERT gamestate");
    if (winners) {
        pay_winners(conn, room.id, *winners);
        // Reached only when pay_winners has returned without failing. The match is looked up again
        // because the lock was released in between and the old reference may no longer be valid.
        std::lock_guard lock(hosted.mutex);
        if (auto found = hosted.matches.find(room.id); found != hosted.matches.end()) found->second.paid = true;
    }
    return state;
}

GameStateDTO member_state(db::Connection& conn, const RoomRow& room, const RoomDTO& viewer_room, std::int32_t user_id) {
    auto state = read_published_state(conn, kSnapshots, room.id, [](const std::string& t) { return read_snapshot(t); });
    if (!state) return placeholder_state(viewer_room, room.status, room.target_rounds);
    personalize_state(*state, viewer_room, user_id);
    // state is an optional, so returning *state without the move would copy the whole snapshot.
    return std::move(*state);
}

GameStateDTO tac2d_state(Ctx& ctx, const Caller& me, const Tac2dRoomArgs& r) {
    auto call = open_member_call(ctx, me.user_id, r.room_id);
    if (call.by_host()) return host_state(ctx, *call.conn, call.room, call.view, call.user_id);
    return member_state(*call.conn, call.room, call.view, call.user_id);
}

}  // namespace

}  // namespace qzn::tac2d

namespace qzn {

// The tables are static, so the returned reference and whatever the descriptor refers to stay
// valid for the life of the program. Every command here requires a session, and the two states are
// the ones the handlers rely on for hosted matches and the clock.
const ModuleDescriptor& tac2d_module() {
    using namespace tac2d;
    static constexpr CommandBinding kCommands[] = {
        {.name = "tac2d_create", .fn = bind<tac2d_create>(), .needs = Needs::Session},
        {.name = "tac2d_join", .fn = bind<tac2d_join>(), .needs = Needs::Session},
        {.name = "tac2d_join_random", .fn = bind<tac2d_join_random>(), .needs = Needs::Session},
        {.name = "tac2d_lobby", .fn = bind<tac2d_lobby>(), .needs = Needs::Session},
        {.name = "tac2d_set_team", .fn = bind<tac2d_set_team>(), .needs = Needs::Session},
        {.name = "tac2d_leave", .fn = bind<tac2d_leave>(), .needs = Needs::Session},
        {.name = "tac2d_start", .fn = bind<tac2d_start>(), .needs = Needs::Session},
        {.name = "tac2d_input", .fn = bind<tac2d_input>(), .needs = Needs::Session},
        {.name = "tac2d_buy", .fn = bind<tac2d_buy>(), .needs = Needs::Session},
        {.name = "tac2d_state", .fn = bind<tac2d_state>(), .needs = Needs::Session},
    };
    static constexpr StateBinding kStates[] = {
        {"Tac2dHostedGames", install_hosted_games},
        {"Tac2dClock", install_tac2d_clock},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_tac2d_tables", ensure_tac2d_tables}};
    static constexpr ModuleDescriptor kModule{"tac2d", kCommands, kSteps, {}, kStates};
    return kModule;
}

}  // namespace qzn

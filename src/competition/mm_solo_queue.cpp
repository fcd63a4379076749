/*
 * Checks and stores one player's request for a solo match, then reports how that request stands. A
 * join normalises its three texts before touching the database, so the stored group, game and mode
 * compare byte for byte in the pairing pass, and it wakes that pass once the entry is committed.
 * Leaving only changes rows still waiting. The status is read afresh on each call: the newest live
 * entry first, then, if it is matched, the match row and the other player's name. The queue table
 * is the only state shared with the pairing, and its status column decides which side may still
 * change an entry.
 */
#include "competition/mm_solo_queue.hpp"

#include <array>
#include <optional>
#include <string>

#include "competition/mm_solo_tables.hpp"
#include "core/db_steps.hpp"
#include "core/game_slug.hpp"
#include "core/binding.hpp"
#include "core/log.hpp"
#include "core/loop_wakeup.hpp"
#include "core/text.hpp"
#include "parties/party_access.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"matchmaking"};

// Compared after trimming and lower-casing, so " Duo " is accepted and stored as "duo". The
// refusal text in check_join spells out the same list and has to change with it.
constexpr std::array<std::string_view, 3> kModes = {"solo", "duo", "team5"};

// Serialises the joins of one player: the check for a waiting entry and the
// insert below run after it, in the same transaction.
constexpr std::string_view kLockPlayer = "SELECT id FROM users WHERE id = ? FOR UPDATE";
// A locking read: it sees an entry another join committed while this one
// waited for the player's row, which the transaction's snapshot would not.
constexpr std::string_view kSelectWaiting =
    "SELECT id FROM matchmaking_queue WHERE user_id = ? AND status = 'waiting' LIMIT 1 FOR UPDATE";
// The game is part of the key: a player has a separate rating for each game, and no row for one he
// has not been rated in.
constexpr std::string_view kSelectRating =
    "SELECT rating FROM matchmaking_ratings WHERE user_id = ? AND game_slug = ? LIMIT 1";
// Names neither status nor joining time: both come from the table's column defaults, and the
// pairing pass finds the entry by its status 'waiting'.
constexpr std::string_view kInsertEntry =
    "INSERT INTO matchmaking_queue (user_id, group_id, game_slug, mode, rating_at_join) VALUES (?, ?, ?, ?, ?)";
// The status condition decides the race with a pairing pass: an entry already claimed no longer
// matches and keeps its match.
constexpr std::string_view kCancelWaiting =
    "UPDATE matchmaking_queue SET status = 'cancelled' WHERE user_id = ? AND status = 'waiting'";

// Entries made within the same second keep their insertion order.
constexpr std::string_view kSelectStatus =
    "SELECT q.id, q.user_id, q.group_id, q.game_slug, q.mode, q.rating_at_join, q.status, q.match_id, q.party_id, "
    "DATE_FORMAT(q.joined_at, '%Y-%m-%dT%H:%i:%sZ') AS ts FROM matchmaking_queue q WHERE q.user_id = ? AND "
    "q.status IN ('waiting','matched') ORDER BY q.joined_at DESC, q.id DESC LIMIT 1";
constexpr std::string_view kSelectMatch =
    "SELECT m.id, m.party_id, m.player_a, m.player_b, m.rating_a_before, m.rating_b_before, m.winner_user_id, "
    "DATE_FORMAT(m.started_at, '%Y-%m-%dT%H:%i:%sZ') AS ts FROM matchmaking_matches m WHERE m.id = ? LIMIT 1";
constexpr std::string_view kSelectUsername = "SELECT username FROM users WHERE id = ? LIMIT 1";

// The cleaned form of a join; the raw arguments are not used again once it exists, except for the
// session.
struct JoinRequest {
    std::string group_id;
    std::string game_slug;
    std::string mode;
};

// The three texts checked before any database access.
JoinRequest check_join(std::string_view raw_group, std::string_view raw_game, std::string_view raw_mode) {
    JoinRequest request;
    request.group_id = std::string(trim_ws(raw_group));
    if (request.group_id.empty()) fail(kMmGroupMissing);
    // The returned slug is stored rather than the raw text, since rating lookup and pairing both
    // compare it as it stands.
    auto game = validate_game_slug(raw_game);
    if (!game) fail(kMmInvalidGame);
    request.game_slug = std::move(*game);
    request.mode = to_lower_ascii(trim_ws(raw_mode));
    if (std::find(kModes.begin(), kModes.end(), request.mode) == kModes.end())
        fail("Mode « {} » non supporté (solo|duo|team5)", request.mode);
    return request;
}

// The rating is a help to pairing, not a condition for joining: a player without a row, or a read
// that fails for an ordinary reason, enters with the default.
std::int32_t read_rating(db::Connection& conn, std::int32_t user_id, std::string_view game_slug) {
    try {
        const auto row = conn.query_one(kSelectRating, user_id, game_slug);
        return row ? i32_or(*row, "rating", kMmDefaultRating) : kMmDefaultRating;
    } catch (const db::DbError& e) {
        // A deadlock has already rolled the transaction back, taking the player lock with it.
        // Falling back to the default here would go on to insert without that lock, so the error
        // goes up and the whole join is run again.
        if (is_deadlock(e)) throw;
        kLog.warn("SELECT rating: {}", e.what());
        return kMmDefaultRating;
    }
}

// The field names visited below are camelCase for arguments, while the answers use snake_case;
// callers depend on both spellings.
struct QueueJoinArgs {
    SessionToken token;
    std::string group_id;
    std::string game_slug;
    std::string mode;
};
constexpr std::string_view record_name(const QueueJoinArgs*) {
    return "QueueJoinArgs";
}
template <typename V, typename R>
requires same_record<R, QueueJoinArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("gameSlug", r.game_slug);
    v.field("mode", r.mode);
}

// The other player of a matched entry.
struct SoloOpponent {
    std::int32_t user_id = 0;
    std::string pseudo;
    // Taken from the match row, so it is the rating the opponent queued with and does not move
    // when later matches change his current one.
    std::int32_t rating = kMmDefaultRating;
    std::int64_t match_id = 0;
    std::optional<std::int64_t> party_id;
    std::string started_at;
    // Empty until one of the two players has reported the result.
    std::optional<std::int32_t> winner_user_id;
};
constexpr std::string_view record_name(const SoloOpponent*) {
    return "SoloOpponent";
}
template <typename V, typename R>
requires same_record<R, SoloOpponent>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("rating", r.rating);
    v.field("match_id", r.match_id);
    v.field("party_id", r.party_id);
    v.field("started_at", r.started_at);
    v.field("winner_user_id", r.winner_user_id);
}

// The opponent is absent while the entry waits, and also when a matched entry's match cannot be
// read; the queue half is answered in either case.
struct SoloQueueStatus {
    SoloQueueEntry queue;
    std::optional<SoloOpponent> opponent;
};
constexpr std::string_view record_name(const SoloQueueStatus*) {
    return "SoloQueueStatus";
}
template <typename V, typename R>
requires same_record<R, SoloQueueStatus>
void visit(V& v, R& r) {
    v.field("queue", r.queue);
    v.field("opponent", r.opponent);
}

SoloQueueEntry matchmaking_queue_join(Ctx& ctx, const Caller& me, const QueueJoinArgs& r) {
    const auto caller = me.user_id;
    const auto request = check_join(r.group_id, r.game_slug, r.mode);
    ctx.require_db();
    ensure_matchmaking_tables(ctx);

    auto entry = db_transaction_step("INSERT matchmaking_queue", [&] {
        // Begun inside the step so that a rerun after a deadlock starts a new transaction and
        // repeats each check.
        auto tx = ctx.db().begin();
        mm_tx_step("lock player", [&] { return tx->query(kLockPlayer, caller); });
        require_group_member(*tx, request.group_id, caller);
        const auto waiting = mm_tx_step("SELECT existing queue", [&] { return tx->query_one(kSelectWaiting, caller); });
        if (waiting) fail(kMmAlreadyQueued);
        // A snapshot: the entry keeps this rating while it waits, even if a match settled
        // meanwhile changes the player's own.
        const auto rating = read_rating(*tx, caller, request.game_slug);
        const auto id = mm_tx_step("INSERT matchmaking_queue", [&] {
            return static_cast<std::int64_t>(
                tx->exec(kInsertEntry, caller, request.group_id, request.game_slug, request.mode, rating)
                    .last_insert_id);
        });
        mm_tx_step("COMMIT matchmaking_queue", [&] { tx.commit(); });
        // Built from the values in hand rather than read back, and handed out only after the
        // commit has succeeded.
        return SoloQueueEntry{id,        caller, request.group_id, request.game_slug, request.mode, rating,
                              "waiting", "",     std::nullopt,     std::nullopt};
    });
    // Has to follow the committed transaction: a pass woken earlier would not see the entry yet.
    notify_loop_work(ctx);  // the pairing takes the new entry at once
    return entry;
}

// Succeeds whether or not anything was waiting, since the number of changed rows is not looked at;
// calling it twice does no harm.
Nothing matchmaking_queue_leave(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_matchmaking_tables(ctx);
    // A pairing pass claiming the entry at the same moment may make this the
    // deadlock victim: the statement alone is run again.
    db_transaction_step("UPDATE cancel queue", [&] { ctx.db().exec(kCancelWaiting, caller); });
    return nullptr;
}

// The other player of a match as the status shows him; null when the match
// cannot be read or does not name the caller.
std::optional<SoloOpponent> opponent_of(db::Connection& conn, std::int32_t caller, std::int64_t match_id) {
    const auto match = best_effort(kLog, "SELECT match", [&] { return conn.query_one(kSelectMatch, match_id); });
    // Two levels of absence: the outer one means the read failed, the inner one that no such match
    // exists.
    if (!match || !*match) return std::nullopt;
    const auto& row = **match;
    const auto player_a = i32_or(row, "player_a");
    const auto player_b = i32_or(row, "player_b");
    std::int32_t opponent = 0;
    std::int32_t rating = kMmDefaultRating;
    // The caller may be on either side, and the rating must come from the opposite one: with
    // player_a 7 and player_b 9, caller 9 is shown user 7 with rating_a_before.
    if (player_a == caller) {
        opponent = player_b;
        rating = i32_or(row, "rating_b_before", kMmDefaultRating);
    } else if (player_b == caller) {
        opponent = player_a;
        rating = i32_or(row, "rating_a_before", kMmDefaultRating);
    } else {
        return std::nullopt;
    }
    // A name that cannot be read leaves the pseudo empty instead of hiding the opponent.
    const auto name = best_effort(kLog, "SELECT username", [&] { return conn.query_one(kSelectUsername, opponent); });
    return SoloOpponent{opponent,
                        name && *name ? str_or(**name, "username") : std::string(),
                        rating,
                        match_id,
                        opt_i64_or_none(row, "party_id"),
                        str_or(row, "ts"),
                        opt_i32_or_none(row, "winner_user_id")};
}

// Null when the caller has no entry.
std::optional<SoloQueueStatus> matchmaking_status(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_matchmaking_tables(ctx);
    auto conn = ctx.db().acquire();
    // Cancelled entries are skipped, so a player who was matched, joined again and then left sees
    // his earlier matched entry once more. Settling a match does not remove its entry either; the
    // winner field tells that it is over.
    const auto row = db_step("SELECT status", [&] { return conn->query_one(kSelectStatus, caller); });
    if (!row) return std::nullopt;
    SoloQueueStatus out{solo_queue_entry_of(*row), std::nullopt};
    const auto match_id = opt_i64_or_none(*row, "match_id");
    if (out.queue.status == "matched" && match_id) out.opponent = opponent_of(*conn, caller, *match_id);
    return out;
}

}  // namespace

// The tables are prepared as a schema step here, and each command also ensures them before its
// first query. The arrays and descriptor are static because the caller receives a reference.
const ModuleDescriptor& mm_solo_queue_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "matchmaking_queue_join", .fn = bind<matchmaking_queue_join>(), .needs = Needs::Session},
        {.name = "matchmaking_queue_leave", .fn = bind<matchmaking_queue_leave>(), .needs = Needs::Session},
        {.name = "matchmaking_status", .fn = bind<matchmaking_status>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_matchmaking_tables", ensure_matchmaking_tables}};
    static constexpr ModuleDescriptor kModule{"mm_solo_queue", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn

/*
 * Puts the caller into a two-player session, either as guest of an open one found by its code or
 * by pairing him with a queued player. Both paths find a candidate with a plain read, then take it
 * with an UPDATE that repeats the conditions, so the affected row count decides which of several
 * callers wins. Losing the race for a code fails the command, while losing a queue partner leads
 * to another search and, in the end, to a queue entry of the caller's own.
 */
#include "games/relay_joining.hpp"

#include <algorithm>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "games/common.hpp"
#include "games/relay_store.hpp"

namespace qzn {

namespace {

constexpr std::string_view kSelectOpenByCode =
    "SELECT id, host_user, guest_user, status FROM minigame_sessions WHERE code = ? AND status = 'open' LIMIT 1";
// The place is tested again here, so two callers who both saw it free cannot both take it: the
// second changes no row. Going to 'active' also hides the session from kSelectOpenByCode.
constexpr std::string_view kTakeGuestPlace =
    "UPDATE minigame_sessions SET guest_user = ?, status = 'active' WHERE id = ? AND guest_user IS NULL AND status "
    "= 'open'";

constexpr std::string_view kSelectPartner =
    "SELECT id, user_id FROM minigame_mm_queue WHERE status = 'waiting' AND game_slug = ? AND user_id <> ? ORDER BY "
    "joined_at ASC, id ASC LIMIT 1";
constexpr std::string_view kQueueCaller =
    "INSERT INTO minigame_mm_queue (user_id, game_slug, status) VALUES (?, ?, 'waiting')";
// Only a still waiting entry is taken: of two callers who found the same
// partner, the second changes no row and looks for the next one.
constexpr std::string_view kMarkPartner =
    "UPDATE minigame_mm_queue SET status = 'matched' WHERE id = ? AND status = 'waiting'";
constexpr std::string_view kInsertMatchSession =
    "INSERT INTO minigame_sessions (code, game_slug, host_user, guest_user, source, status) VALUES (?, ?, ?, ?, "
    "'matchmaking', 'active')";
constexpr std::string_view kLinkPartner = "UPDATE minigame_mm_queue SET session_id = ? WHERE id = ?";

// Partners taken by other callers meanwhile are skipped this many times
// before the caller queues instead.
constexpr int kPartnerTries = 5;

constexpr const char* kNoOpenSession = "Aucune partie ouverte avec ce code.";

// Text that read_typed_room_code turns down gets the same answer as a code without an open
// session, before a connection is taken.
MinigameSession minigame_net_join_code(Ctx& ctx, const Caller& me, const RoomCodeArgs& r) {
    const auto user_id = me.user_id;
    const auto typed = read_typed_room_code(r.code);
    if (!typed) fail(kNoOpenSession);
    const auto& code = *typed;
    ensure_minigame_net_tables(ctx);
    auto conn = ctx.db().acquire();
    auto row = db_step("SELECT code session", [&] { return conn->query_one(kSelectOpenByCode, code); });
    if (!row) fail(kNoOpenSession);
    const auto session_id = i64_or(*row, "id");
    if (i32_or(*row, "host_user") == user_id) fail("Tu ne peux pas rejoindre ta propre partie.");
    if (opt_i32_or_none(*row, "guest_user")) fail("Cette partie est déjà complète.");
    const auto taken = db_step("UPDATE join code", [&] { return conn->exec(kTakeGuestPlace, user_id, session_id); });
    if (taken.affected_rows == 0) fail("Cette partie vient d'être prise.");
    return load_minigame_session(*conn, session_id, user_id);
}

// Marks the partner's entry, creates the session and links the entry to it,
// in one transaction; answers the session's id, or nothing when another
// caller took the entry first (or it was cancelled).
std::optional<std::int64_t> match_with(db::Connection& conn, std::int64_t entry_id, std::int32_t partner,
                                       std::int32_t user_id, const std::string& slug) {
    auto tx = db_step("begin tx", [&] { return db::Transaction(conn); });
    const auto marked = db_step("UPDATE host matched", [&] { return tx->exec(kMarkPartner, entry_id); });
    if (marked.affected_rows == 0) return std::nullopt;
    // The waiting partner becomes the host and the caller the guest: with user 7 queued and user 9
    // calling, the row holds host_user 7 and guest_user 9. The insert runs on the transaction, so
    // no session remains if a later step fails.
    const auto session_id = insert_session_with_code(
        *tx, kRelayCodeDraw, "INSERT mm session",
        [&](const std::string& code) { return tx->exec(kInsertMatchSession, code, slug, partner, user_id); });
    // The id exists only after the insert, hence a second UPDATE of the entry. minigame_net_status
    // needs both the 'matched' status and this id, and the commit shows them to the polling
    // partner together.
    db_step("UPDATE host matched", [&] { tx->exec(kLinkPartner, session_id, entry_id); });
    db_step("commit tx", [&] { tx.commit(); });
    return session_id;
}

NetSessionStatus minigame_net_quick_join(Ctx& ctx, const Caller& me, const RelayGameArgs& r) {
    const auto game_slug = open_relay_game(ctx, r.game_slug);
    auto conn = ctx.db().acquire();
    // A new request replaces the caller's earlier ones, of every game.
    cancel_waiting_requests(*conn, me.user_id, "cancel stale queue");
    // An entry lost to another caller is no longer 'waiting', so the next round's read moves on to
    // another partner. Five losses in a row end in the queue, just as finding nobody does.
    for (int attempt = 0; attempt < kPartnerTries; ++attempt) {
        auto partner =
            db_step("SELECT opponent", [&] { return conn->query_one(kSelectPartner, game_slug, me.user_id); });
        if (!partner) break;
        const auto session_id =
            match_with(*conn, i64_or(*partner, "id"), i32_or(*partner, "user_id"), me.user_id, game_slug);
        if (session_id) return {"matched", load_minigame_session(*conn, *session_id, me.user_id)};
    }
    db_step("INSERT queue", [&] { conn->exec(kQueueCaller, me.user_id, game_slug); });
    return {"waiting", std::nullopt};
}

}  // namespace

const ModuleDescriptor& relay_joining_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "minigame_net_join_code", .fn = bind<minigame_net_join_code>(), .needs = Needs::Session},
        {.name = "minigame_net_quick_join", .fn = bind<minigame_net_quick_join>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"relay_joining", kCommands};
    return kModule;
}

}  // namespace qzn

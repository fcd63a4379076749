/*
 * Keeps one row per pair of friends in `call_invites` and moves its status between ringing,
 * accepted, declined, cancelled and ended. Commands that name a call go through open_call first
 * (party check, pool, tables), then run conditional UPDATEs whose WHERE clause decides which
 * transitions are possible. Ringing and accepting also write the user's `call_voice_presence` row
 * in the same transaction, and hanging up removes it. Both clients learn of changes by polling:
 * the callee through the inbox, the caller through the ring status. The call's id is computed from
 * the two user ids, so the parties can be read back from it without a query.
 */
#include "social/call_invites.hpp"

#include <algorithm>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "social/friendships.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"calls"};

// A ring nobody answered for longer than this is cancelled.
constexpr std::int32_t kRingLifetimeSeconds = 60;

// The primary key allows one row per user and call. The presence upsert below and the voice
// module's INSERT IGNORE both depend on it to recognise a user who is already in.
constexpr std::string_view kCreatePresence =
    "CREATE TABLE IF NOT EXISTS `call_voice_presence` ("
    "`call_session_id` BIGINT NOT NULL, "
    "`user_id` INT(11) NOT NULL, "
    "`muted` TINYINT(1) NOT NULL DEFAULT 0, "
    "`deafened` TINYINT(1) NOT NULL DEFAULT 0, "
    "`joined_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "`last_ping_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`call_session_id`, `user_id`), "
    "INDEX `idx_cvp_user` (`user_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// The columns here must stay in step with the list in kCountForeignSignalColumns: one added only
// here would count as unexpected, and the table would be dropped each time a process prepares its
// tables. The AUTO_INCREMENT id gives the order in which signals are read, and `idx_cvs_target`
// serves that read: call, recipient, then id.
constexpr std::string_view kCreateSignals =
    "CREATE TABLE IF NOT EXISTS `call_voice_signals` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`call_session_id` BIGINT NOT NULL, "
    "`from_user` INT(11) NOT NULL, "
    "`to_user` INT(11) NOT NULL, "
    "`kind` VARCHAR(16) NOT NULL, "
    "`payload` MEDIUMTEXT NOT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "INDEX `idx_cvs_target` (`call_session_id`, `to_user`, `id`), "
    "INDEX `idx_cvs_created` (`created_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// `updated_at` moves only where a statement sets it: the expiry leaves it as
// the ring left it. The (status, updated_at) key serves the check for rings
// past their lifetime that every client's poll makes every few seconds, and
// the expiry.
constexpr std::string_view kCreateInvites =
    "CREATE TABLE IF NOT EXISTS `call_invites` ("
    "`call_session_id` BIGINT NOT NULL, "
    "`from_user` INT(11) NOT NULL, "
    "`to_user` INT(11) NOT NULL, "
    "`video` TINYINT(1) NOT NULL DEFAULT 0, "
    "`status` VARCHAR(12) NOT NULL DEFAULT 'ringing', "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "`updated_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`call_session_id`), "
    "INDEX `idx_ci_to` (`to_user`, `status`), "
    "INDEX `idx_ci_updated` (`updated_at`), "
    "INDEX `idx_ci_status_updated` (`status`, `updated_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// Counts the columns of the signals table that are not among the seven known ones. A table that
// does not exist yet has no columns listed, so the count is 0 and nothing is dropped.
constexpr std::string_view kCountForeignSignalColumns =
    "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
    "'call_voice_signals' AND COLUMN_NAME NOT IN ('id','call_session_id','from_user','to_user','kind','payload',"
    "'created_at')";
constexpr std::string_view kDropSignals = "DROP TABLE IF EXISTS `call_voice_signals`";

// For a user already in the call only the heartbeat moves: muted, deafened and the join time stay
// as they were.
constexpr std::string_view kUpsertPresence =
    "INSERT INTO call_voice_presence (call_session_id, user_id, muted, deafened, joined_at, last_ping_at) VALUES "
    "(?, ?, 0, 0, NOW(), NOW()) ON DUPLICATE KEY UPDATE last_ping_at = NOW()";
// The call id is the primary key, so a new ring between the same two users reuses their row
// whatever its status was, and the direction is rewritten because the other one may be ringing
// this time. `created_at` is not in the update and keeps the time of the row's first ring; the
// lifetime is counted from `updated_at`.
constexpr std::string_view kUpsertInvite =
    "INSERT INTO call_invites (call_session_id, from_user, to_user, video, status, created_at, updated_at) VALUES "
    "(?, ?, ?, ?, 'ringing', NOW(), NOW()) ON DUPLICATE KEY UPDATE from_user = VALUES(from_user), to_user = "
    "VALUES(to_user), video = VALUES(video), status = 'ringing', updated_at = NOW()";
// The comparison is strict, the exact opposite of the inbox's `>=`: with a lifetime of 60 seconds,
// a ring of 12:00:00 still rings at 12:01:00 and is past it at 12:01:01. Change both together, or
// a ring could be listed and stale at once, or neither.
constexpr std::string_view kExpireRings =
    "UPDATE call_invites SET status = 'cancelled' WHERE status = 'ringing' AND updated_at < NOW() - INTERVAL ? "
    "SECOND";
// The poll's one statement: the caller's rings still inside their lifetime
// (a ring past it reads as cancelled whether or not the expiry ran yet), and
// whether any ring of anybody is past it, which the (status, updated_at) key
// answers at its first entry. A caller with no ring gets one row of NULLs.
constexpr std::string_view kSelectInbox =
    "SELECT stale.any_stale, ci.call_session_id, ci.from_user, u.username AS from_pseudo, u.avatar_url AS "
    "from_avatar, ci.video, DATE_FORMAT(ci.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_ts FROM (SELECT EXISTS "
    "(SELECT 1 FROM call_invites WHERE status = 'ringing' AND updated_at < NOW() - INTERVAL ? SECOND) AS any_stale) "
    "stale LEFT JOIN (call_invites ci JOIN users u ON u.id = ci.from_user) ON ci.to_user = ? AND ci.status = "
    "'ringing' AND ci.updated_at >= NOW() - INTERVAL ? SECOND ORDER BY ci.updated_at DESC";
constexpr std::string_view kSelectStatus = "SELECT status FROM call_invites WHERE call_session_id = ?";
// The friendship is looked up with one fixed order of the two ids, so the smaller must be bound to
// `user_a` and the larger to `user_b`. No row comes back when the pair has no invitation.
constexpr std::string_view kSelectLiveCall =
    "SELECT ci.status, EXISTS (SELECT 1 FROM friendships f WHERE f.user_a = ? AND f.user_b = ? AND f.status = "
    "'blocked') AS blocked FROM call_invites ci WHERE ci.call_session_id = ?";
// Removes the caller's own row only; the other party's stays.
constexpr std::string_view kLeavePresence = "DELETE FROM call_voice_presence WHERE call_session_id = ? AND user_id = ?";
// The status condition keeps a declined or cancelled invitation from being rewritten as ended.
constexpr std::string_view kEndInvite =
    "UPDATE call_invites SET status = 'ended', updated_at = NOW() WHERE call_session_id = ? AND status IN "
    "('ringing', 'accepted')";
// Both conditions matter: `to_user` keeps the one who rang from accepting their own call, and the
// status makes the UPDATE itself decide whether the ring was still open, so a hang-up that came
// first leaves zero affected rows.
constexpr std::string_view kAcceptInvite =
    "UPDATE call_invites SET status = 'accepted', updated_at = NOW() WHERE call_session_id = ? AND to_user = ? AND "
    "status = 'ringing'";
// Has no status condition, unlike the accept. For a user who placed the ring it matches no row.
constexpr std::string_view kDeclineInvite =
    "UPDATE call_invites SET status = 'declined', updated_at = NOW() WHERE call_session_id = ? AND to_user = ?";

// A call rings or is in progress.
bool is_open_status(std::string_view status) {
    // The same two statuses as in kEndInvite. Any other text, the empty string included, counts as
    // closed.
    return status == "ringing" || status == "accepted";
}

// The token comes after the call's arguments.
struct CallRingArgs {
    std::int32_t peer_user_id = 0;
    bool video = false;
    SessionToken token;
};
// The pointer only selects the overload by type and is never read.
constexpr std::string_view record_name(const CallRingArgs*) {
    return "CallRingArgs";
}
template <typename V, typename R>
requires same_record<R, CallRingArgs>
void visit(V& v, R& r) {
    // Argument records are visited under camelCase names, while the records answered, such as
    // CallInvite, use snake_case.
    v.field("peerUserId", r.peer_user_id);
    v.field("video", r.video);
    v.field("token", r.token);
}

struct CallRespondArgs {
    std::int64_t call_session_id = 0;
    bool accept = false;
    SessionToken token;
};
constexpr std::string_view record_name(const CallRespondArgs*) {
    return "CallRespondArgs";
}
template <typename V, typename R>
requires same_record<R, CallRespondArgs>
void visit(V& v, R& r) {
    v.field("callSessionId", r.call_session_id);
    v.field("accept", r.accept);
    v.field("token", r.token);
}

// One ring waiting for the caller.
struct CallInvite {
    // Filled by call_invite_of from one row of kSelectInbox; the avatar is the only field that may
    // be absent.
    std::int64_t call_session_id = 0;
    std::int32_t from_user = 0;
    std::string from_pseudo;
    std::optional<std::string> from_avatar;
    bool video = false;
    std::string created_at;
};
constexpr std::string_view record_name(const CallInvite*) {
    return "CallInvite";
}
template <typename V, typename R>
requires same_record<R, CallInvite>
void visit(V& v, R& r) {
    v.field("call_session_id", r.call_session_id);
    v.field("from_user", r.from_user);
    v.field("from_pseudo", r.from_pseudo);
    v.field("from_avatar", r.from_avatar);
    v.field("video", r.video);
    v.field("created_at", r.created_at);
}

// Turns every ring past its lifetime 'cancelled', for all users: run before
// a call's status is read, and by the incoming-call poll when its read saw
// such a ring.
void expire_rings(Ctx& ctx) {
    // Sets only the status and leaves `updated_at` alone. Being best effort, it can fail without
    // harming the inbox, whose query leaves out old rings by itself.
    best_effort(kLog, "call ring expiry", [&] { ctx.db().exec(kExpireRings, kRingLifetimeSeconds); });
}

// A failed read of the friendship refuses like no friendship.
bool friends_for_call(Ctx& ctx, std::int32_t caller, std::int32_t peer) {
    return check_read(kLog, "call friend check",
                      [&] {
                          // The table has to exist before are_friends reads it, and it belongs to
                          // another module, so ensure_call_tables does not create it.
                          ensure_friendships_table(ctx);
                          return are_friends(ctx, caller, peer);
                      })
        .value_or(false);
}

CallInvite call_invite_of(const db::Row& row) {
    // The creation time is read from the alias `created_ts`, the formatted text, not from the
    // column itself.
    return CallInvite{i64_or(row, "call_session_id"),      i32_or(row, "from_user"), str_or(row, "from_pseudo"),
                      opt_str_or_none(row, "from_avatar"), bool_or(row, "video"),    str_or(row, "created_ts")};
}

std::int64_t call_ring(Ctx& ctx, const Caller& me, const CallRingArgs& r) {
    const auto peer = r.peer_user_id;
    const auto video = r.video;
    const auto caller = me.user_id;
    // Checked before any database work. An id made from one user twice would hold the same number
    // in both halves and name no second party.
    if (peer == caller) fail("Tu ne peux pas t'appeler toi-même.");
    ctx.require_db();
    require_target_account(ctx, peer);
    ensure_call_tables(ctx);
    if (!friends_for_call(ctx, caller, peer)) fail("Vous n'êtes pas amis.");
    // The id does not depend on who calls. If both ring each other at nearly the same time, the
    // two upserts meet on one row, and the later one sets the direction.
    const auto call_id = call_session_id_of(caller, peer);
    // The ring and the caller's place in the call's voice session go together.
    db_transaction_step("INSERT call invite", [&] {
        auto tx = ctx.db().begin();
        tx->exec(kUpsertInvite, call_id, caller, peer, video);
        upsert_call_presence(*tx, call_id, caller);
        // Without the commit neither write would stay.
        tx.commit();
    });
    return call_id;
}

std::vector<CallInvite> call_inbox(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_call_tables(ctx);
    auto rows = db_step("SELECT call inbox", [&] {
        // The lifetime is bound twice, around the caller's id: first for the check on anybody's
        // stale rings, then for the caller's own live ones.
        return ctx.db().query(kSelectInbox, kRingLifetimeSeconds, caller, kRingLifetimeSeconds);
    });
    // Rings past their lifetime are already left out above; the write that
    // turns them 'cancelled' for every reader is sent only when there are.
    if (!rows.empty() && bool_or(rows.front(), "any_stale")) expire_rings(ctx);
    std::vector<CallInvite> out;
    for (const auto& row : rows) {
        const auto id = row.find("call_session_id");
        // The LEFT JOIN gives a caller without rings one row whose call columns are NULL; it
        // carries only `any_stale` and must not become an invitation. With two live rings there
        // are two rows and both are kept.
        if (!id || row.is_null(*id)) continue;
        out.push_back(call_invite_of(row));
    }
    return out;
}

std::string call_ring_status(Ctx& ctx, const Caller& me, const CallSessionArgs& r) {
    const auto call_id = r.call_session_id;
    open_call(ctx, call_id, me.user_id);
    // Has to come before the read: otherwise a ring left unanswered for over 60 seconds could
    // still be reported as ringing to the one waiting for it.
    expire_rings(ctx);
    auto row = db_step("SELECT call status", [&] { return ctx.db().query_one(kSelectStatus, call_id); });
    // A pair without an invitation reads as ended, as does a row whose status cannot be read, so
    // the polling client gets a final state and not an error.
    if (!row) return "ended";
    return str_or(*row, "status", "ended");
}

Nothing call_hangup(Ctx& ctx, const Caller& me, const CallSessionArgs& r) {
    // The same path as leaving the voice session, so either command ends the call for both.
    end_call(ctx, r.call_session_id, me.user_id);
    return nullptr;
}

// Only the called user answers. An accept needs a call still ringing and no
// block between the two; a decline ends the call whatever its state.
Nothing call_respond(Ctx& ctx, const Caller& me, const CallRespondArgs& r) {
    const auto call_id = r.call_session_id;
    const auto accept = r.accept;
    const auto caller = me.user_id;
    open_call(ctx, call_id, caller);
    if (!accept) {
        // The number of changed rows is not looked at, so declining twice, or declining a call one
        // placed, succeeds as well.
        db_step("UPDATE call decline", [&] { ctx.db().exec(kDeclineInvite, call_id, caller); });
        return nullptr;
    }
    ensure_friendships_table(ctx);
    // The peer comes from the id alone, without reading the invitation. The block is checked
    // before the transaction, so a refused accept writes nothing.
    if (are_blocked(ctx, caller, call_peer(call_id, caller))) fail(std::string(kCallGone));
    const auto accepted = db_transaction_step("UPDATE call accept", [&] {
        auto tx = ctx.db().begin();
        // Zero rows means that the call no longer rings or that the caller is not the one called.
        // Returning before the commit also skips the presence row, so nobody enters the session of
        // a call they did not accept.
        if (tx->exec(kAcceptInvite, call_id, caller).affected_rows == 0) return false;
        upsert_call_presence(*tx, call_id, caller);
        tx.commit();
        return true;
    });
    if (!accepted) fail(std::string(kCallGone));
    return nullptr;
}

}  // namespace

std::int64_t call_session_id_of(std::int32_t a, std::int32_t b) {
    const auto low = std::min(a, b);
    const auto high = std::max(a, b);
    // Each id goes through uint32_t before it is widened; a negative one would otherwise be
    // sign-extended and overwrite the other half. For users 7 and 3 the high half is 3 and the low
    // half 7: 3 * 4294967296 + 7 = 12884901895.
    const auto bits = (std::uint64_t{static_cast<std::uint32_t>(low)} << 32) | static_cast<std::uint32_t>(high);
    return static_cast<std::int64_t>(bits);
}

std::pair<std::int32_t, std::int32_t> call_parties(std::int64_t call_session_id) {
    const auto bits = static_cast<std::uint64_t>(call_session_id);
    // The exact reverse of call_session_id_of: 12884901895 gives {3, 7}. The shift is made on the
    // unsigned value, so no sign bits enter from the left.
    return {static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32)),
            static_cast<std::int32_t>(static_cast<std::uint32_t>(bits))};
}

bool is_call_party(std::int64_t call_session_id, std::int32_t user_id) {
    // `high` and `low` name halves of the id, not sizes: the high half holds the smaller user id.
    const auto [high, low] = call_parties(call_session_id);
    return high == user_id || low == user_id;
}

std::int32_t call_peer(std::int64_t call_session_id, std::int32_t user_id) {
    const auto [high, low] = call_parties(call_session_id);
    // Anyone who is not the high half gets the high half back, a stranger too, so the party check
    // has to come first.
    return high == user_id ? low : high;
}

void require_call_party(std::int64_t call_session_id, std::int32_t user_id) {
    if (!is_call_party(call_session_id, user_id)) fail(std::string(kCallInvalid));
}

void ensure_call_tables(Ctx& ctx) {
    ensure_once(ctx, "call", [&] {
        // One connection serves all the steps. The probe and the drop must precede the creation of
        // the signals table, since CREATE TABLE IF NOT EXISTS leaves an existing table as it is.
        auto conn = ctx.db().acquire();
        db_step("call_voice_presence create", [&] { exec_schema_change(*conn, kCreatePresence); });
        const auto foreign = best_effort(kLog, "call_voice_signals probe", [&] {
            auto row = conn->query_one(kCountForeignSignalColumns);
            return row ? row->i64(0) : std::int64_t{0};
        });
        // A failed probe counts as zero, so the table is dropped only when unexpected columns were
        // really seen.
        if (foreign.value_or(0) > 0) {
            kLog.info("call_voice_signals has {} unexpected column(s): rebuilding it", *foreign);
            best_effort(kLog, "call_voice_signals drop", [&] { conn->exec_text(kDropSignals); });
        }
        db_step("call_voice_signals create", [&] { exec_schema_change(*conn, kCreateSignals); });
        db_step("call_invites create", [&] { exec_schema_change(*conn, kCreateInvites); });
    });
}

void upsert_call_presence(db::Connection& conn, std::int64_t call_session_id, std::int32_t user_id) {
    // Takes a connection, not the context, so that call_ring and call_respond can pass their open
    // transaction and have the row committed or rolled back with the invitation.
    db_step("UPSERT call presence", [&] { conn.exec(kUpsertPresence, call_session_id, user_id); });
}

void require_live_call(Ctx& ctx, std::int64_t call_session_id) {
    const auto [first, second] = call_parties(call_session_id);
    // One read per poll: the invitation's status and the pair's block.
    const auto live = check_read(kLog, "call state check", [&] {
        ensure_friendships_table(ctx);
        auto row =
            ctx.db().query_one(kSelectLiveCall, std::min(first, second), std::max(first, second), call_session_id);
        // The answer is yes only if everything is known: no row, an unreadable block (which
        // defaults to blocked) or a status that is not open all refuse.
        return row && !bool_or(*row, "blocked", true) && is_open_status(str_or(*row, "status"));
    });
    if (!live.value_or(false)) fail(std::string(kCallGone));
}

void open_call(Ctx& ctx, std::int64_t call_session_id, std::int32_t caller) {
    // Comes first, so a user outside the call is refused before the database is touched.
    require_call_party(call_session_id, caller);
    ctx.require_db();
    ensure_call_tables(ctx);
}

void end_call(Ctx& ctx, std::int64_t call_session_id, std::int32_t caller) {
    open_call(ctx, call_session_id, caller);
    best_effort(kLog, "call end", [&] {
        // Both writes share a transaction, so the caller does not leave the session while the
        // invitation stays open. Once it is ended, require_live_call refuses the other party's
        // voice commands too.
        auto tx = ctx.db().begin();
        tx->exec(kLeavePresence, call_session_id, caller);
        tx->exec(kEndInvite, call_session_id);
        tx.commit();
    });
}

const ModuleDescriptor& call_invites_module() {
    // Static, because the function returns a reference to a descriptor that outlives the call.
    static constexpr CommandBinding kCommands[] = {
        {.name = "call_ring", .fn = bind<call_ring>(), .needs = Needs::Session},
        {.name = "call_inbox", .fn = bind<call_inbox>(), .needs = Needs::Session},
        {.name = "call_ring_status", .fn = bind<call_ring_status>(), .needs = Needs::Session},
        {.name = "call_hangup", .fn = bind<call_hangup>(), .needs = Needs::Session},
        {.name = "call_respond", .fn = bind<call_respond>(), .needs = Needs::Session},
    };
    // The same function that the commands call; ensure_once keeps the repeated calls from doing
    // the work again.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_call_tables", ensure_call_tables}};
    static constexpr ModuleDescriptor kModule{"call_invites", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn

#include "parties/share_sessions.hpp"

#include <chrono>
#include <optional>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "parties/party_records.hpp"
#include "parties/party_roles.hpp"
#include "parties/party_tables.hpp"
#include "staff/sanctions.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"share_sessions"};

constexpr std::size_t kCodeLength = 8;
constexpr int kCodeProbes = 5;
// The unique keys of the table: one session per party, one party per code.
constexpr std::string_view kPartyKey = "uk_share_party";
constexpr std::string_view kCodeKey = "uk_share_code";
// How many inserts a create makes when each meets a code taken meanwhile.
constexpr int kCodeInserts = 3;
// No row id is 0: an insert that gave none draws another code.
constexpr std::int64_t kDrawAgain = 0;

constexpr std::string_view kCreateTable =
    "CREATE TABLE IF NOT EXISTS `share_sessions` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`party_id` BIGINT NOT NULL, "
    "`host_user_id` INT(11) NOT NULL, "
    "`guest_user_id` INT(11) NULL, "
    "`session_code` VARCHAR(32) NOT NULL, "
    "`status` VARCHAR(16) NOT NULL DEFAULT 'open', "
    "`offer_sdp` MEDIUMTEXT NULL, "
    "`answer_sdp` MEDIUMTEXT NULL, "
    "`ice_host` MEDIUMTEXT NOT NULL DEFAULT '[]', "
    "`ice_guest` MEDIUMTEXT NOT NULL DEFAULT '[]', "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "`updated_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "UNIQUE KEY `uk_share_party` (`party_id`), "
    "UNIQUE KEY `uk_share_code` (`session_code`), "
    "INDEX `idx_share_host` (`host_user_id`), "
    "INDEX `idx_share_guest` (`guest_user_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The guest's input permissions came after the first tables went out: they
// are added to a table that lacks them, and so always stand last.
struct LateColumn {
    std::string_view name;
    std::string_view add;
};
constexpr LateColumn kInputColumns[] = {
    {"input_keyboard", "ALTER TABLE share_sessions ADD COLUMN input_keyboard TINYINT(1) NOT NULL DEFAULT 1"},
    {"input_mouse", "ALTER TABLE share_sessions ADD COLUMN input_mouse TINYINT(1) NOT NULL DEFAULT 1"},
};
constexpr std::string_view kCountColumn =
    "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
    "'share_sessions' AND COLUMN_NAME = ?";

constexpr std::string_view kSelectSession =
    "SELECT id, party_id, host_user_id, guest_user_id, session_code, status, offer_sdp, answer_sdp, ice_host, "
    "ice_guest, input_keyboard, input_mouse, DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS cts, "
    "DATE_FORMAT(updated_at, '%Y-%m-%dT%H:%i:%sZ') AS uts FROM share_sessions WHERE id = ? LIMIT 1";
constexpr std::string_view kSelectPartyShareId = "SELECT id FROM share_sessions WHERE party_id = ? LIMIT 1";
constexpr std::string_view kCountCode = "SELECT COUNT(*) FROM share_sessions WHERE session_code = ?";
constexpr std::string_view kInsertSession =
    "INSERT INTO share_sessions (party_id, host_user_id, session_code, status) VALUES (?, ?, ?, 'open')";

constexpr std::string_view kSelectPartyForCreate =
    "SELECT host_user_id, party_type FROM group_parties WHERE id = ? LIMIT 1";
constexpr std::string_view kSelectPartyGroup = "SELECT group_id FROM group_parties WHERE id = ? LIMIT 1";

constexpr std::string_view kSelectForJoin =
    "SELECT id, host_user_id, guest_user_id, status FROM share_sessions WHERE party_id = ? LIMIT 1";
// Takes the guest's place only while it is free and the session lives: of
// two joins at once, one changes the row and the other reads who got in.
constexpr std::string_view kTakeGuestPlace =
    "UPDATE share_sessions SET guest_user_id = ?, status = 'signaling' WHERE id = ? AND guest_user_id IS NULL AND "
    "status <> 'ended'";

constexpr std::string_view kSelectForEnd =
    "SELECT host_user_id, guest_user_id, party_id FROM share_sessions WHERE id = ? LIMIT 1";
constexpr std::string_view kEndSession = "UPDATE share_sessions SET status = 'ended' WHERE id = ?";
constexpr std::string_view kCloseParty = "UPDATE group_parties SET status = 'closed' WHERE id = ?";

constexpr const char* kNotSharePartyType = "Cette partie n'est pas de type partage écran.";
constexpr const char* kOnlyHostCreates = "Seul le host peut créer/poster l'offre de la session.";
constexpr const char* kNoActiveSession = "Aucune session de partage active sur cette partie.";
constexpr const char* kHostCannotJoin = "Tu es le host de cette session.";
constexpr const char* kGuestTaken = "Un autre guest est déjà connecté (1:1 pour ce MVP).";

// What every session command does once the session is checked: the pool,
// the table.
std::int32_t prepare_share_call(Ctx& ctx, const Caller& me) {
    ctx.require_db();
    ensure_share_sessions_table(ctx);
    return me.user_id;
}

ShareSession session_of(const db::Row& row) {
    return ShareSession{i64_or(row, "id"),
                        i64_or(row, "party_id"),
                        i32_or(row, "host_user_id"),
                        opt_i32_or_none(row, "guest_user_id"),
                        str_or(row, "session_code"),
                        str_or(row, "status", "open"),
                        opt_str_or_none(row, "offer_sdp"),
                        opt_str_or_none(row, "answer_sdp"),
                        str_or(row, "ice_host", "[]"),
                        str_or(row, "ice_guest", "[]"),
                        bool_or(row, "input_keyboard", true),
                        bool_or(row, "input_mouse", true),
                        str_or(row, "cts"),
                        str_or(row, "uts")};
}

// A code no session holds at the time of the probe. A probe that fails keeps
// the code it had; after five taken codes the next one goes unprobed. The
// unique key has the last word either way.
std::string allocate_session_code(Ctx& ctx) {
    auto code = generate_session_code();
    for (int attempt = 0; attempt < kCodeProbes; ++attempt) {
        const auto taken = best_effort(kLog, "session code probe", [&] {
            auto row = ctx.db().query_one(kCountCode, code);
            return row ? row->i64(0) : std::int64_t{0};
        });
        if (!taken || *taken == 0) return code;
        code = generate_session_code();
    }
    return code;
}

std::optional<std::int64_t> party_session_id(Ctx& ctx, std::int64_t party_id, std::string_view label) {
    auto row = db_step(label, [&] { return ctx.db().query_one(kSelectPartyShareId, party_id); });
    if (!row) return std::nullopt;
    return i64_or(*row, "id");
}

ShareSession share_session_create(Ctx& ctx, const Caller& me, const PartyIdArgs& r) {
    const auto party_id = r.party_id;
    const auto caller = prepare_share_call(ctx, me);
    auto party = db_step("SELECT party", [&] { return ctx.db().query_one(kSelectPartyForCreate, party_id); });
    if (!party) fail("Partie introuvable");
    if (str_or(*party, "party_type") != "share") fail(kNotSharePartyType);
    if (i32_or(*party, "host_user_id") != caller) fail(kOnlyHostCreates);
    if (auto existing = party_session_id(ctx, party_id, "SELECT existing share"))
        return load_share_session(ctx, *existing);
    for (int attempt = 1;; ++attempt) {
        const auto code = allocate_session_code(ctx);
        const auto inserted = db_step("INSERT share_session", [&]() -> std::optional<std::int64_t> {
            try {
                return static_cast<std::int64_t>(ctx.db().exec(kInsertSession, party_id, caller, code).last_insert_id);
            } catch (const db::DbError& e) {
                // Two creates for the party at once both found none: the one
                // whose insert meets the other's row answers that session, as
                // a create a moment later does.
                if (is_duplicate_on(e, kPartyKey)) return std::nullopt;
                // Codes drawn in the same clock tick are equal: another party
                // took this one since the probe, and a fresh one is drawn.
                if (is_duplicate_on(e, kCodeKey) && attempt < kCodeInserts) return kDrawAgain;
                throw;
            }
        });
        if (!inserted) {
            const auto existing = party_session_id(ctx, party_id, "SELECT existing share");
            if (!existing) fail(kShareSessionNotFound);
            return load_share_session(ctx, *existing);
        }
        if (*inserted != kDrawAgain) return load_share_session(ctx, *inserted);
    }
}

// Everybody signed in may see that a session exists and how far it got; only
// its two participants read its signalling.
std::optional<ShareSession> share_session_get(Ctx& ctx, const Caller& me, const PartyIdArgs& r) {
    const auto party_id = r.party_id;
    const auto caller = prepare_share_call(ctx, me);
    const auto id = party_session_id(ctx, party_id, "SELECT share id");
    if (!id) return std::nullopt;
    auto session = load_share_session(ctx, *id);
    const bool is_host = session.host_user_id == caller;
    const bool is_guest = session.guest_user_id == caller;
    if (is_host || is_guest) return session;
    session.offer_sdp.reset();
    session.answer_sdp.reset();
    session.ice_host = "[]";
    session.ice_guest = "[]";
    return session;
}

// The guest receives the host's screen: only a member of the party who is
// under no party ban may take the place (a ban that cannot be read counts as
// in force).
void require_may_watch(Ctx& ctx, std::int64_t party_id, std::int32_t caller) {
    require_party_member(ctx, party_id, caller);
    auto party = db_step("SELECT party", [&] { return ctx.db().query_one(kSelectPartyGroup, party_id); });
    if (!party) fail(kPartyNotFound);
    if (has_active_sanction(ctx, "party", str_or(*party, "group_id"), caller)) fail(kPartyBanned);
}

struct JoinView {
    std::int64_t id = 0;
    std::int32_t host = 0;
    std::optional<std::int32_t> guest;
    std::string status;
};

JoinView read_for_join(Ctx& ctx, std::int64_t party_id) {
    auto row = db_step("SELECT share for join", [&] { return ctx.db().query_one(kSelectForJoin, party_id); });
    if (!row) fail(kNoActiveSession);
    return {i64_or(*row, "id"), i32_or(*row, "host_user_id"), opt_i32_or_none(*row, "guest_user_id"),
            str_or(*row, "status", "open")};
}

// The answer to a session whose guest place is not (or no longer) free.
ShareSession join_taken_session(Ctx& ctx, const JoinView& session, std::int32_t caller) {
    if (session.status == "ended") fail(kShareSessionEnded);
    if (session.guest == caller) return load_share_session(ctx, session.id);
    fail(kGuestTaken);
}

ShareSession share_session_join(Ctx& ctx, const Caller& me, const PartyIdArgs& r) {
    const auto party_id = r.party_id;
    const auto caller = prepare_share_call(ctx, me);
    const auto session = read_for_join(ctx, party_id);
    if (session.host == caller) fail(kHostCannotJoin);
    require_may_watch(ctx, party_id, caller);
    if (session.status == "ended" || session.guest) return join_taken_session(ctx, session, caller);
    const auto taken = db_step("UPDATE share join", [&] { return ctx.db().exec(kTakeGuestPlace, caller, session.id); });
    if (taken.affected_rows == 1) return load_share_session(ctx, session.id);
    // Another join or an end came first.
    return join_taken_session(ctx, read_for_join(ctx, party_id), caller);
}

// The host's end closes the party in the same transaction. The session is
// over even when the party cannot be closed (a party that stays open is
// closed later by its host leaving it, or by the clean-up); only a deadlock,
// which has rolled the whole end back, runs it again.
void close_party_with_session(db::Connection& tx, std::int64_t party_id) {
    try {
        tx.exec(kCloseParty, party_id);
    } catch (const db::DbError& e) {
        if (is_deadlock(e)) throw;
        kLog.warn("close party {}: {}", party_id, e.what());
    }
}

struct ShareSessionIdArgs {
    SessionToken token;
    std::int64_t session_id = 0;
};
constexpr std::string_view record_name(const ShareSessionIdArgs*) {
    return "ShareSessionIdArgs";
}
template <typename V, typename R>
requires same_record<R, ShareSessionIdArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("sessionId", r.session_id);
}

Nothing share_session_end(Ctx& ctx, const Caller& me, const ShareSessionIdArgs& r) {
    const auto session_id = r.session_id;
    const auto caller = prepare_share_call(ctx, me);
    auto row = db_step("SELECT for end", [&] { return ctx.db().query_one(kSelectForEnd, session_id); });
    if (!row) fail(kShareSessionNotFound);
    const bool is_host = i32_or(*row, "host_user_id") == caller;
    const bool is_guest = opt_i32_or_none(*row, "guest_user_id") == caller;
    if (!is_host && !is_guest) fail(kNotShareSessionMember);
    const auto party_id = i64_or(*row, "party_id");
    db_transaction_step("UPDATE end", [&] {
        auto tx = ctx.db().begin();
        tx->exec(kEndSession, session_id);
        if (is_host) close_party_with_session(*tx, party_id);
        tx.commit();
    });
    return nullptr;
}

}  // namespace

void ensure_share_sessions_table(Ctx& ctx) {
    ensure_once(ctx, "share_sessions", [&] {
        auto conn = ctx.db().acquire();
        db_step("share_sessions create", [&] { exec_schema_change(*conn, kCreateTable); });
        for (const auto& column : kInputColumns) {
            auto found = db_step(fmt::format("introspect {}", column.name),
                                 [&] { return conn->query_one(kCountColumn, column.name); });
            if (found && found->i64(0) > 0) continue;
            // A client that added it meanwhile counts as done.
            db_step(fmt::format("alter {}", column.name), [&] { exec_schema_change(*conn, column.add); });
        }
    });
}

std::string share_session_code(std::uint64_t clock_ns) {
    std::string code;
    code.reserve(kCodeLength);
    for (std::size_t i = 0; i < kCodeLength; ++i) code += kShareCodeAlphabet[(clock_ns >> (5 * i)) & 31];
    return code;
}

std::string generate_session_code() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    return share_session_code(ns < 0 ? 1 : static_cast<std::uint64_t>(ns));
}

ShareSession load_share_session(Ctx& ctx, std::int64_t session_id) {
    auto row = db_step("SELECT share_session", [&] { return ctx.db().query_one(kSelectSession, session_id); });
    if (!row) fail(kShareSessionNotFound);
    return session_of(*row);
}

const ModuleDescriptor& share_sessions_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "share_session_create", .fn = bind<share_session_create>(), .needs = Needs::Session},
        {.name = "share_session_get", .fn = bind<share_session_get>(), .needs = Needs::Session},
        {.name = "share_session_join", .fn = bind<share_session_join>(), .needs = Needs::Session},
        {.name = "share_session_end", .fn = bind<share_session_end>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_share_sessions_table", ensure_share_sessions_table}};
    static constexpr ModuleDescriptor kModule{"share_sessions", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn

/*
 * Records short signals between two users in `nudges` and hands them to the recipient on request.
 * Sending runs its checks, inserts one row and reads back the time the database gave it; polling
 * selects rows by recipient, using the row id as a cursor. Both commands create the table on
 * demand first and answer with the same Nudge record, so a client reads one shape from either.
 */
#include "social/nudges.hpp"

#include <charconv>

#include "accounts/antibot.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "social/friendships.hpp"

namespace qzn {

namespace {

// The (recipient_id, id) index serves both poll queries: it narrows to one recipient and already
// holds the ids in order. The sender's name is stored in the row, so a nudge keeps the name used
// when it was sent.
constexpr std::string_view kCreateNudges =
    "CREATE TABLE IF NOT EXISTS `nudges` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`sender_id` INT NOT NULL, "
    "`recipient_id` INT NOT NULL, "
    "`sender_pseudo` VARCHAR(64) NOT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`id`), "
    "KEY `idx_nudges_recipient` (`recipient_id`, `id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kInsertNudge =
    "INSERT INTO nudges (sender_id, recipient_id, sender_pseudo) VALUES (?, ?, ?)";
// The trailing Z is literal text, not a conversion: MySQL gives a TIMESTAMP in the connection's
// time zone, so the text is right only when that zone is UTC.
constexpr std::string_view kNudgeTime = "SELECT DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') FROM nudges WHERE id = ?";
constexpr std::string_view kNudgeColumns =
    "SELECT id, sender_id, sender_pseudo, DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at FROM nudges ";
// Used when the client has no cursor yet: it gets at most the newest nudge, whose id can serve as
// its first cursor, instead of the whole history.
const std::string kLatestNudge = fmt::format("{}WHERE recipient_id = ? ORDER BY id DESC LIMIT 1", kNudgeColumns);
// Oldest first, so that the last row returned is the next cursor. With 120 nudges waiting, three
// polls bring 50, 50 and 20; descending order would make the limit skip the older ones.
const std::string kNudgesSince =
    fmt::format("{}WHERE recipient_id = ? AND id > ? ORDER BY id ASC LIMIT 50", kNudgeColumns);

// One nudge; the ids go as decimal text.
struct Nudge {
    // A BIGINT can pass 2^53, above which a reader that holds JSON numbers as doubles loses
    // digits; text keeps each id exact.
    std::string id;
    std::string sender_id;
    std::string sender_pseudo;
    std::string created_at;
};
constexpr std::string_view record_name(const Nudge*) {
    return "Nudge";
}
template <typename V, typename R>
requires same_record<R, Nudge>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("sender_id", r.sender_id);
    v.field("sender_pseudo", r.sender_pseudo);
    v.field("created_at", r.created_at);
}

Nudge nudge_of(std::int64_t id, std::int32_t sender_id, std::string sender_pseudo, std::string created_at) {
    return Nudge{std::to_string(id), std::to_string(sender_id), std::move(sender_pseudo), std::move(created_at)};
}

// One polled nudge; a column that cannot be read gives "0" or the empty text.
Nudge nudge_row(const db::Row& row) {
    return nudge_of(i64_or(row, "id"), i32_or(row, "sender_id"), str_or(row, "sender_pseudo"),
                    str_or(row, "created_at"));
}

// The sender's name goes with the nudge: the handler checks the session
// itself, once both arguments are read.
struct NudgeSendArgs {
    SessionToken token;
    std::int32_t recipient_id = 0;
};
constexpr std::string_view record_name(const NudgeSendArgs*) {
    return "NudgeSendArgs";
}
template <typename V, typename R>
requires same_record<R, NudgeSendArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("recipientId", r.recipient_id);
}

// The cursor is the last nudge id seen, as decimal text (null before any).
struct NudgePollArgs {
    SessionToken token;
    std::optional<std::string> since_id;
};
constexpr std::string_view record_name(const NudgePollArgs*) {
    return "NudgePollArgs";
}
template <typename V, typename R>
requires same_record<R, NudgePollArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("sinceId", r.since_id);
}

// The unnamed Caller is not used: the sender comes from the session entry of the token. Argument
// checks precede database work, and the block check precedes the rate check, so a nudge refused
// for a block never reaches the rate check.
Nudge nudge_send(Ctx& ctx, const Caller&, const NudgeSendArgs& r) {
    const auto recipient = r.recipient_id;
    const auto sender = require_session_entry(ctx, r.token);
    if (recipient <= 0) fail("recipient_id invalide");
    if (recipient == sender.user_id) fail("Impossible de te wizzer toi-même");
    ctx.require_db();
    require_target_account(ctx, recipient);
    ensure_nudges_table(ctx);
    if (are_blocked(ctx, sender.user_id, recipient)) fail("Relation bloquée");
    // Nudges are checked under the direct-message action kind, not one of their own.
    check_action_rate(ctx, sender.user_id, ActionKind::DmSend);
    const auto inserted = db_step(
        "nudge_send insert", [&] { return ctx.db().exec(kInsertNudge, sender.user_id, recipient, sender.username); });
    const auto id = static_cast<std::int64_t>(inserted.last_insert_id);
    // The insert leaves created_at to the column default, so the value is read back by id rather
    // than taken from this process's clock.
    const auto created_at = db_step("nudge_send read", [&] {
        auto row = ctx.db().query_one(kNudgeTime, id);
        if (!row) throw db::DbError("nudge introuvable");
        return row->str(0);
    });
    return nudge_of(id, sender.user_id, sender.username, created_at);
}

// A signed 64-bit decimal number: an optional sign, then digits only.
std::optional<std::int64_t> parse_cursor(std::string_view text) {
    // std::from_chars accepts a minus but no plus, so the plus is removed by hand. The second test
    // is needed because "+-5" would otherwise be read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses a lone "+", a number beyond 64 bits, and trailing characters: "12a" parses as 12 but
    // stops before the "a".
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<Nudge> nudge_poll(Ctx& ctx, const Caller& me, const NudgePollArgs& r) {
    const auto& since_arg = r.since_id;
    const auto uid = me.user_id;
    ctx.require_db();
    ensure_nudges_table(ctx);
    // Copied at once into its own string, because the text from value_or is a temporary that ends
    // with this statement.
    const std::string since_text(trim_ws(since_arg.value_or("")));
    std::optional<std::int64_t> since;
    // A blank cursor counts as none, while a malformed one fails; treating it as none would return
    // only the latest nudge and hide those before it.
    if (!since_text.empty()) {
        since = parse_cursor(since_text);
        if (!since) fail("since_id invalide");
    }
    const auto rows = db_step("nudge_poll", [&] {
        return since ? ctx.db().query(kNudgesSince, uid, *since) : ctx.db().query(kLatestNudge, uid);
    });
    std::vector<Nudge> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(nudge_row(row));
    return out;
}

}  // namespace

void ensure_nudges_table(Ctx& ctx) {
    // IF NOT EXISTS leaves an existing table as it is, so editing kCreateNudges alone changes
    // nothing on a database that already has it.
    ensure_once(ctx, "nudges",
                [&] { db_step("nudges create", [&] { exec_schema_change(*ctx.db().acquire(), kCreateNudges); }); });
}

const ModuleDescriptor& nudges_module() {
    // nudge_send declares no session need because its handler calls require_session_entry itself;
    // that call must stay while the binding is written this way.
    static constexpr CommandBinding kCommands[] = {
        {.name = "nudge_send", .fn = bind<nudge_send>()},
        {.name = "nudge_poll", .fn = bind<nudge_poll>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_nudges_table", ensure_nudges_table}};
    static constexpr ModuleDescriptor kModule{"nudges", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn

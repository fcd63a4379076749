/*
 * Decides whether a user may view, send, use voice or stream in a party channel, and stores the
 * rows behind that decision. A capability is open until some row of the channel grants it to a
 * role; from then on it takes a granting role, or the admin or manage-channels bit, which passes
 * without reading the rows. The commands report and edit these rows, and the exported functions
 * apply the same rule for other modules, on a pooled connection or on one handed in. A capability
 * check whose rows cannot be read refuses, while a lost server is reported as such.
 */
#include "parties/party_channel_perms.hpp"

#include <array>
#include <string>
#include <vector>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/sql_text.hpp"
#include "parties/party_roles.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"party-channel-perms"};

constexpr const char* kChannelMissing = "Channel introuvable.";

// The primary key allows one row per channel and role, which the upsert below depends on. The
// separate role index serves deletion by role, as the primary key begins with the channel.
constexpr std::string_view kCreateTable =
    "CREATE TABLE IF NOT EXISTS `party_channel_role_perms` ("
    "`channel_id` BIGINT NOT NULL, "
    "`role_id` BIGINT NOT NULL, "
    "`can_view` TINYINT(1) NOT NULL DEFAULT 0, "
    "`can_send` TINYINT(1) NOT NULL DEFAULT 0, "
    "`can_voice` TINYINT(1) NOT NULL DEFAULT 0, "
    "`can_stream` TINYINT(1) NOT NULL DEFAULT 0, "
    "`updated_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`channel_id`, `role_id`), "
    "INDEX `idx_pcrp_role` (`role_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// The rule's read, one per capability: whether a row of the channel grants
// the capability, and whether one of the granting roles is held by the user
// in this party. The party's base role is held by every member, as the
// permission bits count it.
#define QZN_CAPABILITY_QUERY(column)                                                                                  \
    "SELECT EXISTS(SELECT 1 FROM party_channel_role_perms WHERE channel_id = ? AND " column                           \
    " = 1) AS restricted, "                                                                                           \
    "(EXISTS(SELECT 1 FROM party_channel_role_perms p JOIN party_role_members prm ON prm.role_id = p.role_id WHERE "  \
    "p.channel_id = ? AND p." column                                                                                  \
    " = 1 AND prm.party_id = ? AND prm.user_id = ?) OR EXISTS(SELECT 1 FROM "                                         \
    "party_channel_role_perms p JOIN party_roles r ON r.id = p.role_id AND r.is_default = 1 AND r.party_id = ? JOIN " \
    "group_party_members m ON m.party_id = r.party_id AND m.user_id = ? WHERE p.channel_id = ? AND p." column         \
    " = 1)) AS allowed"

// Indexed by the numeric value of ChannelCapability, so the entries have to stay in the order of
// that enum. A swapped pair would compile and answer for the wrong capability.
constexpr std::array<std::string_view, 4> kCapabilityQueries = {
    QZN_CAPABILITY_QUERY("can_view"),
    QZN_CAPABILITY_QUERY("can_send"),
    QZN_CAPABILITY_QUERY("can_voice"),
    QZN_CAPABILITY_QUERY("can_stream"),
};
#undef QZN_CAPABILITY_QUERY

// The party's channels with a view row, and whether a granting role is
// held; those without one are hidden.
constexpr std::string_view kSelectHidden =
    "SELECT p.channel_id, MAX(EXISTS(SELECT 1 FROM party_role_members prm WHERE prm.role_id = p.role_id AND "
    "prm.party_id = ? AND prm.user_id = ?) OR EXISTS(SELECT 1 FROM party_roles r JOIN group_party_members m "
    "ON m.party_id = r.party_id AND m.user_id = ? WHERE r.id = p.role_id AND r.party_id = ? AND "
    "r.is_default = 1)) AS allowed FROM party_channels c JOIN party_channel_role_perms p ON p.channel_id = c.id WHERE "
    "c.party_id = ? AND p.can_view = 1 GROUP BY p.channel_id HAVING allowed = 0 ORDER BY p.channel_id";

constexpr std::string_view kDeleteOfRole = "DELETE FROM party_channel_role_perms WHERE role_id = ?";
constexpr std::string_view kDeleteOfChannel = "DELETE FROM party_channel_role_perms WHERE channel_id = ?";

constexpr std::string_view kSelectChannelParty = "SELECT party_id FROM party_channels WHERE id = ? LIMIT 1";
constexpr std::string_view kSelectRows =
    "SELECT role_id, can_view, can_send, can_voice, can_stream FROM party_channel_role_perms WHERE channel_id = ? "
    "ORDER BY role_id";
// Matches the role together with the party, so a role id from another party finds nothing.
constexpr std::string_view kSelectRoleOfParty = "SELECT 1 FROM party_roles WHERE id = ? AND party_id = ? LIMIT 1";
constexpr std::string_view kDeleteRow = "DELETE FROM party_channel_role_perms WHERE channel_id = ? AND role_id = ?";
// All four flags are overwritten when the row exists: a new set replaces the old one and is not
// merged into it.
constexpr std::string_view kUpsertRow =
    "INSERT INTO party_channel_role_perms (channel_id, role_id, can_view, can_send, can_voice, can_stream) VALUES "
    "(?, ?, ?, ?, ?, ?) ON DUPLICATE KEY UPDATE can_view = VALUES(can_view), can_send = VALUES(can_send), "
    "can_voice = VALUES(can_voice), can_stream = VALUES(can_stream)";

std::size_t index_of(ChannelCapability cap) {
    return static_cast<std::size_t>(cap);
}

// Either bit is enough. Such users are never held back by the rows, so they can still reach a
// channel reserved for roles they lack.
bool manages_channels(std::int64_t bits) {
    return (bits & (party_permission::kAdmin | party_permission::kManageChannels)) != 0;
}

// The rule's second half, for a caller who does not manage channels: open
// unless a row of the channel grants the capability to roles the user lacks.
// A read that fails refuses.
bool granted_by_roles(db::Connection& conn, std::int64_t party_id, std::int64_t channel_id, std::int32_t user_id,
                      ChannelCapability cap) {
    try {
        // Seven integers bound in the order of the SQL text: the channel for "restricted";
        // channel, party and user for roles held directly; party, user and channel for the base
        // role. A wrong order would still compile.
        const auto row = conn.query_one(kCapabilityQueries[index_of(cap)], channel_id, channel_id, party_id, user_id,
                                        party_id, user_id, channel_id);
        if (!row) return false;
        // No granting row gives restricted 0, so the answer is yes. If only role 5 grants the
        // capability, restricted is 1: a holder of role 5 has allowed 1 and passes, another user
        // has allowed 0 and is refused. A missing "restricted" value counts as restricted.
        return !bool_or(*row, "restricted", true) || bool_or(*row, "allowed");
    } catch (const std::exception& e) {
        // A rule that cannot be read keeps reserved channels closed; a lost
        // server says so instead.
        kLog.warn("capability {} of channel {} for user {}: {}", capability_column(cap), channel_id, user_id, e.what());
        // Must run before the return, or a lost server would look like a plain refusal.
        pass_on_lost_server(e);
        return false;
    }
}

// The channel's party for the three commands, or "Channel introuvable." /
// "party_id_of_channel: {e}".
std::int64_t channel_party(Ctx& ctx, std::int64_t channel_id) {
    const auto row =
        db_step("party_id_of_channel", [&] { return ctx.db().query_one(kSelectChannelParty, channel_id); });
    if (!row) fail(kChannelMissing);
    return i64_or(*row, "party_id");
}

// What a command works with after preparation. The party comes from the channel's row, not from
// the client, so permissions are checked against the real owner.
struct PermsCall {
    std::int32_t caller;
    std::int64_t channel_id;
    std::int64_t party_id;
};

struct ChannelIdArgs {
    SessionToken token;
    std::int64_t channel_id = 0;
};
constexpr std::string_view record_name(const ChannelIdArgs*) {
    return "ChannelIdArgs";
}
template <typename V, typename R>
requires same_record<R, ChannelIdArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("channelId", r.channel_id);
}

// The final answers for the caller, with bits and roles already taken into account, unlike
// ChannelRolePerms, which shows what is stored for one role.
struct ChannelCaps {
    bool can_view = false;
    bool can_send = false;
    bool can_voice = false;
    bool can_stream = false;
};
constexpr std::string_view record_name(const ChannelCaps*) {
    return "ChannelCaps";
}
template <typename V, typename R>
requires same_record<R, ChannelCaps>
void visit(V& v, R& r) {
    v.field("can_view", r.can_view);
    v.field("can_send", r.can_send);
    v.field("can_voice", r.can_voice);
    v.field("can_stream", r.can_stream);
}

struct ChannelRolePerms {
    std::int64_t role_id = 0;
    bool can_view = false;
    bool can_send = false;
    bool can_voice = false;
    bool can_stream = false;
};
constexpr std::string_view record_name(const ChannelRolePerms*) {
    return "ChannelRolePerms";
}
template <typename V, typename R>
requires same_record<R, ChannelRolePerms>
void visit(V& v, R& r) {
    v.field("role_id", r.role_id);
    v.field("can_view", r.can_view);
    v.field("can_send", r.can_send);
    v.field("can_voice", r.can_voice);
    v.field("can_stream", r.can_stream);
}

// Carries the complete wanted state of one role in one channel. The flags replace the stored ones,
// so a client that changes one has to send the other three as well.
struct ChannelPermsSetArgs {
    SessionToken token;
    std::int64_t channel_id = 0;
    std::int64_t role_id = 0;
    bool can_view = false;
    bool can_send = false;
    bool can_voice = false;
    bool can_stream = false;
};
constexpr std::string_view record_name(const ChannelPermsSetArgs*) {
    return "ChannelPermsSetArgs";
}
template <typename V, typename R>
requires same_record<R, ChannelPermsSetArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("channelId", r.channel_id);
    v.field("roleId", r.role_id);
    v.field("canView", r.can_view);
    v.field("canSend", r.can_send);
    v.field("canVoice", r.can_voice);
    v.field("canStream", r.can_stream);
}

// Pool, table and channel: what every command here needs once the session
// is checked.
PermsCall prepare_call(Ctx& ctx, const Caller& me, const ChannelIdArgs& r) {
    ctx.require_db();
    ensure_party_channel_perms_table(ctx);
    // The channel lookup comes last, once the pool and the table are ready, and ends the call if
    // the channel does not exist.
    return {me.user_id, r.channel_id, channel_party(ctx, r.channel_id)};
}

ChannelCaps party_channel_my_caps(Ctx& ctx, const Caller& me, const ChannelIdArgs& r) {
    const auto call = prepare_call(ctx, me, r);
    // One connection is held for the bits and the capability queries, instead of taking one from
    // the pool for each.
    auto conn = ctx.db().acquire();
    // The caller's bits are read once for the four answers.
    const bool manager = manages_channels(party_permissions(*conn, call.party_id, call.caller));
    // For a manager the test stops at the first operand and no capability query runs. For others
    // each capability is asked on its own: being allowed to send does not imply being allowed to
    // view.
    const auto granted = [&](ChannelCapability cap) {
        return manager || granted_by_roles(*conn, call.party_id, call.channel_id, call.caller, cap);
    };
    ChannelCaps out;
    out.can_view = granted(ChannelCapability::View);
    out.can_send = granted(ChannelCapability::Send);
    out.can_voice = granted(ChannelCapability::Voice);
    out.can_stream = granted(ChannelCapability::Stream);
    return out;
}

// Returns the stored rows by ascending role id. Roles without a row are absent, and an empty list
// means that no capability of the channel is reserved.
std::vector<ChannelRolePerms> party_channel_perms_get(Ctx& ctx, const Caller& me, const ChannelIdArgs& r) {
    const auto call = prepare_call(ctx, me, r);
    require_party_permission(ctx, call.party_id, call.caller, party_permission::kManageChannels);
    const auto rows =
        db_step("SELECT party_channel_role_perms", [&] { return ctx.db().query(kSelectRows, call.channel_id); });
    std::vector<ChannelRolePerms> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        out.push_back(ChannelRolePerms{i64_or(row, "role_id"), bool_or(row, "can_view"), bool_or(row, "can_send"),
                                       bool_or(row, "can_voice"), bool_or(row, "can_stream")});
    }
    return out;
}

Nothing party_channel_perms_set(Ctx& ctx, const Caller& me, const ChannelPermsSetArgs& r) {
    const auto channel_id = r.channel_id;
    const auto role_id = r.role_id;
    // The same order as the flag columns of the upsert, which binds these entries by index.
    const std::array<bool, 4> grants = {r.can_view, r.can_send, r.can_voice, r.can_stream};
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_channel_perms_table(ctx);
    const auto party_id = channel_party(ctx, channel_id);
    require_party_permission(ctx, party_id, caller, party_permission::kManageChannels);
    // The role is looked up within the channel's party, so a channel cannot be reserved for a role
    // of another party.
    const auto role = db_step("role check", [&] { return ctx.db().query_one(kSelectRoleOfParty, role_id, party_id); });
    if (!role) fail("Rôle inconnu pour cette partie.");
    // Four false flags remove the row, since a row that grants nothing restricts nothing. This can
    // also open a capability: if role 5 was the only one granting can_view, clearing it brings
    // restricted back to 0 and viewing is no longer reserved.
    if (!grants[0] && !grants[1] && !grants[2] && !grants[3]) {
        db_step("DELETE party_channel_role_perms", [&] { ctx.db().exec(kDeleteRow, channel_id, role_id); });
        return nullptr;
    }
    db_step("UPSERT party_channel_role_perms", [&] {
        ctx.db().exec(kUpsertRow, channel_id, role_id, static_cast<int>(grants[0]), static_cast<int>(grants[1]),
                      static_cast<int>(grants[2]), static_cast<int>(grants[3]));
    });
    return nullptr;
}

// Gives the schema step list a function of its own that runs the same creation the commands
// trigger, so both go through the same ensure_once key.
void ensure_party_channel_perms_step(Ctx& ctx) {
    ensure_party_channel_perms_table(ctx);
}

}  // namespace

// Creation runs on a connection taken for it alone, not on a caller's, so it cannot end a
// transaction the caller has open.
void ensure_party_channel_perms_table(Ctx& ctx) {
    ensure_once(ctx, "party_channel_role_perms", [&] {
        db_step("party_channel_role_perms create", [&] { exec_schema_change(*ctx.db().acquire(), kCreateTable); });
    });
}

// Works on the connection it is given, so inside a transaction it also sees that transaction's own
// uncommitted changes. It does not create the table: the caller has to ensure it beforehand. A
// failure while reading the bits leaves this function as an exception; only the row query turns
// failures into a refusal.
bool party_channel_capabilities(db::Connection& conn, std::int64_t party_id, std::int64_t channel_id,
                                std::int32_t user_id, ChannelCapability cap) {
    if (manages_channels(party_permissions(conn, party_id, user_id))) return true;
    return granted_by_roles(conn, party_id, channel_id, user_id, cap);
}

bool party_channel_capabilities(Ctx& ctx, std::int64_t party_id, std::int64_t channel_id, std::int32_t user_id,
                                ChannelCapability cap) {
    // Covers the table creation, the connection and the bits as well as the rule, so a failure in
    // any of them is logged and refused instead of opening the channel.
    try {
        ensure_party_channel_perms_table(ctx);
        return party_channel_capabilities(*ctx.db().acquire(), party_id, channel_id, user_id, cap);
    } catch (const std::exception& e) {
        kLog.warn("capability {} of channel {} for user {}: {}", capability_column(cap), channel_id, user_id, e.what());
        pass_on_lost_server(e);
        return false;
    }
}

// Turns a negative answer into the refusal text of that capability. A failed read ends in the same
// text, except for a lost server.
void require_party_channel_capability(Ctx& ctx, std::int64_t party_id, std::int64_t channel_id, std::int32_t user_id,
                                      ChannelCapability cap) {
    if (!party_channel_capabilities(ctx, party_id, channel_id, user_id, cap))
        fail(std::string(capability_refusal(cap)));
}

// The variant for checks made inside a caller's transaction; the permission table has to exist
// already.
void require_party_channel_capability(db::Connection& conn, std::int64_t party_id, std::int64_t channel_id,
                                      std::int32_t user_id, ChannelCapability cap) {
    if (!party_channel_capabilities(conn, party_id, channel_id, user_id, cap))
        fail(std::string(capability_refusal(cap)));
}

// Lists the channels to leave out, not the visible ones, so an empty result means nothing is
// hidden, as for a manager. A failed query is therefore left to db_step to report: answering it
// with an empty list would show the reserved channels.
std::vector<std::int64_t> party_channels_hidden_from(Ctx& ctx, std::int64_t party_id, std::int32_t user_id) {
    ensure_party_channel_perms_table(ctx);
    auto conn = ctx.db().acquire();
    if (manages_channels(party_permissions(*conn, party_id, user_id))) return {};
    const auto rows = db_step("SELECT party_channel_role_perms", [&] {
        // Bound in the order of the SQL text: party and user for roles held directly, user and
        // party for the base role, then the party whose channels are listed. MAX joins the roles
        // of a channel: with view rows for roles 5 and 8 and a user holding only 8, it takes 0 and
        // 1, gives 1, and the channel is not listed.
        return conn->query(kSelectHidden, party_id, user_id, user_id, party_id, party_id);
    });
    std::vector<std::int64_t> hidden;
    hidden.reserve(rows.size());
    for (const auto& row : rows) hidden.push_back(i64_or(row, "channel_id"));
    return hidden;
}

// Applies the view rule to a row already fetched, without a query of its own. The row has to carry
// the channel's party and kind, "restricted" and "allowed", and the columns that the party access
// and permission helpers read.
PartyChannelReading party_channel_reading_from_row(const db::Row& row, std::int32_t user_id) {
    PartyChannelReading out;
    out.channel = {i64_or(row, "channel_party"), str_or(row, "channel_kind", "text"), party_access_from_row(row)};
    // Without a party the bits are 0, so the manager shortcut cannot apply.
    out.bits = out.channel.party.found ? party_permission_bits(row, user_id) : 0;
    // The same test as granted_by_roles, for viewing only. It does not say whether the party was
    // found; that stays in channel.party.found.
    out.may_view = manages_channels(out.bits) || !bool_or(row, "restricted", true) || bool_or(row, "allowed");
    return out;
}

// Meant to run on the connection that removes the role. Rows left behind would keep their
// capabilities restricted to a role that nobody holds.
void delete_channel_perms_of_role(db::Connection& conn, std::int64_t role_id) {
    db_step("DELETE party_channel_role_perms", [&] { conn.exec(kDeleteOfRole, role_id); });
}

// Called by the channel deletion inside its transaction, so the rows and the channel go together
// or not at all.
void delete_channel_perms_of_channel(db::Connection& conn, std::int64_t channel_id) {
    db_step("DELETE party_channel_role_perms", [&] { conn.exec(kDeleteOfChannel, channel_id); });
}

// Besides the commands, this descriptor carries a schema step that creates the permission table.
const ModuleDescriptor& party_channel_perms_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "party_channel_my_caps", .fn = bind<party_channel_my_caps>(), .needs = Needs::Session},
        {.name = "party_channel_perms_get", .fn = bind<party_channel_perms_get>(), .needs = Needs::Session},
        {.name = "party_channel_perms_set", .fn = bind<party_channel_perms_set>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {
        {"ensure_party_channel_perms_table", ensure_party_channel_perms_step},
    };
    static constexpr ModuleDescriptor kModule{"party_channel_perms", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn

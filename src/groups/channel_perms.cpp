/*
 * Decides whether a user may view, write, speak or stream in a group channel, and lets channel
 * managers edit the role rows behind that decision. A check first finds the channel's group, then
 * tests the manager right, and only then reads the role rows, so managers pass whatever the rows
 * say. The yes-or-no checks turn a failed read that is not passed on into a denial, while the
 * require functions stop the command with a message. Both kinds read group_channel_role_perms
 * without creating it, so ensure_group_channel_perms_table has to run earlier; the three commands
 * here do that first.
 */
#include "groups/channel_perms.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "groups/channel_tables.hpp"
#include "groups/custom_roles.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"channels"};

// The primary key on (channel_id, role_id) is what lets kUpsertPerm replace a role's row instead
// of adding a second one, so the two must change together.
constexpr std::string_view kCreatePerms =
    "CREATE TABLE IF NOT EXISTS group_channel_role_perms ("
    "channel_id BIGINT NOT NULL, "
    "role_id BIGINT NOT NULL, "
    "can_view TINYINT(1) NOT NULL DEFAULT 0, "
    "can_send TINYINT(1) NOT NULL DEFAULT 0, "
    "can_voice TINYINT(1) NOT NULL DEFAULT 0, "
    "can_stream TINYINT(1) NOT NULL DEFAULT 0, "
    "updated_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, "
    "PRIMARY KEY (channel_id, role_id), "
    "KEY idx_gcrp_role (role_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

constexpr std::string_view kMemberRole = "SELECT role FROM group_members WHERE group_id = ? AND user_id = ? LIMIT 1";
constexpr std::string_view kChannelExists = "SELECT 1 FROM group_text_channels WHERE id = ? LIMIT 1";
constexpr std::string_view kListPerms =
    "SELECT role_id, can_view, can_send, can_voice, can_stream FROM group_channel_role_perms WHERE channel_id = ? "
    "ORDER BY role_id";
constexpr std::string_view kRoleOfGroup = "SELECT 1 FROM group_custom_roles WHERE id = ? AND group_id = ? LIMIT 1";
constexpr std::string_view kDeletePerm = "DELETE FROM group_channel_role_perms WHERE channel_id = ? AND role_id = ?";
constexpr std::string_view kUpsertPerm =
    "INSERT INTO group_channel_role_perms (channel_id, role_id, can_view, can_send, can_voice, can_stream) VALUES "
    "(?, ?, ?, ?, ?, ?) ON DUPLICATE KEY UPDATE can_view = VALUES(can_view), can_send = VALUES(can_send), "
    "can_voice = VALUES(can_voice), can_stream = VALUES(can_stream)";

constexpr std::string_view kManageChannelsMissing = "Permission MANAGE_CHANNELS requise.";

// The restriction statement of one capability; the column comes from the
// fixed list, never from input.
std::string restriction_sql(std::string_view column) {
    // Yields one row with two flags, and the column is filled in twice so that both flags speak of
    // the same capability. If role 5 alone has can_view = 1 on a channel and the user holds only
    // role 7, the row is (1, 0) and viewing is refused; with no can_send = 1 row there, the
    // sending query gives (0, 0) and sending stays open.
    return fmt::format(
        "SELECT EXISTS(SELECT 1 FROM group_channel_role_perms WHERE channel_id = ? AND {0} = 1) AS restricted, "
        "EXISTS(SELECT 1 FROM group_channel_role_perms p JOIN group_member_custom_roles gmcr ON gmcr.role_id = "
        "p.role_id WHERE p.channel_id = ? AND p.{0} = 1 AND gmcr.group_id = ? AND gmcr.user_id = ?) AS allowed",
        column);
}

// Per channel of a group with a row granting the capability: whether one of
// those rows is for a role the user holds in the group.
std::string withheld_sql(std::string_view column) {
    // Channels without a granting row drop out through the inner join, so they are not reported as
    // withheld. The user and group tests on gmcr must stay in the ON clause: moved to WHERE, they
    // would remove the unmatched rows, and a channel closed to the user would vanish from the
    // result instead of showing allowed = 0. With granting rows for roles 5 and 7 and a user
    // holding only 7, the values are 0 and 1, and MAX gives 1.
    return fmt::format(
        "SELECT p.channel_id, MAX(gmcr.user_id IS NOT NULL) AS allowed FROM group_text_channels c JOIN "
        "group_channel_role_perms p ON p.channel_id = c.id AND p.{0} = 1 LEFT JOIN group_member_custom_roles gmcr ON "
        "gmcr.role_id = p.role_id AND gmcr.user_id = ? AND gmcr.group_id = ? WHERE c.group_id = ? GROUP BY "
        "p.channel_id",
        column);
}

const std::string& withheld_statement(ChannelCapability capability) {
    // The enum value is the index, so this order must follow View, Send, Voice, Stream; a new
    // capability needs an entry here and in restriction_statement. The texts are built once and
    // live until the program ends, which keeps the returned reference valid.
    static const std::array<std::string, 4> statements = {withheld_sql("can_view"), withheld_sql("can_send"),
                                                          withheld_sql("can_voice"), withheld_sql("can_stream")};
    return statements[static_cast<std::size_t>(capability)];
}

const std::string& restriction_statement(ChannelCapability capability) {
    static const std::array<std::string, 4> statements = {restriction_sql("can_view"), restriction_sql("can_send"),
                                                          restriction_sql("can_voice"), restriction_sql("can_stream")};
    return statements[static_cast<std::size_t>(capability)];
}

bool is_owner_or_admin(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    return check_read(kLog, "channel manager role",
                      [&] {
                          auto row = ctx.db().query_one(kMemberRole, group_id, user_id);
                          // A user who is not a member and a NULL role both end as an empty
                          // optional, which equals neither name and so gives false.
                          const auto role = row ? row->opt_str(0) : std::nullopt;
                          return role == std::optional<std::string>("owner") ||
                                 role == std::optional<std::string>("admin");
                      })
        .value_or(false);
}

bool holds_channel_manager_key(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    const auto keys = has_group_permission(ctx, group_id, user_id);
    // Either key is enough, and both are looked up in the one result read above.
    return holds_permission_key(keys, "manage_channels") || holds_permission_key(keys, "manage_guild");
}

// Whether the role rows of the channel leave the capability to the user;
// nothing when the statement fails.
std::optional<bool> role_rows_allow(Ctx& ctx, std::int64_t channel_id, std::string_view group_id, std::int32_t user_id,
                                    ChannelCapability capability) {
    return check_read(kLog, "channel role rows", [&] {
        auto row = ctx.db().query_one(restriction_statement(capability), channel_id, channel_id, group_id, user_id);
        if (!row) return true;
        // Column 0 is "restricted" and column 1 is "allowed": the capability is open when no row
        // grants it to a role, or when the user holds one of the granting roles.
        return row->i64(0) == 0 || row->i64(1) != 0;
    });
}

// What one role may do in a channel.
struct ChannelRolePerm {
    // The defaults match the column defaults of the table: a flag that is not set grants nothing.
    std::int64_t role_id = 0;
    bool can_view = false;
    bool can_send = false;
    bool can_voice = false;
    bool can_stream = false;
};
constexpr std::string_view record_name(const ChannelRolePerm*) {
    return "ChannelRolePerm";
}
template <typename V, typename R>
requires same_record<R, ChannelRolePerm>
void visit(V& v, R& r) {
    // These keys are sent in snake_case, unlike the camelCase keys of the argument records below;
    // renaming one changes what the front end receives.
    v.field("role_id", r.role_id);
    v.field("can_view", r.can_view);
    v.field("can_send", r.can_send);
    v.field("can_voice", r.can_voice);
    v.field("can_stream", r.can_stream);
}

ChannelRolePerm role_perm_of(const db::Row& row) {
    return ChannelRolePerm{i64_or(row, "role_id"), i64_or(row, "can_view") != 0, i64_or(row, "can_send") != 0,
                           i64_or(row, "can_voice") != 0, i64_or(row, "can_stream") != 0};
}

struct ChannelIdArgs {
    // The handlers take the user from Caller and do not read this token themselves.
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

// The opening of the two manager commands: the channel's group, and the
// caller's right to manage its channels.
std::string open_perms_command(Ctx& ctx, std::int32_t caller, std::int64_t channel_id) {
    // The table comes first because the callers go on to read or write it. The group is looked up
    // from the channel id, so the manager right is tested against the group that owns the channel
    // and not one named by the request.
    ensure_group_channel_perms_table(ctx);
    auto group = group_id_of_channel(ctx, channel_id, kChannelPermsTexts);
    if (!can_manage_group_channels(ctx, group, caller)) fail(std::string(kManageChannelsMissing));
    return group;
}

std::vector<ChannelRolePerm> group_channel_perms_get(Ctx& ctx, const Caller& me, const ChannelIdArgs& r) {
    const auto channel_id = r.channel_id;
    const auto caller = me.user_id;
    // Called for its checks alone; the returned group is not needed to list the rows.
    open_perms_command(ctx, caller, channel_id);
    auto rows = db_step("SELECT group_channel_role_perms", [&] { return ctx.db().query(kListPerms, channel_id); });
    std::vector<ChannelRolePerm> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(role_perm_of(row));
    return out;
}

Nothing group_channel_perms_set(Ctx& ctx, const Caller& me, const ChannelPermsSetArgs& r) {
    const auto channel_id = r.channel_id;
    const auto role_id = r.role_id;
    // The order here is the order of the last four placeholders of kUpsertPerm, which are filled
    // by index.
    const std::array<int, 4> flags = {r.can_view ? 1 : 0, r.can_send ? 1 : 0, r.can_voice ? 1 : 0,
                                      r.can_stream ? 1 : 0};
    const auto caller = me.user_id;
    const auto group = open_perms_command(ctx, caller, channel_id);
    // The role must belong to the channel's own group, so a manager cannot write a row for a role
    // of another group.
    auto role = db_step("role check", [&] { return ctx.db().query_one(kRoleOfGroup, role_id, group); });
    if (!role) fail("Rôle inconnu pour ce groupe.");
    // A row exists only while it grants something.
    if (std::all_of(flags.begin(), flags.end(), [](int f) { return f == 0; })) {
        // Deleting the last row that grants a capability opens it to everybody again. If role 5
        // holds the channel's only row, with can_send = 1, saving it with four false flags removes
        // the row, "restricted" becomes 0 and anyone may write.
        db_step("DELETE group_channel_role_perms", [&] { ctx.db().exec(kDeletePerm, channel_id, role_id); });
        return nullptr;
    }
    // The four flags are replaced together, so a false flag withdraws an earlier grant. A row with
    // only can_view = 1 restricts viewing and leaves the other three capabilities as the other
    // rows have them.
    db_step("UPSERT group_channel_role_perms",
            [&] { ctx.db().exec(kUpsertPerm, channel_id, role_id, flags[0], flags[1], flags[2], flags[3]); });
    return nullptr;
}

ChannelCaps group_channel_my_caps(Ctx& ctx, const Caller& me, const ChannelIdArgs& r) {
    // Without the table the role rows could not be read, and a user who is not a manager would be
    // answered false for a capability that is open.
    ensure_group_channel_perms_table(ctx);
    return channel_caps(ctx, r.channel_id, me.user_id);
}

}  // namespace

std::string_view capability_column(ChannelCapability capability) {
    switch (capability) {
        case ChannelCapability::View: return "can_view";
        case ChannelCapability::Send: return "can_send";
        case ChannelCapability::Voice: return "can_voice";
        // Stream leaves the switch to reach the final return, so the function ends with a value on
        // every path.
        case ChannelCapability::Stream: break;
    }
    return "can_stream";
}

std::string_view capability_refusal(ChannelCapability capability) {
    switch (capability) {
        case ChannelCapability::View: return "Tu n'as pas accès à ce salon.";
        case ChannelCapability::Send: return "Tu n'as pas la permission d'écrire dans ce salon.";
        case ChannelCapability::Voice: return "Tu n'as pas la permission de rejoindre ce vocal.";
        case ChannelCapability::Stream: break;
    }
    return "Tu n'as pas la permission de diffuser dans ce salon.";
}

void ensure_group_channel_perms_table(Ctx& ctx) {
    ensure_once(ctx, "group_channel_role_perms", [&] {
        // The statement runs on a connection acquired from the database object, inside
        // ensure_once, so later calls need not repeat it.
        db_step("group_channel_role_perms create", [&] { exec_schema_change(*ctx.db().acquire(), kCreatePerms); });
    });
}

bool can_manage_group_channels(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    // The custom role keys are read only when the member role does not already settle the
    // question.
    return is_owner_or_admin(ctx, group_id, user_id) || holds_channel_manager_key(ctx, group_id, user_id);
}

bool group_channel_capabilities(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id, ChannelCapability capability) {
    // Two levels of optional are told apart here: an empty outer value means the read failed and
    // answers false, while an empty inner value means the id names no group channel and answers
    // true.
    auto group = check_read(kLog, "channel group", [&] { return find_channel_group(ctx, channel_id); });
    if (!group) return false;
    if (!*group) return true;
    if (can_manage_group_channels(ctx, **group, user_id)) return true;
    return role_rows_allow(ctx, channel_id, **group, user_id, capability).value_or(false);
}

std::optional<std::set<std::int64_t>> channels_withheld(Ctx& ctx, std::string_view group_id, std::int32_t user_id,
                                                        ChannelCapability capability) {
    return check_read(kLog, "channel role rows", [&] {
        std::set<std::int64_t> out;
        // The placeholders take the user before the two group ids, unlike the restriction
        // statement, where the user comes last.
        for (const auto& row : ctx.db().query(withheld_statement(capability), user_id, group_id, group_id))
            if (row.i64(1) == 0) out.insert(row.i64(0));
        return out;
    });
}

void require_channel_capability_in(Ctx& ctx, std::int64_t channel_id, std::string_view group_id, std::int32_t user_id,
                                   ChannelCapability capability) {
    // Managers return before the role rows are read, so a failure of that read cannot refuse them.
    // For the others, a failed read counts as a refusal.
    if (can_manage_group_channels(ctx, group_id, user_id)) return;
    if (!role_rows_allow(ctx, channel_id, group_id, user_id, capability).value_or(false))
        fail(std::string(capability_refusal(capability)));
}

void require_channel_capability(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id, ChannelCapability capability) {
    // A failed lookup stops with the labelled database error here, where
    // group_channel_capabilities would answer false; an id without a group passes.
    auto group = db_step(kChannelPermsTexts.db_label, [&] { return find_channel_group(ctx, channel_id); });
    if (!group) return;
    require_channel_capability_in(ctx, channel_id, *group, user_id, capability);
}

std::optional<std::int64_t> require_channel_capability_if_group(Ctx& ctx, std::string_view channel_id,
                                                                std::int32_t user_id, ChannelCapability capability) {
    // Text that is not a decimal id returns empty with no query made, so the caller can tell it
    // from a numeric id.
    const auto id = parse_decimal_i64(channel_id);
    if (!id) return std::nullopt;
    // A failed existence read does not skip the check.
    const auto exists = best_effort(kLog, "channel exists", [&] { return ctx.db().query_one(kChannelExists, *id); });
    // The outer optional says whether the read worked, the inner one whether a row was found. Only
    // a read that worked and found no channel skips the check; the id is still returned.
    if (exists && !*exists) return id;
    require_channel_capability(ctx, *id, user_id, capability);
    return id;
}

ChannelCaps channel_caps(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id) {
    const auto can = [&](ChannelCapability capability) {
        return group_channel_capabilities(ctx, channel_id, user_id, capability);
    };
    // The values fill ChannelCaps by position, so this order must match the order of its fields.
    return ChannelCaps{can(ChannelCapability::View), can(ChannelCapability::Send), can(ChannelCapability::Voice),
                       can(ChannelCapability::Stream)};
}

const ModuleDescriptor& group_channel_perms_module() {
    // The tables and the descriptor are static because the function returns a reference that
    // outlives the call.
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_channel_perms_get", .fn = bind<group_channel_perms_get>(), .needs = Needs::Session},
        {.name = "group_channel_perms_set", .fn = bind<group_channel_perms_set>(), .needs = Needs::Session},
        {.name = "group_channel_my_caps", .fn = bind<group_channel_my_caps>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {
        {"ensure_group_channel_perms_table", ensure_group_channel_perms_table}};
    static constexpr ModuleDescriptor kModule{"group_channel_perms", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn

/*
 * Reads and replaces a group's seven party switches for two session commands, and lets other code
 * load them and test a party kind against them. The column table ties each database column to its
 * argument key and struct field, so parsing, adding columns, loading and the kind test all work
 * from it. A read and a write both make sure the columns exist before naming them in SQL, and a
 * write answers with the row read back. The platform host group is settled before any database
 * work: a read gives the defaults, all on, and a write fails.
 */
#include "parties/party_kinds.hpp"

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "parties/party_access.hpp"
#include "parties/party_tables.hpp"

namespace qzn {

namespace {

constexpr const char* kGroupMissingText = "Groupe manquant";

struct FlagColumn {
    std::string_view column;
    std::string_view key;
    bool PartyFlagsDto::*field;
};
// Order matters: kFlagKinds is paired with this table by index, and its size is the length an
// array argument must have. A new row also needs a matching entry there, in both SQL statements,
// in the bound values of the write and in the key list of read_party_flags.
constexpr FlagColumn kFlagColumns[] = {
    {"party_flag_community", "community", &PartyFlagsDto::community},
    {"party_flag_share", "share", &PartyFlagsDto::share},
    {"party_flag_dedicated", "dedicated", &PartyFlagsDto::dedicated},
    {"party_flag_dedicated_local", "dedicatedLocal", &PartyFlagsDto::dedicated_local},
    {"party_flag_matchmaking", "matchmaking", &PartyFlagsDto::matchmaking},
    {"party_flag_tournament", "tournament", &PartyFlagsDto::tournament},
    {"party_flag_stats", "stats", &PartyFlagsDto::stats},
};
// The kinds each switch governs, in the order of the columns (stats none).
constexpr std::string_view kFlagKinds[] = {"community",   "share",      "dedicated", "dedicated_local",
                                           "matchmaking", "tournament", ""};

// The explicit collation makes the id comparison case-insensitive whatever the column's own
// collation is.
constexpr std::string_view kReadFlags =
    "SELECT party_flag_community, party_flag_share, party_flag_dedicated, party_flag_dedicated_local, "
    "party_flag_matchmaking, party_flag_tournament, party_flag_stats FROM `groups` WHERE id COLLATE "
    "utf8mb4_unicode_ci = ? LIMIT 1";
// Replaces all seven switches at once. Values are bound by position, the group id last.
constexpr std::string_view kWriteFlags =
    "UPDATE `groups` SET party_flag_community = ?, party_flag_share = ?, party_flag_dedicated = ?, "
    "party_flag_dedicated_local = ?, party_flag_matchmaking = ?, party_flag_tournament = ?, party_flag_stats = ? "
    "WHERE id COLLATE utf8mb4_unicode_ci = ?";

// Non-zero is on, zero off; anything unreadable (NULL, out of the signed
// 8-bit range) counts as on.
bool read_switch(const db::Row& row, std::string_view column) {
    const auto value = opt_i64_or_none(row, column);
    if (!value || *value < -128 || *value > 127) return true;
    return *value != 0;
}

// Runs before the host group test in both commands, so that test and the queries see the same
// trimmed id; a blank id fails here.
std::string required_group_id(std::string_view raw) {
    auto group = std::string(trim_ws(raw));
    if (group.empty()) fail(kGroupMissingText);
    return group;
}

struct PartyFlagsGetArgs {
    SessionToken token;
    std::string group_id;
};
constexpr std::string_view record_name(const PartyFlagsGetArgs*) {
    return "PartyFlagsGetArgs";
}
template <typename V, typename R>
requires same_record<R, PartyFlagsGetArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
}

// The `flags` argument, read with the errors of its own reader.
struct SentPartyFlags {
    PartyFlagsDto flags;

    using ts_form = PartyFlagsDto;
    static SentPartyFlags read_arg(const Args& a, std::string_view key) { return {read_party_flags(a, key)}; }
};

struct PartyFlagsSetArgs {
    SessionToken token;
    std::string group_id;
    SentPartyFlags flags;
};
constexpr std::string_view record_name(const PartyFlagsSetArgs*) {
    return "PartyFlagsSetArgs";
}
template <typename V, typename R>
requires same_record<R, PartyFlagsSetArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("flags", r.flags);
}

PartyFlagsDto group_party_flags_get(Ctx& ctx, const Caller& me, const PartyFlagsGetArgs& r) {
    const auto caller = me.user_id;
    const auto group = required_group_id(r.group_id);
    // Comes before the membership check, so a caller outside the host group gets the defaults too.
    if (is_party_host_group(group)) return PartyFlagsDto{};
    ctx.require_db();
    require_group_member(ctx, group, caller);
    return load_party_flags(ctx, group);
}

PartyFlagsDto group_party_flags_set(Ctx& ctx, const Caller& me, const PartyFlagsSetArgs& r) {
    const auto& flags = r.flags.flags;
    const auto caller = me.user_id;
    const auto group = required_group_id(r.group_id);
    if (is_party_host_group(group)) fail("Le groupe Qu3nzo héberge tous les types de parties.");
    ctx.require_db();
    if (!is_group_admin(ctx, group, caller)) fail("Réservé aux admins du groupe.");
    // The UPDATE names the columns, so they must exist by now; the same call inside
    // load_party_flags would come too late.
    ensure_party_flag_columns(ctx);
    db_step("update party flags", [&] {
        ctx.db().exec(kWriteFlags, flags.community, flags.share, flags.dedicated, flags.dedicated_local,
                      flags.matchmaking, flags.tournament, flags.stats, group);
    });
    // An UPDATE that matches no row is not an error in SQL; this read is what reports a missing
    // group.
    return load_party_flags(ctx, group);
}

}  // namespace

PartyFlagsDto read_party_flags(const Args& a, std::string_view key) {
    const auto& value = a.value(key);
    // Five elements fail here and nine fail below, each with its own message; exactly seven, or a
    // value that is no array, goes on to a.object.
    if (value.is_array() && value.size() < std::size(kFlagColumns))
        a.invalid(key, fmt::format("invalid length {}, expected struct PartyFlagsDto with 7 elements", value.size()));
    if (value.is_array() && value.size() > std::size(kFlagColumns))
        a.invalid(key, fmt::format("invalid length {}, expected fewer elements in array", value.size()));
    const auto record =
        a.object(key, "PartyFlagsDto",
                 {"community", "share", "dedicated", "dedicatedLocal", "matchmaking", "tournament", "stats"});
    PartyFlagsDto flags;
    for (const auto& column : kFlagColumns) flags.*column.field = record.boolean(column.key);
    return flags;
}

// For "dedicated_local" the match is at index 3, which gives flags.dedicated_local. The empty
// entry is skipped, otherwise an empty kind would answer with the stats switch.
bool party_kind_allowed(const PartyFlagsDto& flags, std::string_view kind) {
    for (std::size_t i = 0; i < std::size(kFlagColumns); ++i) {
        if (!kFlagKinds[i].empty() && kFlagKinds[i] == kind) return flags.*kFlagColumns[i].field;
    }
    return false;
}

void ensure_party_flag_columns(Ctx& ctx) {
    ensure_once(ctx, "group_party_flags", [&] {
        auto conn = ctx.db().acquire();
        // The default of 1 leaves every switch on for groups that existed before the column.
        for (const auto& column : kFlagColumns)
            add_missing_column(*conn, "groups", column.column, "TINYINT(1) NOT NULL DEFAULT 1");
    });
}

PartyFlagsDto load_party_flags(Ctx& ctx, std::string_view group_id) {
    ensure_party_flag_columns(ctx);
    const auto row = db_step("read party flags", [&] { return ctx.db().query_one(kReadFlags, group_id); });
    if (!row) fail("Groupe introuvable.");
    PartyFlagsDto flags;
    for (const auto& column : kFlagColumns) flags.*column.field = read_switch(*row, column.column);
    return flags;
}

const ModuleDescriptor& party_kinds_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_party_flags_get", .fn = bind<group_party_flags_get>(), .needs = Needs::Session},
        {.name = "group_party_flags_set", .fn = bind<group_party_flags_set>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_party_flag_columns", ensure_party_flag_columns}};
    static constexpr ModuleDescriptor kModule{"party_kinds", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn

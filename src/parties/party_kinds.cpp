#include "parties/party_kinds.hpp"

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

constexpr std::string_view kReadFlags =
    "SELECT party_flag_community, party_flag_share, party_flag_dedicated, party_flag_dedicated_local, "
    "party_flag_matchmaking, party_flag_tournament, party_flag_stats FROM `groups` WHERE id COLLATE "
    "utf8mb4_unicode_ci = ? LIMIT 1";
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

std::string required_group_id(std::string_view raw) {
    auto group = std::string(trim_ws(raw));
    if (group.empty()) fail(kGroupMissingText);
    return group;
}

json group_party_flags_get(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto raw_group = a.str("groupId");
    const auto caller = require_session(ctx, token);
    const auto group = required_group_id(raw_group);
    if (is_party_host_group(group)) return party_flags_json(PartyFlagsDto{});
    ctx.require_db();
    require_group_member(ctx, group, caller);
    return party_flags_json(load_party_flags(ctx, group));
}

json group_party_flags_set(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto raw_group = a.str("groupId");
    const auto flags = read_party_flags(a, "flags");
    const auto caller = require_session(ctx, token);
    const auto group = required_group_id(raw_group);
    if (is_party_host_group(group)) fail("Le groupe Qu3nzo héberge tous les types de parties.");
    ctx.require_db();
    if (!is_group_admin(ctx, group, caller)) fail("Réservé aux admins du groupe.");
    ensure_party_flag_columns(ctx);
    db_step("update party flags", [&] {
        ctx.db().exec(kWriteFlags, flags.community, flags.share, flags.dedicated, flags.dedicated_local,
                      flags.matchmaking, flags.tournament, flags.stats, group);
    });
    return party_flags_json(load_party_flags(ctx, group));
}

}  // namespace

json party_flags_json(const PartyFlagsDto& flags) {
    json out = json::object();
    for (const auto& column : kFlagColumns) out[std::string(column.key)] = flags.*column.field;
    return out;
}

PartyFlagsDto read_party_flags(const Args& a, std::string_view key) {
    const auto& value = a.value(key);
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

bool party_kind_allowed(const PartyFlagsDto& flags, std::string_view kind) {
    for (std::size_t i = 0; i < std::size(kFlagColumns); ++i) {
        if (!kFlagKinds[i].empty() && kFlagKinds[i] == kind) return flags.*kFlagColumns[i].field;
    }
    return false;
}

void ensure_party_flag_columns(Ctx& ctx) {
    ensure_once(ctx, "group_party_flags", [&] {
        auto conn = ctx.db().acquire();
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
        {"group_party_flags_get", group_party_flags_get},
        {"group_party_flags_set", group_party_flags_set},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_party_flag_columns", ensure_party_flag_columns}};
    static constexpr ModuleDescriptor kModule{"party_kinds", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn

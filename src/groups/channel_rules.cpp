/*
 * Decides whether a user may read, write, talk or stream in a group channel. Both routes apply the
 * same two layers, first the role rows for the use's capability, then the stored settings with
 * their switch and minimum role. One route gathers everything in a single statement as facts and
 * then judges them; the other calls the permission, settings and authority helpers one after the
 * other and stops as soon as the answer is known. A refusal leaves through fail, so a plain return
 * means the rules passed.
 */
#include "groups/channel_rules.hpp"

#include <array>

#include <fmt/format.h>

#include "accounts/staff_roles.hpp"
#include "core/db_steps.hpp"
#include "core/texts.hpp"
#include "groups/channel_perms.hpp"
#include "groups/channel_settings_record.hpp"
#include "groups/channel_tables.hpp"
#include "groups/custom_roles.hpp"
#include "groups/group_authority.hpp"

namespace qzn {

namespace {

// Read leaves the switch and shares the final return, which gives View. The result picks both the
// permission column queried and the refusal text, so a new use needs its case here and in
// surface_rule.
ChannelCapability channel_capability_of(ChannelUse use) {
    switch (use) {
        case ChannelUse::Send: return ChannelCapability::Send;
        case ChannelUse::Voice: return ChannelCapability::Voice;
        case ChannelUse::Stream: return ChannelCapability::Stream;
        case ChannelUse::Read: break;
    }
    return ChannelCapability::View;
}

// The surface's switch, its minimum role and the refusal when it is off.
struct SurfaceRule {
    bool allowed;
    // Refers to a string inside the settings passed to surface_rule, so those settings must
    // outlive the rule. Both callers keep them in a named object until the last check.
    const std::string& minimum;
    std::string_view off_text;
};

// Read has its own minimum role but shares the chat switch with Send: with allow_chat off, both
// uses are refused with the same text, while voice and stream go on.
SurfaceRule surface_rule(const ChannelSettings& settings, ChannelUse use) {
    switch (use) {
        case ChannelUse::Send: return {settings.allow_chat, settings.min_role_write, kChannelChatOff};
        case ChannelUse::Voice: return {settings.allow_voice, settings.min_role_voice, kChannelVoiceOff};
        case ChannelUse::Stream: return {settings.allow_stream, settings.min_role_stream, kChannelStreamOff};
        case ChannelUse::Read: break;
    }
    return {settings.allow_chat, settings.min_role_read, kChannelChatOff};
}

// A role outside the four counts as a plain member, on both sides.
GroupRank rank_or_member(std::string_view role) {
    return parse_group_rank(role).value_or(GroupRank::Member);
}

// The channel, the caller's membership row, the use's role rows, the stored
// settings and one row per custom role the caller holds in the group (its
// keys tell a channel manager); the capability column comes from the fixed
// list, never from input.
std::string entry_sql(std::string_view column) {
    // The left joins keep the channel's row whatever else is absent, so an empty result means no
    // such channel. A caller with three custom roles gets three rows that differ only in
    // permissions_json; one with none gets a single row where it is NULL. "restricted" tells that
    // some role is granted the capability on this channel, "allowed" that the caller holds such a
    // role.
    return fmt::format(
        "SELECT c.group_id, c.channel_type, m.user_id IS NOT NULL AS member, m.role, EXISTS (SELECT 1 FROM "
        "group_channel_role_perms rp WHERE rp.channel_id = c.id AND rp.{0} = 1) AS restricted, EXISTS (SELECT 1 FROM "
        "group_channel_role_perms rp JOIN group_member_custom_roles held ON held.role_id = rp.role_id WHERE "
        "rp.channel_id = c.id AND rp.{0} = 1 AND held.group_id = c.group_id AND held.user_id = ?) AS allowed, "
        "s.allow_chat, s.allow_voice, s.allow_stream, s.min_role_read, s.min_role_write, s.min_role_voice, "
        "s.min_role_stream, s.radio_effect, r.permissions_json FROM group_text_channels c LEFT JOIN group_members m "
        "ON m.group_id = c.group_id AND m.user_id = ? LEFT JOIN channel_settings s ON s.channel_id = c.id LEFT JOIN "
        "group_member_custom_roles a ON a.group_id = c.group_id AND a.user_id = ? LEFT JOIN group_custom_roles r ON "
        "r.id = a.role_id WHERE c.id = ?",
        column);
}

// The four texts are built on first use and then shared. The capability's numeric value is the
// index, so the enum has to run from 0 to 3 as view, send, voice, stream; another order would
// silently test the wrong column.
const std::string& entry_statement(ChannelCapability capability) {
    static const std::array<std::string, 4> statements = {entry_sql("can_view"), entry_sql("can_send"),
                                                          entry_sql("can_voice"), entry_sql("can_stream")};
    return statements[static_cast<std::size_t>(capability)];
}

}  // namespace

std::optional<ChannelEntryFacts> read_channel_entry(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id,
                                                    ChannelUse use) {
    // The statement below names the tables these steps ensure, so they come before it even for a
    // channel without settings or role rows.
    ensure_channel_tables(ctx);
    ensure_group_channel_perms_table(ctx);
    ensure_channel_settings_table(ctx);
    ensure_custom_roles_tables(ctx);
    const auto rows = db_step(texts::kDatabaseErrorLabel, [&] {
        return ctx.db().query(entry_statement(channel_capability_of(use)), user_id, user_id, user_id, channel_id);
    });
    if (rows.empty()) return std::nullopt;
    // Channel, membership and settings columns repeat in every row, so the first one is enough for
    // them; only permissions_json has to be read from all rows.
    const auto& first = rows.front();
    ChannelEntryFacts facts;
    facts.group_id = str_or(first, "group_id");
    facts.channel_type = str_or(first, "channel_type", "text");
    facts.member = bool_or(first, "member");
    if (facts.member) facts.role = str_or(first, "role", "member");
    facts.manager = facts.role == "owner" || facts.role == "admin";
    // One matching key in one role is enough, and no later row takes the standing back.
    for (const auto& row : rows) {
        const auto keys = role_permission_keys(str_or(row, "permissions_json"));
        if (holds_permission_key(keys, "manage_channels") || holds_permission_key(keys, "manage_guild"))
            facts.manager = true;
    }
    // A channel with no grant for this capability is open to all. Once one role is granted it,
    // only its holders pass: restricted 1 with allowed 0 gives false, restricted 1 with allowed 1
    // gives true.
    facts.role_rows_allow = !bool_or(first, "restricted") || bool_or(first, "allowed");
    facts.settings = channel_settings_from_row(first, std::to_string(channel_id));
    return facts;
}

void require_channel_rules(Ctx& ctx, const ChannelEntryFacts& facts, std::int32_t user_id, ChannelUse use) {
    const auto capability = channel_capability_of(use);
    // Being a platform admin does not help here: that standing is looked at only further down, for
    // the settings.
    if (!facts.manager && !facts.role_rows_allow) fail(std::string(capability_refusal(capability)));
    const auto rule = surface_rule(facts.settings, use);
    if (rule.allowed && rank_or_member(rule.minimum) == GroupRank::Member) return;
    // Reached only when the surface is off or asks for more than a member. The admin lookup is
    // skipped for a manager, whose standing is already in the facts.
    if (facts.manager || is_platform_admin(ctx, user_id)) return;
    if (!rule.allowed) fail(std::string(rule.off_text));
    // A non-member's empty role would rank as a plain member in the next comparison, so this line
    // gives such a caller the membership refusal instead of the capability one.
    if (!facts.member) fail(std::string(kNotGroupMember));
    if (rank_or_member(facts.role) < rank_or_member(rule.minimum)) fail(std::string(capability_refusal(capability)));
}

ChannelEntry enter_channel(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id, ChannelUse use) {
    const auto facts = read_channel_entry(ctx, channel_id, user_id, use);
    if (!facts) return ChannelEntry::Missing;
    // Tested before the rules, so a non-member gets Outsider even when the surface is switched
    // off, and no refusal is thrown.
    if (!facts->member) return ChannelEntry::Outsider;
    require_channel_rules(ctx, *facts, user_id, use);
    return ChannelEntry::Admitted;
}

void require_channel_rules(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id, ChannelUse use) {
    const auto group = db_step(texts::kDatabaseErrorLabel, [&] { return find_channel_group(ctx, channel_id); });
    // An unknown id passes silently here, whereas enter_channel reports it as Missing.
    if (!group) return;
    require_channel_rules_in(ctx, channel_id, *group, user_id, use);
}

void require_channel_rules_in(Ctx& ctx, std::int64_t channel_id, std::string_view group_id, std::int32_t user_id,
                              ChannelUse use) {
    const auto capability = channel_capability_of(use);
    ensure_group_channel_perms_table(ctx);
    require_channel_capability_in(ctx, channel_id, group_id, user_id, capability);
    ensure_channel_settings_table(ctx);
    const auto settings = load_channel_settings(ctx, channel_id);
    const auto rule = surface_rule(settings, use);
    // The usual channel (surface on, open to members) needs no further read.
    if (rule.allowed && rank_or_member(rule.minimum) == GroupRank::Member) return;
    if (is_platform_admin(ctx, user_id) || can_manage_group_channels(ctx, group_id, user_id)) return;
    if (!rule.allowed) fail(std::string(rule.off_text));
    // The role is read last, as only a surface that is on with a raised minimum needs it. With a
    // minimum of "moderator", a plain member is refused.
    if (rank_or_member(require_group_role(ctx, group_id, user_id)) < rank_or_member(rule.minimum))
        fail(std::string(capability_refusal(capability)));
}

}  // namespace qzn

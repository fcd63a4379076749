#include "groups/channel_edits.hpp"

#include "accounts/staff_roles.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "groups/channel_input.hpp"
#include "groups/channel_tables.hpp"
#include "groups/group_authority.hpp"

namespace qzn {

namespace {

constexpr std::string_view kSameName = "SELECT COUNT(*) FROM group_text_channels WHERE group_id = ? AND name = ?";
constexpr std::string_view kNextPosition =
    "SELECT COALESCE(MAX(display_order), 0) + 1 FROM group_text_channels WHERE group_id = ?";
constexpr std::string_view kInsertChannel =
    "INSERT INTO group_text_channels (group_id, name, description, display_order, channel_type, emoji, color) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";
// A new channel is unread by nobody and filed nowhere.
constexpr std::string_view kCreatedChannel =
    "SELECT id, group_id, name, description, display_order, channel_type, category_id, 0 AS unread_count, emoji, "
    "color FROM group_text_channels WHERE id = ?";
constexpr std::string_view kChannelGroupAndType =
    "SELECT group_id, channel_type FROM group_text_channels WHERE id = ? LIMIT 1";
constexpr std::string_view kRestyle = "UPDATE group_text_channels SET name = ?, emoji = ?, color = ? WHERE id = ?";
constexpr std::string_view kDeleteReads = "DELETE FROM channel_reads WHERE channel_id = ?";
constexpr std::string_view kDeletePresence = "DELETE FROM channel_view_presence WHERE channel_id = ?";
constexpr std::string_view kDeleteChannel = "DELETE FROM group_text_channels WHERE id = ?";
constexpr std::string_view kHoldsManageChannels =
    "SELECT 1 FROM group_member_custom_roles a JOIN group_custom_roles r ON r.id = a.role_id WHERE a.group_id = ? "
    "AND a.user_id = ? AND JSON_SEARCH(r.permissions_json, 'one', 'manage_channels') IS NOT NULL LIMIT 1";

json channel_create(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto group_id = std::string(trim_ws(a.str("groupId")));
    const auto name_arg = a.str("name");
    const auto channel_type = a.str("channelType");
    const auto topic_arg = a.opt_str("topic");
    const auto emoji_arg = a.opt_str("emoji");
    const auto color_arg = a.opt_str("color");
    if (group_id.empty()) fail(kGroupMissing);
    const auto emoji = validate_channel_emoji(emoji_arg);
    const auto color = normalize_channel_color(color_arg);
    const auto uid = require_session(ctx, token);
    if (channel_type != "text" && channel_type != "voice") fail("Type de channel invalide");
    const auto name = channel_type == "voice" ? voice_channel_name(name_arg) : slugify_channel_name(name_arg);
    if (name.empty()) fail("Nom de channel invalide");
    if (utf8_length(name) < 2) fail("Nom trop court (min 2 caractères)");
    const auto topic = trim_optional_text(topic_arg);
    const auto stored_topic = topic && !topic->empty() ? topic : std::nullopt;
    ctx.require_db();
    ensure_channel_tables(ctx);
    require_manage_channels(ctx, group_id, uid);
    const auto taken = best_effort(kDbLog, "channel_create name check", [&] {
                           return ctx.db().query_one(kSameName, group_id, name)->i64(0);
                       }).value_or(0);
    if (taken > 0) fail("Un channel porte déjà ce nom dans le groupe");
    const auto position = best_effort(kDbLog, "channel_create position", [&] {
                              return ctx.db().query_one(kNextPosition, group_id)->i64(0);
                          }).value_or(1);
    const auto inserted = db_step("Erreur création channel ", [&] {
        return ctx.db().exec(kInsertChannel, group_id, name, stored_topic, position, channel_type, emoji, color);
    });
    const auto created = db_step("Erreur création channel ", [&] {
        return ctx.db().query_one(kCreatedChannel, static_cast<std::int64_t>(inserted.last_insert_id));
    });
    if (!created) fail("Channel introuvable");
    return group_channel_json(*created, group_id);
}

// A question the feed asks when it opens, never a refusal: doubtful cases
// answer false.
json channel_can_moderate(Ctx& ctx, const Args& a) {
    const auto channel_text = std::string(trim_ws(a.str("channelId")));
    const auto token = read_token(a);
    if (channel_text.empty()) return false;
    const auto uid = session_user(ctx, token);
    if (!uid) return false;
    ctx.require_db();
    if (fetch_staff_role(ctx, *uid)) return true;
    const auto channel_id = parse_decimal_i64(channel_text);
    if (!channel_id) return false;
    const auto channel = db_step("channel_can_moderate lookup", [&] { return find_channel_group(ctx, *channel_id); });
    if (!channel) return false;
    const auto& group_id = *channel;
    const auto role = db_step("channel_can_moderate role", [&] { return fetch_member_role(ctx.db(), group_id, *uid); });
    if (role == "moderator" || role == "owner" || role == "admin") return true;
    const auto custom = db_step("channel_can_moderate custom",
                                [&] { return ctx.db().query_one(kHoldsManageChannels, group_id, *uid); });
    return custom.has_value();
}

json channel_style_update(Ctx& ctx, const Args& a) {
    const auto channel_text = std::string(trim_ws(a.str("channelId")));
    const auto token = read_token(a);
    const auto name_arg = a.str("name");
    const auto emoji_arg = a.opt_str("emoji");
    const auto color_arg = a.opt_str("color");
    if (channel_text.empty()) fail("channel_id manquant");
    const auto uid = require_session(ctx, token);
    const auto emoji = validate_channel_emoji(emoji_arg);
    const auto color = normalize_channel_color(color_arg);
    ctx.require_db();
    ensure_channel_tables(ctx);
    // Only a plain decimal id names a channel: the database would otherwise
    // read "12abc" as 12.
    const auto channel_id = parse_decimal_i64(channel_text);
    if (!channel_id) fail("Channel introuvable");
    const auto channel =
        db_step("channel_style_update lookup", [&] { return ctx.db().query_one(kChannelGroupAndType, *channel_id); });
    if (!channel) fail("Channel introuvable");
    require_manage_channels(ctx, trim_ws(str_or(*channel, "group_id")), uid);
    const auto name = channel_name_for_type(str_or(*channel, "channel_type", "text"), name_arg);
    db_step("Erreur modification channel ", [&] { ctx.db().exec(kRestyle, name, emoji, color, *channel_id); });
    return nullptr;
}

json channel_delete(Ctx& ctx, const Args& a) {
    const auto channel_text = std::string(trim_ws(a.str("channelId")));
    const auto token = read_token(a);
    if (channel_text.empty()) fail("Channel manquant");
    const auto uid = require_session(ctx, token);
    ctx.require_db();
    ensure_channel_tables(ctx);
    const auto channel_id = parse_decimal_i64(channel_text);
    if (!channel_id) fail("Channel introuvable.");
    const auto channel = db_step("channel_delete lookup", [&] { return find_channel_group(ctx, *channel_id); });
    if (!channel) fail("Channel introuvable.");
    require_manage_channels(ctx, *channel, uid);
    // The channel goes with its read marks and viewers, or nothing goes.
    db_transaction_step("channel_delete", [&] {
        auto tx = ctx.db().begin();
        tx->exec(kDeleteReads, *channel_id);
        tx->exec(kDeletePresence, *channel_id);
        tx->exec(kDeleteChannel, *channel_id);
        tx.commit();
    });
    return nullptr;
}

}  // namespace

const ModuleDescriptor& channel_edits_module() {
    static constexpr CommandBinding kCommands[] = {
        {"channel_create", channel_create},
        {"channel_can_moderate", channel_can_moderate},
        {"channel_style_update", channel_style_update},
        {"channel_delete", channel_delete},
    };
    static constexpr ModuleDescriptor kModule{"channel_edits", kCommands, {}, {}, {}};
    return kModule;
}

}  // namespace qzn

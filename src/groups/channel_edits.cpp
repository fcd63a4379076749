/*
 * Creates, restyles and deletes a group's text and voice channels, and tells a client whether its
 * user may moderate one. The commands resolve the token themselves, which lets them turn down a
 * blank id before looking at the session. The three writes go through require_manage_channels; for
 * an existing channel the group comes from its stored row, not from the request. The moderation
 * question follows its own path through staff, group and custom roles and changes nothing.
 */
#include "groups/channel_edits.hpp"

#include "accounts/staff_roles.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "core/text_bounds.hpp"
#include "groups/channel_input.hpp"
#include "groups/channel_tables.hpp"
#include "groups/group_authority.hpp"

namespace qzn {

namespace {

constexpr std::string_view kSameName = "SELECT COUNT(*) FROM group_text_channels WHERE group_id = ? AND name = ?";
// The first channel of a group gets 0 + 1 = 1, and orders 1, 2 and 5 give 6.
constexpr std::string_view kNextPosition =
    "SELECT COALESCE(MAX(display_order), 0) + 1 FROM group_text_channels WHERE group_id = ?";
constexpr std::string_view kInsertChannel =
    "INSERT INTO group_text_channels (group_id, name, description, display_order, channel_type, emoji, color) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";
// A new channel is unread by nobody and filed nowhere.
constexpr std::string_view kCreatedChannel =
    "SELECT id, group_id, name, description, display_order, channel_type, category_id, 0 AS unread_count, emoji, "
    "color FROM group_text_channels WHERE id = ?";
// The type is fetched along with the group because it decides how a new name is shaped.
constexpr std::string_view kChannelGroupAndType =
    "SELECT group_id, channel_type FROM group_text_channels WHERE id = ? LIMIT 1";
constexpr std::string_view kRestyle = "UPDATE group_text_channels SET name = ?, emoji = ?, color = ? WHERE id = ?";
constexpr std::string_view kDeleteReads = "DELETE FROM channel_reads WHERE channel_id = ?";
constexpr std::string_view kDeletePresence = "DELETE FROM channel_view_presence WHERE channel_id = ?";
constexpr std::string_view kDeleteChannel = "DELETE FROM group_text_channels WHERE id = ?";
// JSON_SEARCH returns the path of a matching string value, or NULL when there is none. A row
// therefore comes back only if one of the member's custom roles in this group lists the
// permission, and LIMIT 1 stops at the first.
constexpr std::string_view kHoldsManageChannels =
    "SELECT 1 FROM group_member_custom_roles a JOIN group_custom_roles r ON r.id = a.role_id WHERE a.group_id = ? "
    "AND a.user_id = ? AND JSON_SEARCH(r.permissions_json, 'one', 'manage_channels') IS NOT NULL LIMIT 1";

struct ChannelCreateArgs {
    SessionToken token;
    std::string group_id;
    std::string name;
    std::string channel_type;
    // Stored in the `description` column; the topic has no column of its own.
    std::optional<std::string> topic;
    std::optional<std::string> emoji;
    std::optional<std::string> color;
};
constexpr std::string_view record_name(const ChannelCreateArgs*) {
    return "ChannelCreateArgs";
}
template <typename V, typename R>
requires same_record<R, ChannelCreateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("name", r.name);
    v.field("channelType", r.channel_type);
    v.field("topic", r.topic);
    v.field("emoji", r.emoji);
    v.field("color", r.color);
}

// The group id, the emoji and the colour are checked before the session.
GroupChannel channel_create(Ctx& ctx, const Caller&, const ChannelCreateArgs& r) {
    const auto group_id = std::string(trim_ws(r.group_id));
    const auto& name_arg = r.name;
    const auto& channel_type = r.channel_type;
    const auto& topic_arg = r.topic;
    if (group_id.empty()) fail(kGroupMissing);
    const auto emoji = validate_channel_emoji(r.emoji);
    const auto color = normalize_channel_color(r.color);
    const auto uid = require_session(ctx, r.token);
    // Compared exactly: "Text" or an empty type is refused. The naming rule below relies on only
    // these two values getting through.
    if (channel_type != "text" && channel_type != "voice") fail("Type de channel invalide");
    // Voice and text channels follow different naming rules. The checks below, the duplicate
    // search and the insert all use the resulting name, not the one typed.
    const auto name = channel_type == "voice" ? voice_channel_name(name_arg) : slugify_channel_name(name_arg);
    if (name.empty()) fail("Nom de channel invalide");
    // Counts characters, so a name of two accented letters is long enough although it takes four
    // bytes in UTF-8.
    if (utf8_length(name) < 2) fail("Nom trop court (min 2 caractères)");
    const auto topic = trim_optional_text(topic_arg);
    // A topic of nothing but white space is stored as no topic, so readers have one empty case to
    // handle instead of two.
    const auto stored_topic = topic && !topic->empty() ? topic : std::nullopt;
    // Applied to the topic as it will be stored, after trimming, and measured in bytes where the
    // name's minimum is measured in characters.
    require_bytes_within("topic", stored_topic);
    ctx.require_db();
    ensure_channel_tables(ctx);
    require_manage_channels(ctx, group_id, uid);
    // The search is confined to this group, so two groups may each have a channel of the same
    // name. If it yields no value, the name counts as free and creation goes on.
    const auto taken = best_effort(kDbLog, "channel_create name check", [&] {
                           return ctx.db().query_one(kSameName, group_id, name)->i64(0);
                       }).value_or(0);
    if (taken > 0) fail("Un channel porte déjà ce nom dans le groupe");
    // The position only affects display order, so a failed read does not stop the creation: the
    // channel then takes position 1.
    const auto position = best_effort(kDbLog, "channel_create position", [&] {
                              return ctx.db().query_one(kNextPosition, group_id)->i64(0);
                          }).value_or(1);
    const auto inserted = db_step("Erreur création channel ", [&] {
        return ctx.db().exec(kInsertChannel, group_id, name, stored_topic, position, channel_type, emoji, color);
    });
    // The channel is read back rather than assembled from the arguments, so the reply shows the
    // columns as the database holds them.
    const auto created = db_step("Erreur création channel ", [&] {
        return ctx.db().query_one(kCreatedChannel, static_cast<std::int64_t>(inserted.last_insert_id));
    });
    if (!created) fail("Channel introuvable");
    return group_channel_of(*created, group_id);
}

// A channel and the token, of a command that checks them itself.
struct ChannelTokenArgs {
    std::string channel_id;
    SessionToken token;
};
constexpr std::string_view record_name(const ChannelTokenArgs*) {
    return "ChannelTokenArgs";
}
template <typename V, typename R>
requires same_record<R, ChannelTokenArgs>
void visit(V& v, R& r) {
    v.field("channelId", r.channel_id);
    v.field("token", r.token);
}

// A question the feed asks when it opens, never a refusal: doubtful cases
// answer false.
bool channel_can_moderate(Ctx& ctx, const Caller&, const ChannelTokenArgs& r) {
    const auto channel_text = std::string(trim_ws(r.channel_id));
    if (channel_text.empty()) return false;
    // Uses session_user, whose empty result can be answered with false, where the writes call
    // require_session.
    const auto uid = session_user(ctx, r.token);
    if (!uid) return false;
    ctx.require_db();
    // Any staff role settles the answer before the channel id is parsed or looked up. Staff
    // therefore get true even for a channel that does not exist, so true is no proof that there is
    // one.
    if (fetch_staff_role(ctx, *uid)) return true;
    const auto channel_id = parse_decimal_i64(channel_text);
    if (!channel_id) return false;
    const auto channel = db_step("channel_can_moderate lookup", [&] { return find_channel_group(ctx, *channel_id); });
    if (!channel) return false;
    const auto& group_id = *channel;
    const auto role = db_step("channel_can_moderate role", [&] { return fetch_member_role(ctx.db(), group_id, *uid); });
    // These three built-in roles are enough by themselves; only users with another role, or none,
    // cost the custom role query below.
    if (role == "moderator" || role == "owner" || role == "admin") return true;
    const auto custom = db_step("channel_can_moderate custom",
                                [&] { return ctx.db().query_one(kHoldsManageChannels, group_id, *uid); });
    // The query selects a constant, so the presence of a row is the whole answer.
    return custom.has_value();
}

struct ChannelStyleArgs {
    std::string channel_id;
    SessionToken token;
    std::string name;
    std::optional<std::string> emoji;
    std::optional<std::string> color;
};
constexpr std::string_view record_name(const ChannelStyleArgs*) {
    return "ChannelStyleArgs";
}
template <typename V, typename R>
requires same_record<R, ChannelStyleArgs>
void visit(V& v, R& r) {
    v.field("channelId", r.channel_id);
    v.field("token", r.token);
    v.field("name", r.name);
    v.field("emoji", r.emoji);
    v.field("color", r.color);
}

// A blank channel id is refused before the session.
Nothing channel_style_update(Ctx& ctx, const Caller&, const ChannelStyleArgs& r) {
    const auto channel_text = std::string(trim_ws(r.channel_id));
    const auto& name_arg = r.name;
    if (channel_text.empty()) fail("channel_id manquant");
    const auto uid = require_session(ctx, r.token);
    // Here emoji and colour are checked after the session, unlike in channel_create, so an expired
    // session is reported ahead of a bad emoji.
    const auto emoji = validate_channel_emoji(r.emoji);
    const auto color = normalize_channel_color(r.color);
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
    // The stored type picks the naming rule, since the request carries no type; a row that gives
    // none is treated as a text channel.
    const auto name = channel_name_for_type(str_or(*channel, "channel_type", "text"), name_arg);
    // All three columns are written each time. The emoji and colour come from the request alone,
    // so a client that changes only the name must send the current emoji and colour along or they
    // are not kept.
    db_step("Erreur modification channel ", [&] { ctx.db().exec(kRestyle, name, emoji, color, *channel_id); });
    return nullptr;
}

// A blank channel id is refused before the session.
Nothing channel_delete(Ctx& ctx, const Caller&, const ChannelTokenArgs& r) {
    const auto channel_text = std::string(trim_ws(r.channel_id));
    if (channel_text.empty()) fail("Channel manquant");
    const auto uid = require_session(ctx, r.token);
    ctx.require_db();
    ensure_channel_tables(ctx);
    const auto channel_id = parse_decimal_i64(channel_text);
    if (!channel_id) fail("Channel introuvable.");
    const auto channel = db_step("channel_delete lookup", [&] { return find_channel_group(ctx, *channel_id); });
    if (!channel) fail("Channel introuvable.");
    // Rights are checked in the channel's own group and before the transaction opens, so a refusal
    // has nothing to undo.
    require_manage_channels(ctx, *channel, uid);
    // The channel goes with its read marks and viewers, or nothing goes.
    db_transaction_step("channel_delete", [&] {
        auto tx = ctx.db().begin();
        // Read marks and viewers refer to the channel by its id, so they are removed ahead of the
        // row they point to.
        tx->exec(kDeleteReads, *channel_id);
        tx->exec(kDeletePresence, *channel_id);
        tx->exec(kDeleteChannel, *channel_id);
        tx.commit();
    });
    return nullptr;
}

}  // namespace

const ModuleDescriptor& channel_edits_module() {
    // Moving a command to Needs::Session would put the session check ahead of its early refusals,
    // and channel_can_moderate could no longer answer false to a user who is not signed in.
    static constexpr CommandBinding kCommands[] = {
        {.name = "channel_create", .fn = bind<channel_create>(), .needs = Needs::None},
        {.name = "channel_can_moderate", .fn = bind<channel_can_moderate>(), .needs = Needs::None},
        {.name = "channel_style_update", .fn = bind<channel_style_update>(), .needs = Needs::None},
        {.name = "channel_delete", .fn = bind<channel_delete>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"channel_edits", kCommands, {}, {}, {}};
    return kModule;
}

}  // namespace qzn

/*
 * Serves two commands on a channel's settings, one that reads them and one that changes them. Both
 * turn the id text into a number, ensure the table, find the channel's group and check the
 * caller's standing in it before touching the settings row. Reading asks for a group role,
 * changing asks for the right to manage channels. The update goes through a single upsert and then
 * reads the row back, so both commands answer with the same complete record.
 */
#include "groups/channel_settings.hpp"

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "groups/channel_settings_record.hpp"
#include "groups/channel_tables.hpp"

namespace qzn {

namespace {

// One statement writes the whole row: a setting left out keeps its stored
// value (or its default on a first save), so two managers saving different
// settings at once both keep theirs.
constexpr std::string_view kUpsertSettings =
    "INSERT INTO channel_settings (channel_id, allow_chat, allow_voice, allow_stream, min_role_read, min_role_write, "
    "min_role_voice, min_role_stream, radio_effect) VALUES (?, COALESCE(?, 1), COALESCE(?, 1), COALESCE(?, 1), "
    "COALESCE(?, 'member'), COALESCE(?, 'member'), COALESCE(?, 'member'), COALESCE(?, 'member'), COALESCE(?, 0)) "
    "ON DUPLICATE KEY UPDATE allow_chat = COALESCE(?, allow_chat), allow_voice = COALESCE(?, allow_voice), "
    "allow_stream = COALESCE(?, allow_stream), min_role_read = COALESCE(?, min_role_read), min_role_write = "
    "COALESCE(?, min_role_write), min_role_voice = COALESCE(?, min_role_voice), min_role_stream = COALESCE(?, "
    "min_role_stream), radio_effect = COALESCE(?, radio_effect)";

// Runs before the database is required, so text that does not read as a number is refused without
// a query.
std::int64_t checked_settings_channel_id(std::string_view text) {
    const auto parsed = parse_decimal_i64(text);
    if (!parsed) fail("Channel ID invalide");
    return *parsed;
}

// A supplied minimum role, checked; absent keeps the stored one.
std::optional<std::string> checked_min_role(const std::optional<std::string>& value) {
    // Absent and empty differ: no value passes through as NULL for the upsert, while an empty
    // string is a supplied role and is refused by validate_min_role.
    if (!value) return std::nullopt;
    return validate_min_role(*value);
}

struct SettingsChannelArgs {
    std::string channel_id;
};
constexpr std::string_view record_name(const SettingsChannelArgs*) {
    return "SettingsChannelArgs";
}
template <typename V, typename R>
requires same_record<R, SettingsChannelArgs>
void visit(V& v, R& r) {
    v.field("channelId", r.channel_id);
}

// An absent field means "leave it alone", which is why the switches are optional: allow_chat set
// to false turns the chat off, allow_chat left out changes nothing.
struct SettingsUpdateArgs {
    std::string channel_id;
    std::optional<bool> allow_chat;
    std::optional<bool> allow_voice;
    std::optional<bool> allow_stream;
    std::optional<bool> radio_effect;
    std::optional<std::string> min_role_read;
    std::optional<std::string> min_role_write;
    std::optional<std::string> min_role_voice;
    std::optional<std::string> min_role_stream;
};
constexpr std::string_view record_name(const SettingsUpdateArgs*) {
    return "SettingsUpdateArgs";
}
template <typename V, typename R>
requires same_record<R, SettingsUpdateArgs>
void visit(V& v, R& r) {
    v.field("channelId", r.channel_id);
    v.field("allowChat", r.allow_chat);
    v.field("allowVoice", r.allow_voice);
    v.field("allowStream", r.allow_stream);
    v.field("radioEffect", r.radio_effect);
    v.field("minRoleRead", r.min_role_read);
    v.field("minRoleWrite", r.min_role_write);
    v.field("minRoleVoice", r.min_role_voice);
    v.field("minRoleStream", r.min_role_stream);
}

ChannelSettings channel_settings_get(Ctx& ctx, const Caller& me, const SettingsChannelArgs& r) {
    const auto uid = me.user_id;
    const auto channel_id = checked_settings_channel_id(r.channel_id);
    ctx.require_db();
    ensure_channel_settings_table(ctx);
    const auto group_id = group_id_of_channel(ctx, channel_id, kChannelGuardTexts);
    // The role returned is not used; the call stands as the check on the caller and must stay
    // ahead of the load.
    require_group_role(ctx, group_id, uid);
    return load_channel_settings(ctx, channel_id);
}

ChannelSettings channel_settings_update(Ctx& ctx, const Caller& me, const SettingsUpdateArgs& r) {
    const auto uid = me.user_id;
    const auto channel_id = checked_settings_channel_id(r.channel_id);
    const auto& allow_chat = r.allow_chat;
    const auto& allow_voice = r.allow_voice;
    const auto& allow_stream = r.allow_stream;
    const auto& radio_effect = r.radio_effect;
    ctx.require_db();
    ensure_channel_settings_table(ctx);
    const auto group_id = group_id_of_channel(ctx, channel_id, kChannelGuardTexts);
    require_manage_channels(ctx, group_id, uid);
    // All four roles are checked before the write, so one bad value saves nothing: allowChat false
    // sent with minRoleRead "vip" fails and the chat stays as it was.
    const auto min_read = checked_min_role(r.min_role_read);
    const auto min_write = checked_min_role(r.min_role_write);
    const auto min_voice = checked_min_role(r.min_role_voice);
    const auto min_stream = checked_min_role(r.min_role_stream);
    db_step("Erreur mise à jour paramètres ", [&] {
        // Binds 17 values: the channel id, eight settings for the INSERT, then the same eight for
        // the UPDATE. They follow the statement's column order, with radio_effect last and not
        // after allow_stream as in the arguments; two switches swapped here would be stored in
        // each other's column without an error. Sending only radio_effect true to a row with
        // allow_chat 0 binds NULL for the chat, so COALESCE keeps the 0 and only the effect
        // changes.
        ctx.db().exec(kUpsertSettings, channel_id, allow_chat, allow_voice, allow_stream, min_read, min_write,
                      min_voice, min_stream, radio_effect, allow_chat, allow_voice, allow_stream, min_read, min_write,
                      min_voice, min_stream, radio_effect);
    });
    // Read back and not built from the arguments, which lack the settings left out. The answer may
    // also carry a change another manager saved in between.
    return load_channel_settings(ctx, channel_id);
}

}  // namespace

const ModuleDescriptor& channel_settings_module() {
    // Both handlers take the user id from the caller they are given and never read a token, so
    // they depend on the Session need declared here.
    static constexpr CommandBinding kCommands[] = {
        {.name = "channel_settings_get", .fn = bind<channel_settings_get>(), .needs = Needs::Session},
        {.name = "channel_settings_update", .fn = bind<channel_settings_update>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_channel_settings_table", ensure_channel_settings_table}};
    static constexpr ModuleDescriptor kModule{"channel_settings", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn

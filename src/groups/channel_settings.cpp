#include "groups/channel_settings.hpp"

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

std::int64_t read_settings_channel_id(const Args& a) {
    const auto parsed = parse_decimal_i64(a.str("channelId"));
    if (!parsed) fail("Channel ID invalide");
    return *parsed;
}

// A supplied minimum role, checked; absent keeps the stored one.
std::optional<std::string> read_min_role(const Args& a, std::string_view key) {
    const auto value = a.opt_str(key);
    if (!value) return std::nullopt;
    return validate_min_role(*value);
}

json channel_settings_get(Ctx& ctx, const Args& a) {
    const auto uid = require_session(ctx, a);
    const auto channel_id = read_settings_channel_id(a);
    ctx.require_db();
    ensure_channel_settings_table(ctx);
    const auto group_id = group_id_of_channel(ctx, channel_id, kChannelGuardTexts);
    require_group_role(ctx, group_id, uid);
    return channel_settings_json(load_channel_settings(ctx, channel_id));
}

json channel_settings_update(Ctx& ctx, const Args& a) {
    const auto uid = require_session(ctx, a);
    const auto channel_id = read_settings_channel_id(a);
    const auto allow_chat = a.opt_bool("allowChat");
    const auto allow_voice = a.opt_bool("allowVoice");
    const auto allow_stream = a.opt_bool("allowStream");
    const auto radio_effect = a.opt_bool("radioEffect");
    ctx.require_db();
    ensure_channel_settings_table(ctx);
    const auto group_id = group_id_of_channel(ctx, channel_id, kChannelGuardTexts);
    require_manage_channels(ctx, group_id, uid);
    const auto min_read = read_min_role(a, "minRoleRead");
    const auto min_write = read_min_role(a, "minRoleWrite");
    const auto min_voice = read_min_role(a, "minRoleVoice");
    const auto min_stream = read_min_role(a, "minRoleStream");
    db_step("Erreur mise à jour paramètres ", [&] {
        ctx.db().exec(kUpsertSettings, channel_id, allow_chat, allow_voice, allow_stream, min_read, min_write,
                      min_voice, min_stream, radio_effect, allow_chat, allow_voice, allow_stream, min_read, min_write,
                      min_voice, min_stream, radio_effect);
    });
    return channel_settings_json(load_channel_settings(ctx, channel_id));
}

}  // namespace

const ModuleDescriptor& channel_settings_module() {
    static constexpr CommandBinding kCommands[] = {
        {"channel_settings_get", channel_settings_get},
        {"channel_settings_update", channel_settings_update},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_channel_settings_table", ensure_channel_settings_table}};
    static constexpr ModuleDescriptor kModule{"channel_settings", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn

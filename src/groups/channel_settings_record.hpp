#pragma once
// The settings record of a group channel (its chat, voice and stream
// switches, the lowest group role for each use and the radio effect), its
// defaults, the minimum-role rule and the table that stores it.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/json.hpp"
#include "core/records.hpp"

namespace qzn {

struct ChannelSettings {
    std::string channel_id;
    bool allow_chat = true;
    bool allow_voice = true;
    bool allow_stream = true;
    std::string min_role_read = "member";
    std::string min_role_write = "member";
    std::string min_role_voice = "member";
    std::string min_role_stream = "member";
    bool radio_effect = false;
};
constexpr std::string_view record_name(const ChannelSettings*) {
    return "ChannelSettings";
}
template <typename V, typename R>
requires same_record<R, ChannelSettings>
void visit(V& v, R& r) {
    v.field("channelId", r.channel_id);
    v.field("allowChat", r.allow_chat);
    v.field("allowVoice", r.allow_voice);
    v.field("allowStream", r.allow_stream);
    v.field("minRoleRead", r.min_role_read);
    v.field("minRoleWrite", r.min_role_write);
    v.field("minRoleVoice", r.min_role_voice);
    v.field("minRoleStream", r.min_role_stream);
    v.field("radioEffect", r.radio_effect);
}

ChannelSettings default_channel_settings(std::string_view channel_id);

// The value when it is exactly "owner", "admin", "moderator" or "member";
// otherwise fails with "Rôle invalide ({value}). Attendu: owner/admin/moderator/member.".
std::string validate_min_role(std::string_view value);

// Creates `channel_settings` (and its late radio column) once per process
// and database; fails with "CREATE channel_settings: {e}" and the like.
void ensure_channel_settings_table(Ctx& ctx);

// The settings a row carries; a column that is absent or NULL (no settings
// row behind a LEFT JOIN) gives its default.
ChannelSettings channel_settings_from_row(const db::Row& row, std::string_view channel_id);

// The stored settings of the channel, or its defaults when it has no row;
// fails with "Erreur base de données : {e}".
ChannelSettings load_channel_settings(Ctx& ctx, std::int64_t channel_id);

}  // namespace qzn

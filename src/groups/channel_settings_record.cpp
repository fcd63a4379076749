/*
 * Keeps a channel's settings in one table and turns its rows into records. A channel without a row
 * is normal and reads as the defaults. Those defaults are written in the record's initialisers, in
 * the fallbacks of channel_settings_from_row and in the table's column defaults, so a change to
 * one has to be made in all of them, and in the upsert that saves settings.
 */
#include "groups/channel_settings_record.hpp"

#include <array>

#include "core/db_steps.hpp"
#include "core/texts.hpp"

namespace qzn {

namespace {

constexpr std::string_view kCreateSettings =
    "CREATE TABLE IF NOT EXISTS channel_settings ("
    "channel_id BIGINT NOT NULL, "
    "allow_chat TINYINT(1) NOT NULL DEFAULT 1, "
    "allow_voice TINYINT(1) NOT NULL DEFAULT 1, "
    "allow_stream TINYINT(1) NOT NULL DEFAULT 1, "
    "min_role_read VARCHAR(16) NOT NULL DEFAULT 'member', "
    "min_role_write VARCHAR(16) NOT NULL DEFAULT 'member', "
    "min_role_voice VARCHAR(16) NOT NULL DEFAULT 'member', "
    "min_role_stream VARCHAR(16) NOT NULL DEFAULT 'member', "
    "radio_effect TINYINT(1) NOT NULL DEFAULT 0, "
    "updated_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, "
    "PRIMARY KEY (channel_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
// Limited to the current database, as a table of the same name in another schema would be counted
// too.
constexpr std::string_view kCountRadioColumn =
    "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
    "'channel_settings' AND COLUMN_NAME = 'radio_effect'";
// Rows already stored get 0, so the effect stays off for existing channels.
constexpr std::string_view kAddRadioColumn =
    "ALTER TABLE channel_settings ADD COLUMN radio_effect TINYINT(1) NOT NULL DEFAULT 0";
constexpr std::string_view kSelectSettings =
    "SELECT channel_id, allow_chat, allow_voice, allow_stream, min_role_read, min_role_write, min_role_voice, "
    "min_role_stream, radio_effect FROM channel_settings WHERE channel_id = ? LIMIT 1";

constexpr std::array<std::string_view, 4> kMinRoles = {"owner", "admin", "moderator", "member"};

}  // namespace

ChannelSettings default_channel_settings(std::string_view channel_id) {
    ChannelSettings settings;
    settings.channel_id = std::string(channel_id);
    return settings;
}

// The match is exact and case-sensitive: "admin" passes, "Admin" and an empty string fail. Nothing
// follows the fail because it does not return.
std::string validate_min_role(std::string_view value) {
    for (auto role : kMinRoles)
        if (value == role) return std::string(value);
    fail("Rôle invalide ({}). Attendu: owner/admin/moderator/member.", value);
}

void ensure_channel_settings_table(Ctx& ctx) {
    ensure_once(ctx, "channel_settings", [&] {
        auto conn = ctx.db().acquire();
        db_step("CREATE channel_settings", [&] { exec_schema_change(*conn, kCreateSettings); });
        auto count =
            db_step("channel_settings.radio_effect introspect", [&] { return conn->query_one(kCountRadioColumn); });
        // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so the column is looked
        // for separately. A table just created counts 1 and stops here; an older one without the
        // column counts 0 and goes on to the ALTER. The return leaves only this lambda.
        if (count && count->i64(0) > 0) return;
        db_step("ALTER channel_settings add radio_effect", [&] { exec_schema_change(*conn, kAddRadioColumn); });
    });
}

// Serves both the plain select below and the wide join of the entry check. That join returns no
// channel_id column, hence the id as a parameter.
ChannelSettings channel_settings_from_row(const db::Row& row, std::string_view channel_id) {
    auto settings = default_channel_settings(channel_id);
    settings.allow_chat = bool_or(row, "allow_chat", true);
    settings.allow_voice = bool_or(row, "allow_voice", true);
    settings.allow_stream = bool_or(row, "allow_stream", true);
    settings.min_role_read = str_or(row, "min_role_read", "member");
    settings.min_role_write = str_or(row, "min_role_write", "member");
    settings.min_role_voice = str_or(row, "min_role_voice", "member");
    settings.min_role_stream = str_or(row, "min_role_stream", "member");
    settings.radio_effect = bool_or(row, "radio_effect", false);
    return settings;
}

ChannelSettings load_channel_settings(Ctx& ctx, std::int64_t channel_id) {
    const auto id = std::to_string(channel_id);
    auto row = db_step(texts::kDatabaseErrorLabel, [&] { return ctx.db().query_one(kSelectSettings, channel_id); });
    // Defaults are returned without being stored, so reading never creates a row.
    return row ? channel_settings_from_row(*row, id) : default_channel_settings(id);
}

}  // namespace qzn

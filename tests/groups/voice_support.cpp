/*
 * Gives each test voice, stream and sanction tables that exist and hold no rows, then lets it
 * insert sanctions and channel settings directly by SQL instead of through commands.
 */
#include "voice_support.hpp"

#include "groups/group_streams.hpp"
#include "groups/group_voice_records.hpp"
#include "staff/sanctions.hpp"

namespace qzn::test {

void VoiceTest::SetUp() {
    ChannelTest::SetUp();
    auto ctx = routine_ctx(*backend_);
    ensure_sanctions_table(ctx);
    ensure_group_voice_tables(ctx);
    ensure_group_stream_publishers_table(ctx);
    // The ensure calls above must come first, since DELETE fails on a missing table.
    for (const char* table :
         {"group_voice_presence", "group_voice_signals", "group_stream_publishers", "user_sanctions"}) {
        sql(std::string("DELETE FROM ") + table);
    }
}

void VoiceTest::sanction(std::int32_t user_id, const std::string& scope, const std::string& group_id) {
    // NULLIF stores the default empty group_id as NULL, the platform-wide form, while a real group
    // id is kept unchanged.
    exec(
        "INSERT INTO user_sanctions (target_user_id, scope, group_id, reason, created_by) VALUES (?, ?, NULLIF(?, ''), "
        "'test', 1)",
        user_id, scope, group_id);
}

void VoiceTest::voice_settings(std::int64_t channel_id, bool allow_voice, const std::string& min_voice,
                               bool allow_stream, const std::string& min_stream) {
    exec(
        "INSERT INTO channel_settings (channel_id, allow_voice, min_role_voice, allow_stream, min_role_stream) VALUES "
        "(?, ?, ?, ?, ?)",
        channel_id, allow_voice ? 1 : 0, min_voice, allow_stream ? 1 : 0, min_stream);
}

}  // namespace qzn::test

/*
 * Brings up the channel tables on top of the membership fixture and seeds them with direct
 * inserts. The helpers bypass the commands, so a test can build a state without meeting the rights
 * and checks it is about to examine. They expect SetUp to have run, and ids passed in must belong
 * to rows the test has made.
 */
#include "channel_support.hpp"

#include "groups/channel_perms.hpp"
#include "groups/channel_settings_record.hpp"
#include "groups/channel_tables.hpp"
#include "social/post_records.hpp"

namespace qzn::test {

// The base runs first because the context is built on its back end. The tables are then ensured
// before the deletes, which would fail on a missing table.
void ChannelTest::SetUp() {
    MembershipTest::SetUp();
    auto ctx = routine_ctx(*backend_);
    ensure_post_tables(ctx);
    ensure_channel_tables(ctx);
    ensure_group_channel_perms_table(ctx);
    ensure_channel_settings_table(ctx);
    for (const char* table : {"group_channel_role_perms", "channel_settings", "channel_reads", "channel_view_presence",
                              "group_channel_categories", "posts", "user_action_log"}) {
        sql(std::string("DELETE FROM ") + table);
    }
}

// The id doubles as the display order: channels 5 and 8 get orders 5 and 8, whichever is inserted
// first.
void ChannelTest::channel(std::int64_t id, const std::string& group_id, const std::string& name,
                          const std::string& type) {
    exec("INSERT INTO group_text_channels (id, group_id, name, display_order, channel_type) VALUES (?, ?, ?, ?, ?)", id,
         group_id, name, id, type);
}

// The key list is stored as given, with no filtering, and the id comes from the insert itself.
std::int64_t ChannelTest::role(const std::string& group_id, const std::string& name, const std::string& keys_json) {
    return static_cast<std::int64_t>(
        conn->exec("INSERT INTO group_custom_roles (group_id, name, permissions_json) VALUES (?, ?, ?)", group_id, name,
                   keys_json)
            .last_insert_id);
}

void ChannelTest::grant(const std::string& group_id, std::int32_t user_id, std::int64_t role_id) {
    exec("INSERT INTO group_member_custom_roles (group_id, user_id, role_id) VALUES (?, ?, ?)", group_id, user_id,
         role_id);
}

void ChannelTest::role_row(std::int64_t channel_id, std::int64_t role_id, int view, int send, int voice, int stream) {
    exec(
        "INSERT INTO group_channel_role_perms (channel_id, role_id, can_view, can_send, can_voice, can_stream) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        channel_id, role_id, view, send, voice, stream);
}

void ChannelTest::settings(std::int64_t channel_id, bool allow_chat, const std::string& min_read,
                           const std::string& min_write) {
    exec("INSERT INTO channel_settings (channel_id, allow_chat, min_role_read, min_role_write) VALUES (?, ?, ?, ?)",
         channel_id, allow_chat ? 1 : 0, min_read, min_write);
}

}  // namespace qzn::test

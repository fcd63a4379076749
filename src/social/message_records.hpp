#pragma once
// The records the conversation screens receive: the one-to-one inbox entry,
// the group conversation with its members, and the channel chat message.
// Each reader takes one result row by column name and never fails: a column
// that cannot be read gives 0, an empty text or null.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db.hpp"
#include "core/json.hpp"

namespace qzn {

// One conversation of the caller's inbox, from a row with the columns
// `peer_id`, `peer_pseudo`, `peer_nickname`, `peer_username_style`,
// `peer_avatar`, `last_message`, `last_author`, `last_at`, `unread_count`.
json dm_conversation_json(const db::Row& row);

// One member of a group conversation, from `uid`, `pseudo`, `avatar`.
json dm_group_member_json(const db::Row& row);

// One group conversation, from a listing row (`gid`, `name`, `owner_id`,
// `avatar_url`, `last_message`, `last_author`, `last_at`, `unread_count`,
// `created_at_s`) and its members.
json dm_group_conversation_json(const db::Row& row, json members);

// A conversation just created: no message, nothing unread, no picture.
json new_dm_group_conversation_json(std::uint64_t id, std::string_view name, std::int32_t owner_id, json members,
                                    std::string_view created_at);

// One message of a channel's chat.
struct ChannelMessage {
    std::int64_t id = 0;
    std::string channel_id;
    std::int32_t author_id = 0;
    std::optional<std::string> author_pseudo;
    std::string content;
    std::string created_at;
    std::optional<std::string> edited_at;
    std::optional<std::string> client_local_id;
};

// The messages of `channel_messages` rows (`id`, `channel_id`, `user_id`,
// `username`, `message_text`, `created_at`, `edited_at`), in row order; a
// channel id that cannot be read is the one the caller asked for.
std::vector<ChannelMessage> read_channel_message_rows(const db::Rows& rows, std::string_view requested_channel);

json write_channel_message_json(const ChannelMessage& message);
json write_channel_message_json(const std::vector<ChannelMessage>& messages);

// The current time as whole seconds since 1970 in decimal ("0" before).
std::string now_unix_secs_text();

}  // namespace qzn

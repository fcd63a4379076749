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
#include "core/records.hpp"

namespace qzn {

// One conversation of the caller's inbox, from a row with the columns
// `peer_id`, `peer_pseudo`, `peer_nickname`, `peer_username_style`,
// `peer_avatar`, `last_message`, `last_author`, `last_at`, `unread_count`.
struct DmConversation {
    std::int32_t peer_user_id = 0;
    std::string peer_pseudo;
    std::optional<std::string> peer_nickname;
    std::optional<std::string> peer_username_style;
    std::optional<std::string> peer_avatar;
    std::optional<std::string> last_message;
    std::optional<std::int32_t> last_author;
    std::optional<std::string> last_at;
    std::int64_t unread_count = 0;
};
constexpr std::string_view record_name(const DmConversation*) {
    return "DmConversation";
}
template <typename V, typename R>
requires same_record<R, DmConversation>
void visit(V& v, R& r) {
    v.field("peer_user_id", r.peer_user_id);
    v.field("peer_pseudo", r.peer_pseudo);
    v.field("peer_nickname", r.peer_nickname);
    v.field("peer_username_style", r.peer_username_style);
    v.field("peer_avatar", r.peer_avatar);
    v.field("last_message", r.last_message);
    v.field("last_author", r.last_author);
    v.field("last_at", r.last_at);
    v.field("unread_count", r.unread_count);
}
DmConversation read_dm_conversation(const db::Row& row);

// One member of a group conversation, from `uid`, `pseudo`, `avatar`.
struct DmGroupMember {
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> avatar;
};
constexpr std::string_view record_name(const DmGroupMember*) {
    return "DmGroupMember";
}
template <typename V, typename R>
requires same_record<R, DmGroupMember>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("avatar", r.avatar);
}
DmGroupMember read_dm_group_member(const db::Row& row);

// One group conversation with its members.
struct DmGroupConversation {
    std::uint64_t id = 0;
    std::string name;
    std::int32_t owner_id = 0;
    std::optional<std::string> avatar_url;
    std::vector<DmGroupMember> members;
    std::optional<std::string> last_message;
    std::optional<std::int32_t> last_author;
    std::optional<std::string> last_at;
    std::int64_t unread_count = 0;
    std::string created_at;
};
constexpr std::string_view record_name(const DmGroupConversation*) {
    return "DmGroupConversation";
}
template <typename V, typename R>
requires same_record<R, DmGroupConversation>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("name", r.name);
    v.field("owner_id", r.owner_id);
    v.field("avatar_url", r.avatar_url);
    v.field("members", r.members);
    v.field("last_message", r.last_message);
    v.field("last_author", r.last_author);
    v.field("last_at", r.last_at);
    v.field("unread_count", r.unread_count);
    v.field("created_at", r.created_at);
}

// A group conversation from a listing row (`gid`, `name`, `owner_id`,
// `avatar_url`, `last_message`, `last_author`, `last_at`, `unread_count`,
// `created_at_s`) and its members.
DmGroupConversation read_dm_group_conversation(const db::Row& row, std::vector<DmGroupMember> members);

// A conversation just created: no message, nothing unread, no picture.
DmGroupConversation new_dm_group_conversation(std::uint64_t id, std::string name, std::int32_t owner_id,
                                              std::vector<DmGroupMember> members, std::string created_at);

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

// A chat message as the chat screens read it: the ids in decimal text.
struct ChannelMessageReply {
    std::string id;
    std::string channel_id;
    std::string author_id;
    std::optional<std::string> author_pseudo;
    std::string content;
    std::string created_at;
    std::optional<std::string> edited_at;
    std::optional<std::string> client_local_id;
};
constexpr std::string_view record_name(const ChannelMessageReply*) {
    return "ChannelMessage";
}
template <typename V, typename R>
requires same_record<R, ChannelMessageReply>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("channel_id", r.channel_id);
    v.field("author_id", r.author_id);
    v.field("author_pseudo", r.author_pseudo);
    v.field("content", r.content);
    v.field("created_at", r.created_at);
    v.field("edited_at", r.edited_at);
    v.field("client_local_id", r.client_local_id);
}

ChannelMessageReply channel_message_reply(const ChannelMessage& message);
std::vector<ChannelMessageReply> channel_message_replies(const std::vector<ChannelMessage>& messages);

// The current time as whole seconds since 1970 in decimal ("0" before).
std::string now_unix_secs_text();

}  // namespace qzn

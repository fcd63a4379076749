#include "social/message_records.hpp"

#include <chrono>

#include "core/db_steps.hpp"

namespace qzn {

DmConversation read_dm_conversation(const db::Row& row) {
    return DmConversation{
        .peer_user_id = i32_or(row, "peer_id"),
        .peer_pseudo = str_or(row, "peer_pseudo"),
        .peer_nickname = opt_str_or_none(row, "peer_nickname"),
        .peer_username_style = opt_str_or_none(row, "peer_username_style"),
        .peer_avatar = opt_str_or_none(row, "peer_avatar"),
        .last_message = opt_str_or_none(row, "last_message"),
        .last_author = opt_i32_or_none(row, "last_author"),
        .last_at = opt_str_or_none(row, "last_at"),
        .unread_count = i64_or(row, "unread_count"),
    };
}

DmGroupMember read_dm_group_member(const db::Row& row) {
    return DmGroupMember{i32_or(row, "uid"), str_or(row, "pseudo"), opt_str_or_none(row, "avatar")};
}

namespace {

std::uint64_t u64_or(const db::Row& row, std::string_view column) {
    const auto i = row.find(column);
    if (!i || row.is_null(*i)) return 0;
    return row.u64(*i);
}

}  // namespace

DmGroupConversation read_dm_group_conversation(const db::Row& row, std::vector<DmGroupMember> members) {
    return DmGroupConversation{
        .id = u64_or(row, "gid"),
        .name = str_or(row, "name"),
        .owner_id = i32_or(row, "owner_id"),
        .avatar_url = opt_str_or_none(row, "avatar_url"),
        .members = std::move(members),
        .last_message = opt_str_or_none(row, "last_message"),
        .last_author = opt_i32_or_none(row, "last_author"),
        .last_at = opt_str_or_none(row, "last_at"),
        .unread_count = i64_or(row, "unread_count"),
        .created_at = str_or(row, "created_at_s"),
    };
}

DmGroupConversation new_dm_group_conversation(std::uint64_t id, std::string name, std::int32_t owner_id,
                                              std::vector<DmGroupMember> members, std::string created_at) {
    DmGroupConversation out;
    out.id = id;
    out.name = std::move(name);
    out.owner_id = owner_id;
    out.members = std::move(members);
    out.created_at = std::move(created_at);
    return out;
}

std::vector<ChannelMessage> read_channel_message_rows(const db::Rows& rows, std::string_view requested_channel) {
    std::vector<ChannelMessage> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        ChannelMessage m;
        m.id = i64_or(row, "id");
        m.channel_id = opt_str_or_none(row, "channel_id").value_or(std::string(requested_channel));
        m.author_id = i32_or(row, "user_id");
        m.author_pseudo = str_or(row, "username");
        m.content = str_or(row, "message_text");
        m.created_at = str_or(row, "created_at");
        m.edited_at = opt_str_or_none(row, "edited_at");
        out.push_back(std::move(m));
    }
    return out;
}

ChannelMessageReply channel_message_reply(const ChannelMessage& message) {
    return ChannelMessageReply{std::to_string(message.id), message.channel_id,     std::to_string(message.author_id),
                               message.author_pseudo,      message.content,        message.created_at,
                               message.edited_at,          message.client_local_id};
}

std::vector<ChannelMessageReply> channel_message_replies(const std::vector<ChannelMessage>& messages) {
    std::vector<ChannelMessageReply> out;
    out.reserve(messages.size());
    for (const auto& m : messages) out.push_back(channel_message_reply(m));
    return out;
}

std::string now_unix_secs_text() {
    const auto secs =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return std::to_string(secs < 0 ? 0 : secs);
}

}  // namespace qzn

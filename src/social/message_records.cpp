#include "social/message_records.hpp"

#include <chrono>

#include "core/db_steps.hpp"

namespace qzn {

json dm_conversation_json(const db::Row& row) {
    json out = json::object();
    out["peer_user_id"] = i32_or(row, "peer_id");
    out["peer_pseudo"] = str_or(row, "peer_pseudo");
    out["peer_nickname"] = text_or_null(row, "peer_nickname");
    out["peer_username_style"] = text_or_null(row, "peer_username_style");
    out["peer_avatar"] = text_or_null(row, "peer_avatar");
    out["last_message"] = text_or_null(row, "last_message");
    out["last_author"] = i32_or_null(row, "last_author");
    out["last_at"] = text_or_null(row, "last_at");
    out["unread_count"] = i64_or(row, "unread_count");
    return out;
}

json dm_group_member_json(const db::Row& row) {
    json out = json::object();
    out["user_id"] = i32_or(row, "uid");
    out["pseudo"] = str_or(row, "pseudo");
    out["avatar"] = text_or_null(row, "avatar");
    return out;
}

namespace {

std::uint64_t u64_or(const db::Row& row, std::string_view column) {
    const auto i = row.find(column);
    if (!i || row.is_null(*i)) return 0;
    return row.u64(*i);
}

json group_conversation(std::uint64_t id, std::string name, std::int32_t owner_id, json avatar_url, json members,
                        json last_message, json last_author, json last_at, std::int64_t unread_count,
                        std::string created_at) {
    json out = json::object();
    out["id"] = id;
    out["name"] = std::move(name);
    out["owner_id"] = owner_id;
    out["avatar_url"] = std::move(avatar_url);
    out["members"] = members.is_array() ? std::move(members) : json::array();
    out["last_message"] = std::move(last_message);
    out["last_author"] = std::move(last_author);
    out["last_at"] = std::move(last_at);
    out["unread_count"] = unread_count;
    out["created_at"] = std::move(created_at);
    return out;
}

}  // namespace

json dm_group_conversation_json(const db::Row& row, json members) {
    return group_conversation(u64_or(row, "gid"), str_or(row, "name"), i32_or(row, "owner_id"),
                              text_or_null(row, "avatar_url"), std::move(members), text_or_null(row, "last_message"),
                              i32_or_null(row, "last_author"), text_or_null(row, "last_at"),
                              i64_or(row, "unread_count"), str_or(row, "created_at_s"));
}

json new_dm_group_conversation_json(std::uint64_t id, std::string_view name, std::int32_t owner_id, json members,
                                    std::string_view created_at) {
    return group_conversation(id, std::string(name), owner_id, nullptr, std::move(members), nullptr, nullptr, nullptr,
                              0, std::string(created_at));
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

json write_channel_message_json(const ChannelMessage& message) {
    const auto optional_text = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
    json out = json::object();
    out["id"] = std::to_string(message.id);
    out["channel_id"] = message.channel_id;
    out["author_id"] = std::to_string(message.author_id);
    out["author_pseudo"] = optional_text(message.author_pseudo);
    out["content"] = message.content;
    out["created_at"] = message.created_at;
    out["edited_at"] = optional_text(message.edited_at);
    out["client_local_id"] = optional_text(message.client_local_id);
    return out;
}

json write_channel_message_json(const std::vector<ChannelMessage>& messages) {
    json out = json::array();
    for (const auto& m : messages) out.push_back(write_channel_message_json(m));
    return out;
}

std::string now_unix_secs_text() {
    const auto secs =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return std::to_string(secs < 0 ? 0 : secs);
}

}  // namespace qzn

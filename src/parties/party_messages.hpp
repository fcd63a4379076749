#pragma once
// The messages of a party's channels: pages read oldest first, posting with
// an optional reply, edits by the author and soft deletion by the author or
// a host or admin of the party. A deleted message keeps its row but its text
// is never answered again. Texts are stored as sent (the client shows them
// through its sanitiser) after the banned-words policy ("party_chat").
#include <cstdint>
#include <optional>
#include <string>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// One message as the channel shows it. A deleted message answers an empty
// text; the reply fields are null without a reply, and the answered text is
// empty when that message was deleted.
struct PartyMessage {
    std::int64_t id = 0;
    std::int64_t channel_id = 0;
    std::int64_t party_id = 0;
    std::int32_t user_id = 0;
    std::string author_pseudo;
    std::optional<std::string> author_nickname;
    std::optional<std::string> author_username_style;
    std::optional<std::string> author_avatar;
    std::string content;
    std::string created_at;
    std::optional<std::string> edited_at;
    std::optional<std::string> deleted_at;
    std::optional<std::int64_t> reply_to_id;
    std::optional<std::string> reply_to_pseudo;
    std::optional<std::string> reply_to_content;
};
constexpr std::string_view record_name(const PartyMessage*) {
    return "PartyMessage";
}
template <typename V, typename R>
requires same_record<R, PartyMessage>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("channel_id", r.channel_id);
    v.field("party_id", r.party_id);
    v.field("user_id", r.user_id);
    v.field("author_pseudo", r.author_pseudo);
    v.field("author_nickname", r.author_nickname);
    v.field("author_username_style", r.author_username_style);
    v.field("author_avatar", r.author_avatar);
    v.field("content", r.content);
    v.field("created_at", r.created_at);
    v.field("edited_at", r.edited_at);
    v.field("deleted_at", r.deleted_at);
    v.field("reply_to_id", r.reply_to_id);
    v.field("reply_to_pseudo", r.reply_to_pseudo);
    v.field("reply_to_content", r.reply_to_content);
}

// One row of the message query as the record; never fails.
PartyMessage party_message_from_row(const db::Row& row);
// The message by id; "SELECT message: {e}" when the read fails or finds none.
PartyMessage load_party_message(Ctx& ctx, std::int64_t message_id);

// `party_chat_list`, `party_chat_send`, `party_chat_edit`, `party_chat_delete`.
const ModuleDescriptor& party_messages_module();

}  // namespace qzn

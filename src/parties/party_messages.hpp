#pragma once
// The messages of a party's channels: pages read oldest first, posting with
// an optional reply, edits by the author and soft deletion by the author or
// a host or admin of the party. A deleted message keeps its row but its text
// is never answered again. Texts are stored as sent (the client shows them
// through its sanitiser) after the banned-words policy ("party_chat").
#include <cstdint>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn {

// `PartyMessage`: one row of the message query as JSON; never fails.
json party_message_from_row(const db::Row& row);
// The message by id; "SELECT message: {e}" when the read fails or finds none.
json load_party_message(Ctx& ctx, std::int64_t message_id);

// `party_chat_list`, `party_chat_send`, `party_chat_edit`, `party_chat_delete`.
const ModuleDescriptor& party_messages_module();

}  // namespace qzn

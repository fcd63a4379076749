#pragma once
// The text chat of channels on `channel_messages`: posting (with the rate
// budget, the banned-words policy, the group channel's rules and mentions)
// and reading a channel's history page by page.
#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Adds the late `edited_at` column of `channel_messages` once per process;
// fails "channel_messages.edited_at introspect: {e}" or
// "ALTER channel_messages add edited_at: {e}".
void ensure_channel_messages_columns(Ctx& ctx);

const ModuleDescriptor& channel_chat_module();

}  // namespace qzn

#pragma once
// Moderating a streamer's channel: its moderators (invited, then accepted),
// the chat bans, the chat reports and the moderation log. A channel is
// identified by the streamer's user id; an "active" moderator row gives
// rights on that channel, a "pending" one gives none.
#include <cstdint>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates `stream_moderators`, `stream_bans`, `stream_mod_log` and
// `stream_chat_reports` when missing, once per process under the ensured name
// "stream_moderation". The first failing statement fails with
// "{table} create: {e}" and leaves the name unmarked, so the next call tries
// all four again.
void ensure_stream_moderation_tables(Ctx& ctx);

const ModuleDescriptor& stream_moderation_module();

}  // namespace qzn

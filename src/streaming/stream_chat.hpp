#pragma once
// The chat of a live stream: one row per line in `stream_chat_messages`,
// keyed by the stream's text id. Anyone who knows a stream id reads its chat
// (`stream_chat_history`); a signed-in user writes one line at a time
// (`stream_chat_post`), within the direct-message allowance, through the
// banned-words policy, and not while banned by the stream's streamer.
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// The stream id trimmed, or the refusal: "stream_id requis", "stream_id trop
// long (max 64)" (counted in bytes) or "stream_id contient des caractères
// invalides" (only ASCII letters, digits, "-", ".", ":" and "_" pass).
std::string validate_stream_id(std::string_view raw);

// Creates `stream_chat_messages` once per process; fails with
// "stream_chat_messages create: {e}".
void ensure_stream_chat_table(Ctx& ctx);

const ModuleDescriptor& stream_chat_module();

}  // namespace qzn

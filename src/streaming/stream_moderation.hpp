#pragma once
// Moderating a streamer's channel: its moderators (invited, then accepted),
// the chat bans, the chat reports and the moderation log. A channel is
// identified by the streamer's user id; an "active" moderator row gives
// rights on that channel, a "pending" one gives none.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates `stream_moderators`, `stream_bans`, `stream_mod_log` and
// `stream_chat_reports` when missing, once per process under the ensured name
// "stream_moderation". The first failing statement fails with
// "{table} create: {e}" and leaves the name unmarked, so the next call tries
// all four again.
void ensure_stream_moderation_tables(Ctx& ctx);

// Appends one row to a streamer's moderation log on the caller's connection
// (inside its transaction when it holds one). Side work: a failure is logged
// and dropped, except a deadlock, which rolled the caller's transaction back
// and fails with "stream_mod_log insert: {e}".
void insert_mod_log(db::Connection& conn, std::int32_t streamer_id, std::int32_t actor_id, std::string_view action,
                    std::optional<std::int32_t> target_user_id, std::string_view detail);

// Whether `moderator_id` is an active moderator of `streamer_id` (a pending
// invitation gives no rights). Throws the database failure.
bool is_active_moderator(db::Connection& conn, std::int32_t streamer_id, std::int32_t moderator_id);

// A user's name for texts: `username`, or "(inconnu)" when there is none or
// the read fails. Never fails.
std::string lookup_pseudo(Ctx& ctx, std::int32_t user_id);

// `text` as a JSON string literal: quote, backslash, tab, line feed and
// carriage return escaped by letter, other controls as \u00xx, everything
// else (non-ASCII included) copied as is.
std::string json_quote(std::string_view text);

const ModuleDescriptor& stream_moderation_module();

}  // namespace qzn

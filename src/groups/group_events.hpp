#pragma once
// Group events: members schedule meetups, tournaments, watch parties,
// association meetings and streams, and answer whether they come. Owns
// `group_events` and `group_event_responses`, the `GroupEvent` record and the
// category rule the calendar shares.
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates both tables (and the reminder column of older tables) once per
// process; throws "group_events create: {e}" or "group_event_responses
// create: {e}".
void ensure_group_events_tables(Ctx& ctx);

// "meetup", "stream", "tournament", "watch-party" or "association": the
// trimmed, ASCII lower-cased input or one of its aliases; anything else
// "meetup".
std::string normalize_event_category(std::string_view text);

const ModuleDescriptor& group_events_module();

}  // namespace qzn

#pragma once
// Usage analytics: the pages and features each user opens, reported by the
// front end into `activity_stats`, and the staff views over the last hours.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// A page or feature name as stored: trimmed, then only ASCII letters and
// digits, space, hyphen, full stop, slash, colon and underscore are kept (the
// others are dropped and do not count), up to `max_chars` kept characters.
std::string clean_activity_label(std::string_view text, std::size_t max_chars);

// Adds the index on the events' time that every windowed count reads, once
// per process; best effort (a failure is logged and the counts still run).
void ensure_activity_window_index(Ctx& ctx);

const ModuleDescriptor& activity_module();

}  // namespace qzn

#pragma once
// Follows: one-way relations with a live-alert switch per follow, kept in
// `user_follows`, and the live-alert log `stream_live_notify_log`; the
// relation view a profile screen draws its buttons from, the follow commands
// and the follow lists.
#include <cstdint>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates both follow tables once per process, renaming the key columns of
// an older `user_follows` in place and adding its late column. A layout it
// cannot repair ends with "user_follows : colonnes clés introuvables" and
// keeps the table and its rows as they are.
void ensure_follows_tables(Ctx& ctx);

const ModuleDescriptor& relations_module();

}  // namespace qzn

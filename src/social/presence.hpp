#pragma once
// Presence: the status a user picks, the heartbeat that keeps him seen, the
// status others are shown, and the machine's input idle time that drives the
// automatic away.
#include <string>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// The one rule for the status a viewer is shown of the user `u` (whose newest
// profile row is joined as `up`), used by every list that shows presence:
// offline unless seen within the last 330 seconds; offline when the user is
// invisible, hides his online status, or is in a blocked pair with the
// viewer; a stored "offline" of a present user reads "online"; any other
// stored status as stored. Each fragment binds the viewer's id (0 for an
// anonymous viewer) twice. Needs `friendships` and `user_privacy`: call
// `ensure_presence_rule_tables` first.
//
// The shown status as the column `shown_status`.
const std::string& shown_status_column();
// True when the user is shown present (anything but offline). The login
// window is also written as a range of `u.last_login_at`, so an index on
// that column bounds the walk to recent logins.
const std::string& shown_present_condition();
// Its negation.
const std::string& shown_absent_condition();

// Creates the tables the rule reads (friendships, privacy) once per process.
void ensure_presence_rule_tables(Ctx& ctx);

const ModuleDescriptor& presence_module();

}  // namespace qzn

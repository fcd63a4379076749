#pragma once
// What users tell the anti-bot defence: reports of other accounts as bots,
// and the automation signals the page observes about its own user.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Appends one `abuse_events` row; false (and the log line
// "[bots] record_abuse_event: {e}") when it could not be stored.
bool record_abuse_event(Ctx& ctx, std::optional<std::int32_t> user_id, std::string_view event_type,
                        const std::optional<std::string>& ip, const std::optional<std::string>& device_fp,
                        const std::optional<std::string>& payload);

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& bot_reports_module();

}  // namespace qzn

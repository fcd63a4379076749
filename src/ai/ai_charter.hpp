#pragma once
// The assistant's refusal rule, run on what the user wrote before any gem is
// charged or any provider is asked: the editor's content charter (malware,
// fraud, stolen data), then the phrases asking for server secrets, other
// users' private data or the platform's internal code and security.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ai/ai_common.hpp"

namespace qzn {

// Nothing when the text passes, else the French refusal. Never fails.
std::optional<std::string> ai_charter_check(std::string_view text);
// The check on the user turns only (role exactly "user"), their contents
// joined with line feeds; a conversation without user turns passes.
std::optional<std::string> ai_charter_check_messages(std::span<const AiMessage> messages);

}  // namespace qzn

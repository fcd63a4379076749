#pragma once
// The permission table of the framework-layer commands ("plugin:<name>|<cmd>"):
// which window may call which command. The application's own commands are
// outside it. Built in; never changes while the program runs.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qzn::config {

inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kVoiceOverlayWindow = "voice-overlay";

// The refusal text of a call of `key` from the window labelled `window`, or
// nothing when a grant covers it.
std::optional<std::string> refuse_plugin_call(std::string_view key, std::string_view window);

// Every key granted to that window (empty for an unknown label).
std::vector<std::string> granted_plugin_commands(std::string_view window);

}  // namespace qzn::config

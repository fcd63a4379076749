#pragma once
// The tool-call command: a conversation and tool definitions to one
// provider, answered with the model's prose and the calls it proposes (the
// page runs them). Native function calling for the OpenAI-compatible
// providers and Anthropic; a prompt asking for a JSON object of actions for
// Gemini and the local model server. Paid like the chat.
#include <span>
#include <string_view>

#include "ai/ai_common.hpp"
#include "core/module.hpp"

namespace qzn {

// The prompted road's reply read back: the actions of a JSON object reply
// (fences allowed around it), else the whole text as prose. Never fails.
AiFunctionCallReply parse_tool_prompt_reply(std::string_view reply);

const ModuleDescriptor& ai_tools_module();

}  // namespace qzn

#pragma once
// What every AI command shares: the conversation, tool and tool-call
// records with their readers and writers, the converters into each
// provider's request dialect, the provider API keys of the credential store
// and the providers' base addresses.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/args.hpp"
#include "core/json.hpp"
#include "core/records.hpp"
#include "core/settings.hpp"
// utf8_lossy: a provider's answer body may be any bytes.
#include "servers/rcon_protocol.hpp"

namespace qzn {

// One turn of a conversation. The roles in use are "system", "user" and
// "assistant"; any other role is carried unchanged.
struct AiMessage {
    std::string role;
    std::string content;
};

// One tool a model may ask to call; `parameters` (in practice a JSON Schema)
// is passed through untouched.
struct AiTool {
    std::string name;
    std::string description;
    json parameters;
};

// One call a model asks for; `arguments` is the JSON text exactly as the
// model produced it.
struct AiToolCall {
    std::string id;
    std::string name;
    std::string arguments;
};

// The answer of the tool-call command: the model's text (absent when it gave
// none) and the calls it asks for.
struct AiFunctionCallReply {
    std::optional<std::string> content;
    std::vector<AiToolCall> tool_calls;
};

// The cost of one paid AI use, in gems.
inline constexpr std::int32_t kAiUseCost = 10;

// --- The records of the command arguments and replies ------------------------

// In a list argument a message is an object with the string members "role"
// and "content" (other members ignored) or an array of those two in order.
constexpr std::string_view record_name(const AiMessage*) {
    return "AiMessage";
}
template <typename V, typename R>
requires same_record<R, AiMessage>
void visit(V& v, R& r) {
    v.field("role", r.role);
    v.field("content", r.content);
}
// The same for tools: "name", "description" (strings) and "parameters" (any
// JSON value, null included), or an array of the three.
constexpr std::string_view record_name(const AiTool*) {
    return "AiTool";
}
template <typename V, typename R>
requires same_record<R, AiTool>
void visit(V& v, R& r) {
    v.field("name", r.name);
    v.field("description", r.description);
    v.field("parameters", r.parameters);
}
constexpr std::string_view record_name(const AiToolCall*) {
    return "AiToolCall";
}
template <typename V, typename R>
requires same_record<R, AiToolCall>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("name", r.name);
    v.field("arguments", r.arguments);
}
constexpr std::string_view record_name(const AiFunctionCallReply*) {
    return "AiFunctionCallReply";
}
template <typename V, typename R>
requires same_record<R, AiFunctionCallReply>
void visit(V& v, R& r) {
    v.field("content", r.content);
    v.field("tool_calls", r.tool_calls);
}

// The arguments of the chat commands, read in this order: "token"
// (optional: the gem charge checks it, the local server needs none),
// "provider", "model", "messages", "temperature" (any number, held as a
// 32-bit float) and "maxTokens" (an integer from 0 to 4294967295).
struct AiChatRequest {
    std::optional<std::string> token;
    std::string provider;
    std::string model;
    std::vector<AiMessage> messages;
    float temperature = 0;
    std::uint32_t max_tokens = 0;
};
constexpr std::string_view record_name(const AiChatRequest*) {
    return "AiChatRequest";
}
template <typename V, typename R>
requires same_record<R, AiChatRequest>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("provider", r.provider);
    v.field("model", r.model);
    v.field("messages", r.messages);
    v.field("temperature", r.temperature);
    v.field("maxTokens", r.max_tokens);
}

// The tool-call command's: the same, with "tools" after "messages".
struct AiToolChatRequest {
    AiChatRequest chat;
    std::vector<AiTool> tools;
};
constexpr std::string_view record_name(const AiToolChatRequest*) {
    return "AiToolChatRequest";
}
template <typename V, typename R>
requires same_record<R, AiToolChatRequest>
void visit(V& v, R& r) {
    v.field("token", r.chat.token);
    v.field("provider", r.chat.provider);
    v.field("model", r.chat.model);
    v.field("messages", r.chat.messages);
    v.field("tools", r.tools);
    v.field("temperature", r.chat.temperature);
    v.field("maxTokens", r.chat.max_tokens);
}

// --- Converters ----------------------------------------------------------------
// Request bodies are free-form objects whose keys go out in ascending byte
// order: they are built as `BodyJson`, whose objects are sorted maps.
using BodyJson = nlohmann::json;

// Every message in order, {"content", "role"} each; system turns stay.
BodyJson messages_to_json(std::span<const AiMessage> messages);
// The same without the turns whose role is exactly "system".
BodyJson messages_to_anthropic_json(std::span<const AiMessage> messages);
// Gemini "contents": system turns left out, "assistant" becomes "model" and
// every other role "user"; each {"parts": [{"text"}], "role"}.
BodyJson messages_to_gemini_json(std::span<const AiMessage> messages);
// {"function": {"description", "name", "parameters"}, "type": "function"}.
BodyJson tools_to_openai_json(std::span<const AiTool> tools);
// {"description", "input_schema", "name"}.
BodyJson tools_to_anthropic_json(std::span<const AiTool> tools);
// "- {name} : {description}" per tool, for the prompted tool road.
std::vector<std::string> tool_prompt_lines(std::span<const AiTool> tools);

// The tool calls of a chat completion's "tool_calls" items: a string "id"
// or "tool-0"; the "name" and "arguments" strings of "function" or "" and
// "{}". Never fails.
std::vector<AiToolCall> parse_openai_tool_calls(const json& items);
// The calls of a prompted reply's "actions" items: ids "fallback-{n}", the
// string "name" or "", the compact sorted JSON of "args" ("null" when
// absent).
std::vector<AiToolCall> actions_to_tool_calls(const json& items);

// The tool-call command's reply as its JSON value.
json write_ai_function_call_reply(const AiFunctionCallReply& reply);

// The text of a request body: compact, keys sorted, a 32-bit temperature
// widened to double and written in its shortest exact form.
std::string body_text(const BodyJson& body);

// --- Keys --------------------------------------------------------------------

// The credential store's service of the provider keys; the account is the
// provider id.
inline constexpr std::string_view kAiKeyService = "qu3nzo-ai";

// The stored key of `account`; "Aucune clé API configurée pour '{account}'.
// Configure-la dans Paramètres > IA." when none or an empty one is stored,
// the store's own text for any other failure. The key stays in the process:
// no answer carries it and nothing logs it.
std::string require_ai_api_key(std::string_view account);
std::string no_ai_key_text(std::string_view account);

// --- Provider addresses ---------------------------------------------------

// The base address (scheme and host, no trailing slash) of an AI service by
// its id: "openai", "mistral", "kimi", "qwen", "venice", "anthropic",
// "gemini", "stability", "recraft", "kling", "seedance" or "ollama". A host
// setting alone is reached over HTTPS; a setting with its own scheme is
// taken as it is (the HTTP client refuses plain HTTP beyond the loopback
// interface). An unknown id answers nothing.
std::optional<std::string> ai_service_base(const Settings& settings, std::string_view service);

}  // namespace qzn

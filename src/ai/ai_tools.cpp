/*
 * Sends a conversation with tool definitions to one provider and brings the different answers into
 * one shape: optional prose plus a list of proposed calls. The command checks the messages,
 * charges, and lets `call_with_tools` choose the road. Two roads use the provider's own tool
 * format and read the calls from its reply; the third describes the tools in a prompt and reads a
 * JSON object back out of plain text. Without tools it is an ordinary chat. Nothing here runs a
 * proposed call.
 */
#include "ai/ai_tools.hpp"

#include "ai/ai_charter.hpp"
#include "ai/ai_gems.hpp"
#include "ai/ai_providers.hpp"
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr auto kToolsTimeout = std::chrono::seconds(60);

// The braces are literal JSON, apart from the lone {} line, which `tool_prompt` replaces with the
// tool lines. The member names "actions" and "message" must match what `parse_tool_prompt_reply`
// looks up.
constexpr std::string_view kToolPrompt =
    "Tu es un assistant IA intégré dans une application. Tu peux effectuer des actions.\n"
    "Si l'utilisateur demande de naviguer ou d'effectuer une action dans l'app, réponds UNIQUEMENT avec du JSON "
    "(sans bloc de code) :\n"
    "{\"actions\":[{\"name\":\"<action>\",\"args\":{...}}],\"message\":\"<explication>\"}\n"
    "Actions disponibles :\n"
    "{}\n"
    "Sinon, réponds normalement en texte.";

constexpr std::string_view kFence = "```";
constexpr std::string_view kOpeningFence = "```json";

std::string tool_prompt(std::span<const AiTool> tools) {
    std::string lines;
    for (const auto& line : tool_prompt_lines(tools)) {
        if (!lines.empty()) lines += '\n';
        lines += line;
    }
    std::string prompt(kToolPrompt);
    // The search includes the line feed so that it hits only the placeholder line; just the two
    // braces are replaced, and the line feed stays. A format call would stumble over the literal
    // JSON braces. If the placeholder left the prompt, `replace` would throw std::out_of_range.
    prompt.replace(prompt.find("{}\n"), 2, lines);
    return prompt;
}

AiFunctionCallReply chat_openai_tools(const std::string& endpoint, std::string_view account, std::string_view model,
                                      std::span<const AiMessage> messages, std::span<const AiTool> tools,
                                      float temperature, std::uint32_t max_tokens) {
    const auto key = require_ai_api_key(account);
    auto body = openai_chat_body(model, messages, temperature, max_tokens);
    body["tools"] = tools_to_openai_json(tools);
    // "auto" leaves the model free to answer in prose, so the reply may hold content, calls or
    // both.
    body["tool_choice"] = "auto";
    const auto reply = provider_exchange(kToolsTimeout, json_post(endpoint, {"Authorization: Bearer " + key}, body),
                                         ChatDialect::OpenAiCompatible);
    const json parsed = parse_reply_body(reply.body);
    AiFunctionCallReply out;
    const json* message = json_path(parsed, {"choices", std::size_t{0}, "message"});
    // A reply without a first choice is not an error: the caller gets neither content nor calls.
    if (!message) return out;
    // Content is often null or empty when the model proposes calls; it then stays unset instead of
    // becoming an empty string.
    if (auto content = json_path_text(*message, {"content"}); content && !content->empty()) out.content = *content;
    if (const json* calls = json_path(*message, {"tool_calls"}); calls && calls->is_array()) {
        out.tool_calls = parse_openai_tool_calls(*calls);
    }
    return out;
}

AiFunctionCallReply chat_anthropic_tools(Ctx& ctx, std::string_view model, std::span<const AiMessage> messages,
                                         std::span<const AiTool> tools, float temperature, std::uint32_t max_tokens) {
    const auto key = require_ai_api_key("anthropic");
    auto body = anthropic_chat_body(model, messages, temperature, max_tokens);
    body["tools"] = tools_to_anthropic_json(tools);
    // Anthropic wants an object here, {"type":"auto"}, where the OpenAI format takes a plain
    // string.
    body["tool_choice"] = {{"type", "auto"}};
    const auto reply =
        provider_exchange(kToolsTimeout, json_post(anthropic_endpoint(ctx.settings()), anthropic_headers(key), body),
                          ChatDialect::Anthropic);
    const json parsed = parse_reply_body(reply.body);
    AiFunctionCallReply out;
    const json* blocks = json_path(parsed, {"content"});
    if (!blocks || !blocks->is_array()) return out;
    // Prose and calls arrive as blocks of one array. Calls are collected in their order; of
    // several non-empty text blocks the last one is kept. Blocks of another type are passed over.
    for (const auto& block : *blocks) {
        const auto type = json_path_text(block, {"type"});
        if (type == "tool_use") {
            const json* input = json_path(block, {"input"});
            // The arguments travel as JSON text, not as a JSON value. A block without "input"
            // gives the text "null", one without a name an empty name.
            out.tool_calls.push_back(AiToolCall{json_path_text(block, {"id"}).value_or("tool-0"),
                                                json_path_text(block, {"name"}).value_or(""),
                                                input ? BodyJson::parse(input->dump()).dump() : "null"});
        } else if (type == "text") {
            if (auto text = json_path_text(block, {"text"}); text && !text->empty()) out.content = *text;
        }
    }
    return out;
}

AiFunctionCallReply chat_tools_by_prompt(Ctx& ctx, std::string_view provider, std::string_view model,
                                         std::span<const AiMessage> messages, std::span<const AiTool> tools,
                                         float temperature, std::uint32_t max_tokens) {
    const AiMessage prompt{"system", tool_prompt(tools)};
    std::vector<AiMessage> turns;
    // The turns are a new list because the prompt must come before the conversation, and
    // `messages` is a read-only view.
    if (provider == "gemini") {
        // Gemini gets no system turns at all: the prompt opens the
        // conversation as a user turn so that the model reads the tools.
        turns.push_back(AiMessage{"user", prompt.content});
        turns.insert(turns.end(), messages.begin(), messages.end());
        return parse_tool_prompt_reply(chat_gemini(ctx, model, turns, temperature, max_tokens));
    }
    if (provider == "ollama") {
        turns.push_back(prompt);
        turns.insert(turns.end(), messages.begin(), messages.end());
        return parse_tool_prompt_reply(chat_ollama(ctx, model, turns, temperature));
    }
    // An unknown provider ends up here as well, because `call_with_tools` sends on whatever is
    // neither OpenAI-compatible nor Anthropic.
    fail("Fournisseur '{}' non supporté pour le function calling.", provider);
}

AiFunctionCallReply call_with_tools(Ctx& ctx, std::string_view provider, std::string_view model,
                                    std::span<const AiMessage> messages, std::span<const AiTool> tools,
                                    float temperature, std::uint32_t max_tokens) {
    // With no tools there is nothing to propose, so the plain chat answers and its text becomes
    // the content, with an empty call list.
    if (tools.empty()) {
        return AiFunctionCallReply{chat_with_provider(ctx, provider, model, messages, temperature, max_tokens), {}};
    }
    const auto dialect = chat_dialect(provider);
    // An unknown provider has no dialect, and an empty optional equals neither value, so it falls
    // through to the prompted road.
    if (dialect == ChatDialect::OpenAiCompatible) {
        return chat_openai_tools(*openai_compatible_endpoint(ctx.settings(), provider), provider, model, messages,
                                 tools, temperature, max_tokens);
    }
    if (dialect == ChatDialect::Anthropic) {
        return chat_anthropic_tools(ctx, model, messages, tools, temperature, max_tokens);
    }
    return chat_tools_by_prompt(ctx, provider, model, messages, tools, temperature, max_tokens);
}

AiFunctionCallReply ai_function_call(Ctx& ctx, const Caller&, const AiToolChatRequest& call) {
    const auto& r = call.chat;
    // Refusing before the charge means that a refused conversation costs no gems.
    if (auto refusal = ai_charter_check_messages(r.messages)) fail(*refusal);
    const auto receipt = charge_ai_gems(ctx, r.token, r.provider, "ai_function_call", kAiUseCost);
    // The whole exchange, including the reading of the reply, runs inside the charge, so a
    // malformed reply counts as a failure there too.
    return with_ai_charge(ctx, receipt, "ai_function_call_refund", [&] {
        return call_with_tools(ctx, r.provider, r.model, r.messages, call.tools, r.temperature, r.max_tokens);
    });
}

// Removes the fence as often as it repeats at the front. The fence must not be empty: an empty one
// would match forever. The result is a view into `text`, which must outlive it.
std::string_view without_leading(std::string_view text QZN_LIFETIMEBOUND, std::string_view fence) {
    while (text.substr(0, fence.size()) == fence) text.remove_prefix(fence.size());
    return text;
}

template <TemporaryString Text>
std::string_view without_leading(Text&& text QZN_LIFETIMEBOUND, std::string_view fence) {
    return without_leading(std::string_view(text), fence);
}

}  // namespace

AiFunctionCallReply parse_tool_prompt_reply(std::string_view reply) {
    auto t = trim_ws(reply);
    // The longer fence has to go first; removing "```" first would leave "json" in front of the
    // brace. For "```json\n{...}\n```" the steps leave "\n{...}\n```", then "\n{...}\n", and after
    // the second trim "{...}".
    t = without_leading(t, kOpeningFence);
    t = without_leading(t, kFence);
    while (t.size() >= kFence.size() && t.substr(t.size() - kFence.size()) == kFence) t.remove_suffix(kFence.size());
    t = trim_ws(t);
    // The fallback is the reply as it came, untrimmed and with its fences; each early return below
    // hands it back unchanged.
    AiFunctionCallReply out{std::string(reply), {}};
    if (t.empty() || t.front() != '{') return out;
    auto parsed = parse_json(t);
    if (!parsed.ok()) return out;
    const json* actions = json_path(parsed.value, {"actions"});
    // An object without a non-empty "actions" array counts as prose, even if it has a "message".
    if (!actions || !actions->is_array() || actions->empty()) return out;
    out.tool_calls = actions_to_tool_calls(*actions);
    // From here the raw JSON must not show as prose: without a "message" the content becomes
    // unset.
    out.content = json_path_text(parsed.value, {"message"});
    return out;
}

const ModuleDescriptor& ai_tools_module() {
    // A command is reachable through its entry here; `kModule` refers to this table, hence the
    // static storage.
    static constexpr CommandBinding kCommands[] = {
        {.name = "ai_function_call", .fn = bind<ai_function_call>()},
    };
    static const ModuleDescriptor kModule{"ai_tools", kCommands};
    return kModule;
}

}  // namespace qzn

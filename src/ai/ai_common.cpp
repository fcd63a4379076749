/*
 * Translates the shared conversation and tool records into the JSON each provider expects, and
 * turns the tool calls in their answers back into one record type. The readers put defaults in
 * place of missing or wrongly typed members, so a malformed answer still gives a usable list. The
 * rest serves the step before a request: the stored key, the base address and the final body text.
 * Nothing here keeps state between calls.
 */
#include "ai/ai_common.hpp"

#include <exception>

#include "core/errors.hpp"
#include "core/text.hpp"
#include "platform/credentials.hpp"

namespace qzn {

namespace {

// Gives nothing for a value that is no object, a missing member and a member of another type
// alike, so callers need one fallback only: {"id": 7} has no text "id".
std::optional<std::string> member_text(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

BodyJson to_body(const json& value) {
    // Re-reading through the sorted type orders every nested object too.
    return BodyJson::parse(value.dump());
}

}  // namespace

BodyJson messages_to_json(std::span<const AiMessage> messages) {
    // Starting from array() makes an empty conversation go out as [] and not as null.
    BodyJson out = BodyJson::array();
    for (const auto& m : messages) out.push_back({{"role", m.role}, {"content", m.content}});
    return out;
}

BodyJson messages_to_anthropic_json(std::span<const AiMessage> messages) {
    BodyJson out = BodyJson::array();
    for (const auto& m : messages) {
        // The dropped system text is not reported, so a caller that wants the model to see it has
        // to send it by another way.
        if (m.role != "system") out.push_back({{"role", m.role}, {"content", m.content}});
    }
    return out;
}

BodyJson messages_to_gemini_json(std::span<const AiMessage> messages) {
    BodyJson out = BodyJson::array();
    for (const auto& m : messages) {
        if (m.role == "system") continue;
        BodyJson parts = BodyJson::array();
        parts.push_back({{"text", m.content}});
        // A system, a user and an assistant turn come out as two entries, "user" then "model"; a
        // role such as "tool" goes out as "user".
        out.push_back({{"role", m.role == "assistant" ? "model" : "user"}, {"parts", std::move(parts)}});
    }
    return out;
}

BodyJson tools_to_openai_json(std::span<const AiTool> tools) {
    BodyJson out = BodyJson::array();
    for (const auto& t : tools) {
        out.push_back(
            {{"type", "function"},
             {"function", {{"name", t.name}, {"description", t.description}, {"parameters", to_body(t.parameters)}}}});
    }
    return out;
}

BodyJson tools_to_anthropic_json(std::span<const AiTool> tools) {
    BodyJson out = BodyJson::array();
    for (const auto& t : tools) {
        out.push_back({{"name", t.name}, {"description", t.description}, {"input_schema", to_body(t.parameters)}});
    }
    return out;
}

std::vector<std::string> tool_prompt_lines(std::span<const AiTool> tools) {
    std::vector<std::string> out;
    for (const auto& t : tools) out.push_back(fmt::format("- {} : {}", t.name, t.description));
    return out;
}

std::vector<AiToolCall> parse_openai_tool_calls(const json& items) {
    std::vector<AiToolCall> out;
    if (!items.is_array()) return out;
    for (const auto& item : items) {
        // Each item gives one call, even a malformed one: the item 5 becomes id "tool-0", an empty
        // name and "{}".
        AiToolCall call{member_text(item, "id").value_or("tool-0"), "", "{}"};
        if (item.is_object() && item.contains("function")) {
            const auto& function = item.at("function");
            call.name = member_text(function, "name").value_or("");
            call.arguments = member_text(function, "arguments").value_or("{}");
        }
        out.push_back(std::move(call));
    }
    return out;
}

std::vector<AiToolCall> actions_to_tool_calls(const json& items) {
    std::vector<AiToolCall> out;
    if (!items.is_array()) return out;
    std::size_t position = 0;
    for (const auto& item : items) {
        // The position counts malformed items too, so the number in an id is the index of its
        // item: the second one is always "fallback-1".
        AiToolCall call{fmt::format("fallback-{}", position++), member_text(item, "name").value_or(""), "null"};
        if (item.is_object() && item.contains("args")) call.arguments = to_body(item.at("args")).dump();
        out.push_back(std::move(call));
    }
    return out;
}

json write_ai_function_call_reply(const AiFunctionCallReply& reply) {
    return record_value(reply);
}

std::string body_text(const BodyJson& body) {
    // The replace handler writes U+FFFD for invalid UTF-8, where the default handler would throw;
    // other non-ASCII characters stay as they are, not escaped.
    return body.dump(-1, ' ', false, BodyJson::error_handler_t::replace);
}

std::string no_ai_key_text(std::string_view account) {
    return fmt::format("Aucune clé API configurée pour '{}'. Configure-la dans Paramètres > IA.", account);
}

std::string require_ai_api_key(std::string_view account) {
    std::optional<std::string> key;
    try {
        key = platform::CredentialEntry(kAiKeyService, account).get();
    } catch (const CommandError&) {
        // A CommandError goes on unchanged; other exceptions are turned into one below, with their
        // text passed as an argument so that braces in it are not read as a format.
        throw;
    } catch (const std::exception& e) {
        fail("{}", e.what());
    }
    if (!key || key->empty()) fail(no_ai_key_text(account));
    return *key;
}

std::optional<std::string> ai_service_base(const Settings& settings, std::string_view service) {
    // The table points at the settings' own strings and lives only for this call; the answer is a
    // separate copy.
    const std::pair<std::string_view, const std::string*> hosts[] = {
        {"openai", &settings.openai_api_host},     {"mistral", &settings.mistral_api_host},
        {"kimi", &settings.kimi_api_host},         {"qwen", &settings.qwen_api_host},
        {"venice", &settings.venice_api_host},     {"anthropic", &settings.anthropic_api_host},
        {"gemini", &settings.gemini_api_host},     {"stability", &settings.stability_api_host},
        {"recraft", &settings.recraft_api_host},   {"kling", &settings.kling_api_host},
        {"seedance", &settings.seedance_api_host}, {"ollama", &settings.ollama_url},
    };
    for (const auto& [id, host] : hosts) {
        if (id != service) continue;
        std::string base = host->find("://") == std::string::npos ? "https://" + *host : *host;
        while (!base.empty() && base.back() == '/') base.pop_back();
        return base;
    }
    return std::nullopt;
}

}  // namespace qzn

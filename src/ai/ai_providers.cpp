#include "ai/ai_providers.hpp"

#include <cmath>

#include "ai/ai_http.hpp"
#include "core/errors.hpp"

namespace qzn {

namespace {

constexpr auto kOpenAiTimeout = std::chrono::seconds(30);
constexpr auto kAnthropicTimeout = std::chrono::seconds(60);
constexpr auto kGeminiTimeout = std::chrono::seconds(60);
constexpr auto kOllamaTimeout = std::chrono::seconds(120);

constexpr std::string_view kUnexpectedModel = "Réponse inattendue du modèle.";
constexpr std::string_view kUnexpectedOllama = "Réponse inattendue d'Ollama.";

struct OpenAiRoute {
    std::string_view provider;
    std::string_view path;
};
constexpr OpenAiRoute kOpenAiRoutes[] = {
    {"openai", "/v1/chat/completions"},     {"mistral", "/v1/chat/completions"},
    {"kimi", "/v1/chat/completions"},       {"qwen", "/compatible-mode/v1/chat/completions"},
    {"venice", "/api/v1/chat/completions"},
};

std::string base_of(const Settings& settings, std::string_view service) {
    return ai_service_base(settings, service).value_or("");
}

std::string answer_text(const AiHttpReply& reply, std::initializer_list<std::variant<const char*, std::size_t>> path,
                        std::string_view unexpected) {
    const json parsed = parse_reply_body(reply.body);
    auto text = json_path_text(parsed, path);
    if (!text) fail(std::string(unexpected));
    return std::move(*text);
}

}  // namespace

AiHttpRequest json_post(const std::string& url, std::vector<std::string> headers, const BodyJson& body) {
    headers.insert(headers.begin(), "Content-Type: application/json");
    return AiHttpRequest{"POST", url, std::move(headers), body_text(body)};
}

std::vector<std::string> anthropic_headers(const std::string& key) {
    return {"x-api-key: " + key, "anthropic-version: 2023-06-01"};
}

void fail_provider_status(ChatDialect dialect, long status, std::string_view body) {
    const auto text = utf8_lossy(body);
    switch (dialect) {
        case ChatDialect::OpenAiCompatible: fail("Erreur API ({}) : {}", status, text);
        case ChatDialect::Anthropic: fail("Erreur Anthropic ({}) : {}", status, text);
        case ChatDialect::Gemini: fail("Erreur Gemini ({}) : {}", status, text);
        case ChatDialect::Ollama: fail("Erreur Ollama : {}", text);
    }
    fail("Erreur API ({}) : {}", status, text);
}

AiHttpReply provider_exchange(std::chrono::seconds timeout, const AiHttpRequest& request, ChatDialect dialect) {
    auto client = ai_http_client(timeout);
    AiHttpReply reply;
    try {
        reply = client->send(request);
    } catch (const AiTransportError& e) {
        // A body that broke off after a successful head is the client's own
        // failure; after an unsuccessful one the body counts as empty.
        if (e.status() >= 200 && e.status() <= 299) fail("{}", e.what());
        if (e.status() != 0) fail_provider_status(dialect, e.status(), "");
        fail("{}{}", dialect == ChatDialect::Ollama ? "Ollama inaccessible : " : "Requête échouée : ", e.what());
    }
    if (!reply.success()) fail_provider_status(dialect, reply.status, reply.body);
    return reply;
}

BodyJson temperature_json(float temperature) {
    if (!std::isfinite(temperature)) return nullptr;
    return static_cast<double>(temperature);
}

const json* json_path(const json& root, std::initializer_list<std::variant<const char*, std::size_t>> steps) {
    const json* at = &root;
    for (const auto& step : steps) {
        if (const auto* key = std::get_if<const char*>(&step)) {
            if (!at->is_object()) return nullptr;
            const auto it = at->find(*key);
            if (it == at->end()) return nullptr;
            at = &*it;
        } else {
            const auto index = std::get<std::size_t>(step);
            if (!at->is_array() || at->size() <= index) return nullptr;
            at = &(*at)[index];
        }
    }
    return at;
}

std::optional<std::string> json_path_text(const json& root,
                                          std::initializer_list<std::variant<const char*, std::size_t>> steps) {
    const json* v = json_path(root, steps);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

json parse_reply_body(const std::string& body) {
    auto parsed = parse_json(body);
    if (parsed.fault == JsonFault::Malformed) fail("{}", parsed.error);
    if (parsed.fault == JsonFault::TooDeep) fail(too_deep_text());
    return std::move(parsed.value);
}

std::optional<ChatDialect> chat_dialect(std::string_view provider) {
    for (const auto& route : kOpenAiRoutes) {
        if (route.provider == provider) return ChatDialect::OpenAiCompatible;
    }
    if (provider == "anthropic") return ChatDialect::Anthropic;
    if (provider == "gemini") return ChatDialect::Gemini;
    if (provider == "ollama") return ChatDialect::Ollama;
    return std::nullopt;
}

std::string unknown_provider_text(std::string_view provider) {
    return fmt::format("Fournisseur inconnu : {}", provider);
}

std::optional<std::string> openai_compatible_endpoint(const Settings& settings, std::string_view provider) {
    for (const auto& route : kOpenAiRoutes) {
        if (route.provider == provider) return base_of(settings, provider) + std::string(route.path);
    }
    return std::nullopt;
}

std::string anthropic_endpoint(const Settings& settings) {
    return base_of(settings, "anthropic") + "/v1/messages";
}

std::string gemini_endpoint(const Settings& settings, std::string_view model, std::string_view method) {
    // The model id goes into the path as it was given.
    return fmt::format("{}/v1beta/models/{}:{}", base_of(settings, "gemini"), model, method);
}

std::string ollama_endpoint(const Settings& settings, std::string_view path) {
    return base_of(settings, "ollama") + std::string(path);
}

BodyJson openai_chat_body(std::string_view model, std::span<const AiMessage> messages, float temperature,
                          std::uint32_t max_tokens) {
    return BodyJson{{"model", model},
                    {"messages", messages_to_json(messages)},
                    {"temperature", temperature_json(temperature)},
                    {"max_tokens", max_tokens}};
}

BodyJson anthropic_chat_body(std::string_view model, std::span<const AiMessage> messages, float temperature,
                             std::uint32_t max_tokens) {
    BodyJson body{{"model", model},
                  {"messages", messages_to_anthropic_json(messages)},
                  {"temperature", temperature_json(temperature)},
                  {"max_tokens", max_tokens}};
    // Only the first system turn counts, and only when it says something.
    for (const auto& m : messages) {
        if (m.role != "system") continue;
        if (!m.content.empty()) body["system"] = m.content;
        break;
    }
    return body;
}

BodyJson gemini_chat_body(std::span<const AiMessage> messages, float temperature, std::uint32_t max_tokens) {
    return BodyJson{
        {"contents", messages_to_gemini_json(messages)},
        {"generationConfig", {{"temperature", temperature_json(temperature)}, {"maxOutputTokens", max_tokens}}}};
}

BodyJson ollama_chat_body(std::string_view model, std::span<const AiMessage> messages, float temperature, bool stream) {
    return BodyJson{{"model", model},
                    {"messages", messages_to_json(messages)},
                    {"stream", stream},
                    {"options", {{"temperature", temperature_json(temperature)}}}};
}

std::string chat_openai_compatible(Ctx& ctx, const std::string& endpoint, std::string_view account,
                                   std::string_view model, std::span<const AiMessage> messages, float temperature,
                                   std::uint32_t max_tokens) {
    (void)ctx;
    const auto key = require_ai_api_key(account);
    const auto body = openai_chat_body(model, messages, temperature, max_tokens);
    const auto reply = provider_exchange(kOpenAiTimeout, json_post(endpoint, {"Authorization: Bearer " + key}, body),
                                         ChatDialect::OpenAiCompatible);
    return answer_text(reply, {"choices", std::size_t{0}, "message", "content"}, kUnexpectedModel);
}

std::string chat_anthropic(Ctx& ctx, std::string_view model, std::span<const AiMessage> messages, float temperature,
                           std::uint32_t max_tokens) {
    const auto key = require_ai_api_key("anthropic");
    const auto body = anthropic_chat_body(model, messages, temperature, max_tokens);
    const auto reply = provider_exchange(kAnthropicTimeout,
                                         json_post(anthropic_endpoint(ctx.settings()), anthropic_headers(key), body),
                                         ChatDialect::Anthropic);
    return answer_text(reply, {"content", std::size_t{0}, "text"}, kUnexpectedModel);
}

std::string chat_gemini(Ctx& ctx, std::string_view model, std::span<const AiMessage> messages, float temperature,
                        std::uint32_t max_tokens) {
    const auto key = require_ai_api_key("gemini");
    const auto body = gemini_chat_body(messages, temperature, max_tokens);
    // The key travels in the query, as given; the client's error texts never
    // carry the address.
    const auto url = gemini_endpoint(ctx.settings(), model, "generateContent") + "?key=" + key;
    const auto reply = provider_exchange(kGeminiTimeout, json_post(url, {}, body), ChatDialect::Gemini);
    return answer_text(reply, {"candidates", std::size_t{0}, "content", "parts", std::size_t{0}, "text"},
                       kUnexpectedModel);
}

std::string chat_ollama(Ctx& ctx, std::string_view model, std::span<const AiMessage> messages, float temperature) {
    const auto body = ollama_chat_body(model, messages, temperature, false);
    const auto reply = provider_exchange(
        kOllamaTimeout, json_post(ollama_endpoint(ctx.settings(), "/api/chat"), {}, body), ChatDialect::Ollama);
    return answer_text(reply, {"message", "content"}, kUnexpectedOllama);
}

std::string chat_with_provider(Ctx& ctx, std::string_view provider, std::string_view model,
                               std::span<const AiMessage> messages, float temperature, std::uint32_t max_tokens) {
    const auto dialect = chat_dialect(provider);
    if (!dialect) fail(unknown_provider_text(provider));
    switch (*dialect) {
        case ChatDialect::OpenAiCompatible:
            return chat_openai_compatible(ctx, *openai_compatible_endpoint(ctx.settings(), provider), provider, model,
                                          messages, temperature, max_tokens);
        case ChatDialect::Anthropic: return chat_anthropic(ctx, model, messages, temperature, max_tokens);
        case ChatDialect::Gemini: return chat_gemini(ctx, model, messages, temperature, max_tokens);
        case ChatDialect::Ollama: return chat_ollama(ctx, model, messages, temperature);
    }
    fail(unknown_provider_text(provider));
}

}  // namespace qzn

namespace qzn {

std::vector<std::string> list_ollama_models(Ctx& ctx) {
    auto client = ai_http_client(std::chrono::seconds(5));
    AiHttpReply reply;
    try {
        reply = client->get(ollama_endpoint(ctx.settings(), "/api/tags"));
    } catch (const AiTransportError&) {
        fail(std::string());
    }
    auto parsed = parse_json(reply.body);
    if (!parsed.ok()) fail(std::string());
    std::vector<std::string> names;
    const json* models = json_path(parsed.value, {"models"});
    if (!models || !models->is_array()) return names;
    for (const auto& m : *models) {
        if (auto name = json_path_text(m, {"name"})) names.push_back(std::move(*name));
    }
    return names;
}

}  // namespace qzn

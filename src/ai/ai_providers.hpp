#pragma once
// The chat adapters: one complete (not streamed) conversation to one AI
// provider or to the local model server, and the model's answer text back.
// One adapter per request dialect (OpenAI-compatible chat completions,
// Anthropic messages, Gemini content generation, the local server's chat)
// and the dispatch `chat_with_provider` that picks it from the provider id.
// They know nothing of gems, sessions or the charter: the commands do those
// steps first. Every failure is a CommandError with the French text the
// command answers; nothing is retried.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ai/ai_common.hpp"
#include "ai/ai_http.hpp"
#include "core/ctx.hpp"
#include "core/json.hpp"

namespace qzn {

// The answer of `chat_with_provider` and of each adapter: the text exactly as
// the provider gave it (an empty text is an answer).
std::string chat_with_provider(Ctx& ctx, std::string_view provider, std::string_view model,
                               std::span<const AiMessage> messages, float temperature, std::uint32_t max_tokens);

std::string chat_openai_compatible(Ctx& ctx, const std::string& endpoint, std::string_view account,
                                   std::string_view model, std::span<const AiMessage> messages, float temperature,
                                   std::uint32_t max_tokens);
std::string chat_anthropic(Ctx& ctx, std::string_view model, std::span<const AiMessage> messages, float temperature,
                           std::uint32_t max_tokens);
std::string chat_gemini(Ctx& ctx, std::string_view model, std::span<const AiMessage> messages, float temperature,
                        std::uint32_t max_tokens);
std::string chat_ollama(Ctx& ctx, std::string_view model, std::span<const AiMessage> messages, float temperature);

// The chat dialect of a provider id, compared exactly (no aliases).
enum class ChatDialect { OpenAiCompatible, Anthropic, Gemini, Ollama };
std::optional<ChatDialect> chat_dialect(std::string_view provider);
// "Fournisseur inconnu : {provider}".
std::string unknown_provider_text(std::string_view provider);

// The chat-completions address of an OpenAI-compatible provider ("openai",
// "mistral", "kimi", "qwen", "venice"); nothing for any other id.
std::optional<std::string> openai_compatible_endpoint(const Settings& settings, std::string_view provider);
// The Anthropic messages address.
std::string anthropic_endpoint(const Settings& settings);
// The Gemini address of `model` for `method` ("generateContent",
// "streamGenerateContent"), without the key: the caller appends its query.
std::string gemini_endpoint(const Settings& settings, std::string_view model, std::string_view method);
// The local model server's address of `path` ("/api/chat").
std::string ollama_endpoint(const Settings& settings, std::string_view path);

// The request bodies (keys sorted), shared with the streaming chat and the
// tool calls, which add their own members.
BodyJson openai_chat_body(std::string_view model, std::span<const AiMessage> messages, float temperature,
                          std::uint32_t max_tokens);
BodyJson anthropic_chat_body(std::string_view model, std::span<const AiMessage> messages, float temperature,
                             std::uint32_t max_tokens);
BodyJson gemini_chat_body(std::span<const AiMessage> messages, float temperature, std::uint32_t max_tokens);
BodyJson ollama_chat_body(std::string_view model, std::span<const AiMessage> messages, float temperature, bool stream);

// A 32-bit temperature as the body's number: widened to double (0.7 goes
// out as 0.699999988079071); not finite, null.
BodyJson temperature_json(float temperature);

// The member path of a reply ("choices", 0, "message", "content"), leniently:
// a missing member, a member of a non-object, the first element of a
// non-array or of an empty array all answer nothing.
const json* json_path(const json& root, std::initializer_list<std::variant<const char*, std::size_t>> steps);
std::optional<std::string> json_path_text(const json& root,
                                          std::initializer_list<std::variant<const char*, std::size_t>> steps);

// A JSON POST: "Content-Type: application/json" first, then `headers`.
AiHttpRequest json_post(const std::string& url, std::vector<std::string> headers, const BodyJson& body);
// The key and version headers of every Anthropic request.
std::vector<std::string> anthropic_headers(const std::string& key);

// One provider request with a fresh client of `timeout`, answering only a
// successful reply. A request that got no answer fails with "Requête
// échouée : {error}" ("Ollama inaccessible : {error}" for the local server);
// an unsuccessful status with the dialect's status text ("Erreur API
// ({status}) : {body}", "Erreur Anthropic ...", "Erreur Gemini ...",
// "Erreur Ollama : {body}"; a body that broke off counts as empty); a
// successful reply whose body broke off (a stream cut short) with the
// client's description alone.
AiHttpReply provider_exchange(std::chrono::seconds timeout, const AiHttpRequest& request, ChatDialect dialect);
[[noreturn]] void fail_provider_status(ChatDialect dialect, long status, std::string_view body);

// The reply body parsed, or a CommandError with the decoder's description.
json parse_reply_body(const std::string& body);

}  // namespace qzn

namespace qzn {

// The names of the models installed on the local model server (GET
// "/api/tags", 5 s), in its order; entries without a string name are left
// out and a reply without a "models" array is the empty list. A request that
// fails or a body that is not JSON fails with the empty text; a client that
// cannot be built with the builder's text.
std::vector<std::string> list_ollama_models(Ctx& ctx);

}  // namespace qzn

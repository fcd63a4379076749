/*
 * Relays a chat answer to the page as events while the provider is still writing it. The command
 * checks the messages, takes the gems, then picks a road by the provider's dialect; that road
 * builds the request and names the reader that understands the dialect's lines. Body pieces pass
 * through StreamLines, which cuts them into lines, then through the fragment reader, and leave as
 * chunk events. Check, charge, exchange and done event run in that order, each only when the one
 * before it succeeded. The same line cutter serves other callers through `read_stream_lines`.
 */
#include "ai/ai_stream.hpp"

#include "ai/ai_charter.hpp"
#include "ai/ai_common.hpp"
#include "ai/ai_gems.hpp"
#include "ai/ai_providers.hpp"
#include "core/binding.hpp"
#include "core/ctx.hpp"

namespace qzn {

namespace {

constexpr auto kStreamTimeout = std::chrono::seconds(120);
constexpr std::string_view kChunkEvent = "ai-stream-chunk";
constexpr std::string_view kDoneEvent = "ai-stream-done";
constexpr std::string_view kErrorEvent = "ai-stream-error";
constexpr std::string_view kDataPrefix = "data: ";

// A line's JSON payload, or nothing when it is not JSON.
std::optional<json> line_json(std::string_view text) {
    auto parsed = parse_json(text);
    if (!parsed.ok()) return std::nullopt;
    return std::move(parsed.value);
}

// The payload of a server-sent-event data line ("data: {...}").
std::optional<json> sse_payload(std::string_view line, bool skip_done_marker) {
    // A line shorter than the prefix just compares unequal, so blank separator lines and "event:"
    // lines drop out here.
    if (line.substr(0, kDataPrefix.size()) != kDataPrefix) return std::nullopt;
    const auto payload = line.substr(kDataPrefix.size());
    // The end marker is not JSON; it is dropped before it reaches the parser.
    if (skip_done_marker && payload == "[DONE]") return std::nullopt;
    return line_json(payload);
}

// Picks the text fragment out of one line of the stream.
using FragmentReader = std::optional<std::string> (*)(std::string_view line);

// A chunk without choices[0].delta.content, such as one that carries only a role, yields nothing
// and so causes no event.
std::optional<std::string> openai_fragment(std::string_view line) {
    auto event = sse_payload(line, true);
    if (!event) return std::nullopt;
    return json_path_text(*event, {"choices", std::size_t{0}, "delta", "content"});
}

std::optional<std::string> anthropic_fragment(std::string_view line) {
    auto event = sse_payload(line, false);
    if (!event) return std::nullopt;
    // An absent type compares unequal too, so an event without one is dropped like the start, stop
    // and ping events.
    if (json_path_text(*event, {"type"}) != "content_block_delta") return std::nullopt;
    // Tool input comes under the same event type as input_json_delta; this test keeps its raw JSON
    // out of the prose.
    if (json_path_text(*event, {"delta", "type"}) != "text_delta") return std::nullopt;
    return json_path_text(*event, {"delta", "text"});
}

std::optional<std::string> gemini_fragment(std::string_view line) {
    auto event = sse_payload(line, false);
    if (!event) return std::nullopt;
    return json_path_text(*event, {"candidates", std::size_t{0}, "content", "parts", std::size_t{0}, "text"});
}

// Ollama streams bare JSON objects, one per line, so there is no "data: " prefix to cut off.
std::optional<std::string> ollama_fragment(std::string_view line) {
    if (line.empty()) return std::nullopt;
    auto record = line_json(line);
    if (!record) return std::nullopt;
    return json_path_text(*record, {"message", "content"});
}

// One streamed exchange: the fragments go out as events while the body
// arrives; the failures are those of `provider_exchange`.
void stream_exchange(Ctx& ctx, AiHttpRequest request, ChatDialect dialect, FragmentReader fragment_of) {
    const auto emit_fragment = [&](std::string_view line) {
        auto fragment = fragment_of(line);
        if (fragment && !fragment->empty()) ctx.emit(kChunkEvent, *fragment);
    };
    StreamLines lines(emit_fragment);
    // The callback refers to `lines` on this stack frame, so it must not be called once this
    // function has returned.
    request.on_piece = [&lines](std::string_view piece) { lines.feed(piece); };
    provider_exchange(kStreamTimeout, request, dialect);
}

void stream_chat_openai_compatible(Ctx& ctx, const std::string& endpoint, std::string_view account,
                                   std::string_view model, std::span<const AiMessage> messages, float temperature,
                                   std::uint32_t max_tokens) {
    const auto key = require_ai_api_key(account);
    auto body = openai_chat_body(model, messages, temperature, max_tokens);
    // Without this member the provider answers with one whole JSON body, in which
    // `openai_fragment` finds no data line.
    body["stream"] = true;
    stream_exchange(ctx, json_post(endpoint, {"Authorization: Bearer " + key}, body), ChatDialect::OpenAiCompatible,
                    openai_fragment);
}

void stream_chat_anthropic(Ctx& ctx, std::string_view model, std::span<const AiMessage> messages, float temperature,
                           std::uint32_t max_tokens) {
    const auto key = require_ai_api_key("anthropic");
    auto body = anthropic_chat_body(model, messages, temperature, max_tokens);
    body["stream"] = true;
    stream_exchange(ctx, json_post(anthropic_endpoint(ctx.settings()), anthropic_headers(key), body),
                    ChatDialect::Anthropic, anthropic_fragment);
}

void stream_chat_gemini(Ctx& ctx, std::string_view model, std::span<const AiMessage> messages, float temperature,
                        std::uint32_t max_tokens) {
    const auto key = require_ai_api_key("gemini");
    // "alt=sse" asks for server-sent events; Gemini otherwise streams a JSON array, whose lines
    // lack the prefix that `gemini_fragment` needs.
    const auto url = gemini_endpoint(ctx.settings(), model, "streamGenerateContent") + "?alt=sse&key=" + key;
    stream_exchange(ctx, json_post(url, {}, gemini_chat_body(messages, temperature, max_tokens)), ChatDialect::Gemini,
                    gemini_fragment);
}

// The local server's road needs no API key, and no token limit is passed to it.
void stream_chat_ollama(Ctx& ctx, std::string_view model, std::span<const AiMessage> messages, float temperature) {
    const auto body = ollama_chat_body(model, messages, temperature, true);
    stream_exchange(ctx, json_post(ollama_endpoint(ctx.settings(), "/api/chat"), {}, body), ChatDialect::Ollama,
                    ollama_fragment);
}

void stream_with_provider(Ctx& ctx, std::string_view provider, std::string_view model,
                          std::span<const AiMessage> messages, float temperature, std::uint32_t max_tokens) {
    const auto dialect = chat_dialect(provider);
    if (!dialect) fail(unknown_provider_text(provider));
    switch (*dialect) {
        case ChatDialect::OpenAiCompatible:
            // The dereference relies on `openai_compatible_endpoint` knowing each provider that
            // `chat_dialect` puts in this group; a new provider must be known to both.
            return stream_chat_openai_compatible(ctx, *openai_compatible_endpoint(ctx.settings(), provider), provider,
                                                 model, messages, temperature, max_tokens);
        case ChatDialect::Anthropic: return stream_chat_anthropic(ctx, model, messages, temperature, max_tokens);
        case ChatDialect::Gemini: return stream_chat_gemini(ctx, model, messages, temperature, max_tokens);
        case ChatDialect::Ollama: return stream_chat_ollama(ctx, model, messages, temperature);
    }
}

// The answer arrives as events; the call answers once it is whole.
Nothing ai_chat_stream(Ctx& ctx, const Caller&, const AiChatRequest& r) {
    // The check comes before the charge, so a refused conversation costs nothing. The page gets
    // the reason twice: as an event and as the call's failure.
    if (auto refusal = ai_charter_check_messages(r.messages)) {
        ctx.emit(kErrorEvent, *refusal);
        fail(*refusal);
    }
    // The charge stands outside the try block: what it throws goes straight to the caller, as
    // there is no exchange to refund yet.
    const auto receipt = charge_ai_gems(ctx, r.token, r.provider, "ai_chat_stream", kAiUseCost);
    try {
        with_ai_charge(ctx, receipt, "ai_chat_stream_refund", [&] {
            stream_with_provider(ctx, r.provider, r.model, r.messages, r.temperature, r.max_tokens);
        });
    } catch (const std::exception& e) {
        // The refund is done; the page hears the failure, then the call ends.
        const std::string text = e.what();
        ctx.emit(kErrorEvent, text);
        fail(text);
    }
    // Reached only when the exchange ended without an exception, so a call never sends both the
    // error event and the done event.
    ctx.emit(kDoneEvent, nullptr);
    return nullptr;
}

}  // namespace

// Works on bytes: in UTF-8 the line feed byte never occurs inside a longer character, so cutting
// there splits none. Fed `data: {"a"` and then `:1}\r\ndata`, it hands over nothing at first, then
// `data: {"a":1}`, and keeps `data` for the next piece.
void StreamLines::feed(std::string_view piece) {
    pending_.append(piece);
    std::size_t start = 0;
    for (auto end = pending_.find('\n', start); end != std::string::npos; end = pending_.find('\n', start)) {
        // The view points into `pending_`, so the handler must not feed this same reader while it
        // runs.
        std::string_view line(pending_.data() + start, end - start);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;
        on_line_(utf8_lossy(line));
    }
    // The handed-over lines are removed in one go after the loop. If the handler throws, this is
    // skipped and they stay in the buffer, so a reader must not be fed again after that.
    pending_.erase(0, start);
}

AiHttpReply read_stream_lines(AiHttpClient& client, AiHttpRequest request, const StreamLines::LineHandler& on_line) {
    StreamLines lines(on_line);
    // This replaces an `on_piece` the caller may have set; `request` is a copy, so the caller's
    // own object stays as it was.
    request.on_piece = [&lines](std::string_view piece) { lines.feed(piece); };
    return client.send(request);
}

const ModuleDescriptor& ai_stream_module() {
    // Both tables are static because the returned reference must stay valid after the call.
    static constexpr CommandBinding kCommands[] = {
        {.name = "ai_chat_stream", .fn = bind<ai_chat_stream>()},
    };
    static const ModuleDescriptor kModule{"ai_stream", kCommands};
    return kModule;
}

}  // namespace qzn

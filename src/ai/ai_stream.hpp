#pragma once
// The streaming chat: the reply relayed to the page piece by piece as the
// provider produces it ("ai-stream-chunk" per text fragment, then
// "ai-stream-done" or "ai-stream-error"), paid like the plain chat. Its line
// reader also serves the local model server's download progress.
#include <functional>
#include <string>
#include <string_view>

#include "ai/ai_http.hpp"
#include "core/module.hpp"

namespace qzn {

// Cuts a reply body into lines as its pieces arrive. The bytes are kept
// until a line feed (0x0A) ends a line, and only then is the whole line
// decoded (a character split across two pieces stays whole); carriage
// returns at the line's end are dropped. An unfinished last line is never
// handed over.
class StreamLines {
public:
    using LineHandler = std::function<void(std::string_view line)>;
    explicit StreamLines(LineHandler on_line) : on_line_(std::move(on_line)) {}

    void feed(std::string_view piece);

private:
    LineHandler on_line_;
    std::string pending_;
};

// `read_stream_lines`: sends `request` with `client`, handing each complete
// line of a successful reply body to `on_line`, and answers the reply (its
// status; the body only when unsuccessful). Throws AiTransportError as
// `AiHttpClient::send` does (a body that broke off after a successful head
// carries that status); an exception of `on_line` ends the reading and comes
// out unchanged.
AiHttpReply read_stream_lines(AiHttpClient& client, AiHttpRequest request, const StreamLines::LineHandler& on_line);

const ModuleDescriptor& ai_stream_module();

}  // namespace qzn

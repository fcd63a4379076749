#pragma once
// What the bridge needs of the back end: somewhere to hand each call it
// carries. The bridge reads, checks and parses the request, hands the call to
// the router, and sends back whatever answer comes, over HTTP or over the
// event socket alike. The application implements the router; the bridge
// knows nothing of commands.
#include <functional>
#include <string>
#include <string_view>

#include "core/args.hpp"

namespace qzn {

// The answer to one call: the serialised JSON of the value (ok) or of the
// error text.
struct CallAnswer {
    bool ok = false;
    std::string body;
    bool not_found = false;  // no command has that name
    // A failure's refusal key (errors.hpp), empty when it has none.
    std::string key = {};
};

// The way back to the caller; called exactly once, on any thread.
using AnswerFn = std::function<void(CallAnswer)>;

class CallRouter {
public:
    virtual ~CallRouter() = default;

    // Hands over one call from the page of window `window` ("main", ...).
    // The name is the caller's text as received and may be anything,
    // including bytes that are not UTF-8. `answer` is called now or later.
    // The bridge calls it from several of its threads at once and hands on
    // the next call of a socket once it returns: it starts the work and
    // returns, it never runs a long one where it was called.
    virtual void route(std::string_view window, std::string name, Payload payload, AnswerFn answer) = 0;
};

}  // namespace qzn

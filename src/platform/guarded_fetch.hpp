#pragma once
// One GET of a user-supplied page behind the outbound address guard: every
// hop (the first request and each redirect) is judged by the guard and then
// connects only to the addresses it judged; redirects are followed by our own
// loop, never by the HTTP client; the body is read up to a cap and the rest
// is left unread.
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/net_guard.hpp"

namespace qzn::platform {

enum class RedirectRule {
    // Stop (the redirect answer becomes the final one) once the visited list
    // holds `redirect_limit` URLs.
    StopAtLimit,
    // Fail the request after `redirect_limit` followed redirects.
    FailPastLimit,
};

struct GuardedFetchOptions {
    std::chrono::milliseconds timeout{8000};  // the whole request, every hop
    std::string user_agent;
    std::string accept;           // empty: the client's "*/*"
    std::string accept_language;  // empty: not sent
    RedirectRule redirect_rule = RedirectRule::StopAtLimit;
    std::size_t redirect_limit = 5;
    std::size_t body_cap = 256 * 1024;
    // When not 0: an answer announcing a longer body (Content-Length) is
    // not read at all and comes back marked `announced_too_large`.
    std::size_t max_announced_length = 0;
};

struct GuardedReply {
    long status = 0;
    std::string final_url;             // the URL of the last response
    std::string body;                  // at most body_cap bytes
    std::string content_type;          // the last response's Content-Type value, empty when none
    bool announced_too_large = false;  // past `max_announced_length`; the body is empty
};

// The request failed before an answer arrived (connection, TLS, time limit,
// a redirect the client cannot follow).
class FetchSendError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The answer began but its body could not be read.
class FetchReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when every byte of a header value is a tab or visible ASCII: a
// Content-Type holding anything else is not taken as given.
bool is_plain_header_value(std::string_view value);

GuardedReply guarded_fetch(const GuardedUrl& first, const HostResolver& resolver, const GuardedFetchOptions& options);

}  // namespace qzn::platform

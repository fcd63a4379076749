#pragma once
// One outbound HTTP(S) GET with a whole-request time-out, for the few small
// look-ups the client makes (breached-password ranges, public address echo).
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qzn::platform {

// The HTTP client itself could not be set up.
class HttpClientError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HttpReply {
    long status = 0;
    std::string body;
};

// The reply, or nothing when the request failed or timed out. Throws
// HttpClientError when no client can be built.
std::optional<HttpReply> http_get(std::string_view url, std::chrono::milliseconds timeout,
                                  std::string_view user_agent = {});

}  // namespace qzn::platform

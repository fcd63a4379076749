#pragma once
// Outbound HTTP(S) GETs with a whole-request time-out, for the few small
// look-ups the client makes (breached-password ranges, public address echo,
// map services): one at a time, or a batch in flight together.
#include <chrono>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// Every address fetched at once over one multi handle, each with its own
// whole-request time-out; the replies come back in the order of `urls`,
// nothing where that request failed or timed out. An empty address is not
// requested and answers nothing. Throws HttpClientError when no client can
// be built.
std::vector<std::optional<HttpReply>> http_get_many(std::span<const std::string> urls,
                                                    std::chrono::milliseconds timeout);

// A query value with every byte outside the unreserved set percent-encoded.
std::string url_encode(std::string_view text);

}  // namespace qzn::platform

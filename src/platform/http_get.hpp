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

// A request that could not be made or answered (curl's own description).
class HttpRequestError : public std::runtime_error {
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

// An application/x-www-form-urlencoded POST of `body` with a whole-request
// time-out. A reply body longer than `max_body` bytes ends the request. Throws
// HttpClientError when no client can be built and HttpRequestError when the
// request fails, times out or the reply is too long.
HttpReply http_post_form(std::string_view url, std::string_view body, std::chrono::milliseconds timeout,
                         std::string_view user_agent, std::size_t max_body);

// A GET like `http_get` whose reply body may not pass `max_body` bytes;
// throws HttpClientError or HttpRequestError as `http_post_form` does.
HttpReply http_get_bounded(std::string_view url, std::chrono::milliseconds timeout, std::string_view user_agent,
                           std::size_t max_body);

// A query value with every byte outside the unreserved set percent-encoded.
std::string url_encode(std::string_view text);

}  // namespace qzn::platform

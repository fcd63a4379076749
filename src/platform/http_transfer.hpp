#pragma once
// The larger HTTP exchanges of the speech features: a POST of a multipart
// form or of a JSON body, and a GET whose body is handed over piece by piece
// as it arrives (a model file of several hundred megabytes is never held in
// memory). Each call builds its own client with one whole-request time-out.
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/http_get.hpp"

namespace qzn::platform {

// The body broke off, or the time-out struck, once the answer had started.
class HttpBodyError : public HttpRequestError {
public:
    using HttpRequestError::HttpRequestError;
};

struct HttpFormPart {
    std::string name;
    std::string data;
    // Set for a file part: the file name and the media type it is sent with.
    std::string file_name = {};
    std::string media_type = {};
};

// Full header lines, such as "Authorization: Bearer ...".
using HttpHeaders = std::span<const std::string>;

// A POST of a multipart form. The reply body may not pass `max_body` bytes.
// Throws HttpClientError when no client can be built and HttpRequestError
// (curl's description) when the request is not sent or not answered.
HttpReply http_post_multipart(std::string_view url, std::span<const HttpFormPart> parts, HttpHeaders headers,
                              std::chrono::milliseconds timeout, std::size_t max_body);

// A POST of `body` as it is, with the given headers (its Content-Type among
// them); throws as http_post_multipart does.
HttpReply http_post_body(std::string_view url, std::string_view body, HttpHeaders headers,
                         std::chrono::milliseconds timeout, std::size_t max_body);

struct HttpDownloadHooks {
    // Called once the final answer's head is in, before any of its body:
    // its status and the announced body length (nothing when none was).
    std::function<void(long status, std::optional<std::uint64_t> length)> on_head;
    // Each piece of the body, in the order received.
    std::function<void(std::string_view piece)> on_piece;
};

// A GET that follows redirects and hands the body over as it arrives. An
// exception thrown by a hook ends the transfer and comes out of this call
// unchanged. Throws HttpClientError when no client can be built,
// HttpRequestError when no answer came, and HttpBodyError when the body
// broke off after the head.
void http_download(std::string_view url, std::chrono::milliseconds timeout, const HttpDownloadHooks& hooks);

// "404 Not Found": the status and its standard reason phrase, or
// "<unknown status code>" in place of the phrase.
std::string status_line(long status);

}  // namespace qzn::platform

#pragma once
// The HTTP client of every AI provider call, local model server call and
// model download: one libcurl handle per client, whose only setting that
// differs from the library's defaults is a whole-request time-out (from the
// start of the request to the end of the reply body). Each call builds a
// new client; nothing is pooled.
//
// Plain HTTP is refused beyond the loopback interface, redirects are not
// followed, and no error text ever holds the request address: the address of
// some services carries the API key in its query.
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qzn {

// The request could not be made or answered (connection refused, name
// resolution, TLS, time-out, a body cut short): the client's description,
// without the address.
// `status` is the reply's status when its head had arrived before the
// failure (a body cut short), else 0.
class AiTransportError : public std::runtime_error {
public:
    explicit AiTransportError(const std::string& what, long status = 0) : std::runtime_error(what), status_(status) {}
    long status() const { return status_; }

private:
    long status_ = 0;
};

struct AiHttpReply {
    long status = 0;
    std::string body;

    bool success() const { return status >= 200 && status <= 299; }
};

// One part of a multipart form (images sent to Stability).
struct AiFormPart {
    std::string name;
    std::string data;
    // Set for a file part.
    std::string file_name = {};
    std::string media_type = {};
};

struct AiHttpRequest {
    std::string method = "POST";  // "GET", "POST" or "DELETE"
    std::string url;
    // Full header lines ("Authorization: Bearer ...").
    std::vector<std::string> headers = {};
    std::string body = {};
    // When not empty the request is a multipart form and `body` is unused.
    std::vector<AiFormPart> form = {};
    // When set, each piece of a successful (2xx) reply body goes here as it
    // arrives instead of into the reply; an exception it throws ends the
    // transfer and comes out of `send` unchanged. An unsuccessful reply's
    // body is always collected whole, for its error text.
    std::function<void(std::string_view piece)> on_piece = {};
};

class AiHttpClient {
public:
    // Throws CommandError with the builder's own text when no client can be
    // built.
    explicit AiHttpClient(std::chrono::seconds timeout);
    ~AiHttpClient();
    AiHttpClient(const AiHttpClient&) = delete;
    AiHttpClient& operator=(const AiHttpClient&) = delete;

    // One request; throws AiTransportError when it cannot be completed.
    AiHttpReply send(const AiHttpRequest& request);

    // Shorthands.
    AiHttpReply get(const std::string& url, std::vector<std::string> headers = {});
    AiHttpReply post_json(const std::string& url, const std::string& body, std::vector<std::string> headers = {});

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    std::chrono::seconds timeout_;
};

// `ai_http_client`: a fresh client with that whole-request time-out.
std::unique_ptr<AiHttpClient> ai_http_client(std::chrono::seconds timeout);

// Whether the address names the loopback interface ("localhost",
// 127.0.0.0/8, [::1]).
bool is_loopback_url(std::string_view url);

}  // namespace qzn

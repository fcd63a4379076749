#include "platform/http_transfer.hpp"

#include <curl/curl.h>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace qzn::platform {
namespace {

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// One request's handle with its error buffer: curl's detailed description
// of a failure ("Failed to connect to ... port ...") rather than the short
// generic one of its code.
struct Request {
    EasyHandle curl{nullptr, curl_easy_cleanup};
    HeaderList headers{nullptr, curl_slist_free_all};
    char error[CURL_ERROR_SIZE] = {};

    Request(std::string_view url, HttpHeaders extra, std::chrono::milliseconds timeout) {
        static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (init != CURLE_OK) throw HttpClientError(curl_easy_strerror(init));
        curl.reset(curl_easy_init());
        if (!curl) throw HttpClientError("curl_easy_init a échoué");
        const std::string address(url);
        curl_easy_setopt(curl.get(), CURLOPT_URL, address.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
        curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
        // A large upload goes at once rather than after a second's wait for
        // a "100 Continue" that many servers never send.
        add_header("Expect:");
        for (const auto& line : extra) add_header(line);
        curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    }

    void add_header(const std::string& line) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (!grown) throw HttpClientError("curl_slist_append a échoué");
        (void)headers.release();
        headers.reset(grown);
    }

    std::string describe(CURLcode rc) const { return error[0] != '\0' ? error : curl_easy_strerror(rc); }

    long status() const {
        long code = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &code);
        return code;
    }
};

struct BoundedReplyBody {
    std::string body;
    std::size_t limit = 0;
    bool overflow = false;
};

size_t collect_bounded(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BoundedReplyBody*>(user);
    if (sink->body.size() + size * count > sink->limit) {
        sink->overflow = true;
        return 0;
    }
    sink->body.append(data, size * count);
    return size * count;
}

HttpReply perform_collecting(Request& request, std::size_t max_body) {
    BoundedReplyBody sink;
    sink.limit = max_body;
    curl_easy_setopt(request.curl.get(), CURLOPT_WRITEFUNCTION, collect_bounded);
    curl_easy_setopt(request.curl.get(), CURLOPT_WRITEDATA, &sink);
    const CURLcode rc = curl_easy_perform(request.curl.get());
    if (sink.overflow) throw HttpRequestError("réponse trop longue");
    if (rc != CURLE_OK) throw HttpRequestError(request.describe(rc));
    return HttpReply{request.status(), std::move(sink.body)};
}

// What the streamed GET keeps between curl's calls: the hooks, whether the
// head was handed over, and the first exception a hook threw (it may not
// cross curl's C frames, so it waits here until the transfer returns).
struct Download {
    Request* request;
    const HttpDownloadHooks* hooks;
    bool started = false;
    std::exception_ptr failure{};

    void start() {
        started = true;
        curl_off_t length = -1;
        curl_easy_getinfo(request->curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        hooks->on_head(request->status(),
                       length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt);
    }
};

size_t hand_over(char* data, size_t size, size_t count, void* user) {
    auto* download = static_cast<Download*>(user);
    try {
        if (!download->started) download->start();
        download->hooks->on_piece(std::string_view(data, size * count));
    } catch (...) {
        download->failure = std::current_exception();
        return 0;
    }
    return size * count;
}

}  // namespace

HttpReply http_post_multipart(std::string_view url, std::span<const HttpFormPart> parts, HttpHeaders headers,
                              std::chrono::milliseconds timeout, std::size_t max_body) {
    Request request(url, headers, timeout);
    std::unique_ptr<curl_mime, decltype(&curl_mime_free)> form(curl_mime_init(request.curl.get()), curl_mime_free);
    if (!form) throw HttpClientError("curl_mime_init a échoué");
    for (const auto& part : parts) {
        curl_mimepart* field = curl_mime_addpart(form.get());
        if (!field) throw HttpClientError("curl_mime_addpart a échoué");
        curl_mime_name(field, part.name.c_str());
        curl_mime_data(field, part.data.data(), part.data.size());
        if (!part.file_name.empty()) curl_mime_filename(field, part.file_name.c_str());
        if (!part.media_type.empty()) curl_mime_type(field, part.media_type.c_str());
    }
    curl_easy_setopt(request.curl.get(), CURLOPT_MIMEPOST, form.get());
    return perform_collecting(request, max_body);
}

HttpReply http_post_body(std::string_view url, std::string_view body, HttpHeaders headers,
                         std::chrono::milliseconds timeout, std::size_t max_body) {
    Request request(url, headers, timeout);
    curl_easy_setopt(request.curl.get(), CURLOPT_POST, 1L);
    curl_easy_setopt(request.curl.get(), CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(request.curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    return perform_collecting(request, max_body);
}

void http_download(std::string_view url, std::chrono::milliseconds timeout, const HttpDownloadHooks& hooks) {
    Request request(url, {}, timeout);
    Download download{&request, &hooks};
    curl_easy_setopt(request.curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(request.curl.get(), CURLOPT_WRITEFUNCTION, hand_over);
    curl_easy_setopt(request.curl.get(), CURLOPT_WRITEDATA, &download);
    const CURLcode rc = curl_easy_perform(request.curl.get());
    if (download.failure) std::rethrow_exception(download.failure);
    if (rc != CURLE_OK) {
        if (download.started) throw HttpBodyError(request.describe(rc));
        throw HttpRequestError(request.describe(rc));
    }
    // An answer without a body still has its head handed over.
    if (!download.started) download.start();
}

std::string status_line(long status) {
    static constexpr std::pair<long, std::string_view> kPhrases[] = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {102, "Processing"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {207, "Multi-Status"},
        {208, "Already Reported"},
        {226, "IM Used"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
    };
    for (const auto& [code, phrase] : kPhrases) {
        if (code == status) return std::to_string(status) + " " + std::string(phrase);
    }
    return std::to_string(status) + " <unknown status code>";
}

}  // namespace qzn::platform

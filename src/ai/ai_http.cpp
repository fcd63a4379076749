/*
 * Sends provider requests over one reusable libcurl handle per client. The GET and JSON helpers
 * only fill a request and pass it to send, which checks the address, sets the options afresh, runs
 * the transfer and returns status and body. An HTTP error status is a normal reply; exceptions are
 * for refused addresses, failed transfers and errors thrown by the caller's piece hook. Since a
 * transfer uses the shared handle throughout, one client must not send from two threads at once.
 */
#include "ai/ai_http.hpp"

#include <curl/curl.h>

#include <cctype>
#include <exception>
#include <utility>

#include "core/errors.hpp"

namespace qzn {

namespace {

using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;
using MimeForm = std::unique_ptr<curl_mime, decltype(&curl_mime_free)>;

// A body larger than this is no provider's answer; the transfer stops.
constexpr std::size_t kMaxCollectedBody = 256 * 1024 * 1024;

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The scheme and host of an address ("http", "127.0.0.1").
std::pair<std::string, std::string> scheme_and_host(std::string_view url) {
    const auto colon = url.find("://");
    if (colon == std::string_view::npos) return {"", ""};
    const auto scheme = lower_ascii(url.substr(0, colon));
    auto rest = url.substr(colon + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // Cuts off user information, so that "localhost@other" is judged by the host "other" and not
    // by the name before it.
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    std::string host;
    if (!rest.empty() && rest.front() == '[') {
        // Keeps the brackets, since an IPv6 address has colons of its own: "[::1]:8080" gives
        // "[::1]". Without a closing bracket, npos + 1 wraps to 0 and the host is empty, which
        // does not count as loopback.
        host = std::string(rest.substr(0, rest.find(']') + 1));
    } else {
        host = std::string(rest.substr(0, rest.find(':')));
    }
    return {scheme, lower_ascii(host)};
}

// The error text with every copy of the address and of its query removed.
std::string without_address(std::string text, const std::string& url) {
    const auto scrub = [&text](const std::string& part) {
        // An empty part would be found at every position and erase nothing, so the loop would
        // never end.
        if (part.empty()) return;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
    };
    // The whole address goes first: it contains the query, and with that cut out it would no
    // longer be found.
    scrub(url);
    if (const auto q = url.find('?'); q != std::string::npos) scrub(url.substr(q + 1));
    return text;
}

}  // namespace

struct AiHttpClient::Handle {
    CURL* curl = nullptr;
    ~Handle() {
        if (curl) curl_easy_cleanup(curl);
    }
};

namespace {

struct Transfer {
    CURL* curl = nullptr;
    const AiHttpRequest* request = nullptr;
    std::string body;
    std::exception_ptr hook_error;
    bool too_long = false;
};

// libcurl calls this for each received chunk. A result other than the chunk's size aborts the
// transfer, which is how both failures below stop it; the reason is kept in the Transfer for send.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    // Only a successful answer is streamed to the hook. An error status is collected even when a
    // hook is set, so the caller can read the provider's message in the reply body.
    if (t->request->on_piece && status >= 200 && status <= 299) {
        try {
            t->request->on_piece(std::string_view(data, n));
        } catch (...) {
            // An exception must not pass through libcurl's C frames, so it is held here and
            // rethrown once the transfer has returned.
            t->hook_error = std::current_exception();
            return 0;
        }
        return n;
    }
    if (t->body.size() + n > kMaxCollectedBody) {
        t->too_long = true;
        return 0;
    }
    t->body.append(data, n);
    return n;
}

}  // namespace

AiHttpClient::AiHttpClient(std::chrono::seconds timeout) : handle_(std::make_unique<Handle>()), timeout_(timeout) {
    // The static runs the global initialization once per process, before the first handle, and
    // keeps its result, so after a failure later clients fail too.
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (init != CURLE_OK) fail("{}", curl_easy_strerror(init));
    handle_->curl = curl_easy_init();
    if (!handle_->curl) fail("curl_easy_init a échoué");
}

// Defined here because unique_ptr needs the complete Handle type to delete it.
AiHttpClient::~AiHttpClient() = default;

AiHttpReply AiHttpClient::send(const AiHttpRequest& request) {
    const auto [scheme, host] = scheme_and_host(request.url);
    // libcurl does not follow redirects unless told to, and send leaves that off, so this one
    // check covers the address contacted; a 3xx answer comes back as a plain reply.
    if (scheme != "https" && !(scheme == "http" && is_loopback_url(request.url))) {
        throw AiTransportError("adresse refusée : HTTPS obligatoire hors de cette machine");
    }
    CURL* c = handle_->curl;
    // Clears the previous request's options, among them pointers to locals of that call, but keeps
    // open connections for reuse.
    curl_easy_reset(c);
    char error[CURL_ERROR_SIZE] = {};
    HeaderList headers{nullptr, curl_slist_free_all};
    const auto add_header = [&headers](const std::string& line) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        // On failure the old list is untouched and still owned by headers. On success the result
        // includes the old nodes, so ownership is released before the reset, which would otherwise
        // free them.
        if (!grown) fail("curl_slist_append a échoué");
        (void)headers.release();
        headers.reset(grown);
    };
    // A large upload goes at once rather than after a wait for a
    // "100 Continue" that many servers never send.
    add_header("Expect:");
    for (const auto& line : request.headers) add_header(line);
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    // Limits the whole transfer, body included: 30 seconds become 30000, and 0 would mean no
    // limit.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count() * 1000));
    // Keeps libcurl from using signals for timeouts, which does not go with several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    MimeForm form{nullptr, curl_mime_free};
    // A form takes precedence over method and body. With no form and neither POST nor DELETE,
    // libcurl's default after the reset applies, a GET.
    if (!request.form.empty()) {
        form.reset(curl_mime_init(c));
        if (!form) fail("curl_mime_init a échoué");
        for (const auto& part : request.form) {
            curl_mimepart* p = curl_mime_addpart(form.get());
            curl_mime_name(p, part.name.c_str());
            curl_mime_data(p, part.data.data(), part.data.size());
            if (!part.file_name.empty()) curl_mime_filename(p, part.file_name.c_str());
            if (!part.media_type.empty()) curl_mime_type(p, part.media_type.c_str());
        }
        curl_easy_setopt(c, CURLOPT_MIMEPOST, form.get());
    } else if (request.method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // The explicit size lets the body contain zero bytes. libcurl does not copy it, so the
        // request has to outlive the transfer.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    } else if (request.method == "DELETE") {
        // Setting post fields would turn the request into a POST; the custom verb keeps it a
        // DELETE with a body.
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "DELETE");
        if (!request.body.empty()) {
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        }
    }
    Transfer transfer{c, &request, {}, nullptr, false};
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    const CURLcode rc = curl_easy_perform(c);
    // The callback's own reasons are checked before rc, which for both would only report a generic
    // write error.
    if (transfer.hook_error) std::rethrow_exception(transfer.hook_error);
    if (transfer.too_long) throw AiTransportError("réponse trop longue");
    if (rc != CURLE_OK) {
        const std::string detail = error[0] != '\0' ? error : curl_easy_strerror(rc);
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        // The status is 0 when no response line arrived, and the received code when the transfer
        // broke later.
        throw AiTransportError(without_address(detail, request.url), status);
    }
    AiHttpReply reply;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.body = std::move(transfer.body);
    return reply;
}

AiHttpReply AiHttpClient::get(const std::string& url, std::vector<std::string> headers) {
    return send(AiHttpRequest{"GET", url, std::move(headers)});
}

AiHttpReply AiHttpClient::post_json(const std::string& url, const std::string& body, std::vector<std::string> headers) {
    // Without this header libcurl would label the body as a URL-encoded form.
    headers.insert(headers.begin(), "Content-Type: application/json");
    return send(AiHttpRequest{"POST", url, std::move(headers), body});
}

std::unique_ptr<AiHttpClient> ai_http_client(std::chrono::seconds timeout) {
    return std::make_unique<AiHttpClient>(timeout);
}

bool is_loopback_url(std::string_view url) {
    const auto host = scheme_and_host(url).second;
    if (host == "localhost" || host == "[::1]") return true;
    // The prefix alone would also accept a host name such as "127.example"; requiring digits and
    // dots throughout leaves only numeric forms.
    return host.rfind("127.", 0) == 0 && host.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace qzn

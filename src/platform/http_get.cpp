/*
 * Makes small HTTP(S) requests with libcurl, singly or as a batch. Every request goes through
 * `prepare` for its shared options; the bounded variants then swap in a size-limited collector
 * through `perform_bounded`, and `http_get_many` drives its handles together on one multi handle.
 * A failed transfer is an empty result from `http_get` and `http_get_many` but an exception from
 * the bounded calls. An HTTP error status is no failure, and redirects are not followed, so a 404
 * or a 301 comes back as a normal reply.
 */
#include "platform/http_get.hpp"

#include <curl/curl.h>

#include <memory>
#include <vector>

namespace qzn::platform {
namespace {

size_t append_body(char* data, size_t size, size_t count, void* user) {
    // curl treats a return other than the byte count it passed as a write error and ends the
    // transfer.
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void global_init_once() {
    // The static runs the set-up once, even with several threads arriving together. A failing code
    // is kept too, so later calls throw as well.
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) throw HttpClientError(curl_easy_strerror(rc));
}

// The options every request shares: the address, the time-out, signals off,
// plain HTTP(S) only, and the body collected into `body`.
void prepare(CURL* curl, const std::string& address, std::chrono::milliseconds timeout, std::string* body) {
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    // curl takes 0 as no limit, so a caller wanting a bound must pass at least 1 ms.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    // Keeps curl from using signals for its time-outs, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
    // curl stores only this pointer, so the string must stay in place until the transfer ends.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, body);
}

// A body collected up to a limit; the transfer stops once it would pass it.
struct BoundedBody {
    std::string* body;
    std::size_t limit;
};

size_t append_bounded(char* data, size_t size, size_t count, void* user) {
    auto* target = static_cast<BoundedBody*>(user);
    // An oversized chunk is refused whole: with a limit of 10 and 8 bytes held, 2 more fit
    // exactly, while 3 return 0 and end the transfer.
    if (target->body->size() + size * count > target->limit) return 0;
    target->body->append(data, size * count);
    return size * count;
}

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

}  // namespace

std::optional<HttpReply> http_get(std::string_view url, std::chrono::milliseconds timeout,
                                  std::string_view user_agent) {
    global_init_once();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw HttpClientError("curl_easy_init a échoué");
    // A string_view need not end in a null byte, which curl's C strings require.
    const std::string address(url);
    const std::string agent(user_agent);
    HttpReply reply;
    prepare(curl.get(), address, timeout, &reply.body);
    if (!agent.empty()) curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, agent.c_str());
    // Whatever part of the body had arrived is dropped with `reply`.
    if (curl_easy_perform(curl.get()) != CURLE_OK) return std::nullopt;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

namespace {

// Runs one request whose options are set, with the bounded body collector.
HttpReply perform_bounded(CURL* curl, const std::string& agent, std::size_t max_body) {
    HttpReply reply;
    BoundedBody sink{&reply.body, max_body};
    // Replaces the collector set by `prepare`, so this must run after it. The handle is left
    // pointing at the local `sink` and must not run another transfer without a new target.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_bounded);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    if (!agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    const CURLcode rc = curl_easy_perform(curl);
    // `append_bounded` refusing a chunk is the source of this code, hence the message about
    // length.
    if (rc == CURLE_WRITE_ERROR) throw HttpRequestError("réponse trop longue");
    if (rc != CURLE_OK) throw HttpRequestError(curl_easy_strerror(rc));
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

EasyHandle new_handle() {
    global_init_once();
    EasyHandle curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw HttpClientError("curl_easy_init a échoué");
    return curl;
}

}  // namespace

HttpReply http_post_form(std::string_view url, std::string_view body, std::chrono::milliseconds timeout,
                         std::string_view user_agent, std::size_t max_body) {
    auto curl = new_handle();
    const std::string address(url);
    const std::string payload(body);
    // Fills the parameter `prepare` expects; `perform_bounded` redirects the data before anything
    // is received.
    std::string ignored;
    prepare(curl.get(), address, timeout, &ignored);
    curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
    // curl does not copy the payload, so it has to live until the request is done. The explicit
    // size lets it contain null bytes. The text is sent as given, so the caller encodes its values
    // beforehand.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
    return perform_bounded(curl.get(), std::string(user_agent), max_body);
}

HttpReply http_get_bounded(std::string_view url, std::chrono::milliseconds timeout, std::string_view user_agent,
                           std::size_t max_body) {
    auto curl = new_handle();
    const std::string address(url);
    std::string ignored;
    prepare(curl.get(), address, timeout, &ignored);
    return perform_bounded(curl.get(), std::string(user_agent), max_body);
}

std::vector<std::optional<HttpReply>> http_get_many(std::span<const std::string> urls,
                                                    std::chrono::milliseconds timeout) {
    global_init_once();
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), curl_multi_cleanup);
    if (!multi) throw HttpClientError("curl_multi_init a échoué");
    // Sized once and never grown, because curl holds pointers to the bodies inside.
    std::vector<HttpReply> replies(urls.size());
    std::vector<EasyHandle> handles;
    handles.reserve(urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i) {
        // An empty address still gets a null slot, so index i means the same request in `urls`,
        // `handles` and `replies`.
        handles.emplace_back(nullptr, curl_easy_cleanup);
        if (urls[i].empty()) continue;
        handles[i].reset(curl_easy_init());
        if (!handles[i]) throw HttpClientError("curl_easy_init a échoué");
        prepare(handles[i].get(), urls[i], timeout, &replies[i].body);
        // Requests finish in no fixed order; the index travels as the handle's private pointer and
        // is read back on completion.
        curl_easy_setopt(handles[i].get(), CURLOPT_PRIVATE, reinterpret_cast<char*>(i));
        curl_multi_add_handle(multi.get(), handles[i].get());
    }
    std::vector<bool> done(urls.size(), false);
    int running = 0;
    do {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
        int queued = 0;
        // Drained after each perform and before `running` is tested, so the last completions are
        // not lost when it reaches 0.
        while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            char* tag = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &tag);
            const auto index = reinterpret_cast<std::size_t>(tag);
            if (msg->data.result == CURLE_OK) {
                curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &replies[index].status);
                done[index] = true;
            }
        }
        // Each request carries its own time-out, so this wait always ends.
        if (running > 0 && curl_multi_poll(multi.get(), nullptr, 0, 200, nullptr) != CURLM_OK) break;
    } while (running > 0);
    std::vector<std::optional<HttpReply>> out(urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i) {
        // Handles are detached from the multi handle before either is freed. Requests that failed
        // or were cut off by an early break have `done` false and stay empty.
        if (handles[i]) curl_multi_remove_handle(multi.get(), handles[i].get());
        if (done[i]) out[i] = std::move(replies[i]);
    }
    return out;
}

std::string url_encode(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Unsigned, so bytes above 0x7F give a valid index into `kHex`: 0xC3 splits into 12 and 3 and
    // becomes %C3. A space becomes %20, not a plus sign.
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '_' || c == '.' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

}  // namespace qzn::platform

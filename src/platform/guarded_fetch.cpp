/*
 * Fetches one page over HTTP(S) with libcurl, one request per hop. `guarded_fetch` owns the
 * redirect loop: it sends the current URL through `send_hop`, then returns the answer or judges
 * its redirect target and goes round again, under one deadline for the whole chain. `send_hop`
 * pins the host to its judged addresses twice, in curl's name table and in the `ConnectGate`
 * consulted when a socket opens. `first` must arrive already judged, since the loop checks
 * redirect targets only.
 */
#include "platform/guarded_fetch.hpp"

#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <fmt/format.h>

namespace qzn::platform {

namespace {

// The body never outgrows `cap`, which keeps the subtraction in `write_body` from wrapping.
// `capped` lets `send_hop` tell a stop at the cap from a real write failure.
struct Sink {
    std::string body;
    std::size_t cap = 0;
    bool capped = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t bytes = size * count;
    const std::size_t room = sink->cap - sink->body.size();
    if (bytes >= room) {
        // With a cap of 10, 8 bytes held and a chunk of 5, room is 2: two bytes are kept and 2 is
        // returned, which curl reports as a write error. A chunk of exactly 2 is accepted whole.
        sink->body.append(data, room);
        sink->capped = true;
        // Returning short ends the transfer: the rest is never read.
        return room == bytes ? bytes : room;
    }
    sink->body.append(data, bytes);
    return bytes;
}

// The addresses one hop may connect to. Every socket the client opens is
// checked against them, so a name the client would resolve on its own never
// leads anywhere the guard did not judge.
struct ConnectGate {
    std::vector<IpAddress> allowed;
};

// A refusal makes that connection attempt fail. The port is not compared, and an empty gate
// refuses everything.
curl_socket_t open_vetted_socket(void* user, curlsocktype, curl_sockaddr* address) {
    const auto* gate = static_cast<const ConnectGate*>(user);
    IpAddress ip;
    if (address->family == AF_INET) {
        const auto* sin = reinterpret_cast<const sockaddr_in*>(&address->addr);
        std::memcpy(ip.bytes.data(), &sin->sin_addr, 4);
    } else if (address->family == AF_INET6) {
        ip.v6 = true;
        const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(&address->addr);
        std::memcpy(ip.bytes.data(), &sin6->sin6_addr, 16);
    } else {
        return CURL_SOCKET_BAD;
    }
    if (std::find(gate->allowed.begin(), gate->allowed.end(), ip) == gate->allowed.end()) return CURL_SOCKET_BAD;
    return ::socket(address->family, address->socktype, address->protocol);
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using SlistPtr = std::unique_ptr<curl_slist, ListDeleter>;

void append(SlistPtr& list, const std::string& line) {
    // Released first because appending to a non-empty list returns the same head, which a plain
    // reset would free.
    list.reset(curl_slist_append(list.release(), line.c_str()));
}

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Hop {
    long status = 0;
    std::string location;  // absolute, as the client resolved it
    std::string content_type;
    bool too_large = false;
};

// One request to one judged URL, pinned to its judged addresses.
Hop send_hop(const GuardedUrl& target, const HostResolver& resolver, const GuardedFetchOptions& options,
             std::chrono::steady_clock::time_point deadline, Sink& sink) {
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) throw FetchSendError("client HTTP indisponible");
    CURL* c = curl.get();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // With 8000 ms in all and 5000 spent on earlier hops, this one gets 3000. Zero must stop here,
    // because curl reads a time-out of 0 as no limit.
    if (left.count() <= 0) throw FetchSendError("délai dépassé");
    SlistPtr resolve;
    ConnectGate gate;
    // A host written as an IP address becomes the one address allowed. Any other host without
    // judged addresses leaves the gate empty, so no socket opens.
    if (target.addresses.empty()) {
        if (auto literal = parse_ip_literal(target.url.host)) gate.allowed.push_back(*literal);
    }
    for (const auto& judged : target.addresses) gate.allowed.push_back(resolver.connect_address(judged));
    if (!target.addresses.empty()) {
        // Builds curl's `host:port:address,address` entry, IPv6 in square brackets. It must use
        // the same `connect_address` results as the gate, or the gate would refuse the socket. The
        // URL keeps its host name, so TLS checks and the Host header still see it.
        std::string line = fmt::format("{}:{}:", target.url.host, target.url.port());
        for (std::size_t i = 0; i < target.addresses.size(); ++i) {
            const auto address = resolver.connect_address(target.addresses[i]);
            if (i) line += ',';
            line += address.v6 ? "[" + address.text() + "]" : address.text();
        }
        append(resolve, line);
    }
    SlistPtr headers;
    if (!options.accept.empty()) append(headers, "Accept: " + options.accept);
    if (!options.accept_language.empty()) append(headers, "Accept-Language: " + options.accept_language);
    curl_easy_setopt(c, CURLOPT_URL, target.url.serialised.c_str());
    // curl does not copy either list, so both must outlive the transfer.
    curl_easy_setopt(c, CURLOPT_RESOLVE, resolve.get());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_USERAGENT, options.user_agent.c_str());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A proxy from the environment would connect on our behalf, past the pin.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, open_vetted_socket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &gate);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    if (options.max_announced_length > 0) {
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_announced_length));
    }
    const CURLcode rc = curl_easy_perform(c);
    Hop hop;
    // Read before `rc` is judged, since status 0 means no response arrived: a time-out while
    // connecting gives `FetchSendError`, one midway through a 200 body gives `FetchReadError`.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &hop.status);
    hop.too_large = rc == CURLE_FILESIZE_EXCEEDED;
    if (rc != CURLE_OK && !hop.too_large && !(rc == CURLE_WRITE_ERROR && sink.capped)) {
        if (hop.status == 0) throw FetchSendError(curl_easy_strerror(rc));
        throw FetchReadError(curl_easy_strerror(rc));
    }
    char* location = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) hop.location = location;
    char* content_type = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type) {
        hop.content_type = content_type;
    }
    return hop;
}

}  // namespace

bool is_plain_header_value(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        // Plain char may be signed, which would make 0xE9 negative. Space passes, DEL (0x7F) does
        // not, and an empty value counts as plain.
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
    });
}

GuardedReply guarded_fetch(const GuardedUrl& first, const HostResolver& resolver, const GuardedFetchOptions& options) {
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    GuardedUrl current = first;
    // `visited` counts the first URL, `followed` does not. With a limit of 5, StopAtLimit follows
    // four redirects and returns the fifth redirect answer, while FailPastLimit follows five and
    // throws on the sixth.
    std::size_t visited = 1;
    std::size_t followed = 0;
    while (true) {
        // A new sink for each hop, so a redirect's own body neither uses up the cap nor leaks into
        // the final one.
        Sink sink;
        sink.cap = options.body_cap;
        const auto hop = send_hop(current, resolver, options, deadline, sink);
        GuardedReply reply{hop.status, current.url.serialised, std::move(sink.body), hop.content_type, hop.too_large};
        if (hop.too_large) return reply;
        if (!is_redirect(hop.status) || hop.location.empty()) return reply;
        if (options.redirect_rule == RedirectRule::StopAtLimit && visited >= options.redirect_limit) return reply;
        if (options.redirect_rule == RedirectRule::FailPastLimit && followed >= options.redirect_limit) {
            throw FetchSendError(fmt::format("plus de {} redirections", options.redirect_limit));
        }
        ParsedUrl target;
        try {
            target = parse_url(hop.location);
        } catch (const UrlError& e) {
            throw FetchSendError(fmt::format("redirection invalide : {}", e.what()));
        }
        if (target.scheme != "http" && target.scheme != "https") {
            throw FetchSendError(fmt::format("redirection vers un protocole non pris en charge : {}", target.scheme));
        }
        // A refused target raises no error: the redirect answer itself becomes the final reply. An
        // accepted one brings the addresses the next hop is pinned to.
        auto next = check_public_host(target, resolver);
        if (!next) return reply;
        current = std::move(*next);
        ++visited;
        ++followed;
    }
}

}  // namespace qzn::platform

#include "platform/net_guard.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <idn2.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <variant>

#include <fmt/format.h>

#include "core/errors.hpp"
#include "core/text.hpp"

namespace qzn::platform {

namespace {

constexpr std::string_view kInternalLiteral = "Adresse réseau interne interdite (SSRF bloqué)";
constexpr std::string_view kResolvesInternal = "Hôte résout vers une adresse interne (SSRF bloqué)";

struct UrlHandle {
    CURLU* h = curl_url();
    ~UrlHandle() { curl_url_cleanup(h); }
    UrlHandle() = default;
    UrlHandle(const UrlHandle&) = delete;
    UrlHandle& operator=(const UrlHandle&) = delete;

    std::optional<std::string> get(CURLUPart part, unsigned flags = 0) const {
        char* text = nullptr;
        if (curl_url_get(h, part, &text, flags) != CURLUE_OK || !text) return std::nullopt;
        std::string out(text);
        curl_free(text);
        return out;
    }
    void set(CURLUPart part, const char* value, unsigned flags = 0) {
        if (const auto rc = curl_url_set(h, part, value, flags); rc != CURLUE_OK) throw UrlError(curl_url_strerror(rc));
    }
};

bool in_v4(const std::array<std::uint8_t, 16>& b, std::uint32_t network, int prefix) {
    const std::uint32_t value =
        (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
    const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
    return (value & mask) == (network & mask);
}

constexpr std::uint32_t v4net(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

bool is_internal_v4(const std::array<std::uint8_t, 16>& b) {
    static constexpr std::pair<std::uint32_t, int> kRanges[] = {
        {v4net(0, 0, 0, 0), 8},     {v4net(10, 0, 0, 0), 8},      {v4net(100, 64, 0, 0), 10},
        {v4net(127, 0, 0, 0), 8},   {v4net(169, 254, 0, 0), 16},  {v4net(172, 16, 0, 0), 12},
        {v4net(192, 0, 0, 0), 24},  {v4net(192, 0, 2, 0), 24},    {v4net(192, 168, 0, 0), 16},
        {v4net(198, 18, 0, 0), 15}, {v4net(198, 51, 100, 0), 24}, {v4net(203, 0, 113, 0), 24},
        {v4net(224, 0, 0, 0), 4},   {v4net(240, 0, 0, 0), 4},
    };
    for (const auto& [network, prefix] : kRanges) {
        if (in_v4(b, network, prefix)) return true;
    }
    return false;
}

// The IPv4 address an IPv6 form carries, when it carries one.
std::optional<std::array<std::uint8_t, 16>> embedded_v4(const std::array<std::uint8_t, 16>& b) {
    const auto tail = [&](int from) {
        std::array<std::uint8_t, 16> out{};
        for (int i = 0; i < 4; ++i) out[i] = b[from + i];
        return out;
    };
    const auto zeros = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            if (b[i] != 0) return false;
        }
        return true;
    };
    if (zeros(0, 10) && b[10] == 0xff && b[11] == 0xff) return tail(12);  // ::ffff:a.b.c.d
    if (zeros(0, 12)) return tail(12);                                    // ::a.b.c.d (and :: and ::1)
    if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xff && b[3] == 0x9b && zeros(4, 12)) return tail(12);  // 64:ff9b::/96
    if (b[0] == 0x20 && b[1] == 0x02) return tail(2);                                                   // 2002::/16
    return std::nullopt;
}

// A number of the WHATWG IPv4 parser: decimal, 0x hexadecimal or 0 octal.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        radix = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        radix = 8;
        part.remove_prefix(1);
    }
    if (part.empty()) return 0;
    std::uint64_t value = 0;
    for (const char c : part) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0 || digit >= radix) return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFull * 256) return std::nullopt;
    }
    return value;
}

std::vector<std::string_view> host_labels(std::string_view host) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto dot = host.find('.', start);
        parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    return parts;
}

bool ends_in_number(std::string_view host) {
    const auto last = host_labels(host).back();
    if (last.empty()) return false;
    if (std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
    if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
        return std::all_of(last.begin() + 2, last.end(),
                           [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    }
    return false;
}

std::optional<std::string> parse_whatwg_ipv4(std::string_view host) {
    const auto parts = host_labels(host);
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        auto n = ipv4_number(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    const auto limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return std::nullopt;
    std::uint64_t value = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) value += numbers[i] << (8 * (3 - i));
    return fmt::format("{}.{}.{}.{}", (value >> 24) & 0xFF, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

bool is_forbidden_domain_byte(unsigned char c) {
    if (c <= 0x20 || c == 0x7F) return true;
    return std::string_view("#/:<>?@[\\]^|%").find(static_cast<char>(c)) != std::string_view::npos;
}

// The host step of the URL Standard for a host that is not an IPv6 literal.
std::string normalise_host(std::string_view host) {
    std::string ascii;
    const bool all_ascii =
        std::all_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (all_ascii) {
        ascii = to_lower_ascii(host);
    } else {
        char* converted = nullptr;
        const std::string owned(host);
        const int rc = idn2_to_ascii_8z(owned.c_str(), &converted, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
        if (rc != IDN2_OK || !converted)
            throw UrlError(fmt::format("nom d'hôte international invalide ({})", idn2_strerror(rc)));
        ascii = to_lower_ascii(converted);
        idn2_free(converted);
    }
    if (ascii.empty()) throw UrlError("nom d'hôte vide");
    for (const char c : ascii) {
        if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) throw UrlError("nom d'hôte invalide");
    }
    if (ends_in_number(ascii)) {
        auto v4 = parse_whatwg_ipv4(ascii);
        if (!v4) throw UrlError("adresse IPv4 invalide");
        return *v4;
    }
    return ascii;
}

ParsedUrl finish(UrlHandle& handle) {
    ParsedUrl out;
    out.scheme = to_lower_ascii(handle.get(CURLUPART_SCHEME).value_or(""));
    auto host = handle.get(CURLUPART_HOST, CURLU_URLDECODE).value_or("");
    const bool special = out.scheme == "http" || out.scheme == "https";
    if (special && !host.empty() && host.front() != '[') {
        host = normalise_host(host);
        handle.set(CURLUPART_HOST, host.c_str());
    }
    out.host = to_lower_ascii(host);
    if (auto port = handle.get(CURLUPART_PORT)) {
        const auto value = parse_decimal_i64(*port);
        const int default_port = out.scheme == "https" ? 443 : 80;
        if (value && special && *value == default_port) {
            handle.set(CURLUPART_PORT, nullptr);
        } else if (value) {
            out.explicit_port = static_cast<int>(*value);
        }
    }
    out.serialised = handle.get(CURLUPART_URL).value_or("");
    return out;
}

std::mutex& map_mutex() {
    static std::mutex m;
    return m;
}

// How many times the host map answered each name in this process.
std::map<std::string, std::size_t>& map_lookups() {
    static std::map<std::string, std::size_t> counts;
    return counts;
}

}  // namespace

IpAddress IpAddress::v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    IpAddress out;
    out.bytes = {a, b, c, d};
    return out;
}

std::string IpAddress::text() const {
    char buffer[INET6_ADDRSTRLEN] = {};
    inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), buffer, sizeof buffer);
    return buffer;
}

std::optional<IpAddress> parse_ip_literal(std::string_view text) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    const std::string owned(text);
    IpAddress out;
    if (inet_pton(AF_INET, owned.c_str(), out.bytes.data()) == 1) return out;
    out.v6 = true;
    if (inet_pton(AF_INET6, owned.c_str(), out.bytes.data()) == 1) return out;
    return std::nullopt;
}

bool is_internal_address(const IpAddress& address) {
    if (!address.v6) return is_internal_v4(address.bytes);
    const auto& b = address.bytes;
    if (auto v4 = embedded_v4(b)) return is_internal_v4(*v4);
    if ((b[0] & 0xFE) == 0xFC) return true;                  // fc00::/7 unique local
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;  // fe80::/10 link-local
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return true;  // fec0::/10 site-local
    if (b[0] == 0xFF) return true;                           // multicast
    return false;
}

int ParsedUrl::port() const {
    if (explicit_port) return *explicit_port;
    return scheme == "https" ? 443 : 80;
}

ParsedUrl parse_url(std::string_view text) {
    UrlHandle handle;
    handle.set(CURLUPART_URL, std::string(text).c_str(), CURLU_NON_SUPPORT_SCHEME);
    return finish(handle);
}

ParsedUrl resolve_url(std::string_view base, std::string_view reference) {
    UrlHandle handle;
    handle.set(CURLUPART_URL, std::string(base).c_str(), CURLU_NON_SUPPORT_SCHEME);
    handle.set(CURLUPART_URL, std::string(reference).c_str(), CURLU_NON_SUPPORT_SCHEME);
    return finish(handle);
}

HostResolver::HostResolver(std::string_view host_map) {
    for (const auto entry : split_white_space(host_map)) {
        if (const auto arrow = entry.find('>'); arrow != std::string_view::npos) {
            auto from = parse_ip_literal(entry.substr(0, arrow));
            auto to = parse_ip_literal(entry.substr(arrow + 1));
            if (from && to) connects_.emplace_back(*from, *to);
            continue;
        }
        const auto equals = entry.find('=');
        if (equals == std::string_view::npos) continue;
        Entry e{to_lower_ascii(entry.substr(0, equals)), {}};
        auto rest = entry.substr(equals + 1);
        while (true) {
            const auto slash = rest.find('/');
            std::vector<IpAddress> answer;
            auto list = rest.substr(0, slash);
            while (!list.empty()) {
                const auto comma = list.find(',');
                if (auto ip = parse_ip_literal(list.substr(0, comma))) answer.push_back(*ip);
                list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
            }
            e.answers.push_back(std::move(answer));
            if (slash == std::string_view::npos) break;
            rest = rest.substr(slash + 1);
        }
        names_.push_back(std::move(e));
    }
}

std::vector<IpAddress> HostResolver::resolve(const std::string& host, int port) const {
    for (const auto& entry : names_) {
        if (entry.name != host) continue;
        std::lock_guard lock(map_mutex());
        auto& count = map_lookups()[entry.name];
        const auto index = std::min(count, entry.answers.size() - 1);
        ++count;
        return entry.answers[index];
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const auto service = std::to_string(port);
    const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) throw std::runtime_error(gai_strerror(rc));
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);
    std::vector<IpAddress> out;
    for (auto* p = found; p; p = p->ai_next) {
        IpAddress ip;
        if (p->ai_family == AF_INET) {
            const auto* sin = reinterpret_cast<const sockaddr_in*>(p->ai_addr);
            std::memcpy(ip.bytes.data(), &sin->sin_addr, 4);
        } else if (p->ai_family == AF_INET6) {
            ip.v6 = true;
            const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(p->ai_addr);
            std::memcpy(ip.bytes.data(), &sin6->sin6_addr, 16);
        } else {
            continue;
        }
        out.push_back(ip);
    }
    return out;
}

IpAddress HostResolver::connect_address(const IpAddress& judged) const {
    for (const auto& [from, to] : connects_) {
        if (from == judged) return to;
    }
    return judged;
}

ParsedUrl check_url_scheme(std::string_view text) {
    ParsedUrl url;
    try {
        url = parse_url(trim_ws(text));
    } catch (const UrlError& e) {
        fail("URL invalide : {}", e.what());
    }
    if (url.scheme != "http" && url.scheme != "https") fail("URL doit commencer par http:// ou https://");
    return url;
}

namespace {

// Steps shared by the guard and the redirect check: the refusal text, or the
// addresses a request may use.
std::variant<std::string, std::vector<IpAddress>> judge_host(const ParsedUrl& url, const HostResolver& resolver) {
    if (url.host.empty()) return std::string("URL sans hôte");
    if (auto literal = parse_ip_literal(url.host)) {
        if (is_internal_address(*literal)) return std::string(kInternalLiteral);
        return std::vector<IpAddress>{};
    }
    std::vector<IpAddress> addresses;
    try {
        addresses = resolver.resolve(url.host, url.port());
    } catch (const std::exception& e) {
        return fmt::format("Résolution DNS : {}", e.what());
    }
    for (const auto& address : addresses) {
        if (is_internal_address(address)) return std::string(kResolvesInternal);
    }
    if (addresses.empty()) return std::string("Hôte introuvable");
    return addresses;
}

}  // namespace

GuardedUrl guard_outbound_url(std::string_view text, const HostResolver& resolver) {
    auto url = check_url_scheme(text);
    auto judged = judge_host(url, resolver);
    if (auto* refusal = std::get_if<std::string>(&judged)) fail("{}", *refusal);
    return GuardedUrl{std::move(url), std::get<std::vector<IpAddress>>(std::move(judged))};
}

std::optional<GuardedUrl> check_public_host(const ParsedUrl& target, const HostResolver& resolver) {
    auto judged = judge_host(target, resolver);
    if (std::holds_alternative<std::string>(judged)) return std::nullopt;
    return GuardedUrl{target, std::get<std::vector<IpAddress>>(std::move(judged))};
}

}  // namespace qzn::platform

#pragma once
// The outbound address guard: a request for a URL a user supplied (a link in
// a message, an image address) never reaches this machine or its networks.
// Only http and https pass; the host, or every address its name resolves
// to, must be public; and the request then connects only to the addresses
// that were judged, so a name cannot answer "public" to the guard and
// "internal" to the connection.
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qzn::platform {

struct IpAddress {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};  // IPv4 in the first four

    static IpAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
    std::string text() const;  // dotted IPv4, or IPv6 without brackets
    bool operator==(const IpAddress&) const = default;
};

// A dotted IPv4 or an IPv6 text, with or without its brackets.
std::optional<IpAddress> parse_ip_literal(std::string_view text);

// True for loopback, private, link-local, shared, documentation,
// benchmarking, reserved, multicast and broadcast ranges; IPv6 forms that
// carry an IPv4 address (mapped, compatible, 64:ff9b::/96, 2002::/16) are
// judged by that address.
bool is_internal_address(const IpAddress& address);

// A URL parsed as a browser does (scheme and host lower-cased, international
// names in punycode, numeric IPv4 forms normalised, the default port
// dropped).
struct ParsedUrl {
    std::string scheme;
    std::string host;  // as serialised: IPv6 inside brackets
    std::optional<int> explicit_port;
    std::string serialised;

    int port() const;  // the explicit port, else 80 or 443
};

// The parser's refusal, with its description.
class UrlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses an absolute URL (throws UrlError).
ParsedUrl parse_url(std::string_view text);
// Resolves `reference` against `base` as a link would be (throws UrlError).
ParsedUrl resolve_url(std::string_view base, std::string_view reference);

// Name look-ups. An installation uses the system resolver; the tests give a
// host map (QZN_PREVIEW_HOST_MAP) of entries separated by blanks:
//   name=a,b/c      the first look-up answers a and b, later ones c
//   a>b             a connection to the judged address a goes to b
// Names the map does not know go to the system resolver.
class HostResolver {
public:
    explicit HostResolver(std::string_view host_map = {});
    // The addresses of `host` in the resolver's order; throws
    // std::runtime_error with the resolver's text.
    std::vector<IpAddress> resolve(const std::string& host, int port) const;
    // Where a connection to a judged address goes.
    IpAddress connect_address(const IpAddress& judged) const;

private:
    struct Entry {
        std::string name;
        std::vector<std::vector<IpAddress>> answers;
    };
    std::vector<Entry> names_;
    std::vector<std::pair<IpAddress, IpAddress>> connects_;
};

// A URL the guard let through, with the addresses a request to it may use
// (empty for an IP literal host, which is its own address).
struct GuardedUrl {
    ParsedUrl url;
    std::vector<IpAddress> addresses;
};

// Scheme test: "URL invalide : {e}" or "URL doit commencer par http:// ou
// https://" (as CommandError).
ParsedUrl check_url_scheme(std::string_view text);

// The whole guard, failing with its French sentence (CommandError).
GuardedUrl guard_outbound_url(std::string_view text, const HostResolver& resolver);

// The guard on a redirect target: passes with the addresses to use, or
// refuses (nothing), whatever the reason.
std::optional<GuardedUrl> check_public_host(const ParsedUrl& target, const HostResolver& resolver);

}  // namespace qzn::platform

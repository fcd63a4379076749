#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "platform/guarded_fetch.hpp"
#include "platform/net_guard.hpp"
#include "support/http_server.hpp"

namespace qzn::platform {
namespace {

struct AddressCase {
    const char* address;
    bool internal;
};

TEST(NetGuard, InternalAddressesAsOneTable) {
    static constexpr AddressCase kCases[] = {
        // The classic internal ranges.
        {"0.0.0.0", true},
        {"0.1.2.3", true},
        {"10.0.0.1", true},
        {"100.64.0.1", true},
        {"100.127.255.255", true},
        {"127.0.0.1", true},
        {"127.255.0.9", true},
        {"169.254.169.254", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"192.0.2.5", true},
        {"192.168.1.1", true},
        {"198.51.100.7", true},
        {"203.0.113.9", true},
        {"255.255.255.255", true},
        // Ranges the guard used to let through: benchmarking, IETF protocol
        // assignments, reserved, multicast.
        {"198.18.0.1", true},
        {"198.19.255.254", true},
        {"192.0.0.8", true},
        {"240.0.0.1", true},
        {"224.0.0.1", true},
        {"239.255.255.250", true},
        // Public IPv4.
        {"100.128.0.1", false},
        {"172.32.0.1", false},
        {"8.8.8.8", false},
        {"93.184.216.34", false},
        {"198.20.0.1", false},
        {"192.0.3.1", false},
        // IPv6.
        {"::1", true},
        {"::", true},
        {"fc00::1", true},
        {"fd12:3456::1", true},
        {"fe80::1", true},
        {"febf::1", true},
        {"fec0::1", true},
        {"ff02::1", true},
        {"2606:4700::1111", false},
        {"2001:db8::1", false},
        // IPv6 forms carrying an IPv4 address are judged by it.
        {"::ffff:10.0.0.1", true},
        {"::ffff:8.8.8.8", false},
        {"::a00:1", true},
        {"::808:808", false},
        {"64:ff9b::7f00:1", true},
        {"64:ff9b::808:808", false},
        {"2002:7f00:1::", true},
        {"2002:0a00:0001::1", true},
        {"2002:808:808::1", false},
    };
    for (const auto& c : kCases) {
        const auto ip = parse_ip_literal(c.address);
        ASSERT_TRUE(ip) << c.address;
        EXPECT_EQ(is_internal_address(*ip), c.internal) << c.address;
    }
}

struct GuardCase {
    const char* url;
    const char* outcome;  // the refusal, or the accepted serialisation
};

TEST(NetGuard, GuardAsOneTable) {
    // Names answered by the map, never by the network.
    const HostResolver resolver(
        "public.test=93.184.216.34 mixed.test=93.184.216.34,10.0.0.1 mixed6.test=fd00::1,93.184.216.34 "
        "mapped.test=::ffff:10.0.0.1 compat.test=::a00:1 nat64.test=64:ff9b::a00:1 empty.test= "
        "xn--bcher-kva.test=93.184.216.35");
    static constexpr GuardCase kCases[] = {
        {"ftp://public.test/", "URL doit commencer par http:// ou https://"},
        {"http://127.0.0.1/", "Adresse réseau interne interdite (SSRF bloqué)"},
        {"http://127.1/", "Adresse réseau interne interdite (SSRF bloqué)"},
        {"http://0x7f.1/", "Adresse réseau interne interdite (SSRF bloqué)"},
        {"http://2130706433/", "Adresse réseau interne interdite (SSRF bloqué)"},
        {"http://0177.0.0.1/", "Adresse réseau interne interdite (SSRF bloqué)"},
        {"http://100.64.0.1/", "Adresse réseau interne interdite (SSRF bloqué)"},
        {"http://224.0.0.1/", "Adresse réseau interne interdite (SSRF bloqué)"},
        {"http://198.18.0.1/", "Adresse réseau interne interdite (SSRF bloqué)"},
        // A bracketed IPv6 literal is judged as the literal it is.
        {"http://[::1]/", "Adresse réseau interne interdite (SSRF bloqué)"},
        {"http://[::ffff:127.0.0.1]/", "Adresse réseau interne interdite (SSRF bloqué)"},
        {"http://[::ffff:7f00:1]:8080/", "Adresse réseau interne interdite (SSRF bloqué)"},
        {"http://[64:ff9b::a9fe:a9fe]/", "Adresse réseau interne interdite (SSRF bloqué)"},
        {"http://[2606:4700::1111]/x", "http://[2606:4700::1111]/x"},
        {"http://100.128.0.1/", "http://100.128.0.1/"},
        {"http://mixed.test/", "Hôte résout vers une adresse interne (SSRF bloqué)"},
        {"http://mixed6.test/", "Hôte résout vers une adresse interne (SSRF bloqué)"},
        {"http://mapped.test/", "Hôte résout vers une adresse interne (SSRF bloqué)"},
        {"http://compat.test/", "Hôte résout vers une adresse interne (SSRF bloqué)"},
        {"http://nat64.test/", "Hôte résout vers une adresse interne (SSRF bloqué)"},
        {"http://empty.test/", "Hôte introuvable"},
        {"http://localhost/", "Hôte résout vers une adresse interne (SSRF bloqué)"},
        // Trimmed, scheme and host lower-cased, a path added, the default
        // port dropped, international names in punycode.
        {"  HTTPS://PUBLIC.test  ", "https://public.test/"},
        {"http://public.test:80/a/../b?q#f", "http://public.test/b?q#f"},
        {"http://public.test:8080", "http://public.test:8080/"},
        {"http://bücher.test/", "http://xn--bcher-kva.test/"},
        {"http://1.2.3.4.5/", "URL invalide : adresse IPv4 invalide"},
        {"http://256.0.0.1/", "URL invalide : adresse IPv4 invalide"},
    };
    for (const auto& c : kCases) {
        std::string outcome;
        try {
            outcome = guard_outbound_url(c.url, resolver).url.serialised;
        } catch (const CommandError& e) {
            outcome = e.what();
        }
        EXPECT_EQ(outcome, c.outcome) << c.url;
    }
    // A text without a scheme fails with the parser's description.
    try {
        guard_outbound_url("public.test/page", resolver);
        FAIL() << "accepted a URL without a scheme";
    } catch (const CommandError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("URL invalide : ")) << e.what();
    }
}

TEST(NetGuard, RedirectTargetsPassOrRefuse) {
    const HostResolver resolver("public.test=93.184.216.34 inner.test=10.1.2.3 rebind.test=93.184.216.34/127.0.0.1");
    EXPECT_TRUE(check_public_host(parse_url("http://public.test/x"), resolver));
    EXPECT_FALSE(check_public_host(parse_url("http://inner.test/x"), resolver));
    EXPECT_FALSE(check_public_host(parse_url("http://10.0.0.1/"), resolver));
    EXPECT_FALSE(check_public_host(parse_url("http://[fe80::1]/"), resolver));
    // A name answers once per check: the addresses judged are the ones used.
    const auto first = check_public_host(parse_url("http://rebind.test/"), resolver);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->addresses.size(), 1u);
    EXPECT_EQ(first->addresses[0].text(), "93.184.216.34");
    EXPECT_FALSE(check_public_host(parse_url("http://rebind.test/"), resolver));
}

TEST(NetGuard, AHopConnectsOnlyWhereTheGuardLooked) {
    test::RouteHttpServer server([](const std::string&) { return test::HttpAnswer{200, "<title>x</title>"}; });
    const auto port = std::to_string(server.port());
    const HostResolver resolver("public.test=93.184.216.34 93.184.216.34>127.0.0.1");
    EXPECT_EQ(guarded_fetch(guard_outbound_url("http://public.test:" + port + "/", resolver), resolver, {}).status,
              200);
    // A name without judged addresses is never resolved by the client itself.
    const GuardedUrl unjudged{parse_url("http://localhost:" + port + "/"), {}};
    EXPECT_THROW(guarded_fetch(unjudged, resolver, {}), FetchSendError);
    EXPECT_EQ(server.requests(), 1);
}

}  // namespace
}  // namespace qzn::platform

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "server_support.hpp"
#include "servers/local_ip.hpp"

namespace qzn {
namespace {

class LocalIpTest : public test::BackendTest {};

TEST_F(LocalIpTest, AnswersEachFamilyAsAnAddressOrNull) {
    const auto first = ok("network_local_ip");
    EXPECT_EQ(test::keys_of(first), (std::vector<std::string>{"ipv4", "ipv6"}));
    if (first["ipv4"].is_string()) {
        in_addr v4{};
        const auto text = first["ipv4"].get<std::string>();
        EXPECT_EQ(inet_pton(AF_INET, text.c_str(), &v4), 1) << text;
        EXPECT_NE(text.rfind("127.", 0), 0U) << text;
    } else {
        EXPECT_TRUE(first["ipv4"].is_null());
    }
    if (first["ipv6"].is_string()) {
        in6_addr v6{};
        const auto text = first["ipv6"].get<std::string>();
        EXPECT_EQ(inet_pton(AF_INET6, text.c_str(), &v6), 1) << text;
        EXPECT_NE(text, "::1");
    } else {
        EXPECT_TRUE(first["ipv6"].is_null());
    }
    // The ports differ between calls; the answer does not.
    EXPECT_EQ(ok("network_local_ip"), first);
}

TEST(LocalIpVia, ReadsTheChosenLocalAddressWithoutSendingAnything) {
    const auto loop = local_ip_via("127.0.0.1:9");
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->address, "127.0.0.1");
    EXPECT_FALSE(loop->is_v6);
    EXPECT_GT(loop->port, 0U);
    if (const auto v6 = local_ip_via("[::1]:9")) {
        EXPECT_EQ(v6->address, "::1");
    }
    for (const auto* bad : {"", "localhost:80", "1.2.3.4", "[::1]", "1.2.3.4:99999", "[zz]:80"})
        EXPECT_FALSE(local_ip_via(bad)) << bad;
}

}  // namespace
}  // namespace qzn

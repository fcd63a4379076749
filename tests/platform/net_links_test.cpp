// The links of the test's own network namespace, read from the kernel.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/net_links.hpp"

namespace qzn {
namespace {

// Sends `count` datagrams of `size` bytes to a closed port on 127.0.0.1.
void send_on_loopback(int count, std::size_t size) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string payload(size, 'x');
    for (int i = 0; i < count; ++i)
        ::sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
}

TEST(NetLinks, LoopbackCountersGrowWithItsTraffic) {
    const auto before = link_counters("lo");
    ASSERT_TRUE(before);
    send_on_loopback(20, 1000);
    const auto after = link_counters("lo");
    ASSERT_TRUE(after);
    EXPECT_GE(after->tx_bytes, before->tx_bytes + 20 * 1000);
    EXPECT_GE(after->rx_bytes, before->rx_bytes + 20 * 1000);
}

TEST(NetLinks, NamesAndAddresses) {
    const auto names = link_names();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "lo");
    EXPECT_EQ(interface_ipv4("lo"), "127.0.0.1");
    for (const auto* missing : {"", "qzn-no-such-link", "a-name-longer-than-the-kernel-allows"}) {
        EXPECT_FALSE(link_counters(missing)) << missing;
        EXPECT_FALSE(interface_ipv4(missing)) << missing;
    }
}

}  // namespace
}  // namespace qzn

#include "server_support.hpp"

#include <unistd.h>

#include <random>

namespace qzn::test {

void ServerPartyTest::SetUp() {
    PartyTest::SetUp();
    std::random_device device;
    std::uniform_int_distribution<std::int64_t> pick(1'000'000, 900'000'000);
    const auto start = pick(device) * 1000 + ::getpid() % 1000;
    sql("ALTER TABLE group_parties AUTO_INCREMENT = " + std::to_string(start));
}

std::int64_t ServerPartyTest::server_party(std::int32_t host, const std::string& kind) {
    return party("G1", host, "group", kind);
}

}  // namespace qzn::test

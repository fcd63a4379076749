#include "server_support.hpp"

#include <unistd.h>

#include <random>

#include "servers/server_passwords.hpp"

namespace qzn::test {

void ServerPartyTest::SetUp() {
    PartyTest::SetUp();
    std::random_device device;
    std::uniform_int_distribution<std::int64_t> pick(1'000'000, 900'000'000);
    const auto start = pick(device) * 1000 + ::getpid() % 1000;
    sql("ALTER TABLE group_parties AUTO_INCREMENT = " + std::to_string(start));
    host = user("hote");
    group("G1", host);
}

void ServerPartyTest::TearDown() {
    for (const auto id : parties_) {
        forget_bound_password(kRconCredentialService, party_rcon_key(id));
        forget_bound_password(kSftpCredentialService, party_sftp_key(id));
    }
    PartyTest::TearDown();
}

std::int64_t ServerPartyTest::server_party(const std::string& kind) {
    const auto id = party("G1", host, "group", kind);
    parties_.push_back(id);
    return id;
}

json ServerPartyTest::with_fields(std::int32_t caller, json defaults, const json& fields) const {
    for (const auto& [k, v] : fields.items()) defaults[k] = v;
    return args(caller, std::move(defaults));
}

}  // namespace qzn::test

#pragma once
// Parties for the game-server tests: group "G1" hosted by `host`, and party
// ids far from 1 and from each other's runs, since the credential store is
// shared by every test program of the run and its party entries are named
// after the party id. The RCON and SFTP passwords of the parties made here
// are removed after each test.
#include <cstdint>
#include <string>
#include <vector>

#include "party_support.hpp"

namespace qzn::test {

class ServerPartyTest : public PartyTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A party of `kind` ("dedicated" by default) in G1 hosted by `host`; its id.
    std::int64_t server_party(const std::string& kind = "dedicated");
    // `fields` laid over `defaults`, with the caller's token.
    json with_fields(std::int32_t caller, json defaults, const json& fields) const;

    std::int32_t host = 0;

private:
    std::vector<std::int64_t> parties_;
};

}  // namespace qzn::test

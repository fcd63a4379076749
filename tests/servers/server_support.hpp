#pragma once
// Parties for the game-server tests. Party ids start far from 1 and from
// each other's runs: the credential store is shared by every test program of
// the run, and its party entries are named after the party id.
#include <cstdint>
#include <string>

#include "party_support.hpp"

namespace qzn::test {

class ServerPartyTest : public PartyTest {
protected:
    void SetUp() override;

    // A party of `kind` ("dedicated" by default) hosted by `host`; its id.
    std::int64_t server_party(std::int32_t host, const std::string& kind = "dedicated");
};

}  // namespace qzn::test

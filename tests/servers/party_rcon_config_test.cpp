/*
 * Checks that reading the RCON configuration of a party that has none succeeds with a JSON null
 * instead of failing.
 */
#include <gtest/gtest.h>

#include "server_support.hpp"
#include "servers/party_rcon_config.hpp"

namespace qzn {
namespace {

class PartyRconConfigTest : public test::ServerPartyTest {};

TEST_F(PartyRconConfigTest, APartyWithoutConfigurationAnswersNull) {
    const auto host = user("hote");
    group("G1", host);
    const auto party_id = server_party(host);
    EXPECT_TRUE(ok("party_rcon_config_get", args(host, {{"partyId", party_id}})).is_null());
}

}  // namespace
}  // namespace qzn

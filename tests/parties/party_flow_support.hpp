#pragma once
// The party fixture with what invitations, host transfers, brackets and the
// clean-up add: friendships and notifications, accounts of a chosen id, and
// parties seeded with their kind, status, title and id.
#include <map>
#include <optional>
#include <string>

#include "party_support.hpp"

namespace qzn::test {

struct PartySeed {
    std::string group_id = "grp-1";
    std::string type = "community";
    std::string status = "open";
    std::string visibility = "group";
    std::optional<std::int32_t> capacity = std::nullopt;
    std::string title = "Soirée";
    std::optional<std::int64_t> id = std::nullopt;  // the database's next id when absent
};

class PartyFlowTest : public PartyTest {
protected:
    void SetUp() override;

    using PartyTest::party;
    using PartyTest::user;
    // An account of a chosen id, signed in.
    std::int32_t user(std::int32_t id, const std::string& name);
    std::string token(std::int32_t id) const;

    // A party hosted by `host` (who is its first member); its id.
    std::int64_t party(std::int32_t host, const PartySeed& seed = {});

private:
    std::map<std::int32_t, std::string> chosen_tokens_;
};

}  // namespace qzn::test

#pragma once
// Parties seeded in any state for the listing, membership, settings and role
// assignment tests: groups without an owner row, parties of any status, age,
// game, capacity and admin list, and memberships of a given age.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "party_support.hpp"

namespace qzn::test {

// What a seeded party is made of; by default an open community party of
// visibility 'group' without limit or game. The setters chain.
struct PartySeed {
    PartySeed(std::string group, std::int32_t host_id) : group_id(std::move(group)), host(host_id) {}
    PartySeed& with_status(std::string value) { return set(status, std::move(value)); }
    PartySeed& with_visibility(std::string value) { return set(visibility, std::move(value)); }
    PartySeed& with_capacity(std::int32_t value) { return set(capacity, value); }
    PartySeed& with_game_slug(std::string value) { return set(game_slug, std::move(value)); }
    PartySeed& with_admin_user_ids(std::string value) { return set(admin_user_ids, std::move(value)); }

    std::string group_id;
    std::int32_t host = 0;
    std::string title = "Soirée";
    std::string status = "open";
    std::string visibility = "group";
    std::optional<std::int32_t> capacity;
    std::optional<std::string> game_slug;
    std::optional<std::string> admin_user_ids;
    std::string party_type = "community";

private:
    template <typename Field, typename Value>
    PartySeed& set(Field& field, Value&& value) {
        field = std::forward<Value>(value);
        return *this;
    }
};

class PartyStateTest : public PartyTest {
protected:
    // A group row alone (kind 'community' unless told), no member in it.
    void plain_group(const std::string& id, const std::string& name, const std::string& kind = "community",
                     bool official = false);
    // A party row created `age_seconds` ago, its host a member since then; its id.
    std::int64_t seed_party(const PartySeed& seed, int age_seconds = 0);
    void join_row(std::int64_t party_id, std::int32_t user_id, int age_seconds = 0);

    // `{token, partyId}` of a caller.
    json on_party(std::int32_t caller, std::int64_t party_id) const {
        return {{"token", token(caller)}, {"partyId", party_id}};
    }
};

}  // namespace qzn::test

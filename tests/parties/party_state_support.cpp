#include "party_state_support.hpp"

namespace qzn::test {

void PartyStateTest::plain_group(const std::string& id, const std::string& name, const std::string& kind,
                                 bool official) {
    exec("INSERT INTO `groups` (id, name, kind, is_official) VALUES (?, ?, ?, ?)", id, name, kind, official);
}

std::int64_t PartyStateTest::seed_party(const PartySeed& seed, int age_seconds) {
    const auto inserted = conn->exec(
        "INSERT INTO group_parties (group_id, party_type, host_user_id, title, game_slug, status, capacity, "
        "admin_user_ids, visibility, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, NOW() - INTERVAL ? SECOND)",
        seed.group_id, seed.party_type, seed.host, seed.title, seed.game_slug, seed.status, seed.capacity,
        seed.admin_user_ids, seed.visibility, age_seconds);
    const auto id = static_cast<std::int64_t>(inserted.last_insert_id);
    join_row(id, seed.host, age_seconds);
    return id;
}

void PartyStateTest::join_row(std::int64_t party_id, std::int32_t user_id, int age_seconds) {
    exec("INSERT INTO group_party_members (party_id, user_id, joined_at) VALUES (?, ?, NOW() - INTERVAL ? SECOND)",
         party_id, user_id, age_seconds);
}

}  // namespace qzn::test

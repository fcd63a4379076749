#include "party_state_support.hpp"

#include "accounts/tiers.hpp"
#include "groups/group_schema.hpp"
#include "parties/party_roles.hpp"
#include "parties/party_tables.hpp"
#include "staff/sanctions.hpp"

namespace qzn::test {

void PartyStateTest::SetUp() {
    BackendTest::SetUp();
    auto ctx = routine_ctx(*backend_);
    ensure_tier_columns(ctx);
    ensure_groups_schema(ctx);
    ensure_party_tables(ctx);
    ensure_transfer_offers_table(ctx);
    ensure_party_roles_tables(ctx);
    ensure_sanctions_table(ctx);
    conn = database().connect();
    for (const char* table : {"users", "`groups`", "group_members", "group_games", "user_profiles", "group_parties",
                              "group_party_members", "party_transfer_offers", "party_roles", "party_role_members",
                              "user_sanctions"}) {
        sql(std::string("DELETE FROM ") + table);
    }
}

std::int32_t PartyStateTest::user(const std::string& name) {
    const auto id = seed_user(*conn, name, name + "@example.test");
    tokens_[id] = sign_in(*backend_, id, name);
    return id;
}

void PartyStateTest::group(const std::string& id, const std::string& name, const std::string& kind, bool official) {
    exec("INSERT INTO `groups` (id, name, kind, is_official) VALUES (?, ?, ?, ?)", id, name, kind, official);
}

void PartyStateTest::member(const std::string& group_id, std::int32_t user_id, const std::string& role) {
    exec("INSERT INTO group_members (group_id, user_id, role) VALUES (?, ?, ?)", group_id, user_id, role);
}

std::int64_t PartyStateTest::party(const PartySeed& seed, int age_seconds) {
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

void PartyStateTest::party_ban(std::int32_t user_id, const std::string& group_id) {
    exec("INSERT INTO user_sanctions (target_user_id, scope, group_id, reason, created_by) VALUES (?, 'party', ?, 'test', 0)",
         user_id, group_id.empty() ? std::optional<std::string>() : std::optional<std::string>(group_id));
}

}  // namespace qzn::test

#include "party_support.hpp"

#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "groups/group_schema.hpp"
#include "parties/party_chat_tables.hpp"
#include "parties/party_kinds.hpp"
#include "parties/party_records.hpp"
#include "parties/party_roles.hpp"
#include "parties/party_tables.hpp"
#include "social/profile_columns.hpp"
#include "staff/sanctions.hpp"

namespace qzn::test {

void PartyTest::SetUp() {
    BackendTest::SetUp();
    auto ctx = routine_ctx(*backend_);
    ensure_tier_columns(ctx);
    ensure_staff_role_column(ctx);
    ensure_groups_schema(ctx);
    ensure_sanctions_table(ctx);
    ensure_username_style_column(ctx);
    ensure_party_tables(ctx);
    ensure_transfer_offers_table(ctx);
    ensure_party_invitations_table(ctx);
    ensure_party_roles_tables(ctx);
    ensure_party_chat_tables(ctx);
    ensure_party_flag_columns(ctx);
    ensure_party_group_slug_column(ctx);
    conn = database().connect();
    sql("ALTER TABLE users ADD COLUMN IF NOT EXISTS nickname VARCHAR(64) NULL AFTER username");
    for (const char* table :
         {"users", "`groups`", "group_members", "group_games", "user_profiles", "user_sanctions", "group_parties",
          "group_party_members", "group_party_matches", "party_transfer_offers", "party_invitations", "party_roles",
          "party_role_members", "party_channels", "party_channel_categories", "party_messages"}) {
        sql(std::string("DELETE FROM ") + table);
    }
}

std::int32_t PartyTest::user(const std::string& name) {
    const auto id = seed_user(*conn, name, name + "@example.test");
    tokens_[id] = sign_in(*backend_, id, name);
    return id;
}

void PartyTest::make_platform_owner(std::int32_t id) {
    exec("UPDATE users SET tier = 'owner' WHERE id = ?", id);
}

void PartyTest::group(const std::string& id, std::int32_t owner, const std::string& kind, const std::string& name) {
    exec("INSERT INTO `groups` (id, name, created_by, kind) VALUES (?, ?, ?, ?)", id, name.empty() ? id : name, owner,
         kind);
    member(id, owner, "owner");
}

void PartyTest::member(const std::string& group_id, std::int32_t user_id, const std::string& role) {
    exec("INSERT INTO group_members (group_id, user_id, role) VALUES (?, ?, ?)", group_id, user_id, role);
}

void PartyTest::game(const std::string& group_id, const std::string& game) {
    exec("INSERT INTO group_games (group_id, game) VALUES (?, ?)", group_id, game);
}

std::int64_t PartyTest::party(const std::string& group_id, std::int32_t host, const std::string& visibility,
                              const std::string& kind, std::optional<std::int32_t> capacity) {
    const auto id = static_cast<std::int64_t>(
        conn->exec("INSERT INTO group_parties (group_id, party_type, host_user_id, title, visibility, capacity, "
                   "public_code) VALUES (?, ?, ?, 'Partie', ?, ?, LEFT(MD5(RAND()), 8))",
                   group_id, kind, host, visibility, capacity)
            .last_insert_id);
    join(id, host);
    return id;
}

void PartyTest::join(std::int64_t party_id, std::int32_t user_id) {
    exec("INSERT IGNORE INTO group_party_members (party_id, user_id) VALUES (?, ?)", party_id, user_id);
}

std::int64_t PartyTest::party_role(std::int64_t party_id, const std::string& name, std::int64_t bits, bool is_default) {
    return static_cast<std::int64_t>(
        conn->exec("INSERT INTO party_roles (party_id, name, permissions, is_default) VALUES (?, ?, ?, ?)", party_id,
                   name, bits, is_default)
            .last_insert_id);
}

void PartyTest::give_role(std::int64_t party_id, std::int32_t user_id, std::int64_t role_id) {
    exec("INSERT INTO party_role_members (party_id, user_id, role_id) VALUES (?, ?, ?)", party_id, user_id, role_id);
}

void PartyTest::sanction(std::int32_t user_id, const std::string& scope, const std::string& group_id) {
    exec(
        "INSERT INTO user_sanctions (target_user_id, scope, group_id, reason, created_by) VALUES (?, ?, NULLIF(?, ''), "
        "'test', 1)",
        user_id, scope, group_id);
}

std::vector<std::string> keys_of(const json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items()) out.push_back(key);
    return out;
}

}  // namespace qzn::test

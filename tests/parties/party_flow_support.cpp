#include "party_flow_support.hpp"

#include <fmt/format.h>

#include "accounts/tiers.hpp"
#include "parties/party_tables.hpp"
#include "social/friendships.hpp"
#include "social/notifications.hpp"
#include "staff/sanctions.hpp"

namespace qzn::test {

void PartyFlowTest::SetUp() {
    BackendTest::SetUp();
    auto ctx = routine_ctx(*backend_);
    ensure_tier_columns(ctx);
    ensure_party_tables(ctx);
    ensure_party_invitations_table(ctx);
    ensure_transfer_offers_table(ctx);
    ensure_notifications_tables(ctx);
    ensure_friendships_table(ctx);
    ensure_sanctions_table(ctx);
    conn = database().connect();
    conn->exec_text("ALTER TABLE users ADD COLUMN IF NOT EXISTS nickname VARCHAR(64) NULL AFTER username");
    for (const char* table :
         {"users", "`groups`", "group_members", "friendships", "notifications", "group_parties", "group_party_members",
          "group_party_matches", "party_invitations", "party_transfer_offers", "user_sanctions", "user_profiles"}) {
        conn->exec_text(std::string("DELETE FROM ") + table);
    }
}

std::int32_t PartyFlowTest::user(const std::string& name) {
    const auto id = seed_user(*conn, name, name + "@example.test");
    tokens_[id] = sign_in(*backend_, id, name);
    return id;
}

std::int32_t PartyFlowTest::user(std::int32_t id, const std::string& name) {
    exec("INSERT INTO users (id, username, email, password) VALUES (?, ?, ?, 'x')", id, name, name + "@example.test");
    tokens_[id] = sign_in(*backend_, id, name);
    return id;
}

void PartyFlowTest::group(const std::string& id, const std::string& name) {
    exec("INSERT INTO `groups` (id, name) VALUES (?, ?)", id, name);
}

void PartyFlowTest::add_group_member(const std::string& group_id, std::int32_t user_id, const std::string& role) {
    exec("INSERT INTO group_members (group_id, user_id, role) VALUES (?, ?, ?)", group_id, user_id, role);
}

std::int64_t PartyFlowTest::party(std::int32_t host, const PartySeed& seed) {
    const auto code = fmt::format("T{:07}", ++codes_);
    const auto r = conn->exec(
        "INSERT INTO group_parties (id, group_id, party_type, host_user_id, title, status, capacity, visibility, "
        "public_code) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        seed.id, seed.group_id, seed.type, host, seed.title, seed.status, seed.capacity, seed.visibility, code);
    const auto id = static_cast<std::int64_t>(r.last_insert_id);
    join(id, host);
    return id;
}

void PartyFlowTest::join(std::int64_t party_id, std::int32_t user_id) {
    exec("INSERT IGNORE INTO group_party_members (party_id, user_id) VALUES (?, ?)", party_id, user_id);
}

}  // namespace qzn::test

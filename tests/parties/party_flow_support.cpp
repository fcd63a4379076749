/*
 * Adds friendships, notifications and accounts of a chosen id to the party fixture, and seeds
 * parties straight into the tables rather than through the creation command.
 */
#include "party_flow_support.hpp"

#include "social/friendships.hpp"
#include "social/notifications.hpp"

namespace qzn::test {

void PartyFlowTest::SetUp() {
    PartyTest::SetUp();
    auto ctx = routine_ctx(*backend_);
    ensure_notifications_tables(ctx);
    ensure_friendships_table(ctx);
    // Both tables are emptied so that a test can count their rows from zero.
    for (const char* table : {"friendships", "notifications"}) sql(std::string("DELETE FROM ") + table);
}

std::int32_t PartyFlowTest::user(std::int32_t id, const std::string& name) {
    exec("INSERT INTO users (id, username, email, password) VALUES (?, ?, ?, 'x')", id, name, name + "@example.test");
    chosen_tokens_[id] = sign_in(*backend_, id, name);
    return id;
}

std::string PartyFlowTest::token(std::int32_t id) const {
    auto it = chosen_tokens_.find(id);
    // Accounts made through the base fixture are not in this map, so their tokens come from there.
    return it != chosen_tokens_.end() ? it->second : PartyTest::token(id);
}

std::int64_t PartyFlowTest::party(std::int32_t host, const PartySeed& seed) {
    const auto id = static_cast<std::int64_t>(
        conn->exec("INSERT INTO group_parties (id, group_id, party_type, host_user_id, title, status, capacity, "
                   "visibility, public_code) VALUES (?, ?, ?, ?, ?, ?, ?, ?, LEFT(MD5(RAND()), 8))",
                   seed.id, seed.group_id, seed.type, host, seed.title, seed.status, seed.capacity, seed.visibility)
            .last_insert_id);
    // The insert alone seats nobody; this gives the host a place, which counts towards the
    // capacity.
    join(id, host);
    return id;
}

}  // namespace qzn::test

#include "mm_team_support.hpp"

#include "competition/mm_solo_tables.hpp"
#include "competition/mm_team_pairing.hpp"
#include "competition/mm_team_tables.hpp"

namespace qzn::test {

void MmTeamTest::SetUp() {
    PartyTest::SetUp();
    auto ctx = routine_ctx(*backend_);
    ensure_mm_team_tables(ctx);
    ensure_matchmaking_tables(ctx);
    for (const char* table :
         {"mm_team_queue", "mm_team_match", "mm_team_match_members", "mm_vote_actions", "mm_team_party_opt_in",
          "mm_host_candidates", "matchmaking_ratings", "matchmaking_queue"}) {
        sql(std::string("DELETE FROM ") + table);
    }
    owner = user("proprio");
    group("G1", owner);
}

std::int64_t MmTeamTest::team(std::int32_t host, const std::vector<std::int32_t>& others, const std::string& game) {
    const auto id = party("G1", host);
    exec("UPDATE group_parties SET game_slug = ? WHERE id = ?", game, id);
    for (auto member : others) join(id, member);
    return id;
}

std::vector<std::int32_t> MmTeamTest::users(const std::string& prefix, int count) {
    std::vector<std::int32_t> out;
    for (int i = 1; i <= count; ++i) out.push_back(user(prefix + std::to_string(i)));
    return out;
}

void MmTeamTest::agree_all(std::int64_t party_id) {
    exec(
        "INSERT IGNORE INTO mm_team_party_opt_in (party_id, user_id) SELECT party_id, user_id FROM "
        "group_party_members WHERE party_id = ?",
        party_id);
}

void MmTeamTest::rate(std::int32_t user_id, const std::string& game, std::int32_t rating) {
    exec(
        "INSERT INTO matchmaking_ratings (user_id, game_slug, rating) VALUES (?, ?, ?) ON DUPLICATE KEY UPDATE "
        "rating = VALUES(rating)",
        user_id, game, rating);
}

std::int64_t MmTeamTest::waiting(std::int64_t party_id, std::int32_t avg, const std::string& mode,
                                 std::int32_t team_size, const std::string& game, const std::string& group) {
    return static_cast<std::int64_t>(
        conn->exec("INSERT INTO mm_team_queue (party_id, group_id, game_slug, mode, team_size, avg_rating_at_join) "
                   "VALUES (?, ?, ?, ?, ?, ?)",
                   party_id, group, game, mode, team_size, avg)
            .last_insert_id);
}

void MmTeamTest::age(std::int64_t entry_id, int seconds) {
    exec("UPDATE mm_team_queue SET joined_at = NOW() - INTERVAL ? SECOND WHERE id = ?", std::int64_t{seconds},
         entry_id);
}

void MmTeamTest::solo_waiting(std::int32_t user_id) {
    exec("INSERT INTO matchmaking_queue (user_id, group_id, game_slug) VALUES (?, 'G2', 'chess')", user_id);
}

void MmTeamTest::run_pairing() {
    auto ctx = routine_ctx(*backend_);
    pair_team_queue(ctx);
}

}  // namespace qzn::test

// The team queue list, one team match and the team-match history, through
// the dispatch.
#include <gtest/gtest.h>

#include "mm_team_support.hpp"

namespace qzn::test {
namespace {

class MmTeamViews : public MmTeamTest {
protected:
    void SetUp() override {
        MmTeamTest::SetUp();
        reader = user("lecteur");
    }
    std::int64_t match(std::int64_t party_a, std::int64_t party_b, const std::string& game = "cs2",
                       const std::string& group_a = "G1", const std::string& group_b = "G1",
                       const std::string& started = "2026-12-01 20:00:00") {
        return static_cast<std::int64_t>(
            conn->exec("INSERT INTO mm_team_match (game_slug, mode, team_a_party_id, team_b_party_id, "
                       "team_a_avg_rating, team_b_avg_rating, started_at, team_a_group_id, team_b_group_id) VALUES "
                       "(?, '2v2', ?, ?, 1500, 1510, ?, ?, ?)",
                       game, party_a, party_b, started, group_a, group_b)
                .last_insert_id);
    }
    void plays(std::int64_t match_id, std::int32_t user_id, const std::string& side) {
        exec("INSERT INTO mm_team_match_members (match_id, user_id, team, rating_before) VALUES (?, ?, ?, 1500)",
             match_id, user_id, side);
    }
    json history(json extra = json::object()) { return ok("mm_team_match_history", args(reader, std::move(extra))); }
    std::vector<std::int64_t> ids(const json& list) {
        std::vector<std::int64_t> out;
        for (const auto& row : list) out.push_back(row["match_id"].get<std::int64_t>());
        return out;
    }
    std::int32_t reader = 0;
};

TEST_F(MmTeamViews, QueueListOfOneGroupAndGame) {
    const auto older = team(user("hote1"));
    const auto newer = team(user("hote2"));
    const auto first = waiting(older, 1500, "1v1", 1);
    age(first, 60);
    waiting(newer, 1600, "2v2", 2);
    waiting(team(user("hote3")), 1500, "2v2", 2, "valorant");
    waiting(team(user("hote4")), 1500, "2v2", 2, "cs2", "G2");
    const auto withdrawn = waiting(team(user("hote5")), 1500);
    exec("UPDATE mm_team_queue SET status = 'cancelled' WHERE id = ?", withdrawn);
    const auto gone = waiting(987654, 1500);
    age(gone, 1);

    const auto list = ok("mm_team_queue_list", args(reader, {{"groupId", "  G1 "}, {"gameSlug", " CS2 "}}));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(keys_of(list[0]), (std::vector<std::string>{"id", "party_id", "group_id", "game_slug", "mode",
                                                          "team_size", "avg_rating_at_join", "status", "joined_at",
                                                          "match_id", "party_title", "party_host_user_id"}));
    EXPECT_EQ(list[0]["party_id"], older);  // longest waiting first
    EXPECT_EQ(list[0]["mode"], "1v1");
    EXPECT_EQ(list[0]["party_title"], "Partie");
    EXPECT_EQ(list[0]["joined_at"].get<std::string>().size(), 20u);
    EXPECT_EQ(list[0]["match_id"], nullptr);
    // A waiting entry whose party row is gone.
    const auto orphan = std::find_if(list.begin(), list.end(), [](const json& e) { return e["party_id"] == 987654; });
    ASSERT_NE(orphan, list.end());
    EXPECT_EQ((*orphan)["party_title"], nullptr);
    EXPECT_EQ((*orphan)["party_host_user_id"], nullptr);

    struct Case {
        const char* group;
        std::string game;
        const char* error;
    };
    const Case cases[] = {
        {"   ", "cs2", "Groupe manquant"},
        {"G1", "cs 2", "Jeu invalide (alphanumérique, max 64 caractères)"},
        {"G1", "a.b", "Jeu invalide (alphanumérique, max 64 caractères)"},
        {"G1", "jé", "Jeu invalide (alphanumérique, max 64 caractères)"},
        {"G1", std::string(65, 'a'), "Jeu invalide (alphanumérique, max 64 caractères)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(err("mm_team_queue_list", args(reader, {{"groupId", c.group}, {"gameSlug", c.game}})), c.error)
            << c.game;
    EXPECT_EQ(ok("mm_team_queue_list", args(reader, {{"groupId", "G1"}, {"gameSlug", std::string(64, 'a')}})),
              json::array());
}

TEST_F(MmTeamViews, OneMatchWithMembersAndVotes) {
    const auto host = user("hote");
    const auto gone = user("efface");
    const auto match_id = match(11, 12);
    auto got = ok("mm_team_match_get", args(reader, {{"matchId", match_id}}));
    EXPECT_EQ(keys_of(got),
              (std::vector<std::string>{"id", "game_slug", "mode", "team_a_party_id", "team_b_party_id",
                                        "team_a_avg_rating", "team_b_avg_rating", "host_user_id", "host_score",
                                        "host_vpn_ip", "dedicated_container_id", "selected_map", "selected_mode",
                                        "status", "winner_team", "started_at", "ended_at", "members", "votes"}));
    for (const char* key : {"host_user_id", "host_score", "host_vpn_ip", "dedicated_container_id", "selected_map",
                            "selected_mode", "winner_team", "ended_at"})
        EXPECT_EQ(got[key], nullptr) << key;
    EXPECT_EQ(got["status"], "pending");
    EXPECT_EQ(got["started_at"], "2026-12-01T20:00:00Z");
    EXPECT_EQ(got["members"], json::array());
    EXPECT_EQ(got["votes"], json::array());

    plays(match_id, gone, "B");
    plays(match_id, host, "B");
    plays(match_id, reader, "A");
    exec("DELETE FROM users WHERE id = ?", gone);
    exec(
        "INSERT INTO mm_vote_actions (match_id, step, team, action, target, by_user_id) VALUES (?, 1, 'A', "
        "'ban_map', 'de_nuke', ?), (?, 0, 'A', 'init', '1|2', ?)",
        match_id, reader, match_id, reader);
    got = ok("mm_team_match_get", args(reader, {{"matchId", match_id}}));
    ASSERT_EQ(got["members"].size(), 3u);
    EXPECT_EQ(got["members"][0]["user_id"], reader);  // team A first, then by user id
    EXPECT_EQ(got["members"][1]["user_id"], host);
    EXPECT_EQ(got["members"][1]["pseudo"], "hote");
    EXPECT_EQ(got["members"][2]["pseudo"], nullptr);
    EXPECT_EQ(keys_of(got["members"][0]),
              (std::vector<std::string>{"match_id", "user_id", "team", "rating_before", "rating_after", "result",
                                        "kills", "deaths", "score", "pseudo"}));
    ASSERT_EQ(got["votes"].size(), 2u);
    EXPECT_EQ(got["votes"][0]["action"], "init");
    EXPECT_EQ(got["votes"][1]["target"], "de_nuke");
    EXPECT_EQ(keys_of(got["votes"][0]),
              (std::vector<std::string>{"match_id", "step", "team", "action", "target", "by_user_id", "acted_at"}));

    EXPECT_EQ(ok("mm_team_match_get", args(reader, {{"matchId", match_id + 100}})), nullptr);
    for (const std::int64_t bad : {0, -5})
        EXPECT_EQ(err("mm_team_match_get", args(reader, {{"matchId", bad}})), "match_id invalide");
}

TEST_F(MmTeamViews, HistoryFiltersAndPages) {
    const auto player = user("joueur");
    const auto m1 = match(1, 2, "cs2", "G1", "G1", "2026-12-01 10:00:00");
    const auto m2 = match(3, 4, "valorant", "G1", "G1", "2026-12-02 10:00:00");
    const auto m3 = match(5, 6, "cs2", "G2", "G2", "2026-12-03 10:00:00");
    const auto m4 = match(7, 8, "cs2", "G2", "G1", "2026-12-04 10:00:00");
    plays(m1, player, "A");
    plays(m3, player, "B");
    plays(m4, player, "B");
    // The parties of the group's matches are long gone: the stored groups keep them listed.
    EXPECT_EQ(ids(history()), (std::vector<std::int64_t>{m4, m3, m2, m1}));
    const auto row = history()[0];
    EXPECT_EQ(keys_of(row), (std::vector<std::string>{"match_id", "game_slug", "mode", "team_a_party_id",
                                                      "team_b_party_id", "team_a_avg_rating", "team_b_avg_rating",
                                                      "status", "winner_team", "started_at", "ended_at"}));
    struct Case {
        json filter;
        std::vector<std::int64_t> expected;
    };
    const Case cases[] = {
        {{{"gameSlug", " CS2 "}}, {m4, m3, m1}},
        {{{"gameSlug", "  "}}, {m4, m3, m2, m1}},
        {{{"groupId", " G1 "}}, {m4, m2, m1}},
        {{{"groupId", ""}}, {m4, m3, m2, m1}},
        {{{"userId", player}}, {m4, m3, m1}},
        {{{"groupId", "G1"}, {"userId", player}}, {m4, m1}},
        {{{"groupId", "G1"}, {"gameSlug", "cs2"}, {"userId", player}}, {m4, m1}},
        {{{"groupId", "G2"}, {"gameSlug", "valorant"}}, {}},
        {{{"limit", 0}}, {m4}},
        {{{"limit", -3}}, {m4}},
        {{{"limit", 2}, {"groupId", "G1"}}, {m4, m2}},
        {{{"limit", 1000}}, {m4, m3, m2, m1}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(history(c.filter)), c.expected) << c.filter.dump();
    for (const auto& bad : {std::string("cs 2"), std::string("a.b"), std::string(65, 'x')})
        EXPECT_EQ(err("mm_team_match_history", args(reader, {{"gameSlug", bad}})), "Jeu invalide") << bad;
}

TEST_F(MmTeamViews, HistoryPageSizes) {
    for (int i = 0; i < 105; ++i) match(1, 2);
    EXPECT_EQ(history().size(), 20u);
    EXPECT_EQ(history({{"limit", 1000}}).size(), 100u);
    EXPECT_EQ(history({{"limit", 1000}, {"groupId", "G1"}}).size(), 100u);
}

}  // namespace
}  // namespace qzn::test

// In-party tournaments: the draw, the start, reports that close rounds and
// end the party, and the bracket list.
#include <gtest/gtest.h>

#include <array>
#include <future>

#include "parties/party_tournaments.hpp"
#include "party_flow_support.hpp"

namespace qzn::test {
namespace {

TEST(TournamentDraw, FollowsTheReferenceVectors) {
    struct Case {
        std::int64_t party;
        std::vector<std::int32_t> joined;
        std::vector<std::int32_t> drawn;
    };
    const Case cases[] = {
        {42, {101, 102, 103, 104, 105}, {103, 105, 101, 102, 104}},
        {42, {101, 102, 103, 104}, {103, 104, 102, 101}},
        {7, {11, 12}, {12, 11}},
        {1, {5, 6, 7}, {7, 6, 5}},
        {9, {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(draw_tournament_order(c.joined, c.party), c.drawn) << c.party;
}

class PartyTournaments : public PartyFlowTest {
protected:
    void SetUp() override {
        PartyFlowTest::SetUp();
        // An owner of a high id, so that the accounts made later without an
        // id never take one of the players' chosen ids.
        group("grp-1", user(900000, "proprio"));
    }
    // A tournament party with explicit id whose members joined in the given
    // order, one second apart; the first is the host.
    std::int64_t tournament(std::int64_t id, const std::vector<std::int32_t>& players) {
        const auto party_id = party(players.front(), {.type = "tournament", .id = id});
        exec("UPDATE group_party_members SET joined_at = NOW() - INTERVAL 1 HOUR WHERE party_id = ?", party_id);
        for (std::size_t i = 1; i < players.size(); ++i) {
            exec(
                "INSERT INTO group_party_members (party_id, user_id, joined_at) VALUES (?, ?, NOW() - INTERVAL 1 "
                "HOUR + INTERVAL ? SECOND)",
                party_id, players[i], static_cast<std::int64_t>(i));
        }
        return party_id;
    }
    CallResult start(std::int32_t who, std::int64_t party_id) {
        return call("group_tournament_start", {{"token", token(who)}, {"partyId", party_id}});
    }
    CallResult report(std::int32_t who, std::int64_t match_id, std::int32_t winner) {
        return call("group_tournament_report_score",
                    {{"token", token(who)}, {"matchId", match_id}, {"winnerUserId", winner}});
    }
    json bracket(std::int32_t who, std::int64_t party_id) {
        return ok("group_tournament_matches", {{"token", token(who)}, {"partyId", party_id}});
    }
    // The matches of a round as (player_a, player_b or 0, winner or 0).
    std::vector<std::array<std::int32_t, 3>> round_of(const json& list, int round) {
        std::vector<std::array<std::int32_t, 3>> out;
        for (const auto& m : list) {
            if (m["round"] != round) continue;
            out.push_back({m["player_a"].get<std::int32_t>(), m["player_b"].is_null() ? 0 : m["player_b"].get<int>(),
                           m["winner_id"].is_null() ? 0 : m["winner_id"].get<int>()});
        }
        return out;
    }
    std::int64_t match_of(const json& list, int round, int slot) {
        for (const auto& m : list)
            if (m["round"] == round && m["slot"] == slot) return m["id"].get<std::int64_t>();
        ADD_FAILURE() << "no match " << round << "/" << slot;
        return 0;
    }
    std::string status(std::int64_t party_id) {
        return text("SELECT status FROM group_parties WHERE id = ?", party_id);
    }
};

TEST_F(PartyTournaments, FivePlayersPlayTheWorkedExample) {
    std::vector<std::int32_t> players;
    for (std::int32_t id = 101; id <= 105; ++id) players.push_back(user(id, "joueur" + std::to_string(id)));
    const auto party_id = tournament(42, players);
    const auto started = start(101, party_id);
    ASSERT_TRUE(started.ok) << started.error();
    using Round = std::vector<std::array<std::int32_t, 3>>;
    EXPECT_EQ(round_of(started.value, 1), (Round{{103, 105, 0}, {101, 102, 0}, {104, 0, 104}}));
    EXPECT_EQ(keys_of(started.value[0]),
              (std::vector<std::string>{"id", "party_id", "round", "slot", "player_a", "player_a_pseudo", "player_b",
                                        "player_b_pseudo", "winner_id"}));
    EXPECT_EQ(started.value[0]["player_a_pseudo"], "joueur103");
    EXPECT_EQ(started.value[2]["player_b_pseudo"], nullptr);
    EXPECT_EQ(started.value, bracket(101, party_id));

    ASSERT_TRUE(report(101, match_of(started.value, 1, 0), 105).ok);
    EXPECT_EQ(bracket(101, party_id).size(), 3u);
    ASSERT_TRUE(report(101, match_of(started.value, 1, 1), 101).ok);
    auto list = bracket(102, party_id);
    EXPECT_EQ(round_of(list, 2), (Round{{105, 101, 0}, {104, 0, 104}}));
    ASSERT_TRUE(report(101, match_of(list, 2, 0), 101).ok);
    list = bracket(102, party_id);
    EXPECT_EQ(round_of(list, 3), (Round{{101, 104, 0}}));
    EXPECT_EQ(status(party_id), "open");
    ASSERT_TRUE(report(101, match_of(list, 3, 0), 104).ok);
    EXPECT_EQ(status(party_id), "ended");
    EXPECT_EQ(round_of(bracket(102, party_id), 3), (Round{{101, 104, 104}}));
}

TEST_F(PartyTournaments, ThreePlayersGiveTheByeToTheLastDrawn) {
    for (std::int32_t id : {5, 6, 7}) user(id, "p" + std::to_string(id));
    const auto party_id = tournament(1, {5, 6, 7});
    const auto started = start(5, party_id);
    ASSERT_TRUE(started.ok) << started.error();
    using Round = std::vector<std::array<std::int32_t, 3>>;
    EXPECT_EQ(round_of(started.value, 1), (Round{{7, 6, 0}, {5, 0, 5}}));
    ASSERT_TRUE(report(5, match_of(started.value, 1, 0), 6).ok);
    const auto list = bracket(7, party_id);
    EXPECT_EQ(round_of(list, 2), (Round{{6, 5, 0}}));
    ASSERT_TRUE(report(5, match_of(list, 2, 0), 5).ok);
    EXPECT_EQ(status(party_id), "ended");
}

TEST_F(PartyTournaments, StartingIsRefusedWithItsTexts) {
    const auto host = user("hote");
    const auto player = user("joueur");
    const auto group_admin = user("admin");
    const auto party_admin = user("admin_partie");
    member("grp-1", group_admin, "admin");
    member("grp-1", player);
    const auto community = party(host);
    join(community, player);
    const auto closed = party(host, {.type = "tournament", .status = "closed"});
    const auto alone = party(host, {.type = "tournament"});
    const auto ready = party(host, {.type = "tournament"});
    join(ready, player);
    exec("UPDATE group_parties SET admin_user_ids = ? WHERE id = ?", std::to_string(party_admin), ready);
    struct Case {
        const char* what;
        std::int32_t who;
        std::int64_t party;
        const char* error;
    };
    const Case cases[] = {
        {"another kind, even for a stranger", player, community, "Cette partie n'est pas un tournoi."},
        {"a closed tournament", player, closed, "Tournoi déjà démarré ou fermé."},
        {"a missing party", host, ready + 100, "Partie introuvable"},
        {"a party admin", party_admin, ready, "Réservé au host du tournoi ou aux admins du groupe."},
        {"a player", player, ready, "Réservé au host du tournoi ou aux admins du groupe."},
        {"one member", host, alone, "Il faut au moins 2 joueurs inscrits pour démarrer."},
    };
    for (const auto& c : cases) EXPECT_EQ(start(c.who, c.party).error(), c.error) << c.what;
    ASSERT_TRUE(start(group_admin, ready).ok);
    EXPECT_EQ(start(host, ready).error(), "Round 1 déjà généré.");
    EXPECT_EQ(start(player, ready).error(), "Réservé au host du tournoi ou aux admins du groupe.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_party_matches"), 1);
}

TEST_F(PartyTournaments, ReportsAreRefusedWithTheirTexts) {
    for (std::int32_t id : {5, 6, 7}) user(id, "p" + std::to_string(id));
    const auto party_admin = user("admin_partie");
    const auto group_admin = user("admin_groupe");
    member("grp-1", group_admin, "admin");
    const auto party_id = tournament(1, {5, 6, 7});
    exec("UPDATE group_parties SET admin_user_ids = ? WHERE id = ?", std::to_string(party_admin), party_id);
    const auto list = start(5, party_id).value;
    const auto open_match = match_of(list, 1, 0);
    const auto bye = match_of(list, 1, 1);
    struct Case {
        const char* what;
        std::int32_t who;
        std::int64_t match;
        std::int32_t winner;
        const char* error;
    };
    const Case cases[] = {
        {"a bye, even without the right", 6, bye, 5, "Score déjà reporté pour ce match."},
        {"a missing match", 5, open_match + 100, 7, "Match introuvable"},
        {"a party admin", party_admin, open_match, 7, "Seul le host ou un admin peut reporter les scores."},
        {"a player", 7, open_match, 7, "Seul le host ou un admin peut reporter les scores."},
        {"a winner who did not play", 5, open_match, 5, "Le gagnant doit être l'un des deux joueurs du match."},
    };
    for (const auto& c : cases) EXPECT_EQ(report(c.who, c.match, c.winner).error(), c.error) << c.what;
    ASSERT_TRUE(report(group_admin, open_match, 7).ok);
    EXPECT_EQ(report(5, open_match, 6).error(), "Score déjà reporté pour ce match.");
}

TEST_F(PartyTournaments, TwoReportsClosingARoundTogetherDrawTheNextOnce) {
    for (int run = 0; run < 3; ++run) {
        std::vector<std::int32_t> players;
        for (int i = 0; i < 4; ++i) players.push_back(user(fmt::format("r{}p{}", run, i)));
        const auto party_id = tournament(500 + run, players);
        const auto list = start(players[0], party_id).value;
        const auto m0 = list[0];
        const auto m1 = list[1];
        auto a = std::async(std::launch::async, [&] {
            return report(players[0], m0["id"].get<std::int64_t>(), m0["player_a"].get<std::int32_t>());
        });
        auto b = std::async(std::launch::async, [&] {
            return report(players[0], m1["id"].get<std::int64_t>(), m1["player_b"].get<std::int32_t>());
        });
        EXPECT_TRUE(a.get().ok);
        EXPECT_TRUE(b.get().ok);
        EXPECT_EQ(count("SELECT COUNT(*) FROM group_party_matches WHERE party_id = ? AND round = 2", party_id), 1);
        EXPECT_EQ(status(party_id), "open");
    }
}

TEST_F(PartyTournaments, TheBracketIsForTheGroupAndThePlayers) {
    const auto host = user("hote");
    const auto stranger = user("inconnu");
    const auto in_group = user("membre");
    const auto player = user("joueur");
    member("grp-1", in_group);
    const auto party_id = party(host, {.type = "tournament"});
    join(party_id, player);
    EXPECT_EQ(bracket(in_group, party_id), json::array());
    EXPECT_EQ(bracket(player, party_id), json::array());
    EXPECT_EQ(err("group_tournament_matches", {{"token", token(stranger)}, {"partyId", party_id}}),
              "Tu n'es pas membre de ce groupe.");
    EXPECT_EQ(err("group_tournament_matches", {{"token", token(in_group)}, {"partyId", party_id + 9}}),
              "Partie introuvable");
}

}  // namespace
}  // namespace qzn::test

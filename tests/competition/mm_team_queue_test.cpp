// A party host queueing the whole party for team matchmaking, through the
// dispatch: the refusals in their order, the written entry, the reuse of the
// party's row, the average rating and two joins racing on a shared member.
#include <gtest/gtest.h>

#include <future>

#include "mm_team_support.hpp"

namespace qzn::test {
namespace {

class MmTeamQueue : public MmTeamTest {
protected:
    json join_args(std::int32_t caller, std::int64_t party_id, const std::string& mode) const {
        return args(caller, {{"partyId", party_id}, {"mode", mode}});
    }
    std::int64_t entries() { return count("SELECT COUNT(*) FROM mm_team_queue"); }
};

TEST_F(MmTeamQueue, ArgumentRefusalsComeFirst) {
    const auto host = user("hote");
    const auto party_id = team(host);
    agree_all(party_id);
    struct Case {
        json arguments;
        const char* error;
    };
    const Case cases[] = {
        {{{"token", "inconnu"}, {"partyId", party_id}, {"mode", "1v1"}}, "Session expirée, reconnecte-toi"},
        {join_args(host, 0, "1v1"), "party_id invalide"},
        {join_args(host, -5, "1v1"), "party_id invalide"},
        {join_args(host, party_id, ""), "Mode invalide (attendu : 1v1 | 2v2 | 3v3 | 5v5)"},
        {join_args(host, party_id, "4v4"), "Mode invalide (attendu : 1v1 | 2v2 | 3v3 | 5v5)"},
        {join_args(host, party_id, "5 v 5"), "Mode invalide (attendu : 1v1 | 2v2 | 3v3 | 5v5)"},
        {join_args(host, party_id, " Solo "), "Mode invalide (attendu : 1v1 | 2v2 | 3v3 | 5v5)"},
        {join_args(host, party_id, "team 5"), "Mode invalide (attendu : 1v1 | 2v2 | 3v3 | 5v5)"},
    };
    for (const auto& c : cases) EXPECT_EQ(err("mm_team_queue_join", c.arguments), c.error) << c.arguments.dump();
    EXPECT_EQ(entries(), 0);
}

TEST_F(MmTeamQueue, PartyRefusalsInTheirOrder) {
    const auto host = user("hote");
    const auto guest = user("invite");
    struct Case {
        const char* what;
        const char* sql;  // applied to the party (its id bound), or empty
        std::int32_t caller_is_guest;
        const char* mode;
        const char* error;
    };
    const Case cases[] = {
        {"not the host", "", 1, "2v2", "Seul l'hôte de la party peut gérer le matchmaking."},
        {"closed", "UPDATE group_parties SET status = 'closed' WHERE id = ?", 0, "2v2",
         "La party doit être 'open' (état actuel : closed)."},
        {"open in capitals", "UPDATE group_parties SET status = 'OPEN' WHERE id = ?", 0, "2v2",
         "La party doit être 'open' (état actuel : OPEN)."},
        {"already a match", "UPDATE group_parties SET party_type = 'matchmaking' WHERE id = ?", 0, "2v2",
         "Cette party est déjà un match matchmaking."},
        {"neither group nor game", "UPDATE group_parties SET group_id = '', game_slug = NULL WHERE id = ?", 0, "2v2",
         "Party sans groupe — matchmaking impossible."},
        {"no game", "UPDATE group_parties SET game_slug = NULL WHERE id = ?", 0, "2v2",
         "Party sans jeu défini — matchmaking impossible."},
        {"too many for the format", "", 0, "1v1", "Effectif party = 2 mais le mode 1v1 exige 1 joueurs."},
        {"guest has not agreed", "", 0, "2v2",
         "1 membre(s) n'ont pas opt-in matchmaking — demande leur consentement avant."},
    };
    for (const auto& c : cases) {
        const auto party_id = team(host, {guest});
        agree_all(party_id);
        if (*c.sql) exec(c.sql, party_id);
        if (std::string_view(c.what) == "guest has not agreed")
            exec("DELETE FROM mm_team_party_opt_in WHERE party_id = ? AND user_id = ?", party_id, guest);
        EXPECT_EQ(err("mm_team_queue_join", join_args(c.caller_is_guest ? guest : host, party_id, c.mode)), c.error)
            << c.what;
    }
    EXPECT_EQ(err("mm_team_queue_join", join_args(host, 999999, "1v1")), "Party introuvable");
    EXPECT_EQ(entries(), 0);
}

TEST_F(MmTeamQueue, AFiveWithTwoMissingAgreementsIsRefused) {
    const auto members = users("joueur", 5);
    const auto party_id = team(members[0], {members[1], members[2], members[3], members[4]});
    for (int i = 0; i < 3; ++i) ok("mm_team_opt_in", args(members[i], {{"partyId", party_id}}));
    EXPECT_EQ(err("mm_team_queue_join", join_args(members[0], party_id, "5v5")),
              "2 membre(s) n'ont pas opt-in matchmaking — demande leur consentement avant.");
    // A tournament party passes the kind check.
    exec("UPDATE group_parties SET party_type = 'tournament' WHERE id = ?", party_id);
    agree_all(party_id);
    EXPECT_EQ(ok("mm_team_queue_join", join_args(members[0], party_id, " 5V5 "))["mode"], "5v5");
}

TEST_F(MmTeamQueue, AWaitingMemberBlocksTheJoin) {
    const auto members = users("joueur", 3);
    const auto party_id = team(members[0], {members[1], members[2]});
    agree_all(party_id);
    solo_waiting(members[2]);
    solo_waiting(members[1]);
    EXPECT_EQ(err("mm_team_queue_join", join_args(members[0], party_id, "3v3")),
              fmt::format("Le membre {} est déjà en file (1v1 ou team) — quittez-la avant.", members[1]));
    exec("UPDATE matchmaking_queue SET status = 'cancelled'");
    // Waiting through another party.
    const auto other = team(user("autre"), {members[2]});
    waiting(other, 1500);
    EXPECT_EQ(err("mm_team_queue_join", join_args(members[0], party_id, "3v3")),
              fmt::format("Le membre {} est déjà en file (1v1 ou team) — quittez-la avant.", members[2]));
    exec("UPDATE mm_team_queue SET status = 'cancelled'");
    ok("mm_team_queue_join", join_args(members[0], party_id, "3v3"));
    // Its own waiting entry blocks a second join, naming the lowest member.
    EXPECT_EQ(err("mm_team_queue_join", join_args(members[0], party_id, "3v3")),
              fmt::format("Le membre {} est déjà en file (1v1 ou team) — quittez-la avant.", members[0]));
}

TEST_F(MmTeamQueue, TheEntryIsWrittenAndTheRowReused) {
    const auto host = user("hote");
    const auto guest = user("invite");
    const auto party_id = team(host, {guest});
    agree_all(party_id);
    rate(host, "cs2", 1600);
    const auto entry = ok("mm_team_queue_join", join_args(host, party_id, "2V2 "));
    EXPECT_EQ(keys_of(entry), (std::vector<std::string>{"id", "party_id", "group_id", "game_slug", "mode", "team_size",
                                                        "avg_rating_at_join", "status", "joined_at", "match_id",
                                                        "party_title", "party_host_user_id"}));
    EXPECT_EQ(entry["party_id"], party_id);
    EXPECT_EQ(entry["group_id"], "G1");
    EXPECT_EQ(entry["game_slug"], "cs2");
    EXPECT_EQ(entry["mode"], "2v2");
    EXPECT_EQ(entry["team_size"], 2);
    EXPECT_EQ(entry["avg_rating_at_join"], 1550);  // 1600 and an unrated 1500
    EXPECT_EQ(entry["status"], "waiting");
    EXPECT_EQ(entry["joined_at"], "");
    EXPECT_EQ(entry["match_id"], nullptr);
    EXPECT_EQ(entry["party_title"], nullptr);
    EXPECT_EQ(entry["party_host_user_id"], host);
    const auto id = entry["id"].get<std::int64_t>();
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_queue WHERE id = ? AND status = 'waiting' AND match_id IS NULL", id),
              1);

    // Matched, then queued again: the same row, waiting anew with the new values.
    exec("UPDATE mm_team_queue SET status = 'matched', match_id = 9, joined_at = NOW() - INTERVAL 1 HOUR");
    rate(host, "cs2", 1501);
    const auto again = ok("mm_team_queue_join", join_args(host, party_id, "2v2"));
    EXPECT_EQ(again["id"], id);
    EXPECT_EQ(again["avg_rating_at_join"], 1500);  // (1501 + 1500) / 2, rounded toward zero
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_queue WHERE id = ? AND status = 'waiting' AND match_id IS NULL "
                    "AND avg_rating_at_join = 1500 AND joined_at > NOW() - INTERVAL 1 MINUTE",
                    id),
              1);
    // A second row of the party is refused by the table itself.
    EXPECT_THROW(waiting(party_id, 1500), db::DbError);

    // A one-member party may play 1v1.
    const auto alone = user("seul");
    const auto solo = team(alone);
    agree_all(solo);
    EXPECT_EQ(ok("mm_team_queue_join", join_args(alone, solo, "1v1"))["team_size"], 1);
}

TEST_F(MmTeamQueue, TwoPartiesSharingAMemberCannotBothWait) {
    const auto shared = user("commun");
    const auto host_a = user("hote_a");
    const auto host_b = user("hote_b");
    const auto party_a = team(host_a, {shared});
    const auto party_b = team(host_b, {shared});
    agree_all(party_a);
    agree_all(party_b);
    for (int round = 0; round < 5; ++round) {
        exec("UPDATE mm_team_queue SET status = 'cancelled'");
        std::promise<void> go;
        auto start = go.get_future().share();
        auto run = [&](std::int32_t host, std::int64_t party_id) {
            start.wait();
            return call("mm_team_queue_join", join_args(host, party_id, "2v2"));
        };
        auto first = std::async(std::launch::async, run, host_a, party_a);
        auto second = std::async(std::launch::async, run, host_b, party_b);
        go.set_value();
        const auto a = first.get();
        const auto b = second.get();
        EXPECT_NE(a.ok, b.ok) << a.error() << " / " << b.error();
        const auto refused = a.ok ? b : a;
        EXPECT_EQ(refused.error(),
                  fmt::format("Le membre {} est déjà en file (1v1 ou team) — quittez-la avant.", shared));
        EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_queue WHERE status = 'waiting'"), 1);
    }
}

}  // namespace
}  // namespace qzn::test

// Reading group tournaments through the dispatch: one tournament, the lists
// by group and by state with their limits, the parties and bracket matches
// of a tournament, and a player's palmarès.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "tournament_support.hpp"

namespace qzn {
namespace {

using test::keys_of;

// `n` two-byte characters.
std::string accents(int n) {
    // Each "é" takes two bytes in UTF-8, so accents(50) is 100 bytes long and accents(51) is 102.
    // The group id checks below rely on this to tell a limit in bytes from a limit in characters.
    std::string out;
    for (int i = 0; i < n; ++i) out += "é";
    return out;
}

// `with` builds the arguments of a call, and `result` writes palmarès rows straight into the
// table, so a palmarès can be tested without playing a tournament.
class TournamentQueriesTest : public test::TournamentTest {
protected:
    json with(std::int32_t caller, json extra) const { return args(caller, std::move(extra)); }
    // The row bypasses the code that ends a tournament: the party id is fixed at 1, and neither
    // the tournament id nor the rank has to come from a real bracket. A larger `days_ago` makes an
    // older result, which is what the newest-first checks order by.
    void result(std::int32_t user, std::int64_t tournament_id, int rank, const std::string& game, int days_ago) {
        exec(
            "INSERT INTO tournament_results_user (user_id, tournament_id, party_id, final_rank, game, finished_at) "
            "VALUES (?, ?, 1, ?, ?, NOW() - INTERVAL ? DAY)",
            user, tournament_id, rank, game, std::int64_t{days_ago});
    }
};

// The first case joins a dead session to an invalid id and expects the session message, so the
// session has to be checked before the arguments.
TEST_F(TournamentQueriesTest, RefusalsBeforeAnyRead) {
    // Works on its own copy of the arguments and sets only the token.
    const auto expired = [](json a) {
        a["token"] = "expired";
        return a;
    };
    // 101 single-byte characters and 51 accents (102 bytes) are both refused as a group id. Id
    // 424242 passes the range check and is refused only because no such tournament is found.
    const struct {
        const char* command;
        json args;
        std::string error;
    } cases[] = {
        {"tournament_v1_get", expired({{"tournamentId", 0}}), "Session expirée, reconnecte-toi."},
        {"tournament_v1_get", with(owner, {{"tournamentId", 0}}), "tournament_id invalide."},
        {"tournament_v1_get", with(owner, {{"tournamentId", -5}}), "tournament_id invalide."},
        {"tournament_v1_get", with(owner, {{"tournamentId", 424242}}), "Tournoi introuvable."},
        {"tournament_v1_participants_list", with(owner, {{"tournamentId", 0}}), "tournament_id invalide."},
        {"tournament_v1_matches_list", with(owner, {{"tournamentId", -1}}), "tournament_id invalide."},
        {"tournament_v1_list_by_group", with(owner, {{"groupId", "   "}}), "Groupe invalide."},
        {"tournament_v1_list_by_group", with(owner, {{"groupId", std::string(101, 'g')}}), "Groupe invalide."},
        {"tournament_v1_list_by_group", with(owner, {{"groupId", accents(51)}}), "Groupe invalide."},
        {"tournament_v1_list_by_state", with(owner, {{"state", "open"}}), "État invalide."},
        {"tournament_v1_list_by_state", with(owner, {{"state", ""}}), "État invalide."},
        {"tournament_v1_palmares_get", with(owner, {{"userId", 0}}), "user_id invalide."},
    };
    // Several cases share a command and a message, so the arguments are printed too, to tell which
    // one failed.
    for (const auto& c : cases) EXPECT_EQ(err(c.command, c.args), c.error) << c.command << " " << c.args.dump();
    // An id past the 64-bit range is the bridge's refusal.
    EXPECT_NE(err("tournament_v1_get", with(owner, {{"tournamentId", 18446744073709551615ull}})), "");
    // Exactly 100 bytes is still accepted, and a group without tournaments answers an empty list,
    // not an error.
    EXPECT_EQ(ok("tournament_v1_list_by_group", with(owner, {{"groupId", accents(50)}})), json::array());
    // The two lists answer an unknown tournament with an empty array, while tournament_v1_get
    // refuses the same id.
    EXPECT_EQ(ok("tournament_v1_participants_list", with(owner, {{"tournamentId", 424242}})), json::array());
    EXPECT_EQ(ok("tournament_v1_matches_list", with(owner, {{"tournamentId", 424242}})), json::array());
}

TEST_F(TournamentQueriesTest, ListsByGroupAndState) {
    std::vector<std::int64_t> ids;
    // The digit gives starts on 10, 11 and 12 January, so start dates and creation order rise
    // together. The group list below therefore can't tell a sort by start from a sort by id.
    for (int i = 0; i < 3; ++i)
        ids.push_back(tournament("single_elimination", 4, 1, "cs2", fmt::format("2030-01-1{} 10:00:00", i)));
    const auto elsewhere = user("ailleurs");
    make_platform_owner(elsewhere);
    // Created last but starting first, in 2029: this is what lets the list by state show which of
    // the two it sorts by.
    const auto other = ok("tournament_v1_create", args(elsewhere, {{"groupId", "G2"},
                                                                   {"game", "rust"},
                                                                   {"format", "round_robin"},
                                                                   {"maxParticipants", 4},
                                                                   {"teamSize", 1},
                                                                   {"startsAt", "2029-01-01 10:00:00"}}));
    set_state(ids[1], "running");
    exec("UPDATE tournaments SET state = 'running' WHERE id = ?", other.at("id").get<std::int64_t>());
    // Keeps the order of the answer, so the comparisons below check the sorting as well as the
    // content.
    const auto ids_of = [](const json& list) {
        std::vector<std::int64_t> out;
        for (const auto& t : list) out.push_back(t.at("id").get<std::int64_t>());
        return out;
    };
    // The spaces around the group id are ignored. ids[1] is listed although it is running: this
    // list takes every state, and the G2 tournament stays out.
    EXPECT_EQ(ids_of(ok("tournament_v1_list_by_group", with(owner, {{"groupId", " G1 "}}))),
              (std::vector<std::int64_t>{ids[2], ids[1], ids[0]}));
    // A null limit falls back to a default that holds all three, 0 and -3 are raised to 1, and
    // 1000 is accepted without an error. With three rows, no upper bound shows here.
    const struct {
        json limit;
        std::size_t expected;
    } limits[] = {{nullptr, 3}, {0, 1}, {-3, 1}, {2, 2}, {1000, 3}};
    for (const auto& l : limits)
        EXPECT_EQ(ok("tournament_v1_list_by_group", with(owner, {{"groupId", "G1"}, {"limit", l.limit}})).size(),
                  l.expected)
            << l.limit.dump();
    // The state is trimmed and its case ignored. The list crosses groups and runs from the
    // earliest start: the 2029 tournament of G2 comes before ids[1] of 2030.
    const auto running = ok("tournament_v1_list_by_state", with(owner, {{"state", " RUNNING "}}));
    EXPECT_EQ(ids_of(running), (std::vector<std::int64_t>{other.at("id").get<std::int64_t>(), ids[1]}));
    // "draft" is a known state that no tournament here is in, hence an empty list where the
    // unknown "open" is refused.
    EXPECT_EQ(ok("tournament_v1_list_by_state", with(owner, {{"state", "draft"}})), json::array());
    const auto one = ok("tournament_v1_get", with(owner, {{"tournamentId", ids[0]}}));
    // The group list starts with the latest, so index 2 is ids[0]. Both commands must give the
    // same object, field for field.
    EXPECT_EQ(one, ok("tournament_v1_list_by_group", with(owner, {{"groupId", "G1"}})).at(2));
    EXPECT_EQ(one.at("starts_at"), "2030-01-10T10:00:00Z");
}

TEST_F(TournamentQueriesTest, ParticipantsAndMatchesOfAStartedTournament) {
    const auto t = tournament("double_elimination", 4);
    const auto p = parties(3);
    const auto late = parties(1).at(0);
    // Registered before the others but never checked in: it stays without a seed when the
    // tournament starts, and the list puts it after the seeded parties.
    ok("tournament_v1_register_party", entry_args(t, late));
    start_with(t, p);
    // The title changes after the start and the new one is expected below, so it is read from the
    // party when listing, not kept from the registration.
    exec("UPDATE group_parties SET title = 'Les Bleus' WHERE id = ?", p[0]);
    exec("DELETE FROM group_parties WHERE id = ?", p[2]);
    const auto listed = ok("tournament_v1_participants_list", with(owner, {{"tournamentId", t}}));
    // Deleting p[2] removes the party but not its participation, so there are still four rows.
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(keys_of(listed.at(0)),
              (std::vector<std::string>{"tournament_id", "party_id", "registered_at", "checked_in", "checked_in_at",
                                        "seed", "avg_elo_at_seed", "eliminated_at", "final_rank", "party_title"}));
    EXPECT_EQ(listed.at(0).at("party_id"), p[0]);
    EXPECT_EQ(listed.at(0).at("seed"), 1);
    EXPECT_EQ(listed.at(0).at("party_title"), "Les Bleus");
    EXPECT_EQ(listed.at(0).at("checked_in"), true);
    EXPECT_EQ(listed.at(2).at("party_title"), nullptr);  // its party is gone
    EXPECT_EQ(listed.at(3).at("party_id"), late);        // unseeded, last
    EXPECT_EQ(listed.at(3).at("checked_in"), false);
    EXPECT_EQ(listed.at(3).at("checked_in_at"), nullptr);
    EXPECT_EQ(listed.at(3).at("seed"), nullptr);

    const auto matches = ok("tournament_v1_matches_list", with(owner, {{"tournamentId", t}}));
    std::vector<std::string> ids;
    for (const auto& m : matches) ids.push_back(m.at("id").get<std::string>());
    // Sorted by id as text, which puts the grand finals first and is not the order of play. Four
    // places in double elimination give seven matches: three in the winners' bracket, two in the
    // losers' and two finals.
    EXPECT_EQ(ids,
              (std::vector<std::string>{"GF-M1", "GF-M2", "LB-R1-M1", "LB-R2-M1", "WB-R1-M1", "WB-R1-M2", "WB-R2-M1"}));
    EXPECT_EQ(keys_of(matches.at(0)),
              (std::vector<std::string>{"id", "tournament_id", "bracket", "round", "position", "slot1_party_id",
                                        "slot2_party_id", "winner_party_id", "next_winner_match_id",
                                        "next_loser_match_id", "mm_match_id", "state", "started_at", "finished_at"}));
    // Index 0 is GF-M1, which has no party yet: its empty fields are answered as null, not left
    // out.
    EXPECT_EQ(matches.at(0).at("slot1_party_id"), nullptr);
    EXPECT_EQ(matches.at(0).at("started_at"), nullptr);
    // Index 5 is WB-R1-M2. With three seeded parties, seed 1 has no opponent in WB-R1-M1, so seeds
    // 2 and 3 play the one first-round match that gets a team match.
    EXPECT_EQ(matches.at(5).at("state"), "ready");
    EXPECT_TRUE(matches.at(5).at("mm_match_id").is_number_integer());
    // The start depends on the clock, so only the length is checked: 2030-01-10T10:00:00Z, for
    // example, has 20 characters.
    EXPECT_EQ(matches.at(5).at("started_at").get<std::string>().size(), 20u);
}

TEST_F(TournamentQueriesTest, Palmares) {
    const auto player = user("palmares");
    const auto reader = user("lecteur");
    // Without a userId the caller's own palmarès is read, and a player without results gets zeros
    // and empty lists. Comparing the dumped text also fixes the order of the keys.
    EXPECT_EQ(ok("tournament_v1_palmares_get", args(player)).dump(),
              R"({"total_tournaments":0,"gold":0,"silver":0,"bronze":0,"top8":0,"by_game":[],"entries":[]})");
    // Rank and game are paired by index: entry i becomes tournament 100 + i, finished i days ago,
    // so the lowest id is the newest.
    const int ranks[] = {1, 2, 3, 4, 8, 9, 0, 1};
    const char* games[] = {"cs2", "cs2", "rust", "cs2", "cs2", "rust", "minecraft", "rust"};
    for (int i = 0; i < 8; ++i) result(player, 100 + i, ranks[i], games[i], i);
    // Another player reads the palmarès, so it is not reserved to its owner.
    const auto got = ok("tournament_v1_palmares_get", args(reader, {{"userId", player}}));
    EXPECT_EQ(keys_of(got), (std::vector<std::string>{"total_tournaments", "gold", "silver", "bronze", "top8",
                                                      "by_game", "entries"}));
    EXPECT_EQ(got.at("total_tournaments"), 8);
    EXPECT_EQ(got.at("gold"), 2);
    EXPECT_EQ(got.at("silver"), 1);
    // Ranks 3 and 4 both count as bronze, since the semi-final losers are not told apart.
    EXPECT_EQ(got.at("bronze"), 2);
    // Only the rank 8 counts here: the medal ranks 1 to 4 are not counted a second time, 9 is
    // outside, and the unranked 0 adds to the total alone.
    EXPECT_EQ(got.at("top8"), 1);
    // cs2 has ranks 1, 2, 4 and 8, rust 3, 9 and 1. The games come by number played, 4, 3, 1,
    // which is also the order in which they first appear, so this data fits either sort.
    EXPECT_EQ(got.at("by_game").dump(),
              R"([{"game":"cs2","played":4,"best_rank":1,"gold":1},{"game":"rust","played":3,"best_rank":1,"gold":1},)"
              R"({"game":"minecraft","played":1,"best_rank":0,"gold":0}])");
    EXPECT_EQ(got.at("entries").at(0).at("tournament_id"), 100);  // newest first
    EXPECT_EQ(keys_of(got.at("entries").at(0)),
              (std::vector<std::string>{"user_id", "tournament_id", "party_id", "final_rank", "game", "finished_at"}));
    // A null userId means the caller, like a missing one, and the answer equals what the other
    // reader got.
    EXPECT_EQ(ok("tournament_v1_palmares_get", args(player, {{"userId", nullptr}})), got);
    // Only the 200 newest count.
    for (int i = 0; i < 250; ++i) result(reader, 1000 + i, 1, "cs2", i);
    const auto many = ok("tournament_v1_palmares_get", args(reader));
    EXPECT_EQ(many.at("total_tournaments"), 200);
    // All 250 rows are wins, so 200 shows that the medals are counted on the rows kept and not on
    // the whole history.
    EXPECT_EQ(many.at("gold"), 200);
    EXPECT_EQ(many.at("entries").size(), 200u);
    // The oldest row kept finished 199 days ago; tournaments 1200 to 1249 are dropped.
    EXPECT_EQ(many.at("entries").at(199).at("tournament_id"), 1199);
}

}  // namespace
}  // namespace qzn

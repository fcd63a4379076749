// The local tournament planner's commands through the dispatch: a new
// tournament's checks in their order and its record, the empty list, the
// bracket and the seeding answered as the builders draw them, and the
// server assignment's two checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn {
namespace {

// Keeps the order in which the object holds its fields. The expected lists are not alphabetical,
// so comparing with them pins the order of an answer as well as its contents.
std::vector<std::string> keys(const json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items()) out.push_back(key);
    return out;
}

class TournamentToolkitTest : public test::BackendTest {
protected:
    // A complete request that passes each check. A case names just the fields it alters, so a
    // refusal can be put down to those fields.
    static json form(json changes = json::object()) {
        json a = {{"name", "Coupe du jeudi"},
                  {"game", "cs2"},
                  {"maxPlayers", 8},
                  {"format", "single_elimination"},
                  {"token", "t"}};
        for (const auto& [key, value] : changes.items()) a[key] = value;
        return a;
    }
};

TEST_F(TournamentToolkitTest, CreationChecksInOrder) {
    const std::string session = "Session expirée, reconnecte-toi.";
    // Only the first case breaks several rules at once; the others change one field each. Eighty
    // "é" are accepted though they take 160 bytes in UTF-8, so the limit counts characters. The
    // game has to match exactly, without trimming or case folding, and the round robin that group
    // tournaments accept is refused here.
    const struct {
        json changes;
        std::string error;  // empty: created
    } cases[] = {
        // A blank name wins over every other fault.
        {{{"name", " \t "}, {"game", "CS2"}, {"format", "x"}, {"maxPlayers", 3}, {"token", ""}},
         "Le nom du tournoi est obligatoire."},
        {{{"name", test::repeat_text("é", 81)}}, "Le nom ne peut pas dépasser 80 caractères."},
        {{{"name", test::repeat_text("é", 80)}}, ""},
        {{{"game", "CS2"}}, "Jeu invalide."},
        {{{"game", " cs2"}}, "Jeu invalide."},
        {{{"game", "rocket_league"}}, ""},
        {{{"format", "round_robin"}}, "Format de tournoi invalide."},
        {{{"format", "double_elimination"}}, ""},
        {{{"maxPlayers", 12}}, "Le nombre max de joueurs doit être 4, 8, 16 ou 32."},
        {{{"maxPlayers", 0}}, "Le nombre max de joueurs doit être 4, 8, 16 ou 32."},
        {{{"maxPlayers", 32}}, ""},
        // The token is only required, never looked up, and checked last.
        {{{"token", "  "}}, session},
        {{{"token", "x"}}, ""},
    };
    for (const auto& c : cases) {
        // Prints the changed fields on a failure, since the cases share the same assertions.
        SCOPED_TRACE(c.changes.dump());
        const auto r = call("tournament_create", form(c.changes));
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok) << r.error();
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error(), c.error);
        }
    }
}

TEST_F(TournamentToolkitTest, CreationAnswersTheRecordAndStoresNothing) {
    // The padding around the name must be gone from the record, which the name check below relies
    // on.
    const auto t = ok("tournament_create", form({{"name", "  Coupe du jeudi  "}, {"maxPlayers", 16}}));
    EXPECT_EQ(keys(t), (std::vector<std::string>{"id", "name", "game", "max_players", "format", "status", "owner_id",
                                                 "created_at"}));
    const auto seconds = std::stoll(t.at("created_at").get<std::string>());
    // The time comes from the real clock as text, so it can only be held against a floor.
    EXPECT_GT(seconds, 1'700'000'000);
    // Id and creation time are read from the clock one after the other.
    const auto id = t.at("id").get<std::string>();
    // Has to stop the test here: the next check skips these six characters and parses the rest as
    // a number, which would throw on another form.
    ASSERT_EQ(id.rfind("local-", 0), 0u) << id;
    // The two readings may fall on either side of a second's turn, so an id of local-1700000001
    // may go with a creation time of 1700000000.
    EXPECT_LE(std::abs(std::stoll(id.substr(6)) - seconds), 1);
    EXPECT_EQ(t.at("name"), "Coupe du jeudi");
    EXPECT_EQ(t.at("game"), "cs2");
    EXPECT_EQ(t.at("max_players"), 16);
    EXPECT_EQ(t.at("format"), "single_elimination");
    EXPECT_EQ(t.at("status"), "pending");
    EXPECT_EQ(t.at("owner_id"), "0");

    // Still empty right after a successful creation: the answered record is the only trace of it.
    EXPECT_EQ(ok("tournament_list", {{"token", "t"}}), json::array());
    EXPECT_EQ(err("tournament_list", {{"token", " "}}), "Session expirée, reconnecte-toi.");
}

TEST_F(TournamentToolkitTest, BracketIsTheBuildersOwn) {
    const auto b = ok("tournament_generate_bracket",
                      {{"tournamentId", "local-1"}, {"participants", 8}, {"format", "double_elimination"}});
    EXPECT_EQ(keys(b), (std::vector<std::string>{"tournament_id", "format", "participants", "wb_rounds", "lb_rounds",
                                                 "matches"}));
    EXPECT_EQ(b.at("tournament_id"), "local-1");
    EXPECT_EQ(b.at("participants"), 8);
    // The winners' side takes 4 + 2 + 1 = 7 of these, leaving 8 for the rest of the double
    // elimination.
    EXPECT_EQ(b.at("matches").size(), 15u);
    EXPECT_EQ(keys(b.at("matches").at(0)),
              (std::vector<std::string>{"id", "bracket", "round", "position", "slot1_seed", "slot2_seed",
                                        "next_winner_match_id", "next_loser_match_id"}));

    // Both the size and the format are wrong here, and the size is the one reported, so it is
    // checked first.
    EXPECT_EQ(err("tournament_generate_bracket", {{"tournamentId", "x"}, {"participants", 6}, {"format", "x"}}),
              "Nombre de participants invalide (4, 8, 16 ou 32).");
    EXPECT_EQ(
        err("tournament_generate_bracket", {{"tournamentId", "x"}, {"participants", 8}, {"format", "round_robin"}}),
        "Format invalide.");
    // A size sent as text never reaches the builder.
    const auto refused =
        err("tournament_generate_bracket", {{"tournamentId", "x"}, {"participants", "8"}, {"format", "x"}});
    EXPECT_EQ(refused.rfind("invalid args `participants`", 0), 0u) << refused;
}

TEST_F(TournamentToolkitTest, SeedingByScore) {
    // Objects and arrays both read as players; an integer score comes back as
    // a floating-point number.
    const json players = json::array({{{"id", "a"}, {"username", "A"}, {"score", 1200}, {"extra", true}},
                                      json::array({"b", "B", 1500.5}),
                                      {{"id", "c"}, {"username", "C"}, {"score", 1200}},
                                      {{"id", "d"}, {"username", "D"}, {"score", 900}},
                                      {{"id", "e"}, {"username", "E"}, {"score", 1300}}});
    const auto seeded = ok("tournament_seed_players", {{"players", players}, {"maxPlayers", 8}});
    ASSERT_EQ(seeded.size(), 5u);
    // The extra field sent with player a is accepted but not passed on; the answer has these four
    // fields.
    EXPECT_EQ(keys(seeded.at(0)), (std::vector<std::string>{"seed", "id", "username", "score"}));
    std::vector<std::string> order;
    std::vector<int> seeds;
    for (const auto& p : seeded) {
        order.push_back(p.at("id"));
        seeds.push_back(p.at("seed"));
    }
    // Equal scores keep their order (a before c).
    EXPECT_EQ(order, (std::vector<std::string>{"b", "e", "a", "c", "d"}));
    // Players are sorted by falling score, then given seeds in the slot order of an eight-place
    // draw, 1-8, 4-5, 2-7, 3-6. Five players use the first five of those: b gets 1, e gets 8, a
    // gets 4, c gets 5 and d gets 2.
    EXPECT_EQ(seeds, (std::vector<int>{1, 8, 4, 5, 2}));
    EXPECT_TRUE(seeded.at(2).at("score").is_number_float());
    EXPECT_EQ(seeded.at(2).at("score").get<double>(), 1200.0);

    const json one = json::array({{{"id", "a"}, {"username", "A"}, {"score", 1}}});
    // The first two cases both send an empty list, which shows that the size is checked before the
    // list. The third repeats one player five times and is refused for the count, not for the
    // repetition.
    const struct {
        json players;
        int max;
        std::string error;
    } cases[] = {
        {json::array(), 6, "Nombre de joueurs invalide."},
        {json::array(), 4, "La liste de joueurs est vide."},
        {json(std::vector<json>(5, one.at(0))), 4, "Trop de joueurs (5 > max 4)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(err("tournament_seed_players", {{"players", c.players}, {"maxPlayers", c.max}}), c.error);
    }
    // A missing score, a score sent as text, an array one item short and a bare string each fail
    // as a player.
    for (const json& bad : {json{{"id", "a"}, {"username", "A"}}, json{{"id", "a"}, {"username", "A"}, {"score", "1"}},
                            json::array({"a", "A"}), json("a")}) {
        SCOPED_TRACE(bad.dump());
        // The maximum is valid and the list is not empty, so the malformed player is the only
        // reason left to refuse.
        const auto refused = err("tournament_seed_players", {{"players", json::array({bad})}, {"maxPlayers", 4}});
        EXPECT_EQ(refused.rfind("invalid args `players`", 0), 0u) << refused;
    }
}

TEST_F(TournamentToolkitTest, ServerAssignmentOnlyChecksTheIds) {
    // The first case leaves both ids blank and gets the tournament's message, so that id is
    // checked first. Spaces and line breaks count as blank. The last pair names nothing that
    // exists and is still accepted, since neither id is looked up.
    const struct {
        const char* tournament;
        const char* server;
        json answer;
    } cases[] = {
        {" ", "", "tournament_id manquant."},
        {"local-1", " \n", "server_id manquant."},
        {"nothing-here", "nor-here", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tournament);
        const auto r = call("tournament_assign_server", {{"tournamentId", c.tournament}, {"serverId", c.server}});
        // A null answer marks the case that succeeds; the texts are the errors, and both kinds
        // come back in the same field.
        EXPECT_EQ(r.ok, c.answer.is_null());
        EXPECT_EQ(r.value, c.answer);
    }
}

}  // namespace
}  // namespace qzn

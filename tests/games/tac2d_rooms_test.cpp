// Shooter rooms through the dispatcher: creating with its settings and
// code, joining by code and at random with the team placement, the lobby's
// member list, switching team and leaving.
#include <gtest/gtest.h>

#include "tac2d_support.hpp"

namespace qzn::test {
namespace {

const std::string kNotInThisRoom = "Tu n'es pas dans ce salon.";
// The set-team table keeps a c_str() pointer into this string, so it has to outlive the test, as a
// namespace constant does.
const std::string kBadTeam = "Équipe inconnue (T ou CT).";

class Tac2dRoomsTest : public Tac2dTest {
protected:
    // Joins id and team into one string per member, such as "12CT" for user 12, so a single list
    // comparison checks who is listed, on which side and in what order.
    std::vector<std::string> teams_of(const json& lobby) {
        std::vector<std::string> out;
        for (const auto& m : lobby["members"])
            out.push_back(std::to_string(m["user_id"].get<int>()) + m["team"].get<std::string>());
        return out;
    }
    // Reads the stored row rather than the reply, so a test can tell that a move was saved, or
    // that a refused one left the row alone.
    std::string team_of(std::int64_t room_id, std::int32_t id) {
        return text("SELECT team FROM tac2d_members WHERE room_id = ? AND user_id = ?", room_id, id);
    }
};

TEST_F(Tac2dRoomsTest, CreateSettlesTheSettingsAndSeatsTheHostOnT) {
    struct Case {
        const char* name;
        json extra;
        int team_size, target_rounds;
    };
    // A missing setting and an explicit null both take the defaults, 2 and 8. Out-of-range numbers
    // are clamped, not refused: team size 9 becomes 5, 0 and -3 become 1; target rounds 0 becomes
    // 1 and 100 becomes 30.
    const Case cases[] = {
        {"defaults", json::object(), 2, 8},
        {"nulls", {{"teamSize", nullptr}, {"targetRounds", nullptr}}, 2, 8},
        {"team 9", {{"teamSize", 9}}, 5, 8},
        {"team 0", {{"teamSize", 0}}, 1, 8},
        {"team -3", {{"teamSize", -3}}, 1, 8},
        {"rounds 0", {{"targetRounds", 0}}, 2, 1},
        {"rounds 100", {{"targetRounds", 100}}, 2, 30},
        {"3v3 to 5", {{"teamSize", 3}, {"targetRounds", 5}}, 3, 5},
    };
    for (const auto& c : cases) {
        // The same host creates a room in each round of the loop and none is closed, so creating
        // must also work for someone who already hosts open rooms.
        auto room = host_ok("tac2d_create", alice, c.extra);
        std::vector<std::string> keys;
        for (const auto& [k, v] : room.items()) keys.push_back(k);
        EXPECT_EQ(keys, (std::vector<std::string>{"id", "code", "host_user", "status", "team_size", "target_rounds",
                                                  "is_host", "member_count", "count_t", "count_ct"}))
            << c.name;
        EXPECT_EQ(room["team_size"], c.team_size) << c.name;
        EXPECT_EQ(room["target_rounds"], c.target_rounds) << c.name;
        EXPECT_EQ(room["status"], "open") << c.name;
        EXPECT_EQ(room["is_host"], true) << c.name;
        EXPECT_EQ(room["host_user"], alice) << c.name;
        EXPECT_EQ(room["count_t"], 1) << c.name;
        EXPECT_EQ(room["count_ct"], 0) << c.name;
        EXPECT_EQ(room["member_count"], 1) << c.name;
        const auto code = room["code"].get<std::string>();
        EXPECT_EQ(code.size(), 6u) << c.name;
        // The alphabet leaves out I, L, O, 0 and 1, which are easily misread. Joining refuses
        // codes outside it, so a generator that used another character would make rooms nobody can
        // enter by code.
        EXPECT_EQ(code.find_first_not_of("ABCDEFGHJKMNPQRSTUVWXYZ23456789"), std::string::npos) << c.name;
        EXPECT_EQ(team_of(room["id"].get<std::int64_t>(), alice), "T") << c.name;
    }
}

TEST_F(Tac2dRoomsTest, CreateRefusesSettingsThatAreNotIntegersAndWritesNothing) {
    // 2.0 is refused although its value is whole: what counts is the JSON type, not the number.
    // Clamping therefore applies only to real integers.
    for (const json& bad : {json(2.0), json("2"), json(2.5)}) {
        auto r = on_host("tac2d_create", alice, {{"teamSize", bad}});
        EXPECT_FALSE(r.ok) << bad.dump();
        EXPECT_NE(r.error().find("teamSize"), std::string::npos) << r.error();
    }
    // Both tables are counted, so a refusal that came after the room was inserted but before its
    // host was seated would be noticed.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tac2d_rooms"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tac2d_members"), 0);
}

TEST_F(Tac2dRoomsTest, JoinByCodePlacesOnTheSmallerTeam) {
    const auto eve = user("eve");
    struct Case {
        int t, c;
        const char* expected;  // nullptr: full
    };
    // The smaller team gets the newcomer and a tie goes to T: 1 against 1 gives T, 2 against 1
    // gives CT. With a team size of 2, 2 against 2 is four seats taken and the join is refused.
    const Case cases[] = {{1, 0, "CT"}, {1, 1, "T"}, {2, 1, "CT"}, {1, 2, "T"}, {2, 2, nullptr}};
    int n = 0;
    for (const auto& c : cases) {
        std::vector<std::pair<std::int32_t, std::string>> seats;
        const std::int32_t pool[] = {alice, bob, carol, dave};
        int next = 0;
        // Seats are dealt from the pool without reuse, T first. Since t is at least 1, the host is
        // on T in each case, and t + c never passes 4, the size of the pool.
        for (int i = 0; i < c.t; ++i) seats.push_back({pool[next++], "T"});
        for (int i = 0; i < c.c; ++i) seats.push_back({pool[next++], "CT"});
        // Rooms from earlier cases stay open, so each needs its own code: PRACE2 to PRACE6, six
        // characters within the code alphabet. The newcomer keeps earlier seats too, so being
        // seated elsewhere must not block a join.
        const std::string code = "PRACE" + std::to_string(2 + n++);
        const auto id = room(alice, seats, 2, 8, "open", code);
        auto r = on_member("tac2d_join", eve, {{"code", code}});
        if (c.expected) {
            ASSERT_TRUE(r.ok) << c.t << "," << c.c << ": " << r.error();
            EXPECT_EQ(team_of(id, eve), c.expected) << c.t << "," << c.c;
            EXPECT_EQ(r.value["member_count"], c.t + c.c + 1);
            EXPECT_EQ(r.value["is_host"], false);
        } else {
            EXPECT_EQ(r.error(), "Salon complet (2v2 joueurs max).");
            // The refused player must not have left a row behind.
            EXPECT_EQ(count("SELECT COUNT(*) FROM tac2d_members WHERE room_id = ?", id), 4);
        }
    }
}

TEST_F(Tac2dRoomsTest, JoinReadsTheCodeTrimmedInCapitals) {
    const auto open_id = room(alice, {{alice, "T"}}, 2, 8, "open", "AB2CDE");
    room(alice, {{alice, "T"}}, 2, 8, "done", "DNE222");
    room(alice, {{alice, "T"}, {bob, "CT"}}, 2, 8, "playing", "PRAY22");
    struct Case {
        std::int32_t who;
        const char* code;
        const char* error;  // nullptr: joined
    };
    // The order matters: the first row seats bob and the second finds him there. A finished room
    // answers like an unknown code, while a started one says so, even to bob who has a seat in it.
    // Blanks alone count as no code at all.
    const Case cases[] = {
        {bob, "  ab2cde ", nullptr},
        {bob, "AB2CDE", nullptr},  // already seated: the room back, no row added
        {alice, "ab2cde", nullptr},
        {carol, "   ", "Code manquant"},
        {carol, "", "Code manquant"},
        {carol, "dne222", "Aucun salon avec ce code."},
        {carol, "ZZZZZZ", "Aucun salon avec ce code."},
        // Not a code of the alphabet: never looked up, so the database's
        // accent-blind comparison cannot match it with AB2CDE.
        {carol, "ab2cdé", "Aucun salon avec ce code."},
        {carol, "AB2CD", "Aucun salon avec ce code."},
        {carol, "PRAY22", "Ce salon a déjà démarré ou est terminé."},
        {bob, "PRAY22", "Ce salon a déjà démarré ou est terminé."},
    };
    for (const auto& c : cases) {
        auto r = on_member("tac2d_join", c.who, {{"code", c.code}});
        if (c.error) {
            EXPECT_EQ(r.error(), c.error) << c.code;
        } else {
            ASSERT_TRUE(r.ok) << c.code << ": " << r.error();
            EXPECT_EQ(r.value["id"], open_id);
            EXPECT_EQ(r.value["is_host"], c.who == alice);
        }
    }
    // Three successful calls leave two rows: the host's, and the one bob gained on his first call.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tac2d_members WHERE room_id = ?", open_id), 2);
    EXPECT_EQ(team_of(open_id, bob), "CT");
}

TEST_F(Tac2dRoomsTest, RacingJoinsForTheLastSeatSeatOne) {
    // With one player per team and the host on T, exactly one seat is left, on CT, for three
    // callers.
    const auto id = room(alice, {{alice, "T"}}, 1, 8, "open", "RAST22");
    auto results = race(*member_, {{"tac2d_join", member_args(bob, {{"code", "RAST22"}})},
                                   {"tac2d_join", member_args(carol, {{"code", "rast22"}})},
                                   {"tac2d_join_random", member_args(dave)}});
    int seated = 0;
    for (const auto& r : results) {
        if (r.ok) {
            ++seated;
        } else {
            // Which message a loser gets depends on timing. A join by code finds the room full;
            // the random join either sees no open room or picks this one and finds it filled
            // meanwhile.
            EXPECT_TRUE(r.error() == "Salon complet (1v1 joueurs max)." ||
                        r.error() == "Aucune partie ouverte à rejoindre pour le moment. Crée la tienne !" ||
                        r.error() == "Les parties se sont remplies, réessaie ou crée la tienne.")
                << r.error();
        }
    }
    // The reply count and the stored rows are both checked: if reading the free seats and
    // inserting were not one step, two callers could each see the last seat and both take it.
    EXPECT_EQ(seated, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tac2d_members WHERE room_id = ?", id), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tac2d_members WHERE room_id = ? AND team = 'CT'", id), 1);
}

// One player's random joins racing each other (a double click, two windows):
// the first seats him, each other one finds him seated, or no other room.
TEST_F(Tac2dRoomsTest, OnePlayersRacingRandomJoinsSeatHimOnce) {
    const auto id = room(alice, {{alice, "T"}});
    // Eight copies of the same call for the same player.
    const std::vector<std::pair<std::string, json>> joins(8, {"tac2d_join_random", member_args(dave)});
    for (const auto& r : race(*member_, joins)) {
        if (r.ok) {
            EXPECT_EQ(r.value["id"], id);
        } else {
            // A random join passes over rooms that already hold the caller, and this is the only
            // room, so a call that starts after the first has finished may find nothing to offer.
            // That is as valid as getting the same room back.
            EXPECT_EQ(r.error(), "Aucune partie ouverte à rejoindre pour le moment. Crée la tienne !");
        }
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM tac2d_members WHERE room_id = ? AND user_id = ?", id, dave), 1);
}

TEST_F(Tac2dRoomsTest, RandomJoinTakesOnlyOpenRoomsWithASeatWithoutTheCaller) {
    EXPECT_EQ(on_member("tac2d_join_random", dave).error(),
              "Aucune partie ouverte à rejoindre pour le moment. Crée la tienne !");
    room(alice, {{alice, "T"}, {bob, "CT"}}, 1);   // full
    room(alice, {{alice, "T"}}, 2, 8, "playing");  // started
    room(alice, {{alice, "T"}}, 2, 8, "done");     // finished
    // This room is open and has free seats, so only the caller's own presence can rule it out. The
    // three above each fail on one other condition.
    room(dave, {{dave, "T"}});                     // holds the caller
    EXPECT_EQ(on_member("tac2d_join_random", dave).error(),
              "Aucune partie ouverte à rejoindre pour le moment. Crée la tienne !");
    const auto free_id = room(carol, {{carol, "T"}});
    auto joined = member_ok("tac2d_join_random", dave);
    EXPECT_EQ(joined["id"], free_id);
    EXPECT_EQ(team_of(free_id, dave), "CT");
}

TEST_F(Tac2dRoomsTest, LobbyListsCtFirstInOrderOfJoining) {
    // An id with no user created for it. The lobby must still list the member, showing "#987654"
    // as the name and a null avatar.
    const auto ghost = 987654;
    // The seats are given in joining order, with the host third, so the expected list shows that
    // neither the host nor the T side is moved to the front.
    const auto id = room(alice, {{dave, "T"}, {bob, "CT"}, {alice, "T"}, {ghost, "CT"}});
    auto lobby = member_ok("tac2d_lobby", bob, {{"roomId", id}});
    EXPECT_EQ(teams_of(lobby), (std::vector<std::string>{std::to_string(bob) + "CT", std::to_string(ghost) + "CT",
                                                         std::to_string(dave) + "T", std::to_string(alice) + "T"}));
    // Comparing dumps rather than values also fixes the order of the keys.
    EXPECT_EQ(lobby["members"][1].dump(), json({{"user_id", ghost},
                                                {"pseudo", "#" + std::to_string(ghost)},
                                                {"avatar_url", nullptr},
                                                {"is_host", false},
                                                {"team", "CT"}})
                                              .dump());
    // The two is_host fields differ in meaning: on a member it marks the room's host, on the room
    // it tells whether the caller is the host, and bob is not.
    EXPECT_EQ(lobby["members"][3]["is_host"], true);
    EXPECT_EQ(lobby["room"]["is_host"], false);
    EXPECT_EQ(lobby["room"]["count_t"], 2);
    EXPECT_EQ(lobby["room"]["count_ct"], 2);
    EXPECT_EQ(on_member("tac2d_lobby", carol, {{"roomId", id}}).error(), kNotInThisRoom);
    EXPECT_EQ(on_member("tac2d_lobby", carol, {{"roomId", id + 100}}).error(), "Salon introuvable");
}

TEST_F(Tac2dRoomsTest, SetTeamNormalisesAndKeepsTheTeamSize) {
    const auto id = room(alice, {{alice, "T"}, {bob, "T"}, {carol, "CT"}});
    struct Case {
        std::int32_t who;
        json team;
        const char* error;  // nullptr: moved
        const char* stored;
    };
    // The rows share one room and build on each other. With two on T, carol is refused there. Bob
    // may ask for T again because he is not counted against himself. Once he moves to CT, T has a
    // free place and carol's last request succeeds.
    const Case cases[] = {
        {carol, "X", kBadTeam.c_str(), "CT"},
        {carol, "TT", kBadTeam.c_str(), "CT"},
        {carol, "", kBadTeam.c_str(), "CT"},
        {carol, " t ", "Cette équipe est complète.", "CT"},  // two other T players
        {bob, "t", nullptr, "T"},                            // the own side again
        {bob, " ct ", nullptr, "CT"},
        {carol, "T", nullptr, "T"},
    };
    for (const auto& c : cases) {
        auto r = on_member("tac2d_set_team", c.who, {{"roomId", id}, {"team", c.team}});
        if (c.error) {
            EXPECT_EQ(r.error(), c.error) << c.team.dump();
        } else {
            ASSERT_TRUE(r.ok) << c.team.dump() << ": " << r.error();
            EXPECT_TRUE(r.value.contains("members"));
        }
        // Checked after refusals as well, so an error must leave the stored team as it was.
        EXPECT_EQ(team_of(id, c.who), c.stored) << c.team.dump();
    }
    EXPECT_EQ(on_member("tac2d_set_team", dave, {{"roomId", id}, {"team", "T"}}).error(), kNotInThisRoom);
    conn->exec("UPDATE tac2d_rooms SET status = 'playing' WHERE id = ?", id);
    // T is full again by now, with alice and carol, yet the expected answer is that the game has
    // started: the room's status is examined before the team's size.
    EXPECT_EQ(on_member("tac2d_set_team", bob, {{"roomId", id}, {"team", "T"}}).error(), "La partie a déjà démarré.");
}

TEST_F(Tac2dRoomsTest, RacingMovesIntoOneTeamNeverOvershootItsSize) {
    // Seeded with a team size of 4 so that four players fit on CT. Adding eve on T and then
    // lowering the size to 2 in the database leaves exactly one place on T, with three players
    // free to race for it.
    const auto id = room(alice, {{alice, "CT"}, {bob, "CT"}, {carol, "CT"}, {dave, "CT"}}, 4);
    const auto eve = user("eve");
    conn->exec("INSERT INTO tac2d_members (room_id, user_id, team) VALUES (?, ?, 'T')", id, eve);
    conn->exec("UPDATE tac2d_rooms SET team_size = 2 WHERE id = ?", id);
    auto results = race(*member_, {{"tac2d_set_team", member_args(bob, {{"roomId", id}, {"team", "T"}})},
                                   {"tac2d_set_team", member_args(carol, {{"roomId", id}, {"team", "T"}})},
                                   {"tac2d_set_team", member_args(dave, {{"roomId", id}, {"team", "T"}})}});
    int moved = 0;
    for (const auto& r : results) moved += r.ok ? 1 : 0;
    // One success takes T from 1 to 2. If counting and moving were separate steps, several callers
    // could each count one player on T and together push it past the size.
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tac2d_members WHERE room_id = ? AND team = 'T'", id), 2);
}

TEST_F(Tac2dRoomsTest, LeavingClosesTheRoomForTheHostAndFreesTheSeatOfOthers) {
    const auto id = room(alice, {{alice, "T"}, {bob, "CT"}, {carol, "T"}});
    EXPECT_TRUE(member_ok("tac2d_leave", carol, {{"roomId", id}}).is_null());
    EXPECT_EQ(count("SELECT COUNT(*) FROM tac2d_members WHERE room_id = ? AND user_id = ?", id, carol), 0);
    EXPECT_EQ(on_member("tac2d_lobby", carol, {{"roomId", id}}).error(), kNotInThisRoom);
    // Once the row is gone the player is a stranger to the room, so leaving twice is an error and
    // not a silent success.
    EXPECT_EQ(on_member("tac2d_leave", carol, {{"roomId", id}}).error(), kNotInThisRoom);
    EXPECT_TRUE(host_ok("tac2d_leave", alice, {{"roomId", id}}).is_null());
    // The host's departure ends the room instead of deleting it. His row and bob's both stay,
    // hence the count of 2, and that is why bob can still open the lobby and see the status
    // "done".
    EXPECT_EQ(text("SELECT status FROM tac2d_rooms WHERE id = ?", id), "done");
    EXPECT_EQ(count("SELECT COUNT(*) FROM tac2d_members WHERE room_id = ?", id), 2);
    EXPECT_EQ(member_ok("tac2d_lobby", bob, {{"roomId", id}})["room"]["status"], "done");
    EXPECT_EQ(on_member("tac2d_leave", bob, {{"roomId", id + 100}}).error(), "Salon introuvable");
}

}  // namespace
}  // namespace qzn::test

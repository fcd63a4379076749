// Bomb-maze rooms through the dispatch: create, join by code or at random
// (nine players at most, racing joiners for the last place), the lobby, the
// host's biome and leaving.
#include <gtest/gtest.h>

#include "bombix_support.hpp"

namespace qzn::test {
namespace {

// The refusal of a join by code. The random join tests expect other texts when no place is left.
const std::string kFull = "Salon complet (9 joueurs max).";

using BombixRoomsTest = BombixTest;

TEST_F(BombixRoomsTest, CreateWritesRoomAndHostSeat) {
    const auto r = ok_on(host(), "bombix_create", alice);
    EXPECT_EQ(keys(r),
              (std::vector<std::string>{"id", "code", "host_user", "status", "biome", "is_host", "member_count"}));
    EXPECT_EQ(r["code"].get<std::string>().size(), 6u);
    // A code must not contain I, L, O, 0 or 1.
    EXPECT_EQ(r["code"].get<std::string>().find_first_of("ILO01"), std::string::npos);
    EXPECT_EQ(r["host_user"], alice);
    EXPECT_EQ(r["status"], "open");
    EXPECT_EQ(r["biome"], "classic");
    EXPECT_EQ(r["is_host"], true);
    EXPECT_EQ(r["member_count"], 1);
    // -1 is the seat of a member whose room has not started, the host included; the lobby tests
    // expect the same value.
    EXPECT_EQ(
        count("SELECT seat FROM bombix_members WHERE room_id = ? AND user_id = ?", r["id"].get<std::int64_t>(), alice),
        -1);
    EXPECT_EQ(test::call(host(), "bombix_create", {{"token", "nope"}}).error(), kExpired);
}

// The cases share alice's room and run in order, so their sequence matters: members is the count
// in that room after the case. It stays 1 through the refusals, becomes 2 when bob gets in with
// the spaced lower-case code, and stays 2 when bob and alice, members already, join again.
TEST_F(BombixRoomsTest, JoinByCodeNormalisesAndRefusesInItsOrder) {
    const auto created = ok_on(host(), "bombix_create", alice);
    const auto id = created["id"].get<std::int64_t>();
    std::string lower = created["code"];
    // The cast is needed because std::tolower is undefined for negative values other than EOF.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto playing = room(carol, {});
    // A fixed code is written straight into the row so that a case can name it. A started room has
    // its own refusal, while the done room below is answered as if its code did not exist.
    conn->exec("UPDATE bombix_rooms SET status = 'playing', code = 'PZZZ22' WHERE id = ?", playing);
    const auto done = room(carol, {});
    conn->exec("UPDATE bombix_rooms SET status = 'done', code = 'DZZZ22' WHERE id = ?", done);
    struct Case {
        const char* name;
        std::int32_t who;
        std::string code;
        std::string error;
        std::int64_t members;
    };
    // Spaces alone count as no code at all, while a code of 300 letters or one ending in é is
    // simply not found.
    const Case cases[] = {
        {"blank", bob, "   ", "Code manquant", 1},
        {"empty", bob, "", "Code manquant", 1},
        {"unknown", bob, "ZZZZZZ", "Aucun salon avec ce code.", 1},
        {"accented", bob, lower.substr(0, 5) + "é", "Aucun salon avec ce code.", 1},
        {"too long", bob, std::string(300, 'A'), "Aucun salon avec ce code.", 1},
        {"playing", bob, "PZZZ22", "Ce salon a déjà démarré ou est terminé.", 1},
        {"done", bob, "DZZZ22", "Aucun salon avec ce code.", 1},
        {"spaced, lower case", bob, "  " + lower + " ", "", 2},
        {"again", bob, lower, "", 2},
        {"own room", alice, lower, "", 2},
    };
    for (const auto& c : cases) {
        auto r = on(member(), "bombix_join", c.who, {{"code", c.code}});
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok) << c.name << ": " << r.error();
            EXPECT_EQ(r.value["id"], id) << c.name;
            // is_host speaks of the caller: the same room gives true to alice and false to bob.
            EXPECT_EQ(r.value["is_host"], c.who == alice) << c.name;
            EXPECT_EQ(r.value["member_count"], c.members) << c.name;
        } else {
            EXPECT_EQ(r.error(), c.error) << c.name;
        }
        // Runs after refusals too, since a refused join must leave no member row behind.
        EXPECT_EQ(count("SELECT COUNT(*) FROM bombix_members WHERE room_id = ?", id), c.members) << c.name;
    }
}

// Alice and seven members make eight, which leaves one of the nine places for two joiners.
TEST_F(BombixRoomsTest, RacingJoinersForTheLastPlaceAndATenthPlayer) {
    std::vector<std::int32_t> seven;
    for (int i = 0; i < 7; ++i) seven.push_back(user("p" + std::to_string(i)));
    const auto id = room(alice, seven);
    const auto code = text("SELECT code FROM bombix_rooms WHERE id = ?", id);
    const std::int32_t racers[] = {bob, carol};
    // Which racer gets in is not fixed, so the checks count the successes instead of naming the
    // winner. Both calls may see eight members before either has written; ten rows at the end
    // would mean that counting and inserting are not held together as one step.
    auto results = race(2, [&](int i) {
        return on(i == 0 ? host() : member(), "bombix_join", racers[i], {{"code", code}});
    });
    int joined = 0;
    for (const auto& r : results) {
        if (r.ok) {
            ++joined;
            // The winner is counted in his own answer: 8 + 1 = 9.
            EXPECT_EQ(r.value["member_count"], 9);
        } else {
            EXPECT_EQ(r.error(), kFull);
        }
    }
    EXPECT_EQ(joined, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM bombix_members WHERE room_id = ?", id), 9);
    const auto tenth = user("tenth");
    // The same full room leads to two refusals: the code names it, so the answer is that it is
    // full, while the random join passes over it and finds nothing open.
    EXPECT_EQ(err_on(member(), "bombix_join", tenth, {{"code", code}}), kFull);
    EXPECT_EQ(err_on(member(), "bombix_join_random", tenth),
              "Aucune partie ouverte à rejoindre pour le moment. Crée la tienne !");
    EXPECT_EQ(count("SELECT COUNT(*) FROM bombix_members WHERE room_id = ?", id), 9);
    // A member joining his full room again is answered it.
    EXPECT_EQ(ok_on(member(), "bombix_join", seven[0], {{"code", code}})["member_count"], 9);
}

// Again eight members and one place, but here the joiners name no room, so the search for a room
// is part of the race as well.
TEST_F(BombixRoomsTest, RacingQuickJoinersForTheLastPlace) {
    std::vector<std::int32_t> seven;
    for (int i = 0; i < 7; ++i) seven.push_back(user("q" + std::to_string(i)));
    const auto id = room(alice, seven);
    auto results =
        race(2, [&](int i) { return on(i == 0 ? host() : member(), "bombix_join_random", i == 0 ? bob : carol); });
    int joined = 0;
    for (const auto& r : results) {
        if (r.ok) {
            ++joined;
            EXPECT_EQ(r.value["id"], id);
        } else {
            // The loser's text depends on timing: either no open room with a place is found any
            // more, or the rooms filled up before he got in. Both are accepted, and another error
            // fails the test.
            EXPECT_TRUE(r.error() == "Aucune partie ouverte à rejoindre pour le moment. Crée la tienne !" ||
                        r.error() == "Les parties se sont remplies, réessaie ou crée la tienne.")
                << r.error();
        }
    }
    EXPECT_EQ(joined, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM bombix_members WHERE room_id = ?", id), 9);
}

TEST_F(BombixRoomsTest, QuickJoinPicksAnOpenRoomWithAPlace) {
    EXPECT_EQ(err_on(member(), "bombix_join_random", bob),
              "Aucune partie ouverte à rejoindre pour le moment. Crée la tienne !");
    const auto own = room(bob, {});
    const auto started = room(carol, {});
    conn->exec("UPDATE bombix_rooms SET status = 'playing' WHERE id = ?", started);
    // Two rooms exist now and neither will do: bob is already in his own, though it has places
    // left, and carol's is playing.
    EXPECT_EQ(err_on(member(), "bombix_join_random", bob),
              "Aucune partie ouverte à rejoindre pour le moment. Crée la tienne !");
    const auto open = room(alice, {});
    // Alice's room is the one candidate left, so the pick can be checked by id in spite of the
    // random choice.
    const auto r = ok_on(member(), "bombix_join_random", bob);
    EXPECT_EQ(r["id"], open);
    EXPECT_EQ(r["member_count"], 2);
    EXPECT_EQ(r["is_host"], false);
    EXPECT_NE(r["id"], own);
    // Reading the lobby as bob shows that the join was stored, and that he is listed after the
    // host with no seat yet.
    const auto lobby = ok_on(member(), "bombix_lobby", bob, {{"roomId", open}});
    ASSERT_EQ(lobby["members"].size(), 2u);
    EXPECT_EQ(lobby["members"][1]["user_id"], bob);
    EXPECT_EQ(lobby["members"][1]["seat"], -1);
}

// The join times are set one second apart, because rows written in quick succession could share a
// time and leave the order open. Sorting by user id would put bob before carol and fail.
TEST_F(BombixRoomsTest, LobbyListsMembersInJoinOrder) {
    const auto id = room(alice, {carol, bob});
    // Every join time written: carol before bob, whose id is lower.
    conn->exec("UPDATE bombix_members SET joined_at = '2026-01-01 10:00:00' WHERE user_id = ?", alice);
    conn->exec("UPDATE bombix_members SET joined_at = '2026-01-01 10:00:01' WHERE user_id = ?", carol);
    conn->exec("UPDATE bombix_members SET joined_at = '2026-01-01 10:00:02' WHERE user_id = ?", bob);
    // An avatar made of spaces must come out as null, not as a text of two spaces.
    conn->exec("UPDATE users SET avatar_url = '  ' WHERE id = ?", bob);
    conn->exec("UPDATE users SET avatar_url = 'https://img.test/c.png' WHERE id = ?", carol);
    const auto lobby = ok_on(member(), "bombix_lobby", carol, {{"roomId", id}});
    EXPECT_EQ(keys(lobby), (std::vector<std::string>{"room", "members"}));
    // The room's is_host is about the caller, here carol, while the is_host of a member marks
    // whether that member is the host.
    EXPECT_EQ(lobby["room"]["is_host"], false);
    EXPECT_EQ(lobby["room"]["member_count"], 3);
    ASSERT_EQ(lobby["members"].size(), 3u);
    EXPECT_EQ(keys(lobby["members"][0]),
              (std::vector<std::string>{"user_id", "pseudo", "avatar_url", "is_host", "seat"}));
    const std::int32_t order[] = {alice, carol, bob};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lobby["members"][i]["user_id"], order[i]);
        EXPECT_EQ(lobby["members"][i]["is_host"], i == 0);
        EXPECT_EQ(lobby["members"][i]["seat"], -1);
    }
    EXPECT_EQ(lobby["members"][1]["avatar_url"], "https://img.test/c.png");
    EXPECT_EQ(lobby["members"][2]["pseudo"], "bob");
    EXPECT_TRUE(lobby["members"][2]["avatar_url"].is_null());
    const auto stranger = user("stranger");
    // A stranger to an existing room and a member asking for an unknown room get different errors.
    EXPECT_EQ(err_on(member(), "bombix_lobby", stranger, {{"roomId", id}}), kNotInRoom);
    EXPECT_EQ(err_on(member(), "bombix_lobby", carol, {{"roomId", id + 1000}}), "Salon introuvable");
}

// The errors show the order of the checks: the biome, then the room, then the host, and last the
// status. So lune in an unknown room is an unknown biome, and bob in a started room is told that
// he is not the host rather than that the game has begun.
TEST_F(BombixRoomsTest, SetMapNormalisesTheBiome) {
    const auto id = room(alice, {bob});
    const auto playing = room(carol, {bob});
    conn->exec("UPDATE bombix_rooms SET status = 'playing' WHERE id = ?", playing);
    struct Case {
        const char* name;
        std::int32_t who;
        std::int64_t room_id;
        std::string biome;
        std::string error;
        std::string stored;
    };
    // The cases build on one another: stored is the biome of alice's room after the case. The
    // first one trims and lowers " Banquise " to banquise, which the refusals must leave in place
    // until the last case writes foret. Accents are not folded, so Forêt does not count as foret.
    const Case cases[] = {
        {"spaced capitals", alice, id, " Banquise ", "", "banquise"},
        {"accented", alice, id, "Forêt", "Biome inconnu.", "banquise"},
        {"accented capitals", alice, id, "FORÊT", "Biome inconnu.", "banquise"},
        {"blank", alice, id, "   ", "Biome inconnu.", "banquise"},
        {"empty", alice, id, "", "Biome inconnu.", "banquise"},
        {"unknown room, unknown biome", alice, id + 1000, "lune", "Biome inconnu.", "banquise"},
        {"unknown room", alice, id + 1000, "volcan", "Salon introuvable", "banquise"},
        {"not the host", bob, id, "desert", "Seul l'hôte peut changer la carte.", "banquise"},
        {"not the host of a started room", bob, playing, "desert", "Seul l'hôte peut changer la carte.", "banquise"},
        {"upper case", alice, id, "FORET", "", "foret"},
    };
    for (const auto& c : cases) {
        auto r = on(host(), "bombix_set_map", c.who, {{"roomId", c.room_id}, {"biome", c.biome}});
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok) << c.name << ": " << r.error();
            EXPECT_EQ(r.value["biome"], c.stored) << c.name;
            EXPECT_EQ(r.value["is_host"], true) << c.name;
        } else {
            EXPECT_EQ(r.error(), c.error) << c.name;
        }
        // Reads alice's room whatever room the case aimed at.
        EXPECT_EQ(text("SELECT biome FROM bombix_rooms WHERE id = ?", id), c.stored) << c.name;
    }
    // Carol is the host of this room, so the check that refuses her is the one on the status.
    EXPECT_EQ(err_on(host(), "bombix_set_map", carol, {{"roomId", playing}, {"biome", "desert"}}),
              "La partie a déjà démarré.");
}

TEST_F(BombixRoomsTest, LeavingAnOpenRoom) {
    const auto id = room(alice, {bob, carol});
    // A leave answers null and deletes the member's row. Without that row bob is refused in the
    // calls below just as a stranger would be.
    EXPECT_TRUE(ok_on(member(), "bombix_leave", bob, {{"roomId", id}}).is_null());
    EXPECT_EQ(count("SELECT COUNT(*) FROM bombix_members WHERE room_id = ? AND user_id = ?", id, bob), 0);
    // A member's calls for a room he left.
    for (const char* command : {"bombix_leave", "bombix_lobby", "bombix_state"})
        EXPECT_EQ(err_on(member(), command, bob, {{"roomId", id}}), kNotInRoom) << command;
    EXPECT_EQ(err_on(member(), "bombix_input", bob, {{"roomId", id}, {"dir", "up"}, {"dropBomb", true}}), kNotInRoom);
    // The refused input must not have stored a row, so membership has to be checked before
    // anything is written.
    EXPECT_EQ(count("SELECT COUNT(*) FROM bombix_inputs WHERE room_id = ?", id), 0);
    // The host's leave ends the room; his row stays.
    EXPECT_TRUE(ok_on(host(), "bombix_leave", alice, {{"roomId", id}}).is_null());
    EXPECT_EQ(text("SELECT status FROM bombix_rooms WHERE id = ?", id), "done");
    EXPECT_EQ(count("SELECT COUNT(*) FROM bombix_members WHERE room_id = ? AND user_id = ?", id, alice), 1);
    // Alice is still the host, so it is the status that refuses her: a done room gives the same
    // text as a playing one.
    EXPECT_EQ(err_on(host(), "bombix_set_map", alice, {{"roomId", id}, {"biome", "volcan"}}),
              "La partie a déjà démarré.");
    // Bob has left, so this room is not ruled out as his own; it is passed over because it is
    // done.
    EXPECT_EQ(err_on(member(), "bombix_join_random", bob),
              "Aucune partie ouverte à rejoindre pour le moment. Crée la tienne !");
}

}  // namespace
}  // namespace qzn::test

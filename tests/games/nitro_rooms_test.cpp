// Kart-race rooms through the dispatch: create, join by code or at random
// (sixteen drivers at most, racing joiners for the last seat), the lobby and
// leaving.
#include <gtest/gtest.h>

#include "nitro_support.hpp"

namespace qzn::test {
namespace {

// The tests compare whole messages, so a change of wording or accent in the reply must be repeated
// here.
const std::string kFull = "Salon complet (16 joueurs max).";
const std::string kNoRace = "Aucune course ouverte à rejoindre pour le moment. Crée la tienne !";

using NitroRoomsTest = NitroTest;

// The reply must list its keys in this order, and creating a room must also write the host's own
// membership, which is why the first member_count is already 1.
TEST_F(NitroRoomsTest, CreateWritesRoomAndHostMembership) {
    const auto r = ok_on(host(), "nitro_create", alice);
    EXPECT_EQ(keys(r), (std::vector<std::string>{"id", "code", "host_user", "status", "is_host", "member_count"}));
    const auto code = r["code"].get<std::string>();
    EXPECT_EQ(code.size(), 6u);
    // The alphabet has no I, L, O, 0 or 1. The search gives npos when the code holds no character
    // from outside it.
    EXPECT_EQ(code.find_first_not_of("ABCDEFGHJKMNPQRSTUVWXYZ23456789"), std::string::npos);
    EXPECT_EQ(r["host_user"], alice);
    EXPECT_EQ(r["status"], "open");
    EXPECT_EQ(r["is_host"], true);
    EXPECT_EQ(r["member_count"], 1);
    const auto id = r["id"].get<std::int64_t>();
    // A seat of -1 means that none has been given out yet.
    EXPECT_EQ(count("SELECT seat FROM nitro_members WHERE room_id = ? AND user_id = ?", id, alice), -1);
    // A host of an open room may open another one.
    EXPECT_NE(ok_on(host(), "nitro_create", alice)["id"], id);
    // A stray argument changes nothing.
    EXPECT_EQ(ok_on(host(), "nitro_create", bob, {{"mode", "x"}})["status"], "open");
    EXPECT_EQ(test::call(host(), "nitro_create", {{"token", "nope"}}).error(), kExpired);
    // Two rooms of alice and one of bob: the call with the bad token wrote nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM nitro_rooms"), 3);
}

TEST_F(NitroRoomsTest, JoinByCodeNormalisesAndRefusesInItsOrder) {
    const auto created = ok_on(host(), "nitro_create", alice);
    const auto id = created["id"].get<std::int64_t>();
    std::string lower = created["code"];
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto playing = room(carol, {});
    // Fixed codes replace the generated ones, so the cases below can name these rooms.
    conn->exec("UPDATE nitro_rooms SET status = 'playing', code = 'PZZZ22' WHERE id = ?", playing);
    const auto done = room(carol, {});
    conn->exec("UPDATE nitro_rooms SET status = 'done', code = 'DZZZ22' WHERE id = ?", done);
    struct Case {
        const char* name;
        std::int32_t who;
        std::string code;
        std::string error;
        // Members of alice's room after the case, whichever room the case aims at.
        std::int64_t members;
    };
    // The cases share alice's room and run in order: bob's first good join takes it from 1 member
    // to 2, and joining again leaves it at 2. A playing room refuses even carol, who is its
    // member, so its status counts before membership. A finished room is answered like an unknown
    // code, and so is a code of 300 characters.
    const Case cases[] = {
        {"blank", bob, "   ", "Code manquant", 1},
        {"empty", bob, "", "Code manquant", 1},
        {"outside the alphabet", bob, "  ab12cd ", "Aucun salon avec ce code.", 1},
        {"unknown", bob, "ZZZZZZ", "Aucun salon avec ce code.", 1},
        {"too long", bob, std::string(300, 'A'), "Aucun salon avec ce code.", 1},
        {"playing", bob, "PZZZ22", "Ce salon a déjà démarré ou est terminé.", 1},
        {"playing, own room", carol, "pzzz22", "Ce salon a déjà démarré ou est terminé.", 1},
        {"done", bob, "DZZZ22", "Aucun salon avec ce code.", 1},
        {"spaced, lower case", bob, "  " + lower + " ", "", 2},
        {"again", bob, lower, "", 2},
        {"own room", alice, lower, "", 2},
    };
    for (const auto& c : cases) {
        auto r = on(member(), "nitro_join", c.who, {{"code", c.code}});
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok) << c.name << ": " << r.error();
            EXPECT_EQ(keys(r.value),
                      (std::vector<std::string>{"id", "code", "host_user", "status", "is_host", "member_count"}));
            EXPECT_EQ(r.value["id"], id) << c.name;
            // is_host is about the caller, so the same room answers alice and bob differently.
            EXPECT_EQ(r.value["is_host"], c.who == alice) << c.name;
            EXPECT_EQ(r.value["member_count"], c.members) << c.name;
        } else {
            EXPECT_EQ(r.error(), c.error) << c.name;
        }
        // Checked after refusals too, which must leave the memberships as they were.
        EXPECT_EQ(count("SELECT COUNT(*) FROM nitro_members WHERE room_id = ?", id), c.members) << c.name;
    }
    // The session is checked before the code.
    EXPECT_EQ(test::call(member(), "nitro_join", {{"token", "nope"}, {"code", " "}}).error(), kExpired);
}

// The limit has to hold when two joins arrive together: if both counted 15 members before either
// wrote its own, the room would end with 17.
TEST_F(NitroRoomsTest, SixteenDriversAtMostAndRacingJoinersForTheLastSeat) {
    std::vector<std::int32_t> drivers;
    for (int i = 0; i < 13; ++i) drivers.push_back(user("d" + std::to_string(i)));
    drivers.push_back(dave);
    // Alice, the 13 new drivers and dave make 15, which leaves one seat.
    const auto id = room(alice, drivers);  // 15 members
    const auto code = text("SELECT code FROM nitro_rooms WHERE id = ?", id);
    const std::int32_t racers[] = {bob, carol};
    // One joiner goes through host() and the other through member(), so the limit is tried across
    // the two.
    auto results = race(2, [&](int i) {
        return on(i == 0 ? host() : member(), "nitro_join", racers[i], {{"code", code}});
    });
    int joined = 0;
    for (const auto& r : results) {
        // Either joiner may win. The winner's count includes himself, hence 16.
        if (r.ok) {
            ++joined;
            EXPECT_EQ(r.value["member_count"], 16);
        } else {
            EXPECT_EQ(r.error(), kFull);
        }
    }
    EXPECT_EQ(joined, 1);
    const auto seventeenth = user("seventeenth");
    EXPECT_EQ(err_on(member(), "nitro_join", seventeenth, {{"code", code}}), kFull);
    // The random join does not say that a room is full: a full room is no candidate, so the answer
    // is that there is no open race.
    EXPECT_EQ(err_on(member(), "nitro_join_random", seventeenth), kNoRace);
    EXPECT_EQ(count("SELECT COUNT(*) FROM nitro_members WHERE room_id = ?", id), 16);
    // A member joining his full room again is answered it.
    EXPECT_EQ(ok_on(member(), "nitro_join", dave, {{"code", code}})["member_count"], 16);
    EXPECT_EQ(count("SELECT COUNT(*) FROM nitro_members WHERE room_id = ?", id), 16);
}

// The same contest for the sixteenth seat, but here each joiner first has to find the room, which
// gives the loser two possible answers.
TEST_F(NitroRoomsTest, RacingRandomJoinersForTheLastSeat) {
    std::vector<std::int32_t> drivers;
    for (int i = 0; i < 14; ++i) drivers.push_back(user("q" + std::to_string(i)));
    // Alice and 14 drivers, so one seat is left.
    const auto id = room(alice, drivers);  // 15 members
    auto results =
        race(2, [&](int i) { return on(i == 0 ? host() : member(), "nitro_join_random", i == 0 ? bob : carol); });
    int joined = 0;
    for (const auto& r : results) {
        if (r.ok) {
            ++joined;
            EXPECT_EQ(r.value["id"], id);
        } else {
            // Timing decides which refusal comes back: the first when no room with a free seat is
            // found, the second when the races filled up in the meantime.
            EXPECT_TRUE(r.error() == kNoRace ||
                        r.error() == "Les courses se sont remplies, réessaie ou crée la tienne.")
                << r.error();
        }
    }
    EXPECT_EQ(joined, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM nitro_members WHERE room_id = ?", id), 16);
}

// One driver's random joins racing each other (a double click, two windows):
// the first seats him, each other one finds him seated, or no other race.
TEST_F(NitroRoomsTest, OneDriversRacingRandomJoinsSeatHimOnce) {
    const auto id = room(alice, {});
    // Eight calls for the same driver, taken in turn by host() and member().
    const auto results = race(8, [&](int i) { return on(i % 2 == 0 ? host() : member(), "nitro_join_random", bob); });
    for (const auto& r : results) {
        if (r.ok) {
            EXPECT_EQ(r.value["id"], id);
            // Alice and bob. A higher count would mean that bob had been seated twice.
            EXPECT_EQ(r.value["member_count"], 2);
        } else {
            EXPECT_EQ(r.error(), kNoRace);
        }
    }
    // The replies may come in any mix, so this is the firm rule: exactly one membership, which
    // also rules out that every call was refused.
    EXPECT_EQ(count("SELECT COUNT(*) FROM nitro_members WHERE room_id = ? AND user_id = ?", id, bob), 1);
}

// Rooms are added one at a time, so each answer shows which kind of room is passed over: first
// there is none, then bob's own and one already playing, and at last one he can enter.
TEST_F(NitroRoomsTest, RandomJoinPicksAnOpenRaceWithASeatTheCallerIsNotIn) {
    EXPECT_EQ(err_on(member(), "nitro_join_random", bob), kNoRace);
    const auto own = room(bob, {});
    const auto playing = room(carol, {});
    conn->exec("UPDATE nitro_rooms SET status = 'playing' WHERE id = ?", playing);
    EXPECT_EQ(err_on(member(), "nitro_join_random", bob), kNoRace);
    const auto open = room(alice, {});
    // Alice's room is the only candidate by now, so the random pick has a certain result.
    const auto r = ok_on(member(), "nitro_join_random", bob);
    EXPECT_EQ(r["id"], open);
    EXPECT_NE(r["id"], own);
    EXPECT_EQ(r["member_count"], 2);
    EXPECT_EQ(r["is_host"], false);
    // Unlike a join by code, which gives a member his room again, the random join leaves out rooms
    // the caller is already in.
    EXPECT_EQ(err_on(member(), "nitro_join_random", bob), kNoRace);
    // His own room and alice's.
    EXPECT_EQ(count("SELECT COUNT(*) FROM nitro_members WHERE user_id = ?", bob), 2);
}

TEST_F(NitroRoomsTest, LobbyListsMembersInJoinOrderWithTheirCards) {
    const auto id = room(alice, {carol, bob});
    // This moves every member to the same second, and the next statement then sets alice one
    // second earlier. In the other order alice's time would be overwritten and she would tie with
    // the others.
    conn->exec("UPDATE nitro_members SET joined_at = NOW() - INTERVAL 2 SECOND WHERE room_id = ?", id);
    conn->exec("UPDATE nitro_members SET joined_at = NOW() - INTERVAL 3 SECOND WHERE user_id = ?", alice);
    // An avatar of blanks only must reach the lobby as null.
    conn->exec("UPDATE users SET avatar_url = '  ' WHERE id = ?", bob);
    conn->exec("UPDATE users SET avatar_url = 'https://img.test/c.png' WHERE id = ?", carol);
    // This member has no user behind the id. The lobby must still list and count him, with the
    // pseudo #99999 made from the id.
    conn->exec("INSERT INTO nitro_members (room_id, user_id) VALUES (?, 99999)", id);
    const auto lobby = ok_on(member(), "nitro_lobby", carol, {{"roomId", id}});
    EXPECT_EQ(keys(lobby), (std::vector<std::string>{"room", "members"}));
    EXPECT_EQ(lobby["room"]["is_host"], false);
    EXPECT_EQ(lobby["room"]["member_count"], 4);
    ASSERT_EQ(lobby["members"].size(), 4u);
    EXPECT_EQ(keys(lobby["members"][0]),
              (std::vector<std::string>{"user_id", "pseudo", "avatar_url", "is_host", "seat"}));
    // Carol and bob joined in the same second: the smaller id first.
    const std::vector<std::int32_t> order = {alice, std::min(bob, carol), std::max(bob, carol), 99999};
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(lobby["members"][i]["user_id"], order[i]);
        EXPECT_EQ(lobby["members"][i]["is_host"], i == 0);
        EXPECT_EQ(lobby["members"][i]["seat"], -1);
    }
    // Carol's place in the list depends on the ids, so her row is looked up through order. Bob's
    // is found in the same way.
    const auto& carol_row = lobby["members"][order[1] == carol ? 1 : 2];
    const auto& bob_row = lobby["members"][order[1] == bob ? 1 : 2];
    EXPECT_EQ(carol_row["avatar_url"], "https://img.test/c.png");
    EXPECT_EQ(bob_row["pseudo"], "bob");
    EXPECT_TRUE(bob_row["avatar_url"].is_null());
    EXPECT_EQ(lobby["members"][3]["pseudo"], "#99999");
    // A finished room still answers its lobby.
    conn->exec("UPDATE nitro_rooms SET status = 'done' WHERE id = ?", id);
    EXPECT_EQ(ok_on(member(), "nitro_lobby", carol, {{"roomId", id}})["room"]["status"], "done");
    const auto stranger = user("stranger");
    // A room that exists refuses a stranger with one message, and an id that no room has gets
    // another.
    EXPECT_EQ(err_on(member(), "nitro_lobby", stranger, {{"roomId", id}}), kNotInRoom);
    EXPECT_EQ(err_on(member(), "nitro_lobby", carol, {{"roomId", id + 1000}}), "Salon introuvable");
    EXPECT_EQ(test::call(member(), "nitro_lobby", {{"token", "nope"}, {"roomId", id}}).error(), kExpired);
}

// What a leave does depends on who leaves and on the room's status: the host closes the room,
// while a member gives up his place only before the race.
TEST_F(NitroRoomsTest, LeavingByRoleAndStatus) {
    struct Case {
        const char* name;
        std::string status;
        bool host_leaves;
        std::string room_after;
        // Rows left in nitro_members, out of the two that each room starts with.
        std::int64_t members_after;
    };
    // The host's leave turns the room to done but deletes no row, so 2 remain. A member's leave
    // deletes his row in an open room (1 left) and keeps it in a playing one (2 left).
    const Case cases[] = {
        {"host of an open room", "open", true, "done", 2},
        {"host of a finished room", "done", true, "done", 2},
        {"member of an open room", "open", false, "open", 1},
        {"member of a playing room", "playing", false, "playing", 2},
    };
    for (const auto& c : cases) {
        // A new room for each case, so that no status or membership carries over.
        const auto id = room(alice, {bob});
        conn->exec("UPDATE nitro_rooms SET status = ? WHERE id = ?", c.status, id);
        const auto who = c.host_leaves ? alice : bob;
        auto r = on(c.host_leaves ? host() : member(), "nitro_leave", who, {{"roomId", id}});
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error();
        // A leave that succeeds has no content to return.
        EXPECT_TRUE(r.value.is_null()) << c.name;
        EXPECT_EQ(text("SELECT status FROM nitro_rooms WHERE id = ?", id), c.room_after) << c.name;
        EXPECT_EQ(count("SELECT COUNT(*) FROM nitro_members WHERE room_id = ?", id), c.members_after) << c.name;
        if (c.host_leaves) {
            // A second leave of the host is answered the same.
            EXPECT_TRUE(on(host(), "nitro_leave", alice, {{"roomId", id}}).ok) << c.name;
            // The host's row is kept, which is why his second leave is not refused as coming from
            // someone outside the room.
            EXPECT_EQ(count("SELECT COUNT(*) FROM nitro_members WHERE room_id = ? AND user_id = ?", id, alice), 1);
        }
    }
    const auto id = room(alice, {});
    EXPECT_EQ(err_on(member(), "nitro_leave", carol, {{"roomId", id}}), kNotInRoom);
    EXPECT_EQ(err_on(member(), "nitro_leave", carol, {{"roomId", id + 1000}}), "Salon introuvable");
    // Neither refused leave closed the room.
    EXPECT_EQ(text("SELECT status FROM nitro_rooms WHERE id = ?", id), "open");
}

}  // namespace
}  // namespace qzn::test

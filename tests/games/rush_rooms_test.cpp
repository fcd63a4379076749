// Energy-race rooms through the dispatch: create, join by code or at random
// (twelve players at most, racing joiners for the last place), the lobby and
// leaving.
#include <gtest/gtest.h>

#include "rush_support.hpp"

namespace qzn::test {
namespace {

// The refusals are compared as whole strings, so a change in wording, accents or punctuation on
// the command's side has to be made here too.
const std::string kFull = "Salon complet (12 joueurs max).";
const std::string kNoOpenRoom = "Aucune partie ouverte à rejoindre pour le moment. Crée la tienne !";

using RushRoomsTest = RushTest;

TEST_F(RushRoomsTest, CreateWritesRoomAndHostSeatAndIgnoresAMode) {
    // The mode sent here is a decoy: both the answer and the stored row must say 7min.
    const auto r = ok_on(host(), "rush_create", alice, {{"mode", "3min"}});
    EXPECT_EQ(keys(r), (std::vector<std::string>{"id", "code", "host_user", "status", "mode", "is_host", "member_count",
                                                 "max_players"}));
    EXPECT_EQ(r["code"].get<std::string>().size(), 6u);
    // Letters and digits that are easily confused when read aloud or copied, I, L, O, 0 and 1,
    // must not occur in a code.
    EXPECT_EQ(r["code"].get<std::string>().find_first_of("ILO01"), std::string::npos);
    EXPECT_EQ(r["host_user"], alice);
    EXPECT_EQ(r["status"], "open");
    EXPECT_EQ(r["mode"], "7min");
    EXPECT_EQ(r["is_host"], true);
    EXPECT_EQ(r["member_count"], 1);
    EXPECT_EQ(r["max_players"], 12);
    const auto id = r["id"].get<std::int64_t>();
    EXPECT_EQ(text("SELECT mode FROM rush_rooms WHERE id = ?", id), "7min");
    // The host is a member from the creation on, but -1 marks that no seat has been given out
    // before the start.
    EXPECT_EQ(count("SELECT seat FROM rush_members WHERE room_id = ? AND user_id = ?", id, alice), -1);
    // A token with white space around it is the trimmed token.
    auto spaced = args(bob);
    spaced["token"] = "  \n" + spaced["token"].get<std::string>() + " ";
    EXPECT_TRUE(test::call(host(), "rush_create", spaced).ok);
    EXPECT_EQ(test::call(host(), "rush_create", {{"token", "nope"}}).error(), kExpired);
    // One room from alice and one from bob; the call with the bad token must not have left a
    // third.
    EXPECT_EQ(count("SELECT COUNT(*) FROM rush_rooms"), 2);
}

TEST_F(RushRoomsTest, JoinByCodeNormalisesAndRefusesInItsOrder) {
    const auto created = ok_on(host(), "rush_create", alice);
    const auto id = created["id"].get<std::int64_t>();
    std::string lower = created["code"];
    // The cast to unsigned char is required: std::tolower has undefined behaviour for a negative
    // char.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Carol hosts two further rooms, moved straight to the wanted status in the database. Their
    // codes are overwritten with fixed ones so that the table below can name them.
    const auto playing = room(carol, {});
    conn->exec("UPDATE rush_rooms SET status = 'playing', code = 'PZZZ22' WHERE id = ?", playing);
    const auto done = room(carol, {});
    conn->exec("UPDATE rush_rooms SET status = 'done', code = 'DZZZ22' WHERE id = ?", done);
    struct Case {
        const char* name;
        std::int32_t who;
        std::string code;
        std::string error;
        // The number of members in alice's room after the case, checked after refusals as well as
        // after joins.
        std::int64_t members;
    };
    // The rows build on each other and must keep their order. The refusals leave alice alone in
    // the room, the spaced code brings bob in and makes two, and the last two cases join a room
    // the caller is already in, which must leave the count at two. A finished room is answered
    // like an unknown code, while a started one has its own message, even for its member.
    const Case cases[] = {
        {"blank", bob, "   ", "Code manquant", 1},
        {"empty", bob, "", "Code manquant", 1},
        {"unknown", bob, "ZZZZZZ", "Aucun salon avec ce code.", 1},
        {"accented", bob, lower.substr(0, 5) + "é", "Aucun salon avec ce code.", 1},
        {"too long", bob, std::string(300, 'A'), "Aucun salon avec ce code.", 1},
        {"playing", bob, "PZZZ22", "Ce salon a déjà démarré ou est terminé.", 1},
        {"playing, as its member", carol, "pzzz22", "Ce salon a déjà démarré ou est terminé.", 1},
        {"done", bob, "DZZZ22", "Aucun salon avec ce code.", 1},
        {"spaced, lower case", bob, "  " + lower + " ", "", 2},
        {"again", bob, lower, "", 2},
        {"own room", alice, lower, "", 2},
    };
    for (const auto& c : cases) {
        auto r = on(member(), "rush_join", c.who, {{"code", c.code}});
        if (c.error.empty()) {
            // The lines below read fields of the answer, so a refused join has to stop the test
            // here.
            ASSERT_TRUE(r.ok) << c.name << ": " << r.error();
            EXPECT_EQ(r.value["id"], id) << c.name;
            EXPECT_EQ(r.value["is_host"], c.who == alice) << c.name;
            EXPECT_EQ(r.value["member_count"], c.members) << c.name;
            EXPECT_EQ(r.value["max_players"], 12) << c.name;
        } else {
            EXPECT_EQ(r.error(), c.error) << c.name;
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM rush_members WHERE room_id = ?", id), c.members) << c.name;
    }
    // Both the token and the code are bad. The expired session must be the error reported, which
    // shows that the token is checked before the code.
    auto expired = args(bob, {{"code", "   "}});
    expired["token"] = "nope";
    EXPECT_EQ(test::call(member(), "rush_join", expired).error(), kExpired);
}

TEST_F(RushRoomsTest, RacingJoinersForTheLastPlaceAndAThirteenthPlayer) {
    std::vector<std::int32_t> ten;
    // Ten players and alice make eleven members, which leaves a single place out of twelve.
    for (int i = 0; i < 10; ++i) ten.push_back(user("p" + std::to_string(i)));
    const auto id = room(alice, ten);
    const auto code = text("SELECT code FROM rush_rooms WHERE id = ?", id);
    const std::int32_t racers[] = {bob, carol};
    // The two joins go through different clients, so a lock held inside one client would not be
    // enough to keep the limit. Which racer wins is left open; the checks below hold for either
    // outcome.
    auto results = race(2, [&](int i) {
        return on(i == 0 ? host() : member(), "rush_join", racers[i], {{"code", code}});
    });
    int joined = 0;
    for (const auto& r : results) {
        if (r.ok) {
            ++joined;
            // The winner's own answer must already count him: eleven before, twelve after.
            EXPECT_EQ(r.value["member_count"], 12);
        } else {
            EXPECT_EQ(r.error(), kFull);
        }
    }
    // Both checks are needed. One success in the answers could still hide an extra row, and twelve
    // rows alone would not show what the callers were told.
    EXPECT_EQ(joined, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rush_members WHERE room_id = ?", id), 12);
    const auto thirteenth = user("thirteenth");
    // The same full room gives two different refusals. By code the caller learns that this room is
    // full; at random it is not a candidate at all, so there is nothing to join.
    EXPECT_EQ(err_on(member(), "rush_join", thirteenth, {{"code", code}}), kFull);
    EXPECT_EQ(err_on(member(), "rush_join_random", thirteenth), kNoOpenRoom);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rush_members WHERE room_id = ?", id), 12);
    // A member joining his full room again is answered it.
    EXPECT_EQ(ok_on(member(), "rush_join", ten[0], {{"code", code}})["member_count"], 12);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rush_members WHERE room_id = ?", id), 12);
}

TEST_F(RushRoomsTest, RacingQuickJoinersForTheLastPlace) {
    std::vector<std::int32_t> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(user("q" + std::to_string(i)));
    // Eleven members again, and this is the room that the winner must be sent to.
    const auto id = room(alice, ten);
    auto results =
        race(2, [&](int i) { return on(i == 0 ? host() : member(), "rush_join_random", i == 0 ? bob : carol); });
    int joined = 0;
    for (const auto& r : results) {
        if (r.ok) {
            ++joined;
            EXPECT_EQ(r.value["id"], id);
        } else {
            // The loser's message depends on timing, so either text is accepted: no open room was
            // on offer, or the rooms filled up while he was joining.
            EXPECT_TRUE(r.error() == kNoOpenRoom ||
                        r.error() == "Les parties se sont remplies, réessaie ou crée la tienne.")
                << r.error();
        }
    }
    EXPECT_EQ(joined, 1);
    // A quick join has to respect the limit of twelve under a race just as a join by code does.
    EXPECT_EQ(count("SELECT COUNT(*) FROM rush_members WHERE room_id = ?", id), 12);
}

TEST_F(RushRoomsTest, QuickJoinPicksAnOpenRoomWithAPlace) {
    // With no rooms at all the answer is a refusal; quick join does not create one.
    EXPECT_EQ(err_on(member(), "rush_join_random", bob), kNoOpenRoom);
    // Two rooms that must be passed over: one that bob is already in, and one that has started.
    // The refusal below proves that neither is picked.
    const auto own = room(bob, {});
    const auto started = room(carol, {});
    conn->exec("UPDATE rush_rooms SET status = 'playing' WHERE id = ?", started);
    EXPECT_EQ(err_on(member(), "rush_join_random", bob), kNoOpenRoom);
    // Once alice opens a room it is the one valid choice, so the id can be checked exactly
    // although the command is called random.
    const auto open = room(alice, {});
    const auto r = ok_on(member(), "rush_join_random", bob);
    EXPECT_EQ(r["id"], open);
    EXPECT_EQ(r["member_count"], 2);
    EXPECT_EQ(r["is_host"], false);
    EXPECT_EQ(r["max_players"], 12);
    EXPECT_NE(r["id"], own);
}

TEST_F(RushRoomsTest, LobbyListsMembersInJoinOrder) {
    // Carol is given before bob on purpose, the reverse of the order expected below, so that the
    // order of this list cannot pass for the order by id.
    const auto id = room(alice, {carol, bob});
    // Join times are set by hand because rows written in a quick test may share a second. Alice is
    // put a second earlier than the others, and any delay between the two updates only widens that
    // gap.
    conn->exec("UPDATE rush_members SET joined_at = NOW() - INTERVAL 2 SECOND WHERE user_id = ?", alice);
    // Bob and Carol joined within the same second: the lower id first.
    conn->exec("UPDATE rush_members SET joined_at = NOW() - INTERVAL 1 SECOND WHERE user_id IN (?, ?)", bob, carol);
    // An avatar made of blanks is to be answered as null, while a real address is passed on
    // unchanged.
    conn->exec("UPDATE users SET avatar_url = '  ' WHERE id = ?", bob);
    conn->exec("UPDATE users SET avatar_url = 'https://img.test/c.png' WHERE id = ?", carol);
    const auto lobby = ok_on(member(), "rush_lobby", carol, {{"roomId", id}});
    EXPECT_EQ(keys(lobby), (std::vector<std::string>{"room", "members"}));
    EXPECT_EQ(lobby["room"]["is_host"], false);
    EXPECT_EQ(lobby["room"]["member_count"], 3);
    EXPECT_EQ(lobby["room"]["max_players"], 12);
    ASSERT_EQ(lobby["members"].size(), 3u);
    EXPECT_EQ(keys(lobby["members"][0]),
              (std::vector<std::string>{"user_id", "pseudo", "avatar_url", "is_host", "seat"}));
    const std::int32_t order[] = {alice, bob, carol};  // bob was seeded before carol
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lobby["members"][i]["user_id"], order[i]);
        EXPECT_EQ(lobby["members"][i]["is_host"], i == 0);
        // No seats are given out while the room is open, so join order and seat are still separate
        // things here.
        EXPECT_EQ(lobby["members"][i]["seat"], -1);
    }
    EXPECT_EQ(lobby["members"][1]["pseudo"], "bob");
    EXPECT_TRUE(lobby["members"][1]["avatar_url"].is_null());
    EXPECT_EQ(lobby["members"][2]["avatar_url"], "https://img.test/c.png");
    // A member whose account is gone is listed as #id.
    conn->exec("DELETE FROM users WHERE id = ?", bob);
    // The member row outlives the account, so the lobby must not drop members whose user is
    // missing. Bob also keeps his place at index 1.
    EXPECT_EQ(ok_on(host(), "rush_lobby", alice, {{"roomId", id}})["members"][1]["pseudo"], "#" + std::to_string(bob));
    const auto stranger = user("stranger");
    EXPECT_EQ(err_on(member(), "rush_lobby", stranger, {{"roomId", id}}), kNotInRoom);
    // The id is moved by 1000 so that it matches no room. An unknown room and a room the caller is
    // not in are answered differently.
    EXPECT_EQ(err_on(member(), "rush_lobby", carol, {{"roomId", id + 1000}}), "Salon introuvable");
    // After the start every member shows his seat, and a finished room still
    // answers.
    ok_on(host(), "rush_start", alice, {{"roomId", id}});
    // The status is set directly, which finishes the room without playing a race.
    conn->exec("UPDATE rush_rooms SET status = 'done' WHERE id = ?", id);
    const auto after = ok_on(member(), "rush_lobby", carol, {{"roomId", id}});
    // Seats follow the join order from 0: alice 0, bob 1, carol 2. Bob gets his although his
    // account was deleted before the start.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(after["members"][i]["seat"], i);
    EXPECT_EQ(after["room"]["status"], "done");
}

TEST_F(RushRoomsTest, LeavingAnOpenRoom) {
    const auto id = room(alice, {bob, carol});
    EXPECT_EQ(err_on(member(), "rush_leave", bob, {{"roomId", id + 1000}}), "Salon introuvable");
    // Leaving succeeds with a null value, so success is told from the call itself and not from the
    // content of its answer.
    EXPECT_TRUE(ok_on(member(), "rush_leave", bob, {{"roomId", id}}).is_null());
    // While the room is open, a member who is not the host loses his row. In a started room the
    // row stays, as the next test shows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM rush_members WHERE room_id = ? AND user_id = ?", id, bob), 0);
    // A member's calls for a room he left.
    for (const char* command : {"rush_leave", "rush_lobby", "rush_state"})
        EXPECT_EQ(err_on(member(), command, bob, {{"roomId", id}}), kNotInRoom) << command;
    // Kept out of the loop because this command also takes a direction. The count below then
    // checks that the refused input was not stored.
    EXPECT_EQ(err_on(member(), "rush_input", bob, {{"roomId", id}, {"dir", "up"}}), kNotInRoom);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rush_inputs WHERE room_id = ?", id), 0);
    // The host's leave ends the room; his row stays, and leaving again
    // changes nothing.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(ok_on(host(), "rush_leave", alice, {{"roomId", id}}).is_null());
        EXPECT_EQ(text("SELECT status FROM rush_rooms WHERE id = ?", id), "done");
        EXPECT_EQ(count("SELECT COUNT(*) FROM rush_members WHERE room_id = ? AND user_id = ?", id, alice), 1);
    }
    // Bob is free to join again, but the ended room must no longer be offered although it has
    // places left.
    EXPECT_EQ(err_on(member(), "rush_join_random", bob), kNoOpenRoom);
}

TEST_F(RushRoomsTest, LeavingAStartedRoom) {
    // Alice hosts and takes seat 0, bob seat 1 and carol seat 2. The match's players are indexed
    // by seat, so players[1] is bob throughout.
    const auto id = started(alice, {bob, carol});
    // From the member's own client, which holds no match: nothing changes.
    EXPECT_TRUE(ok_on(member(), "rush_leave", bob, {{"roomId", id}}).is_null());
    with_match(id, [](rush::RushMatch& m) { EXPECT_TRUE(m.players[1].connected); });
    // Through the host's client: the player falls, his seat stays.
    EXPECT_TRUE(ok_on(host(), "rush_leave", bob, {{"roomId", id}}).is_null());
    with_match(id, [](rush::RushMatch& m) {
        EXPECT_FALSE(m.players[1].connected);
        EXPECT_TRUE(m.players[2].connected);
    });
    // The seat must stay 1. Removing the row or renumbering would break the link between the
    // stored members and the players in the running match.
    EXPECT_EQ(count("SELECT seat FROM rush_members WHERE room_id = ? AND user_id = ?", id, bob), 1);
    EXPECT_EQ(text("SELECT status FROM rush_rooms WHERE id = ?", id), "playing");
    // His stored direction no longer moves him.
    EXPECT_TRUE(ok_on(member(), "rush_input", bob, {{"roomId", id}, {"dir", "down"}}).is_null());
    // Asked through the host's client, which holds the match, so the answer comes after the stored
    // direction was available. Bob's y is still 1 and he is shown as disconnected.
    const auto state = ok_on(host(), "rush_state", alice, {{"roomId", id}});
    EXPECT_EQ(state["players"][1]["y"], 1);
    EXPECT_EQ(state["players"][1]["connected"], false);
    // The host's leave ends the room and drops its match.
    EXPECT_TRUE(ok_on(host(), "rush_leave", alice, {{"roomId", id}}).is_null());
    EXPECT_EQ(text("SELECT status FROM rush_rooms WHERE id = ?", id), "done");
    // Even the host, who is still a member, gets this refusal once his match is gone, and not the
    // one for people outside the room.
    EXPECT_EQ(err_on(host(), "rush_input", alice, {{"roomId", id}, {"dir", "up"}}), "Partie introuvable ou terminée.");
}

}  // namespace
}  // namespace qzn::test

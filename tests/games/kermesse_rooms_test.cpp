// The board game's rooms through the dispatch: creating, joining by code or
// at random, the lobby, the host's start and leaving.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "kermesse_support.hpp"

namespace {

using qzn::json;
using qzn::test::KermesseTest;

TEST_F(KermesseTest, CreateOpensARoomWithItsHost) {
    auto room = as_ok(alice, "kermesse_create");
    const auto code = room["code"].get<std::string>();
    ASSERT_EQ(code.size(), 6u);
    // Codes leave out the characters that are easily mistaken for one another: I, L, O, 0 and 1.
    EXPECT_EQ(code.find_first_of("ILO01"), std::string::npos);
    EXPECT_EQ(room.dump(), json({{"id", room["id"]},
                                 {"code", code},
                                 {"host_user", alice},
                                 {"status", "open"},
                                 {"is_host", true},
                                 {"member_count", 1}})
                               .dump());
    // A seat of -1 marks a member who has not been seated; seats from 0 up are given when the game
    // starts.
    EXPECT_EQ(count("SELECT seat FROM kermesse_members WHERE room_id = ? AND user_id = ?",
                    room["id"].get<std::int64_t>(), alice),
              -1);
}

// One call of carol's to kermesse_join, with the room prepared beforehand. The member_count is
// what the room holds after the call, and it is checked for refusals too.
struct JoinCase {
    const char* name;
    std::string code;  // "" for the room's own code
    std::string status;
    int members_before;  // members besides the host and carol
    bool carol_inside;
    const char* error;  // nullptr: carol joins
    int member_count;
};

TEST_F(KermesseTest, JoinByCode) {
    // A room holds 8. For "eighth", the host and 6 others make 7 and carol fits; for "ninth", the
    // host and 7 others already make 8. In "again in a full room" carol is one of the 8, and
    // joining again succeeds without a new row. A room that has started refuses even its own
    // member, and a room that is done answers as if the code did not exist.
    const JoinCase cases[] = {
        {"own code", "", "open", 0, false, nullptr, 2},
        {"lower case with blanks", " lower ", "open", 0, false, nullptr, 2},
        {"blank", "   ", "open", 0, false, "Code manquant", 1},
        {"not a code", "  ab12cd ", "open", 0, false, "Aucun salon avec ce code.", 1},
        {"started", "", "playing", 0, false, "Ce salon a déjà démarré ou est terminé.", 1},
        {"started with carol inside", "", "playing", 0, true, "Ce salon a déjà démarré ou est terminé.", 2},
        {"done", "", "done", 0, false, "Aucun salon avec ce code.", 1},
        {"eighth", "", "open", 6, false, nullptr, 8},
        {"ninth", "", "open", 7, false, "Salon complet (8 joueurs max).", 8},
        {"again in a full room", "", "open", 6, true, nullptr, 8},
    };
    // The counter runs on across the cases, so the extra players get different names: 6 + 7 + 6 =
    // 19 of them, p0 to p18.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto room = as_ok(alice, "kermesse_create");
        const auto id = room["id"].get<std::int64_t>();
        const auto code = room["code"].get<std::string>();
        for (int i = 0; i < c.members_before; ++i) {
            as_ok(user("p" + std::to_string(n++)), "kermesse_join", {{"code", code}});
        }
        if (c.carol_inside) as_ok(carol, "kermesse_join", {{"code", code}});
        // The status is set only now because the joins above need an open room.
        conn->exec("UPDATE kermesse_rooms SET status = ? WHERE id = ?", c.status, id);
        std::string typed = c.code.empty() ? code : c.code;
        // The entry " lower " is a marker, not a code: it stands for the room's own code in lower
        // case with a blank on each side, which is known only once the room exists.
        if (c.code == " lower ") {
            typed = " " + code + " ";
            // The cast to unsigned char is needed because std::tolower is undefined for negative
            // values other than EOF, and a plain char may be negative.
            for (auto& ch : typed) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        auto r = as(carol, "kermesse_join", {{"code", typed}});
        if (c.error) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error(), c.error);
        } else {
            ASSERT_TRUE(r.ok) << r.error();
            EXPECT_EQ(r.value["id"], id);
            EXPECT_EQ(r.value["is_host"], false);
            EXPECT_EQ(r.value["member_count"], c.member_count);
        }
        // The rows are counted for both outcomes: a refused join must add none, and a repeated one
        // must not add a second.
        EXPECT_EQ(count("SELECT COUNT(*) FROM kermesse_members WHERE room_id = ?", id), c.member_count);
        conn->exec("UPDATE kermesse_rooms SET status = 'done' WHERE id = ?", id);
    }
}

// The host and six others fill 7 of the 8 places, so bob and carol are both admissible until one
// of them is in. Counting the members and adding one have to act as a single step, or both would
// count 7 and the room would end with 9.
TEST_F(KermesseTest, TwoJoinsRacingForTheLastPlaceSeatOne) {
    std::vector<std::int32_t> six;
    for (int i = 0; i < 6; ++i) six.push_back(user("q" + std::to_string(i)));
    const auto id = room_of(alice, six);
    // room_of returns only the id, so the code is read from the host's lobby.
    const auto code = as_ok(alice, "kermesse_lobby", {{"roomId", id}})["room"]["code"];
    auto results =
        race({{"kermesse_join", args(bob, {{"code", code}})}, {"kermesse_join", args(carol, {{"code", code}})}});
    int joined = 0;
    for (const auto& r : results) {
        if (r.ok) {
            ++joined;
        } else {
            EXPECT_EQ(r.error(), "Salon complet (8 joueurs max).");
        }
    }
    EXPECT_EQ(joined, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM kermesse_members WHERE room_id = ?", id), 8);
}

// The host is a member from the creation on, so joining by his own code must neither add a row nor
// take the host's role from him.
TEST_F(KermesseTest, HostJoiningAgainKeepsHisRecord) {
    auto room = as_ok(alice, "kermesse_create");
    auto again = as_ok(alice, "kermesse_join", {{"code", room["code"]}});
    EXPECT_EQ(again["is_host"], true);
    EXPECT_EQ(again["member_count"], 1);
}

TEST_F(KermesseTest, RandomJoinPicksOnlyOpenRoomsWithAPlace) {
    EXPECT_EQ(as(bob, "kermesse_join_random").error(),
              "Aucune partie ouverte à rejoindre pour le moment. Crée la tienne !");
    // The only open room is now bob's own, where he is already a member, so the answer is the same
    // as with no room at all.
    const auto own = room_of(bob, {});
    EXPECT_EQ(as(bob, "kermesse_join_random").error(),
              "Aucune partie ouverte à rejoindre pour le moment. Crée la tienne !");
    // This room has free places but has started, so it must not be offered.
    const auto started_room = room_of(carol, {alice});
    as_ok(carol, "kermesse_start", {{"roomId", started_room}});
    const auto open = room_of(alice, {});
    auto joined = as_ok(carol, "kermesse_join_random");
    // Two rooms qualify for carol, alice's new one and bob's, and the pick may be either. Each
    // holds just its host, so the count after her join is 2 in both cases.
    EXPECT_EQ(joined["id"].get<std::int64_t>() == open || joined["id"].get<std::int64_t>() == own, true);
    EXPECT_EQ(joined["is_host"], false);
    EXPECT_EQ(joined["member_count"], 2);
}

// One player's random joins racing each other (a double click, two windows):
// the first seats him, each other one finds him seated, or no other room.
TEST_F(KermesseTest, OnePlayersRacingRandomJoinsSeatHimOnce) {
    const auto id = room_of(alice, {});
    // All eight calls carry the same token, and there is a single open room they could pick.
    const std::vector<std::pair<std::string, json>> joins(8, {"kermesse_join_random", args(bob)});
    for (const auto& r : race(joins)) {
        if (r.ok) {
            EXPECT_EQ(r.value["id"], id);
        } else {
            EXPECT_EQ(r.error(), "Aucune partie ouverte à rejoindre pour le moment. Crée la tienne !");
        }
    }
    // Some calls may succeed and others be refused, depending on timing. What must hold in every
    // order is that bob has exactly one row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM kermesse_members WHERE room_id = ? AND user_id = ?", id, bob), 1);
}

TEST_F(KermesseTest, LobbyListsMembersInJoinOrder) {
    const auto id = room_of(alice, {bob});
    // The blanks around the address are deliberate: the lobby must return it trimmed.
    conn->exec("UPDATE users SET avatar_url = '  https://img.test/b.png ' WHERE id = ?", bob);
    EXPECT_EQ(as(carol, "kermesse_lobby", {{"roomId", id}}).error(), "Tu n'es pas dans ce salon.");
    EXPECT_EQ(as(carol, "kermesse_lobby", {{"roomId", id + 1000}}).error(), "Salon introuvable");
    auto lobby = as_ok(bob, "kermesse_lobby", {{"roomId", id}});
    EXPECT_EQ(lobby["room"]["is_host"], false);
    // Comparing the dumped text checks the order of the members and of their keys as well as the
    // values.
    EXPECT_EQ(
        lobby["members"].dump(),
        json::array(
            {json({{"user_id", alice}, {"pseudo", "alice"}, {"avatar_url", nullptr}, {"is_host", true}, {"seat", -1}}),
             json({{"user_id", bob},
                   {"pseudo", "bob"},
                   {"avatar_url", "https://img.test/b.png"},
                   {"is_host", false},
                   {"seat", -1}})})
            .dump());
    as_ok(alice, "kermesse_start", {{"roomId", id}});
    lobby = as_ok(alice, "kermesse_lobby", {{"roomId", id}});
    EXPECT_EQ(lobby["members"][0]["seat"], 0);
    EXPECT_EQ(lobby["members"][1]["seat"], 1);
    EXPECT_EQ(lobby["room"]["status"], "playing");
}

// The room is alice's; bob is in it when with_bob is set, and he is the caller when by_host is
// false.
struct StartCase {
    const char* name;
    bool with_bob;
    bool already_started;
    bool by_host;
    const char* error;
};

TEST_F(KermesseTest, StartRefusals) {
    // The third case would fail on two grounds, and the expected answer shows that the host is
    // checked before the status.
    const StartCase cases[] = {
        {"host alone", false, false, true, "Il faut au moins 2 joueurs pour démarrer."},
        {"not the host", true, false, false, "Seul l'hôte peut démarrer la partie."},
        {"not the host of a started room", true, true, false, "Seul l'hôte peut démarrer la partie."},
        {"twice", true, true, true, "La partie a déjà démarré."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = c.with_bob ? room_of(alice, {bob}) : room_of(alice, {});
        if (c.already_started) as_ok(alice, "kermesse_start", {{"roomId", id}});
        // This is 1 while no game document is stored and 0 once there is one. With the seated
        // count (0 before a start, 2 in the started rooms) it shows that a refused start neither
        // writes a document nor seats anybody.
        const auto state_before = count("SELECT COUNT(*) FROM kermesse_rooms WHERE id = ? AND state_json IS NULL", id);
        const auto seated_before = count("SELECT COUNT(*) FROM kermesse_members WHERE room_id = ? AND seat >= 0", id);
        auto r = as(c.by_host ? alice : bob, "kermesse_start", {{"roomId", id}});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error(), c.error);
        EXPECT_EQ(count("SELECT COUNT(*) FROM kermesse_rooms WHERE id = ? AND state_json IS NULL", id), state_before);
        EXPECT_EQ(count("SELECT COUNT(*) FROM kermesse_members WHERE room_id = ? AND seat >= 0", id), seated_before);
        conn->exec("UPDATE kermesse_rooms SET status = 'done' WHERE id = ?", id);
    }
}

TEST_F(KermesseTest, StartSeatsInJoinOrderAndWritesTheFirstDocument) {
    const auto id = room_of(alice, {carol, bob});
    // Joined within one second: seated by user id after the earliest joiner.
    conn->exec("UPDATE kermesse_members SET joined_at = '2026-01-01 10:00:00' WHERE room_id = ? AND user_id <> ?", id,
               alice);
    conn->exec("UPDATE kermesse_members SET joined_at = '2026-01-01 09:00:00' WHERE room_id = ? AND user_id = ?", id,
               alice);
    auto room = as_ok(alice, "kermesse_start", {{"roomId", id}});
    EXPECT_EQ(room["status"], "playing");
    EXPECT_EQ(room["is_host"], true);
    EXPECT_EQ(room["member_count"], 3);
    auto row = conn->query_one("SELECT state_json FROM kermesse_rooms WHERE id = ?", id);
    // Builds a player as the stored document spells it; there is no avatar_url key because these
    // accounts have no avatar.
    const auto player = [](int seat, std::int32_t uid, const char* name) {
        return "{\"seat\":" + std::to_string(seat) + ",\"user_id\":" + std::to_string(uid) + ",\"username\":\"" + name +
               "\",\"coins\":10,\"stars\":0,\"position\":0}";
    };
    // The exact text is expected, key order included, because this column is what later turns read
    // back.
    EXPECT_EQ(row->str(0), "{\"players\":[" + player(0, alice, "alice") + "," + player(1, bob, "bob") + "," +
                               player(2, carol, "carol") +
                               "],\"current_turn_seat\":0,\"round\":1,\"max_rounds\":8,\"status\":\"playing\","
                               "\"last_roll\":null,\"last_event_text\":\"La kermesse commence ! À toi de jouer.\","
                               "\"winner_seat\":null}");
    EXPECT_EQ(as(user("dave"), "kermesse_join", {{"code", room["code"]}}).error(),
              "Ce salon a déjà démarré ou est terminé.");
}

// Leaving an open room removes the member, so bob's second attempt is refused. Leaving a running
// game keeps the row: after carol leaves, the count is still 2, alice and carol.
TEST_F(KermesseTest, Leaving) {
    const auto id = room_of(alice, {bob, carol});
    EXPECT_EQ(as(bob, "kermesse_leave", {{"roomId", id + 1000}}).error(), "Salon introuvable");
    EXPECT_TRUE(as_ok(bob, "kermesse_leave", {{"roomId", id}}).is_null());
    EXPECT_EQ(as(bob, "kermesse_leave", {{"roomId", id}}).error(), "Tu n'es pas dans ce salon.");
    as_ok(alice, "kermesse_start", {{"roomId", id}});
    EXPECT_TRUE(as_ok(carol, "kermesse_leave", {{"roomId", id}}).is_null());
    EXPECT_EQ(count("SELECT COUNT(*) FROM kermesse_members WHERE room_id = ?", id), 2);
    // After the host leaves too, the room is done, but the stored game is not rewritten and still
    // says "playing". Carol can still read the state through the row she kept.
    EXPECT_TRUE(as_ok(alice, "kermesse_leave", {{"roomId", id}}).is_null());
    auto view = as_ok(carol, "kermesse_state", {{"roomId", id}});
    EXPECT_EQ(view["room"]["status"], "done");
    EXPECT_EQ(view["status"], "playing");
    // It is alice's turn in the stored game, so this refusal comes from the room's status.
    EXPECT_EQ(as(alice, "kermesse_roll", {{"roomId", id}}).error(), "La partie n'est pas en cours.");
}

}  // namespace

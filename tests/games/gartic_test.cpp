// The drawing chain through the dispatcher against the shared database:
// album rotation, joining and starting, a whole game with its refusals and
// its reward paid once, and two submissions racing to complete a round.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <thread>

#include "games/gartic_store.hpp"
#include "market/gems.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn::test {
namespace {

// The album is the seat minus the round, wrapped around the number of rounds: seat 0 in round 1 of
// 3 works on album 2, seat 1 on album 0. Over a whole game each seat thus meets each album once.
TEST(GarticAlbums, EachSeatWorksOnTheAlbumOfTheSeatsBelowIt) {
    struct Case {
        std::int32_t round, total_rounds;
        std::vector<std::int32_t> albums;  // by seat
    };
    // The last two cases pin the edges: with one round or none every seat gets album 0, so a zero
    // count must not lead to a division by zero.
    const Case cases[] = {
        {0, 3, {0, 1, 2}},    {1, 3, {2, 0, 1}}, {2, 3, {1, 2, 0}},
        {1, 4, {3, 0, 1, 2}}, {1, 1, {0, 0, 0}}, {2, 0, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        for (std::int32_t seat = 0; seat < static_cast<std::int32_t>(c.albums.size()); ++seat)
            EXPECT_EQ(gartic::album_for(seat, c.round, c.total_rounds), c.albums[seat])
                << "round " << c.round << " of " << c.total_rounds << ", seat " << seat;
    }
    // Rounds count from 0 and the first is written; the game tests below rely on odd rounds being
    // drawings.
    EXPECT_STREQ(gartic::kind_of_round(0), "text");
    EXPECT_STREQ(gartic::kind_of_round(1), "image");
}

class GarticTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // The tables must exist before the DELETE statements below, which fail on a missing table.
        // They are emptied because the database is shared between tests.
        auto ctx = routine_ctx(*backend_);
        ensure_gems_tables(ctx);
        gartic::ensure_gartic_tables(ctx);
        conn = database().connect();
        for (const char* table : {"users", "gems_ledger", "gartic_rooms", "gartic_members", "gartic_entries"})
            conn->exec_text(std::string("DELETE FROM ") + table);
        // Nine users, one more than a room holds, so that users[8] can be the player who is turned
        // away.
        for (const char* name : {"ana", "ben", "cleo", "dan", "eve", "fred", "gus", "hugo", "ida"}) {
            const auto id = seed_user(*conn, name, std::string(name) + "@example.test");
            tokens_[id] = sign_in(*backend_, id, name);
            users.push_back(id);
        }
    }

    // Runs a command as the given user by adding his token to the arguments. It only reads the
    // fixture, so several threads may call it at once; an id that was not seeded makes at() throw.
    CallResult as(std::int32_t id, const std::string& command, json extra = json::object()) {
        extra["token"] = tokens_.at(id);
        return call(command, std::move(extra));
    }
    // A refusal is recorded as a failure but does not stop the test, so the value returned may
    // then not be what the caller expects.
    json ok_as(std::int32_t id, const std::string& command, json extra = json::object()) {
        auto r = as(id, command, std::move(extra));
        EXPECT_TRUE(r.ok) << command << ": " << r.error();
        return r.value;
    }
    // A room created by users[0] and joined by the next `players - 1`.
    json room_of(int players) {
        auto room = ok_as(users[0], "gartic_create");
        // Joining one after another fixes the order, and a later start gives users[i] seat i.
        for (int i = 1; i < players; ++i) ok_as(users[i], "gartic_join", {{"code", room["code"]}});
        return room;
    }
    // The query must have exactly one placeholder, which takes the room id.
    std::int64_t count(const std::string& query, std::int64_t room_id) {
        return conn->query_one(query, room_id)->i64(0);
    }

    std::vector<std::int32_t> users;
    std::unique_ptr<db::Connection> conn;

private:
    std::map<std::int32_t, std::string> tokens_;
};

TEST_F(GarticTest, JoinsAdmitUpToEightPlayers) {
    auto room = room_of(8);
    EXPECT_EQ(room["status"], "open");
    const auto code = room["code"].get<std::string>();
    const auto id = room["id"].get<std::int64_t>();
    std::string lower = code;
    // The cast to unsigned char is needed because tolower is undefined for negative values.
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    struct Case {
        const char* name;
        int user;
        json code;
        const char* error;  // nullptr: joins (or is already in)
    };
    // Codes are trimmed and matched without regard to case. The last case shows that membership is
    // looked at before capacity: a member may join a full room again, and the count stays at 8.
    const Case cases[] = {
        {"blank code", 8, "   ", "Code manquant"},
        {"not a code", 8, "  ab12cd ", "Aucun salon avec ce code."},
        {"unknown code", 8, "ZZZZZZ", "Aucun salon avec ce code."},
        {"a ninth player", 8, code, "Salon complet (8 joueurs max)."},
        {"a member again, lower case", 1, "  " + lower + " ", nullptr},
    };
    for (const auto& c : cases) {
        auto r = as(users[c.user], "gartic_join", {{"code", c.code}});
        if (c.error) {
            EXPECT_FALSE(r.ok) << c.name;
            EXPECT_EQ(r.error(), c.error) << c.name;
        } else {
            EXPECT_TRUE(r.ok) << c.name << ": " << r.error();
            EXPECT_EQ(r.value["member_count"], 8) << c.name;
        }
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM gartic_members WHERE room_id = ?", id), 8);
    // The only room is full, so a random join has nothing to offer the ninth user.
    auto random = as(users[8], "gartic_join_random");
    EXPECT_EQ(random.error(), "Aucune partie ouverte à rejoindre pour le moment. Crée la tienne !");
    auto lobby = ok_as(users[3], "gartic_lobby", {{"roomId", id}});
    ASSERT_EQ(lobby["members"].size(), 8u);
    EXPECT_EQ(lobby["members"][0]["is_host"], true);
    // Seats are handed out at the start; until then a member has seat -1.
    EXPECT_EQ(lobby["members"][1]["seat"], -1);
}

// One player's random joins racing each other (a double click, two windows):
// the first seats him, each other one finds him seated, or no other room.
TEST_F(GarticTest, OnePlayersRacingRandomJoinsSeatHimOnce) {
    const auto id = room_of(1)["id"].get<std::int64_t>();
    constexpr int kJoins = 8;
    std::atomic<int> ready{0};
    std::vector<std::future<CallResult>> racers;
    for (int i = 0; i < kJoins; ++i) {
        // The async policy is required: deferred tasks would run one by one inside get(), and the
        // first would wait forever for the others. Capturing by reference is fine because the
        // futures are finished before the locals go away.
        racers.push_back(std::async(std::launch::async, [&] {
            // Each racer announces itself and spins until all eight are there, so that the joins
            // really overlap.
            ++ready;
            while (ready.load() < kJoins) std::this_thread::yield();
            return as(users[1], "gartic_join_random");
        }));
    }
    for (auto& racer : racers) {
        const auto r = racer.get();
        // Which calls succeed depends on timing, so both outcomes are accepted; what is certain is
        // the single member row checked after the loop.
        if (r.ok) {
            EXPECT_EQ(r.value["id"], id);
        } else {
            EXPECT_EQ(r.error(), "Aucune partie ouverte à rejoindre pour le moment. Crée la tienne !");
        }
    }
    EXPECT_EQ(
        conn->query_one("SELECT COUNT(*) FROM gartic_members WHERE room_id = ? AND user_id = ?", id, users[1])->i64(0),
        1);
}

TEST_F(GarticTest, StartsSeatTheMembersOnceByTheHostWithThreePlayers) {
    // The same host and second player are in both rooms, so the refused start of the small room
    // can be checked apart from the start of the other.
    auto small = room_of(2);
    const auto small_id = small["id"].get<std::int64_t>();
    auto room = room_of(3);
    const auto id = room["id"].get<std::int64_t>();
    struct Case {
        const char* name;
        int user;
        std::int64_t room;
        const char* error;
    };
    // The cases run in order and share the room: "the host" starts it, and the two after it need
    // it started. The last one shows that the host check comes before the check of the status.
    const Case cases[] = {
        {"too few players", 0, small_id, "Il faut au moins 3 joueurs pour démarrer."},
        {"not the host", 1, id, "Seul l'hôte peut démarrer la partie."},
        {"no such room", 0, id + 100, "Salon introuvable"},
        {"the host", 0, id, nullptr},
        {"twice", 0, id, "La partie a déjà démarré."},
        {"not the host, started", 2, id, "Seul l'hôte peut démarrer la partie."},
    };
    for (const auto& c : cases) {
        auto r = as(users[c.user], "gartic_start", {{"roomId", c.room}});
        if (c.error) {
            EXPECT_EQ(r.error(), c.error) << c.name;
        } else {
            ASSERT_TRUE(r.ok) << c.name << ": " << r.error();
            EXPECT_EQ(r.value["status"], "playing");
            // There are as many rounds as players, so each album passes through every seat.
            EXPECT_EQ(r.value["total_rounds"], 3);
        }
    }
    // The refused start must not have seated anyone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM gartic_members WHERE room_id = ? AND seat = -1", small_id), 2);
    auto lobby = ok_as(users[0], "gartic_lobby", {{"roomId", id}});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lobby["members"][i]["seat"], i);
    EXPECT_EQ(as(users[3], "gartic_join", {{"code", room["code"]}}).error(), "Ce salon a déjà démarré ou est terminé.");
}

TEST_F(GarticTest, AWholeGamePaysFiveGemsToEachOnce) {
    auto room = room_of(3);
    const auto id = room["id"].get<std::int64_t>();
    EXPECT_EQ(as(users[0], "gartic_submit", {{"roomId", id}, {"content", "x"}}).error(),
              "La partie n'est pas en cours.");
    ok_as(users[0], "gartic_start", {{"roomId", id}});
    const std::string drawing = "data:image/png;base64,AAAA";
    // The prefix is 22 characters long, so the whole string is 2,000,001, just past two million.
    const std::string big = "data:image/png;base64," + std::string(2'000'001 - 22, 'A');
    struct Refusal {
        int round;
        std::string content;
        const char* error;
    };
    // Each refusal is tried by users[0] before his entry for the round. Text is trimmed before it
    // is judged, and 281 characters is one too many. A drawing is not trimmed and its prefix is
    // case-sensitive, so a leading space or capitals make it invalid.
    const Refusal refusals[] = {
        {0, "    ", "Écris une phrase avant de valider."},
        {0, std::string(281, 'a'), "Phrase trop longue (280 caractères max)."},
        {1, "un chat", "Dessin invalide."},
        {1, "DATA:IMAGE/png;base64,AAAA", "Dessin invalide."},
        {1, " " + drawing, "Dessin invalide."},
        {1, big, "Dessin trop volumineux."},
    };
    const auto entries = [&] { return count("SELECT COUNT(*) FROM gartic_entries WHERE room_id = ?", id); };
    for (int round = 0; round < 3; ++round) {
        for (const auto& refusal : refusals) {
            if (refusal.round != round) continue;
            const auto before = entries();
            EXPECT_EQ(as(users[0], "gartic_submit", {{"roomId", id}, {"content", refusal.content}}).error(),
                      refusal.error)
                << "round " << round;
            // A refused submission must leave no entry behind.
            EXPECT_EQ(entries(), before);
        }
        for (int seat = 0; seat < 3; ++seat) {
            auto state = ok_as(users[seat], "gartic_state", {{"roomId", id}});
            EXPECT_EQ(state["assignment"]["album"], gartic::album_for(seat, round, 3));
            // Only the first round has no earlier step to show to the player.
            EXPECT_EQ(state["assignment"]["prev_content"].is_null(), round == 0);
            const std::string mine = round % 2 ? drawing : "  phrase " + std::to_string(round) + " ";
            auto after = ok_as(users[seat], "gartic_submit", {{"roomId", id}, {"content", mine}});
            // Checked on seat 0 because two players are still missing then, so the round has not
            // moved on. A second submission is accepted but changes nothing: the count stays at 1.
            if (seat == 0) {
                EXPECT_EQ(after["assignment"]["submitted"], true);
                auto again = ok_as(users[0], "gartic_submit",
                                   {{"roomId", id}, {"content", round % 2 ? drawing + "B" : "autre"}});
                EXPECT_EQ(again["submitted"], 1);
            }
        }
    }
    // Three albums with three steps each; the repeated submissions added none.
    EXPECT_EQ(entries(), 9);
    // Seat 0 sent "  phrase 0 " and then "autre" for this step. The stored text shows that the
    // first one is kept, and trimmed.
    EXPECT_EQ(
        conn->query_one("SELECT content FROM gartic_entries WHERE room_id = ? AND album = 0 AND step = 0", id)->str(0),
        "phrase 0");
    auto done = ok_as(users[1], "gartic_state", {{"roomId", id}});
    EXPECT_EQ(done["room"]["status"], "done");
    // The round counter ends one past the last round, whose number was 2.
    EXPECT_EQ(done["room"]["round"], 3);
    EXPECT_TRUE(done["assignment"].is_null());
    EXPECT_EQ(as(users[1], "gartic_submit", {{"roomId", id}, {"content", "encore"}}).error(),
              "La partie n'est pas en cours.");
    const auto ref = "drawrace:" + std::to_string(id);
    for (int seat = 0; seat < 3; ++seat) {
        auto row = conn->query_one(
            "SELECT COUNT(*), SUM(delta) FROM gems_ledger WHERE user_id = ? AND reason = 'drawrace_finish' AND ref_id "
            "= ?",
            users[seat], ref);
        // The ledger must hold one row for this room and a sum of 5; a reward paid twice would
        // show in both columns, and in the balance below.
        EXPECT_EQ(row->i64(0), 1) << "seat " << seat;
        EXPECT_EQ(row->i64(1), 5) << "seat " << seat;
        EXPECT_EQ(conn->query_one("SELECT gems FROM users WHERE id = ?", users[seat])->i64(0), 5);
    }
    auto albums = ok_as(users[2], "gartic_albums", {{"roomId", id}});
    ASSERT_EQ(albums["albums"].size(), 3u);
    for (const auto& album : albums["albums"]) {
        ASSERT_EQ(album["steps"].size(), 3u);
        EXPECT_EQ(album["steps"][1]["kind"], "image");
    }
    // In round 0 each seat works on the album of its own number, so album 1 belongs to users[1].
    EXPECT_EQ(albums["albums"][1]["owner_id"], users[1]);
    EXPECT_EQ(as(users[5], "gartic_albums", {{"roomId", id}}).error(), "Tu n'es pas dans ce salon.");
}

TEST_F(GarticTest, TwoSubmissionsCompletingARoundAdvanceItOnce) {
    auto room = room_of(3);
    const auto id = room["id"].get<std::int64_t>();
    ok_as(users[0], "gartic_start", {{"roomId", id}});
    // With one entry in, the two racers supply the last two, and either may turn out to be the one
    // that completes the round.
    ok_as(users[0], "gartic_submit", {{"roomId", id}, {"content", "premier"}});
    std::atomic<int> ready{0};
    std::vector<std::future<CallResult>> racers;
    for (int seat : {1, 2}) {
        // The seat is copied because the loop variable changes while the task runs; the counter is
        // shared so that both start together.
        racers.push_back(std::async(std::launch::async, [&, seat] {
            ++ready;
            while (ready.load() < 2) std::this_thread::yield();
            return as(users[seat], "gartic_submit", {{"roomId", id}, {"content", "phrase"}});
        }));
    }
    for (auto& racer : racers) EXPECT_TRUE(racer.get().ok);
    auto state = ok_as(users[0], "gartic_state", {{"roomId", id}});
    // If both submissions advanced the round it would be 2, and if neither did it would be 0.
    EXPECT_EQ(state["room"]["round"], 1);
    EXPECT_EQ(state["submitted"], 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM gartic_entries WHERE room_id = ? AND step = 0", id), 3);
}

TEST_F(GarticTest, LeavingClosesOrDropsTheMember) {
    auto room = room_of(3);
    const auto id = room["id"].get<std::int64_t>();
    // In a room that has not started, a member who leaves loses his row, so his second leave is
    // refused as from an outsider.
    EXPECT_TRUE(ok_as(users[2], "gartic_leave", {{"roomId", id}}).is_null());
    EXPECT_EQ(count("SELECT COUNT(*) FROM gartic_members WHERE room_id = ?", id), 2);
    EXPECT_EQ(as(users[2], "gartic_leave", {{"roomId", id}}).error(), "Tu n'es pas dans ce salon.");
    ok_as(users[0], "gartic_leave", {{"roomId", id}});
    // When the host leaves, the room is closed even though another member is still in it.
    EXPECT_EQ(conn->query_one("SELECT status FROM gartic_rooms WHERE id = ?", id)->str(0), "done");
}

// A chain misses every album of a player gone: a started game ends with any
// member's leave, his seat kept.
TEST_F(GarticTest, AnyLeaveEndsAStartedGame) {
    auto room = room_of(3);
    const auto id = room["id"].get<std::int64_t>();
    ok_as(users[0], "gartic_start", {{"roomId", id}});
    // The same player leaves as in the test above and only the start differs, so the changed
    // outcome comes from the game being in progress.
    EXPECT_TRUE(ok_as(users[2], "gartic_leave", {{"roomId", id}}).is_null());
    EXPECT_EQ(count("SELECT COUNT(*) FROM gartic_members WHERE room_id = ?", id), 3);
    EXPECT_EQ(conn->query_one("SELECT status FROM gartic_rooms WHERE id = ?", id)->str(0), "done");
}

}  // namespace
}  // namespace qzn::test

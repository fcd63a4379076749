// City league tournaments through the dispatch: the creation's checks and
// what it stores, the status by the clock (a clock of the test's own), the
// registration's answers in their order, the ids it reads, the list, and
// players racing for the last place.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "competition/league_tournaments.hpp"
#include "mm_solo_support.hpp"

namespace qzn {
namespace {

// One hour in milliseconds, 60 * 60 * 1000, the unit of both the test clock and startsAt.
constexpr std::int64_t kHour = 3'600'000;

// Time is a plain number here: a test assigns now_ms and the next command sees the new moment, so
// hours pass without waiting. GoogleTest builds a new fixture for each test, so every test begins
// at the same moment with both league tables emptied.
class LeagueTournamentsTest : public test::MmSoloTest {
protected:
    void SetUp() override {
        MmSoloTest::SetUp();
        // The lambda keeps this and loads now_ms on each call, so a test moves the clock by
        // assignment alone and need not install it again. It must not be called once the fixture
        // is gone.
        backend_->runtime.states.emplace<LeagueClock>(LeagueClock{[this] { return now_ms.load(); }});
        auto ctx = test::routine_ctx(*backend_);
        // The tables have to exist before they can be emptied. Rows left by an earlier test would
        // upset the whole-table counts and the checks on list size and position below.
        ensure_league_tables(ctx);
        exec("DELETE FROM league_tournament_regs");
        exec("DELETE FROM league_tournaments");
    }

    // Arguments of a valid creation by alice, on which a test overrides just what it is about. The
    // default start is one hour after the current now_ms, so the tournament is open when created.
    json form(json changes = json::object()) const {
        json a = {{"title", "Open de Paris"},   {"game", "cs2"},    {"cityId", "paris"}, {"format", "bo1-singleelim"},
                  {"startsAt", now_ms + kHour}, {"prizeGems", 500}, {"slots", 16}};
        // A change replaces the default under the same key or adds a new one, such as minLeague. A
        // null is written as a null value and does not remove the key.
        for (const auto& [key, value] : changes.items()) a[key] = value;
        return args(alice, a);
    }
    // A tournament created by alice; its id.
    std::string tournament(json changes = json::object()) {
        return ok("league_tournament_create", form(std::move(changes))).at("id").get<std::string>();
    }
    // The text of the registration's answer. "already", "full" and "closed" are successful answers
    // like "ok", so they come back here as values; an unknown tournament is an error and has to be
    // tested through call or err.
    std::string enter(std::int32_t who, const std::string& id) {
        return ok("league_tournament_register", args(who, {{"tournamentId", id}})).get<std::string>();
    }

    // Atomic because commands also run on other threads in the racing test, and each may read the
    // clock there.
    std::atomic<std::int64_t> now_ms{1'900'000'000'000};
};

TEST_F(LeagueTournamentsTest, CreationChecksAndStoresTheCleanedValues) {
    // Of the 24 rows, 15 are accepted and 9 refused, which is the row count checked after the
    // loop; a new accepted row has to raise it. The title limit is in characters, not bytes: 80
    // times "é" takes 160 bytes in UTF-8 and passes. Numbers out of range are clamped rather than
    // refused, slots to 2..256 and prizeGems to 0..10,000,000. Case is folded for game, city and
    // league but not for format, so "RoundRobin" is unknown.
    const struct {
        json changes;
        std::string error;  // empty: created
        // Holds just the fields the row is about; the others are not compared against it.
        json stored;        // expected fields of the answer
    } cases[] = {
        {{{"title", test::repeat_text("é", 80)}}, "", {{"title", test::repeat_text("é", 80)}}},
        {{{"title", test::repeat_text("é", 81)}}, "Titre requis (max 80 caractères).", {}},
        {{{"title", "   "}}, "Titre requis (max 80 caractères).", {}},
        {{{"title", "  Open  "}}, "", {{"title", "Open"}}},
        {{{"game", " CS2 "}}, "", {{"game", "cs2"}}},
        {{{"game", "rl"}}, "Jeu inconnu.", {}},
        {{{"game", "rocketleague"}}, "Jeu inconnu.", {}},
        {{{"game", "csgo"}}, "Jeu inconnu.", {}},
        // The game is checked before the title.
        {{{"game", "csgo"}, {"title", ""}}, "Jeu inconnu.", {}},
        {{{"cityId", "PARIS"}}, "", {{"cityId", "paris"}}},
        {{{"cityId", "new york"}}, "Ville inconnue.", {}},
        {{{"format", " roundrobin "}}, "", {{"format", "roundrobin"}}},
        {{{"format", "RoundRobin"}}, "Format inconnu.", {}},
        {{{"minLeague", nullptr}}, "", {{"minLeague", nullptr}}},
        {{{"minLeague", ""}}, "", {{"minLeague", nullptr}}},
        {{{"minLeague", "   "}}, "", {{"minLeague", nullptr}}},
        {{{"minLeague", "Gold"}}, "", {{"minLeague", "gold"}}},
        {{{"minLeague", "grandmaster"}}, "Ligue minimum inconnue.", {}},
        {{{"slots", 0}}, "", {{"slots", 2}}},
        {{{"slots", 1}}, "", {{"slots", 2}}},
        {{{"slots", -3}}, "", {{"slots", 2}}},
        {{{"slots", 1000}}, "", {{"slots", 256}}},
        {{{"prizeGems", -5}}, "", {{"prizeGems", 0}}},
        {{{"prizeGems", 20'000'000}}, "", {{"prizeGems", 10'000'000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.changes.dump());
        const auto r = call("league_tournament_create", form(c.changes));
        if (!c.error.empty()) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error(), c.error);
            continue;
        }
        // A fatal check, because r.value is read right below and holds no tournament when the call
        // failed.
        ASSERT_TRUE(r.ok) << r.error();
        for (const auto& [key, value] : c.stored.items()) EXPECT_EQ(r.value.at(key), value) << key;
        // The answer is what the list reads back.
        const auto list = ok("league_tournament_list", args(alice));
        // The list also holds what earlier rows created, so the tournament is looked up by id
        // rather than by position.
        for (const auto& t : list) {
            if (t.at("id") == r.value.at("id")) {
                EXPECT_EQ(t, r.value);
            }
        }
    }
    // A refused creation stores nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM league_tournaments"), 15);
    // Without a live session nothing else is looked at.
    auto stranger = form({{"game", "csgo"}});
    // The form also names an unknown game, which would answer "Jeu inconnu." under a live session,
    // so the session error shows which check runs first.
    stranger["token"] = "nobody";
    EXPECT_EQ(err("league_tournament_create", stranger), "Session expirée, reconnecte-toi");
    EXPECT_EQ(err("league_tournament_list", {{"token", "nobody"}}), "Session expirée, reconnecte-toi");
}

TEST_F(LeagueTournamentsTest, CreationAnswer) {
    const auto t = ok("league_tournament_create", form({{"minLeague", " Gold "}}));
    // The keys are compared as a vector, so their order counts as well as their names.
    EXPECT_EQ(test::MmSoloTest::keys(t),
              (std::vector<std::string>{"id", "title", "game", "cityId", "format", "startsAt", "prizeGems", "slots",
                                        "registered", "selfRegistered", "minLeague", "status"}));
    // The id goes out as text although the column is numeric, hence the to_string around the
    // highest id.
    EXPECT_EQ(t.at("id"), std::to_string(count("SELECT MAX(id) FROM league_tournaments")));
    EXPECT_EQ(t.at("startsAt"), now_ms + kHour);
    EXPECT_EQ(t.at("prizeGems"), 500);
    EXPECT_EQ(t.at("registered"), 0);
    EXPECT_EQ(t.at("selfRegistered"), false);
    EXPECT_EQ(t.at("minLeague"), "gold");
    EXPECT_EQ(t.at("status"), "open");
    // The creator is not registered.
    EXPECT_EQ(count("SELECT COUNT(*) FROM league_tournament_regs"), 0);
    EXPECT_EQ(count("SELECT created_by FROM league_tournaments"), alice);
}

TEST_F(LeagueTournamentsTest, StatusFollowsTheClock) {
    // Kept in a variable because the loop moves now_ms; every later moment is reckoned from this
    // fixed start.
    const std::int64_t start = now_ms + kHour;
    const auto id = tournament({{"startsAt", start}});
    const auto past = tournament({{"startsAt", now_ms - 1}});
    // Both bounds are tested on each side: live begins exactly at the start, and closed exactly
    // three hours later. With the start at 0 h, 2:59:59.999 is still live and 3:00:00 is closed.
    // Registration ends at the start, so a live tournament already answers "closed".
    const struct {
        std::int64_t now;
        const char* status;
        const char* registration;
    } cases[] = {
        {start - 1, "open", "ok"},
        {start, "live", "closed"},
        {start + 3 * kHour - 1, "live", "closed"},
        {start + 3 * kHour, "closed", "closed"},
    };
    // One new player per row. Bob gets in on the first row, and trying him again would answer
    // "already" instead of "closed".
    const std::int32_t players[] = {bob, carol, dave, user("erin")};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.now - start);
        now_ms = c.now;
        const auto list = ok("league_tournament_list", args(alice));
        ASSERT_EQ(list.size(), 2u);
        // The tournament started a millisecond before the test's first moment sorts first, so the
        // one under test is at index 1.
        EXPECT_EQ(list.at(1).at("id"), id);
        EXPECT_EQ(list.at(1).at("status"), c.status);
        EXPECT_EQ(enter(players[i], id), c.registration);
    }
    // A start already past is taken as it is, live at once.
    now_ms = start - kHour;
    EXPECT_EQ(ok("league_tournament_list", args(alice)).at(0).at("status"), "live");
    EXPECT_EQ(enter(bob, past), "closed");
}

TEST_F(LeagueTournamentsTest, RegistrationAnswersInOrder) {
    const auto id = tournament({{"slots", 2}});
    EXPECT_EQ(enter(alice, id), "ok");
    EXPECT_EQ(enter(alice, id), "already");
    EXPECT_EQ(enter(bob, id), "ok");
    EXPECT_EQ(enter(carol, id), "full");
    // Already registered comes first, full or closed alike.
    EXPECT_EQ(enter(bob, id), "already");
    // The start is one hour ahead, so five hours on is four hours after it, past the three live
    // hours. The clock is then set back to reopen the tournament for the withdrawal.
    now_ms = now_ms + 5 * kHour;
    EXPECT_EQ(enter(bob, id), "already");
    now_ms = now_ms - 5 * kHour;
    // A withdrawal frees a place while the tournament is open.
    EXPECT_EQ(ok("league_tournament_unregister", args(bob, {{"tournamentId", id}})), nullptr);
    // Carol was refused as "full" above; bob's place is now free, and the table holds two rows
    // again, alice and carol.
    EXPECT_EQ(enter(carol, id), "ok");
    EXPECT_EQ(count("SELECT COUNT(*) FROM league_tournament_regs WHERE tournament_id = ?", std::stoll(id)), 2);
    // Withdrawing is open at any time, and removing nothing is no fault.
    now_ms = now_ms + 5 * kHour;
    EXPECT_EQ(ok("league_tournament_unregister", args(carol, {{"tournamentId", id}})), nullptr);
    EXPECT_EQ(ok("league_tournament_unregister", args(carol, {{"tournamentId", id}})), nullptr);
    EXPECT_EQ(err("league_tournament_register", {{"token", "nobody"}, {"tournamentId", "x"}}),
              "Session expirée, reconnecte-toi");
}

TEST_F(LeagueTournamentsTest, TournamentIdsAsText) {
    const auto id = tournament();
    const std::string not_found = "Tournoi introuvable.";
    // The rows run in order on one tournament: the first registers bob, so the second, the same id
    // with blanks around it, answers "already" and thereby proves that it was read as the same
    // number. 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer can hold.
    const struct {
        std::string given;
        std::string registration;  // the answer, or the error
        bool found;
    } cases[] = {
        {"+" + id, "ok", true},
        {" " + id + " ", "already", true},
        {"-" + id, not_found, false},
        {id + "a", not_found, false},
        {"", not_found, false},
        {"+", not_found, false},
        {"-", not_found, false},
        {"18446744073709551616", not_found, false},
        // Well formed, but no such tournament.
        {"18446744073709551615", not_found, false},
        {"0", not_found, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const auto r = call("league_tournament_register", args(bob, {{"tournamentId", c.given}}));
        EXPECT_EQ(r.ok, c.found);
        EXPECT_EQ(r.ok ? r.value.get<std::string>() : r.error(), c.registration);
    }
    // Withdrawing tells a badly written id from an unknown one, which registering does not: a
    // well-formed number with no tournament removes nothing and answers null, while unreadable
    // text is an error.
    for (const char* given : {"18446744073709551615", "0", "+7"})
        EXPECT_EQ(ok("league_tournament_unregister", args(bob, {{"tournamentId", given}})), nullptr) << given;
    for (const char* given : {"-7", "7x", " ", "18446744073709551616"})
        EXPECT_EQ(err("league_tournament_unregister", args(bob, {{"tournamentId", given}})), not_found) << given;
}

TEST_F(LeagueTournamentsTest, ListEarliestFirstWithCounts) {
    EXPECT_EQ(ok("league_tournament_list", args(alice)), json::array());
    // Created out of start order, so a list in creation order would fail. The one begun nine hours
    // ago is past its three live hours and reads "closed", yet it stays in the list.
    const auto later = tournament({{"title", "Plus tard"}, {"startsAt", now_ms + 3 * kHour}});
    const auto gone = tournament({{"title", "Passé"}, {"startsAt", now_ms - 9 * kHour}});
    const auto soon = tournament({{"title", "Bientôt"}, {"startsAt", now_ms + kHour}});
    EXPECT_EQ(enter(bob, soon), "ok");
    EXPECT_EQ(enter(carol, soon), "ok");
    EXPECT_EQ(enter(alice, later), "ok");
    const auto list = ok("league_tournament_list", args(alice));
    ASSERT_EQ(list.size(), 3u);
    const struct {
        std::string id;
        const char* status;
        int registered;
        // Depends on who asks: alice reads the list and entered just the latest tournament, so the
        // two players in the middle one do not set it.
        bool self;
    } expected[] = {{gone, "closed", 0, false}, {soon, "open", 2, false}, {later, "open", 1, true}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.at(i).at("id"), expected[i].id);
        EXPECT_EQ(list.at(i).at("status"), expected[i].status);
        EXPECT_EQ(list.at(i).at("registered"), expected[i].registered);
        EXPECT_EQ(list.at(i).at("selfRegistered"), expected[i].self);
    }
}

TEST_F(LeagueTournamentsTest, RacingForTheLastPlaces) {
    // Three places with one taken by alice leave two for eight racers, hence two "ok" and six
    // "full".
    const auto id = tournament({{"slots", 3}});
    EXPECT_EQ(enter(alice, id), "ok");
    std::vector<std::int32_t> racers;
    for (int i = 0; i < 8; ++i) racers.push_back(user("racer" + std::to_string(i)));
    std::atomic<int> ready{0};
    std::vector<std::future<test::CallResult>> calls;
    for (auto who : racers) {
        // Each racer needs a thread of its own. With deferred launching the first get would spin
        // forever, waiting for racers that had not begun. Should a check end the test early, the
        // futures wait for their threads on destruction, and being declared last they go before
        // the variables those threads refer to.
        calls.push_back(std::async(std::launch::async, [&, who] {
            // Each racer reports in and then spins until all eight have, so the registrations
            // start as close together as possible.
            ++ready;
            while (ready < static_cast<int>(racers.size())) std::this_thread::yield();
            return call("league_tournament_register", args(who, {{"tournamentId", id}}));
        }));
    }
    std::map<std::string, int> answers;
    for (auto& f : calls) {
        const auto r = f.get();
        ASSERT_TRUE(r.ok) << r.error();
        ++answers[r.value.get<std::string>()];
    }
    EXPECT_EQ(answers, (std::map<std::string, int>{{"full", 6}, {"ok", 2}}));
    // The answers alone would not show an overfilled tournament, so the stored rows are counted
    // too: alice and the two winners.
    EXPECT_EQ(count("SELECT COUNT(*) FROM league_tournament_regs WHERE tournament_id = ?", std::stoll(id)), 3);
}

}  // namespace
}  // namespace qzn

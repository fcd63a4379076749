// The rated solo queue through the dispatch: joining (argument checks, the
// stored entry, one waiting entry per player even under racing joins),
// leaving, and the status a waiting or matched player polls.
#include <gtest/gtest.h>

#include <vector>

#include "mm_solo_support.hpp"

namespace qzn {
namespace {

// Drives the join, leave and status commands of the solo queue against a real database and checks
// the answers together with the rows left behind. An entry starts as waiting and becomes cancelled
// when the player leaves, or matched when a pairing pass or a direct SQL update moves it on. The
// fixture seeds two groups, so one player can try to queue in both. Rows carry over between the
// steps of a test, so the order of the calls matters.
class MmSoloQueueTest : public test::MmSoloTest {
protected:
    // The base SetUp must run first: it empties the tables and creates the players whose ids the
    // groups need. Carol is in neither group, which makes her the non-member, and g2 holds alice
    // alone.
    void SetUp() override {
        MmSoloTest::SetUp();
        group("g1", {alice, bob});
        group("g2", {alice});
    }
    json join_args(std::int32_t who, json group, json game, json mode) {
        return args(who, {{"groupId", std::move(group)}, {"gameSlug", std::move(game)}, {"mode", std::move(mode)}});
    }
    json status(std::int32_t who) { return ok("matchmaking_status", args(who)); }
};

TEST_F(MmSoloQueueTest, JoinNormalisesOrRefusesBeforeWritingAndLeaveCancels) {
    struct Case {
        std::int32_t who;
        std::string group;
        std::string game;
        std::string mode;
        std::string stored_game;  // empty: refused
        std::string stored_mode;
        // The loop branches on this field: a case with a text here must be refused with exactly
        // that text, a case without one must be stored.
        std::string error;
    };
    // One character over the limit; the third case below, with 64 characters, is the longest that
    // passes.
    const std::string long_slug(65, 'g');
    // Outer blanks are cut and capitals lowered before the checks, so " CS2 " is stored as cs2.
    // Blanks inside are kept, which is why "team 5" fails where "TEAM5" passes. An unknown group
    // gets the same refusal as a group the player is not in.
    const Case cases[] = {
        {alice, " g1 ", " CS2 ", " Solo ", "cs2", "solo", ""},
        {alice, "g1", "A_b-C9", "TEAM5", "a_b-c9", "team5", ""},
        {alice, "g1", std::string(64, 'x'), "duo", std::string(64, 'x'), "duo", ""},
        {alice, "g1", "chess", "team 5", "", "", "Mode « team 5 » non supporté (solo|duo|team5)"},
        {alice, "g1", "chess", "4v4", "", "", "Mode « 4v4 » non supporté (solo|duo|team5)"},
        {alice, "g1", "chess", "  ", "", "", "Mode «  » non supporté (solo|duo|team5)"},
        {alice, "g1", "a.b", "solo", "", "", "Jeu invalide (alphanumérique, max 64 caractères)"},
        {alice, "g1", "rocket league", "solo", "", "", "Jeu invalide (alphanumérique, max 64 caractères)"},
        {alice, "g1", long_slug, "solo", "", "", "Jeu invalide (alphanumérique, max 64 caractères)"},
        {alice, "g1", "échecs", "solo", "", "", "Jeu invalide (alphanumérique, max 64 caractères)"},
        {alice, "   ", "chess", "solo", "", "", "Groupe manquant"},
        {carol, "g1", "chess", "solo", "", "", "Tu n'es pas membre de ce groupe."},
        {alice, "no-such-group", "chess", "solo", "", "", "Tu n'es pas membre de ce groupe."},
    };
    for (const auto& c : cases) {
        const auto request = join_args(c.who, c.group, c.game, c.mode);
        if (!c.error.empty()) {
            EXPECT_EQ(err("matchmaking_queue_join", request), c.error) << c.game << " / " << c.mode;
            // Holds for each refused case only because an accepted case empties the table again at
            // the end of its turn.
            EXPECT_EQ(count("SELECT COUNT(*) FROM matchmaking_queue"), 0);
            continue;
        }
        const auto entry = ok("matchmaking_queue_join", request);
        // The id is generated, so it is compared with itself; the other fields are exact. The join
        // answer leaves joined_at empty, unlike the status answer. The rating is 1500 because
        // alice has no rating row.
        EXPECT_EQ(entry, (json{{"id", entry["id"]},
                               {"user_id", c.who},
                               {"group_id", "g1"},
                               {"game_slug", c.stored_game},
                               {"mode", c.stored_mode},
                               {"rating_at_join", 1500},
                               {"status", "waiting"},
                               {"joined_at", ""},
                               {"match_id", nullptr},
                               {"party_id", nullptr}}));
        EXPECT_EQ(text("SELECT CONCAT(group_id, '|', game_slug, '|', mode, '|', status) FROM matchmaking_queue "
                       "WHERE id = ?",
                       entry["id"].get<std::int64_t>()),
                  "g1|" + c.stored_game + "|" + c.stored_mode + "|waiting");
        EXPECT_EQ(ok("matchmaking_queue_leave", args(c.who)), nullptr);
        // Leaving keeps the row and changes its status, hence the explicit delete that follows.
        EXPECT_EQ(status_of(entry["id"].get<std::int64_t>()), "cancelled");
        exec("DELETE FROM matchmaking_queue");
    }
    // Leaving with nothing waiting, twice, is no error.
    EXPECT_EQ(ok("matchmaking_queue_leave", args(bob)), nullptr);
    EXPECT_EQ(ok("matchmaking_queue_leave", args(bob)), nullptr);
    EXPECT_EQ(err("matchmaking_queue_leave", {{"token", "nope"}}), "Session expirée, reconnecte-toi");
    EXPECT_EQ(
        err("matchmaking_queue_join", {{"token", "nope"}, {"groupId", "g1"}, {"gameSlug", "x"}, {"mode", "solo"}}),
        "Session expirée, reconnecte-toi");
    EXPECT_FALSE(call("matchmaking_queue_join", args(alice, {{"groupId", "g1"}, {"gameSlug", "x"}})).ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM matchmaking_queue"), 0);
}

TEST_F(MmSoloQueueTest, JoinTakesTheStoredRatingAndRefusesASecondWaitingEntryAnywhere) {
    rating(alice, "chess", 1712);
    EXPECT_EQ(ok("matchmaking_queue_join", join_args(alice, "g1", "Chess", "solo"))["rating_at_join"], 1712);
    const std::string busy = "Tu es déjà en file d'attente. Quitte-la avant d'en démarrer une nouvelle.";
    // Group, game and mode all differ from the waiting entry, and the join is still refused: the
    // limit is per player.
    EXPECT_EQ(err("matchmaking_queue_join", join_args(alice, "g2", "go", "duo")), busy);
    EXPECT_EQ(err("matchmaking_queue_join", join_args(alice, "g1", "chess", "solo")), busy);
    // A matched entry does not hold the player back.
    exec("UPDATE matchmaking_queue SET status = 'matched'");
    // The 1712 belongs to chess; with no row for go the entry starts from 1500.
    EXPECT_EQ(ok("matchmaking_queue_join", join_args(alice, "g2", "go", "duo"))["rating_at_join"], 1500);
    // Leaving cancels the waiting entry only.
    ok("matchmaking_queue_leave", args(alice));
    EXPECT_EQ(text("SELECT GROUP_CONCAT(status ORDER BY id) FROM matchmaking_queue"), "matched,cancelled");
}

TEST_F(MmSoloQueueTest, RacingJoinsOfOnePlayerLeaveOneWaitingEntry) {
    // Even callers ask for g2 and odd ones for g1, so the eight joins meet across two groups and a
    // check made per group would let two through. The seven losers must get the ordinary refusal,
    // not a database error.
    const auto joined = race(
        8, "matchmaking_queue_join", [&](int i) { return join_args(alice, i % 2 ? "g1" : "g2", "chess", "solo"); },
        "Tu es déjà en file d'attente. Quitte-la avant d'en démarrer une nouvelle.");
    EXPECT_EQ(joined, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM matchmaking_queue WHERE user_id = ? AND status = 'waiting'", alice), 1);
}

TEST_F(MmSoloQueueTest, StatusFollowsTheNewestWaitingOrMatchedEntry) {
    EXPECT_EQ(status(alice), nullptr);
    const auto old = entry(alice, 1500, 120);
    exec("UPDATE matchmaking_queue SET status = 'cancelled' WHERE id = ?", old);
    EXPECT_EQ(status(alice), nullptr);

    // A token with blanks around it is the token itself.
    const auto waiting = ok("matchmaking_queue_join", join_args(alice, "g1", "chess", "solo"));
    const auto now = ok("matchmaking_status", {{"token", "  " + token(alice) + "\t"}});
    // Key order is part of the comparison; an object sorted by key would give opponent before
    // queue.
    EXPECT_EQ(keys(now), (std::vector<std::string>{"queue", "opponent"}));
    EXPECT_EQ(now["queue"]["id"], waiting["id"]);
    EXPECT_EQ(now["queue"]["status"], "waiting");
    EXPECT_EQ(now["queue"]["joined_at"].get<std::string>().size(), 20u);
    EXPECT_EQ(now["queue"]["joined_at"].get<std::string>().back(), 'Z');
    EXPECT_EQ(now["opponent"], nullptr);

    // Paired: the opponent, the match and its party; the winner once set.
    ok("matchmaking_queue_join", join_args(bob, "g1", "chess", "solo"));
    // Pairing runs here in the test's own thread, so the match exists by the time the status is
    // asked.
    pass();
    const auto matched = status(alice);
    EXPECT_EQ(matched["queue"]["status"], "matched");
    const auto match_id = matched["queue"]["match_id"];
    const auto party_id = matched["queue"]["party_id"];
    // Asserted rather than expected, because the id is read as a number further down and a null
    // would throw there.
    ASSERT_TRUE(match_id.is_number());
    ASSERT_TRUE(party_id.is_number());
    const auto& opponent = matched["opponent"];
    EXPECT_EQ(keys(opponent), (std::vector<std::string>{"user_id", "pseudo", "rating", "match_id", "party_id",
                                                        "started_at", "winner_user_id"}));
    EXPECT_EQ(opponent["user_id"], bob);
    EXPECT_EQ(opponent["pseudo"], "bob");
    EXPECT_EQ(opponent["rating"], 1500);
    EXPECT_EQ(opponent["match_id"], match_id);
    EXPECT_EQ(opponent["party_id"], party_id);
    EXPECT_EQ(opponent["winner_user_id"], nullptr);
    EXPECT_EQ(status(bob)["opponent"]["user_id"], alice);
    exec("UPDATE matchmaking_matches SET winner_user_id = ? WHERE id = ?", bob, match_id.get<std::int64_t>());
    EXPECT_EQ(status(alice)["opponent"]["winner_user_id"], bob);

    // The opponent's account gone: an empty pseudo, the rest filled.
    exec("DELETE FROM users WHERE id = ?", bob);
    EXPECT_EQ(status(alice)["opponent"]["pseudo"], "");
    EXPECT_EQ(status(alice)["opponent"]["user_id"], bob);
    // A match row that is gone: no opponent.
    exec("DELETE FROM matchmaking_matches");
    // The queue entry keeps its matched status without the match row, so a reader of the status
    // must accept a matched entry with a null opponent.
    EXPECT_EQ(status(alice)["queue"]["status"], "matched");
    EXPECT_EQ(status(alice)["opponent"], nullptr);

    // A newer waiting entry is answered before the matched one, even within
    // the same second.
    const auto again = ok("matchmaking_queue_join", join_args(alice, "g1", "chess", "solo"));
    // Alice's matched entry is still in the table, so this checks the choice between two
    // candidates.
    EXPECT_EQ(status(alice)["queue"]["id"], again["id"]);
    EXPECT_EQ(status(alice)["opponent"], nullptr);
}

}  // namespace
}  // namespace qzn

// Joining relay sessions: by room code, and through the quick-join queue,
// with two callers racing for one waiting player.
#include <gtest/gtest.h>

#include "relay_support.hpp"

namespace qzn::test {
namespace {

const std::string kBadGame = "Jeu invalide (alphanumérique, max 64 caractères)";
const std::string kExpired = "Session expirée, reconnecte-toi";

// The tests read the tables as well as the answers, so a command that answers well but leaves a
// wrong row behind still fails.
class RelayJoiningTest : public RelayTest {
protected:
    json quick(std::int32_t who, const std::string& game) {
        return ok("minigame_net_quick_join", args(who, {{"gameSlug", game}}));
    }
    // Not limited to one game, so 1 means a single waiting entry for the player in the whole
    // queue.
    std::int64_t waiting(std::int32_t who) {
        return count("SELECT COUNT(*) FROM minigame_mm_queue WHERE user_id = ? AND status = 'waiting'", who);
    }
};

TEST_F(RelayJoiningTest, JoinByCodeRefusesInItsOrder) {
    const auto open = session(alice, std::nullopt, "open", "pong", "AB2CDE");
    session(alice, bob, "active", "pong", "ACT222");
    session(alice, bob, "ended", "pong", "END222");
    // An open row that already has a guest (written by hand).
    session(carol, dave, "open", "pong", "FUX222");
    // An empty error marks a case that must succeed. The checks for success are written for bob
    // joining alice's session and fit only that case.
    struct Case {
        const char* name;
        std::int32_t who;
        std::string code;
        std::string error;
    };
    // The order of the rows matters. Alice's own attempt on AB2CDE comes while that session is
    // still open; the trimmed, lower-case row then takes it, and only after that can carol be told
    // that no open session has the code. The accented code has six characters but seven bytes in
    // UTF-8.
    const Case cases[] = {
        {"blank", bob, "   ", "Code manquant"},
        {"empty", bob, "", "Code manquant"},
        {"unknown", bob, "ZZZZZZ", "Aucune partie ouverte avec ce code."},
        {"accented", bob, "ab2cdé", "Aucune partie ouverte avec ce code."},
        {"too long", bob, std::string(200, 'A'), "Aucune partie ouverte avec ce code."},
        {"five characters", bob, "ab2cd", "Aucune partie ouverte avec ce code."},
        {"seven characters", bob, "AB2CDEF", "Aucune partie ouverte avec ce code."},
        {"active", carol, "ACT222", "Aucune partie ouverte avec ce code."},
        {"ended", carol, "END222", "Aucune partie ouverte avec ce code."},
        {"own", alice, "AB2CDE", "Tu ne peux pas rejoindre ta propre partie."},
        {"full", bob, "FUX222", "Cette partie est déjà complète."},
        {"trimmed, lower case", bob, " ab2cde ", ""},
        {"taken meanwhile", carol, "AB2CDE", "Aucune partie ouverte avec ce code."},
    };
    for (const auto& c : cases) {
        auto r = call("minigame_net_join_code", args(c.who, {{"code", c.code}}));
        if (!c.error.empty()) {
            EXPECT_EQ(r.error(), c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error();
        EXPECT_EQ(r.value["id"], open);
        EXPECT_EQ(r.value["role"], "guest");
        EXPECT_EQ(r.value["status"], "active");
        EXPECT_EQ(r.value["guest_user"], bob);
        EXPECT_EQ(r.value["opponent_id"], alice);
        EXPECT_EQ(r.value["opponent_pseudo"], "alice");
    }
    // Both the token and the code are bad here; the expected error shows that the token is judged
    // first.
    EXPECT_EQ(err("minigame_net_join_code", {{"token", "nope"}, {"code", ""}}), kExpired);
    // None of carol's three attempts, at an active, an ended and a just-taken session, made her a
    // guest.
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_sessions WHERE guest_user = ?", carol), 0);
}

TEST_F(RelayJoiningTest, TwoGuestsForOneCodeGiveOneGuest) {
    session(alice, std::nullopt, "open", "pong", "RACE22");
    const std::int32_t guests[] = {bob, carol};
    // Both callers send the code in lower case though the row holds capitals, so the race also
    // covers the clean-up of the code.
    const auto results = race(2, "minigame_net_join_code", [&](int i) {
        return args(guests[i], {{"code", "race22"}});
    });
    int joined = 0;
    for (const auto& r : results) {
        if (r.ok) {
            ++joined;
        } else {
            // The losing caller may meet either refusal, depending on how far the winner has got:
            // the session may no longer be open when it is looked up, or be taken just after. Only
            // the number of joins has to be exact.
            EXPECT_TRUE(r.error() == "Cette partie vient d'être prise." ||
                        r.error() == "Aucune partie ouverte avec ce code.")
                << r.error();
        }
    }
    EXPECT_EQ(joined, 1);
}

TEST_F(RelayJoiningTest, QuickJoinQueuesOrPairsWithTheLongestWaiting) {
    // Nobody waits: the caller is queued, once.
    auto first = quick(alice, " Pong ");
    // The expected list is not alphabetical, so this pins the order of the answer's fields too.
    EXPECT_EQ(keys(first), (std::vector<std::string>{"status", "session"}));
    EXPECT_EQ(first["status"], "waiting");
    EXPECT_TRUE(first["session"].is_null());
    EXPECT_EQ(waiting(alice), 1);
    // The entry is made 30 seconds old so that the check below, which wants an age under 5
    // seconds, can tell a fresh place in the line from the old one.
    exec("UPDATE minigame_mm_queue SET joined_at = NOW() - INTERVAL 30 SECOND WHERE user_id = ?", alice);
    // Asking again goes to the back of the line.
    quick(alice, "pong");
    EXPECT_EQ(waiting(alice), 1);
    // The earlier entry is kept as cancelled next to the new waiting one, so the player has two
    // rows but one place.
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_mm_queue WHERE user_id = ? AND status = 'cancelled'", alice), 1);
    EXPECT_EQ(count("SELECT TIMESTAMPDIFF(SECOND, joined_at, NOW()) < 5 FROM minigame_mm_queue WHERE user_id = ? AND "
                    "status = 'waiting'",
                    alice),
              1);
    // Another game loses the pong entry.
    quick(alice, "chess");
    // The game is part of this query because the plain waiting count would include the new chess
    // entry.
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_mm_queue WHERE user_id = ? AND status = 'waiting' AND game_slug = "
                    "'pong'",
                    alice),
              0);

    // With several waiting, the earliest becomes the host; other games are
    // never picked.
    exec("DELETE FROM minigame_mm_queue");
    // Dave's entry is the oldest but is for chess, so he must be passed over; among the pong
    // entries bob's 20 goes before carol's 10. The caller writes PONG, and the session is expected
    // to carry pong.
    entry(dave, "chess", "waiting", 100);
    const auto bobs = entry(bob, "pong", "waiting", 20);
    entry(carol, "pong", "waiting", 10);
    auto paired = quick(alice, "PONG");
    EXPECT_EQ(paired["status"], "matched");
    const auto& s = paired["session"];
    EXPECT_EQ(s["source"], "matchmaking");
    EXPECT_EQ(s["status"], "active");
    EXPECT_EQ(s["host_user"], bob);
    EXPECT_EQ(s["guest_user"], alice);
    EXPECT_EQ(s["role"], "guest");
    EXPECT_EQ(s["opponent_pseudo"], "bob");
    EXPECT_EQ(s["game_slug"], "pong");
    EXPECT_EQ(s["code"].get<std::string>().size(), 6u);
    EXPECT_EQ(text("SELECT status FROM minigame_mm_queue WHERE id = ?", bobs), "matched");
    // The session id on the matched entry ties the waiting player to the session, which his own
    // status call then answers.
    EXPECT_EQ(count("SELECT session_id FROM minigame_mm_queue WHERE id = ?", bobs), s["id"].get<std::int64_t>());
    // A caller who is paired at once never gets a queue entry; the table was emptied above, so a
    // row here could only come from this call.
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_mm_queue WHERE user_id = ?", alice), 0);
    // The waiting player learns of it by polling.
    auto polled = ok("minigame_net_status", args(bob));
    EXPECT_EQ(polled["status"], "matched");
    EXPECT_EQ(polled["session"]["role"], "host");
    EXPECT_EQ(polled["session"]["opponent_pseudo"], "alice");
    // One's own waiting entry is never a partner.
    exec("DELETE FROM minigame_mm_queue");
    entry(alice, "pong", "waiting", 50);
    EXPECT_EQ(quick(alice, "pong")["status"], "waiting");
    // A cancelled partner is not taken.
    entry(carol, "pong", "waiting", 50);
    // With carol's entry cancelled, bob's request below can only pair with alice, and carol must
    // end up hosting nothing.
    ok("minigame_net_cancel", args(carol));
    EXPECT_EQ(quick(bob, "pong")["status"], "matched");  // alice's entry
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_sessions WHERE host_user = ?", carol), 0);

    // A space inside, accented capitals, 65 characters against the limit of 64, and a slug with
    // nothing left once trimmed.
    for (const auto& bad : std::vector<std::string>{"air hockey", "ÉCHECS", std::string(65, 'p'), "   "})
        EXPECT_EQ(err("minigame_net_quick_join", args(dave, {{"gameSlug", bad}})), kBadGame) << bad;
    EXPECT_EQ(err("minigame_net_quick_join", {{"token", "nope"}, {"gameSlug", "pong"}}), kExpired);
    // Dave's chess entry went with the last DELETE, so a row found here would come from one of the
    // refused calls.
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_mm_queue WHERE user_id = ?", dave), 0);
}

TEST_F(RelayJoiningTest, TwoQuickJoinsOnOneWaitingPlayerGiveOneSession) {
    // Several rounds are run because in a single one the two calls may happen to follow each other
    // without overlapping. Clearing both tables first makes the counts below those of one round.
    for (int round = 0; round < 5; ++round) {
        exec("DELETE FROM minigame_mm_queue");
        exec("DELETE FROM minigame_sessions");
        const auto host_entry = entry(alice, "pong", "waiting", 30);
        const std::int32_t callers[] = {bob, carol};
        const auto results = race(2, "minigame_net_quick_join", [&](int i) {
            return args(callers[i], {{"gameSlug", "pong"}});
        });
        int matched = 0;
        for (const auto& r : results) {
            ASSERT_TRUE(r.ok) << r.error();
            if (r.value["status"] == "matched") ++matched;
        }
        // One pairs with alice; the paired caller leaves no entry, so the
        // other finds nobody else and is queued.
        EXPECT_EQ(matched, 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_sessions WHERE host_user = ?", alice), 1);
        EXPECT_EQ(text("SELECT status FROM minigame_mm_queue WHERE id = ?", host_entry), "matched");
        EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_mm_queue WHERE status = 'waiting'"), 1);
    }
}

}  // namespace
}  // namespace qzn::test

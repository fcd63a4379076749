// The relay's sessions: opening with a code and leaving, the state exchange
// with its size bound, and the quick-join queue's status and cancel.
#include <gtest/gtest.h>

#include "core/db_steps.hpp"
#include "games/relay_sessions.hpp"
#include "games/relay_store.hpp"
#include "relay_support.hpp"

namespace qzn::test {
namespace {

const std::string kSessionNotMember = "Tu n'es pas dans cette partie.";
const std::string kSessionMissing = "Session introuvable";
const std::string kSessionBadGame = "Jeu invalide (alphanumérique, max 64 caractères)";
const std::string kSessionExpired = "Session expirée, reconnecte-toi";
const std::string kTooLarge = "Payload trop volumineux";

// The tests compare this list with the answer's keys as a whole, so a missing, added or moved
// field fails.
const std::vector<std::string> kSessionKeys = {"id",         "code",        "game_slug",       "role",   "host_user",
                                               "guest_user", "opponent_id", "opponent_pseudo", "status", "source"};

// The alphabet comes from the relay's own code, so the check follows a change there, while the
// length of six is fixed here.
bool room_code(const std::string& code) {
    return code.size() == 6 && code.find_first_not_of(kRoomCodeAlphabet) == std::string::npos;
}

// pull answers the state pushed by the opponent, not the caller's own, so a test pushes as one
// player and pulls as the other.
class RelaySessionsTest : public RelayTest {
protected:
    json pull(std::int32_t who, std::int64_t id) { return ok("minigame_net_pull", args(who, {{"sessionId", id}})); }
    void push(std::int32_t who, std::int64_t id, const std::string& payload) {
        ok("minigame_net_push", args(who, {{"sessionId", id}, {"payload", payload}}));
    }
    json status(std::int32_t who) { return ok("minigame_net_status", args(who)); }
};

TEST_F(RelaySessionsTest, LoadsTheSessionAsEachPlayerSeesIt) {
    const auto open = session(alice, std::nullopt, "open");
    const auto active = session(alice, bob);
    const auto gone = session(alice, dave, "ended");
    // The account goes after the session is made, so the row still names dave as guest while his
    // pseudo can no longer be found.
    exec("DELETE FROM users WHERE id = ?", dave);
    struct Case {
        const char* name;
        std::int64_t id;
        std::int32_t viewer;
        std::string error;
        // A nullptr in these fields becomes a JSON null, which is what the host alone must see for
        // his opponent.
        json role, opponent, pseudo;
    };
    const Case cases[] = {
        {"host alone", open, alice, "", "host", nullptr, nullptr},
        {"host", active, alice, "", "host", bob, "bob"},
        {"guest", active, bob, "", "guest", alice, "alice"},
        {"opponent without account", gone, alice, "", "host", dave, nullptr},
        {"outsider", active, carol, kSessionNotMember, nullptr, nullptr, nullptr},
        {"outsider of an ended session", gone, carol, kSessionNotMember, nullptr, nullptr, nullptr},
        {"no such session", active + 100, alice, kSessionMissing, nullptr, nullptr, nullptr},
    };
    // The loader is called directly, so the viewer is given as a plain user id and no token is
    // involved.
    auto ctx = routine_ctx(*backend_);
    for (const auto& c : cases) {
        // Both outcomes are caught here. A case that expects an error but gets a session fails on
        // the empty-error check, and one that expects a session but throws fails in the handler,
        // where the message is compared with an empty string.
        try {
            const auto s = minigame_session_json(load_minigame_session(ctx, c.id, c.viewer));
            EXPECT_TRUE(c.error.empty()) << c.name;
            EXPECT_EQ(keys(s), kSessionKeys) << c.name;
            EXPECT_EQ(s["role"], c.role) << c.name;
            EXPECT_EQ(s["opponent_id"], c.opponent) << c.name;
            EXPECT_EQ(s["opponent_pseudo"], c.pseudo) << c.name;
        } catch (const CommandError& e) {
            EXPECT_EQ(e.what(), c.error) << c.name;
        }
    }
    // The tables are made once; making them again changes nothing.
    EXPECT_NO_THROW(ensure_minigame_net_tables(ctx));
}

TEST_F(RelaySessionsTest, CreateCleansTheGameAndAnswersTheHostsView) {
    // The spaces around the slug are dropped, the capital is lowered, and the digit and underscore
    // are kept.
    const auto s = ok("minigame_net_create", args(alice, {{"gameSlug", "  Snake_2 "}}));
    EXPECT_EQ(keys(s), kSessionKeys);
    EXPECT_EQ(s["game_slug"], "snake_2");
    EXPECT_EQ(s["role"], "host");
    EXPECT_EQ(s["status"], "open");
    EXPECT_EQ(s["source"], "code");
    EXPECT_TRUE(s["guest_user"].is_null());
    EXPECT_TRUE(s["opponent_id"].is_null());
    EXPECT_TRUE(s["opponent_pseudo"].is_null());
    EXPECT_TRUE(room_code(s["code"].get<std::string>())) << s["code"];
    EXPECT_EQ(s["host_user"], alice);
    // A host may have several open sessions for one game: the second call neither reuses nor
    // replaces the first, and the count of 2 below relies on both rows.
    const auto again = ok("minigame_net_create", args(alice, {{"gameSlug", "snake_2"}}));
    EXPECT_NE(again["code"], s["code"]);
    EXPECT_NE(again["id"], s["id"]);

    for (const auto& bad : std::vector<std::string>{"", "   ", "air hockey", "ÉCHECS", std::string(65, 'a'), "pong!"})
        EXPECT_EQ(err("minigame_net_create", args(alice, {{"gameSlug", bad}})), kSessionBadGame) << bad;
    EXPECT_EQ(err("minigame_net_create", {{"token", "nope"}, {"gameSlug", "pong"}}), kSessionExpired);
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_sessions"), 2);
    // The limit is inclusive: 64 characters pass where 65 were refused above. This comes after the
    // count, which would otherwise be 3.
    ok("minigame_net_create", args(alice, {{"gameSlug", std::string(64, 'a')}}));
}

TEST_F(RelaySessionsTest, ACodeHeldOnlyByAnEndedSessionIsNotGivenAgain) {
    auto ctx = routine_ctx(*backend_);
    auto c = ctx.db().acquire();
    // With a one-letter alphabet every draw is AAAAAA: the ended session
    // keeps it, so every draw is refused instead of failing the insert.
    session(bob, carol, "ended", "pong", "AAAAAA");
    const CodeDraw only_a{"A", 12, "Impossible de générer un code unique, réessaie"};
    try {
        // Called directly because the test needs its own alphabet, which the create command is not
        // given. Getting past this line would mean that the ended session's code was handed out
        // again.
        open_code_session(*c, only_a, alice, "pong");
        ADD_FAILURE() << "a taken code was inserted";
    } catch (const CommandError& e) {
        // Both sides are C strings here, so EXPECT_EQ would compare pointers; EXPECT_STREQ
        // compares the characters.
        EXPECT_STREQ(e.what(), "Impossible de générer un code unique, réessaie");
    }
    // A draw that finds no free code must leave no session row behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_sessions WHERE host_user = ?", alice), 0);
    // Two letters: the held code is drawn again until a free one comes.
    const CodeDraw two{"AB", 12, "Impossible de générer un code unique, réessaie"};
    // Six places of two letters give 2^6 = 64 codes, one of them held. The sessions opened here
    // are not removed, so fewer codes are free each time round.
    for (int i = 0; i < 20; ++i) {
        const auto id = open_code_session(*c, two, alice, "pong");
        EXPECT_NE(text("SELECT code FROM minigame_sessions WHERE id = ?", id), "AAAAAA");
    }
    // The one row is the ended session of bob and carol.
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_sessions WHERE code = 'AAAAAA'"), 1);
}

TEST_F(RelaySessionsTest, LeaveEndsAnySessionOfItsPlayers) {
    const auto active = session(alice, bob);
    const auto open = session(carol, std::nullopt, "open");
    struct Case {
        std::int32_t who;
        std::int64_t id;
        std::string error;
    };
    // The order matters: the first two refusals run while the session is still active, bob then
    // ends it, and alice's call shows that leaving an ended session succeeds as well. The last row
    // is a host who leaves before a guest has come.
    const Case cases[] = {
        {carol, active, kSessionNotMember},
        {alice, active + 1000, kSessionMissing},
        {bob, active, ""},
        {alice, active, ""},  // already ended
        {carol, open, ""},
    };
    for (const auto& c : cases) {
        auto r = call("minigame_net_leave", args(c.who, {{"sessionId", c.id}}));
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok) << r.error();
            EXPECT_TRUE(r.value.is_null());
        } else {
            EXPECT_EQ(r.error(), c.error);
        }
    }
    EXPECT_EQ(text("SELECT status FROM minigame_sessions WHERE id = ?", active), "ended");
    EXPECT_EQ(text("SELECT status FROM minigame_sessions WHERE id = ?", open), "ended");
    EXPECT_EQ(pull(alice, active)["session"]["status"], "ended");
    // The session id has to be a JSON number. Only the presence of an error is checked, not its
    // wording.
    EXPECT_NE(err("minigame_net_leave", args(alice, {{"sessionId", "1"}})), "");
}

TEST_F(RelaySessionsTest, PushAndPullExchangeTheLatestStates) {
    const auto open = session(alice, std::nullopt, "open");
    const auto id = session(alice, bob);
    // The host alone, and a guest whose host never pushed.
    auto alone = pull(alice, open);
    EXPECT_EQ(keys(alone), (std::vector<std::string>{"session", "opponent_payload", "opponent_updated_at"}));
    EXPECT_EQ(keys(alone["session"]), kSessionKeys);
    EXPECT_TRUE(alone["opponent_payload"].is_null());
    EXPECT_TRUE(alone["opponent_updated_at"].is_null());
    auto nothing_yet = pull(bob, id);
    EXPECT_EQ(nothing_yet["session"]["role"], "guest");
    EXPECT_TRUE(nothing_yet["opponent_payload"].is_null());

    push(alice, id, "{\"x\":1}");
    // An empty string counts as a stored state, so alice reads it back as empty text; null is left
    // for an opponent who has pushed nothing.
    push(bob, id, "");
    auto seen = pull(bob, id);
    EXPECT_EQ(seen["opponent_payload"], "{\"x\":1}");
    // 20 is the length of a UTC time to the second, such as 2020-01-01T00:00:00Z.
    EXPECT_EQ(seen["opponent_updated_at"].get<std::string>().size(), 20u);
    EXPECT_EQ(pull(alice, id)["opponent_payload"], "");  // empty, not null

    // The same state again, later: the time moves.
    exec("UPDATE minigame_netstate SET updated_at = '2020-01-01 00:00:00' WHERE user_id = ?", alice);
    EXPECT_EQ(pull(bob, id)["opponent_updated_at"], "2020-01-01T00:00:00Z");
    push(alice, id, "{\"x\":1}");
    EXPECT_NE(pull(bob, id)["opponent_updated_at"], "2020-01-01T00:00:00Z");
    // This push may find the row exactly as it would write it, with nothing to change; the
    // different state sent right after must still replace it.
    push(alice, id, "{\"x\":1}");  // unchanged within the second
    push(alice, id, "{\"x\":2}");
    EXPECT_EQ(pull(bob, id)["opponent_payload"], "{\"x\":2}");
    // Each player has one row for the session, replaced by each push, so five pushes leave two
    // rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_netstate WHERE session_id = ?", id), 2);

    // After a leave both still exchange, and see the end.
    ok("minigame_net_leave", args(bob, {{"sessionId", id}}));
    push(bob, id, "bye");
    auto ended = pull(alice, id);
    EXPECT_EQ(ended["session"]["status"], "ended");
    EXPECT_EQ(ended["opponent_payload"], "bye");

    // Outsiders and unknown sessions store nothing.
    for (const auto& command : {"minigame_net_push", "minigame_net_pull"}) {
        EXPECT_EQ(err(command, args(carol, {{"sessionId", id}, {"payload", "x"}})), kSessionNotMember);
        EXPECT_EQ(err(command, args(alice, {{"sessionId", id + 100}, {"payload", "x"}})), kSessionMissing);
        EXPECT_EQ(err(command, {{"token", "nope"}, {"sessionId", id}, {"payload", "x"}}), kSessionExpired);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_netstate WHERE user_id = ?", carol), 0);
    // The two rows are those of alice and bob in their shared session; pulling from the open
    // session stored nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_netstate"), 2);
}

TEST_F(RelaySessionsTest, PayloadsAreBoundedInBytes) {
    const auto id = session(alice, bob);
    struct Case {
        const char* name;
        std::string payload;
        std::int64_t session_id;
        bool stored;
    };
    // The bound is 16384 bytes, inclusive, and counts bytes rather than characters: é takes two
    // bytes in UTF-8, so 8192 of them make exactly 16384 and 8193 make 16386. The oversized push
    // to a missing session is expected to complain of the size, which shows that the size is
    // checked before the session.
    const Case cases[] = {
        {"16384 bytes", std::string(16384, 'a'), id, true},
        {"16385 bytes", std::string(16385, 'b'), id, false},
        {"16385 bytes to no session", std::string(16385, 'b'), id + 100, false},
        {"8192 two-byte characters", repeat_text("é", 8192), id, true},
        {"8193 two-byte characters", repeat_text("é", 8193), id, false},
    };
    for (const auto& c : cases) {
        auto r = call("minigame_net_push", args(alice, {{"sessionId", c.session_id}, {"payload", c.payload}}));
        EXPECT_EQ(r.ok, c.stored) << c.name << ": " << r.error();
        if (c.stored) {
            // Reading the state back as the opponent shows that a payload at the limit arrives
            // whole and is not cut.
            EXPECT_EQ(pull(bob, id)["opponent_payload"], c.payload) << c.name;
        } else {
            EXPECT_EQ(r.error(), kTooLarge) << c.name;
        }
    }
    // A refused push leaves the previous state in place.
    EXPECT_EQ(pull(bob, id)["opponent_payload"], repeat_text("é", 8192));
    // A payload that is a JSON number is refused and not turned into text.
    EXPECT_NE(err("minigame_net_push", args(alice, {{"sessionId", id}, {"payload", 5}})), "");
}

TEST_F(RelaySessionsTest, StatusAnswersTheNewestWaitingOrMatchedEntry) {
    // Bob is the host and alice the guest, hence the role guest and the pseudo bob in the matched
    // cases.
    const auto matched = session(bob, alice);
    // An id 500 past the newest session, so an entry can point to a session that has no row.
    const auto lost = session(bob, carol) + 500;
    struct Case {
        const char* name;
        // Run inside the loop, after the queue is emptied, so that one case's entries cannot
        // decide the answer of the next.
        std::function<void()> seed;
        std::string status;
        std::string error;
    };
    // The newest entry that is waiting or matched decides, and cancelled ones are passed over: a
    // newer waiting entry hides an older match, a newer cancelled one does not. An entry marked
    // matched but without a session id is answered as waiting, while one with the id of a missing
    // session is an error.
    const std::vector<Case> cases = {
        {"never queued", [] {}, "idle", ""},
        {"only cancelled", [&] { entry(alice, "pong", "cancelled"); }, "idle", ""},
        {"waiting", [&] { entry(alice, "pong"); }, "waiting", ""},
        {"matched", [&] { entry(alice, "pong", "matched", 0, matched); }, "matched", ""},
        {"older matched, newer waiting",
         [&] {
             // An age of 10 against 0 makes the match the older entry of the two.
             entry(alice, "pong", "matched", 10, matched);
             entry(alice, "chess", "waiting", 0);
         },
         "waiting", ""},
        {"older matched, newer cancelled",
         [&] {
             entry(alice, "pong", "matched", 10, matched);
             entry(alice, "chess", "cancelled", 0);
         },
         "matched", ""},
        {"matched without a session", [&] { entry(alice, "pong", "matched"); }, "waiting", ""},
        {"matched to a missing session", [&] { entry(alice, "pong", "matched", 0, lost); }, "", kSessionMissing},
    };
    for (const auto& c : cases) {
        exec("DELETE FROM minigame_mm_queue");
        c.seed();
        auto r = call("minigame_net_status", args(alice));
        if (!c.error.empty()) {
            EXPECT_EQ(r.error(), c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error();
        EXPECT_EQ(keys(r.value), (std::vector<std::string>{"status", "session"})) << c.name;
        EXPECT_EQ(r.value["status"], c.status) << c.name;
        if (c.status == "matched") {
            EXPECT_EQ(r.value["session"]["id"], matched) << c.name;
            EXPECT_EQ(r.value["session"]["role"], "guest") << c.name;
            EXPECT_EQ(r.value["session"]["opponent_pseudo"], "bob") << c.name;
        } else {
            // The session key is present in every successful answer and holds null unless the
            // status is matched.
            EXPECT_TRUE(r.value["session"].is_null()) << c.name;
        }
    }
    // A matched session is still answered once it ended.
    exec("DELETE FROM minigame_mm_queue");
    entry(alice, "pong", "matched", 0, matched);
    exec("UPDATE minigame_sessions SET status = 'ended' WHERE id = ?", matched);
    EXPECT_EQ(status(alice)["session"]["status"], "ended");
    EXPECT_EQ(status(alice)["status"], "matched");
    EXPECT_EQ(err("minigame_net_status", {{"token", "nope"}}), kSessionExpired);
    // Spaces around the token do not matter: the padded one must give the same status as the plain
    // one.
    EXPECT_EQ(status(alice)["status"], ok("minigame_net_status", {{"token", "  " + token(alice) + " "}})["status"]);
}

TEST_F(RelaySessionsTest, CancelWithdrawsWaitingEntriesOnly) {
    // Alice gets one older match and two newer waiting entries in different games, and bob a
    // waiting one, so the checks show at once which rows a cancel touches and which it leaves.
    const auto matched = session(bob, alice);
    const auto kept = entry(alice, "pong", "matched", 10, matched);
    const auto pong = entry(alice, "pong", "waiting", 5);
    const auto chess = entry(alice, "chess", "waiting", 0);
    const auto other = entry(bob, "chess", "waiting", 0);
    // The waiting entries are newer than the match and hide it until they are cancelled.
    EXPECT_EQ(status(alice)["status"], "waiting");
    EXPECT_TRUE(ok("minigame_net_cancel", args(alice)).is_null());
    // The second cancel finds nothing left to withdraw and still succeeds with null.
    EXPECT_TRUE(ok("minigame_net_cancel", args(alice)).is_null());
    EXPECT_EQ(text("SELECT status FROM minigame_mm_queue WHERE id = ?", kept), "matched");
    EXPECT_EQ(text("SELECT status FROM minigame_mm_queue WHERE id = ?", pong), "cancelled");
    // The command takes no game, so the entries for both games are withdrawn by one call.
    EXPECT_EQ(text("SELECT status FROM minigame_mm_queue WHERE id = ?", chess), "cancelled");
    EXPECT_EQ(text("SELECT status FROM minigame_mm_queue WHERE id = ?", other), "waiting");
    // The older match is answered again.
    EXPECT_EQ(status(alice)["status"], "matched");
    // Carol was never queued, which is answered as idle and not as an error.
    EXPECT_EQ(status(carol)["status"], "idle");
    EXPECT_EQ(err("minigame_net_cancel", {{"token", "nope"}}), kSessionExpired);
}

}  // namespace
}  // namespace qzn::test

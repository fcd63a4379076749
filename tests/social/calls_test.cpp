/*
 * Drives the commands for calls between two friends against a real database: ringing, polling,
 * answering, hanging up, voice presence and signals. A pair shares one row in call_invites, and
 * its status decides whether the voice commands work. Before each test the three call tables are
 * rebuilt, with ann and bob as friends and eve as the outsider. Time limits are reached by moving
 * stored times into the past, never by waiting, with a few seconds of margin on either side.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>

#include "relations_support.hpp"
#include "social/call_invites.hpp"

namespace qzn {
namespace {

// Expected when the caller belongs to the call but its state, or a block, doesn't allow the
// command.
constexpr const char* kGone = "Cet appel n'est plus disponible.";
// Expected when the caller, or the receiver of a signal, isn't one of the two players packed in
// the session id.
constexpr const char* kInvalid = "Appel invalide.";

class CallsTest : public test::RelationsTest {
protected:
    void SetUp() override {
        RelationsTest::SetUp();
        // Dropped and created again so that no invitation, presence or signal of an earlier test
        // is left to change the counts.
        for (const char* table : {"call_invites", "call_voice_presence", "call_voice_signals"})
            sql(std::string("DROP TABLE IF EXISTS ") + table);
        auto ctx = test::routine_ctx(*backend_);
        ensure_call_tables(ctx);
        ann = user("ann");
        bob = user("bob");
        eve = user("eve");
        set_pair(ann, bob, "accepted", ann);
    }

    // Works out the id without ringing, for tests that need it before any row exists. The smaller
    // id is multiplied by 2^32, so players 3 and 7 give 3 * 4294967296 + 7 = 12884901895, in
    // whichever order they are passed.
    static std::int64_t call_id(std::int32_t a, std::int32_t b) {
        return std::int64_t{std::min(a, b)} * 4294967296LL + std::max(a, b);
    }
    json in_call(std::int32_t who, std::int64_t id) const { return {{"token", token(who)}, {"callSessionId", id}}; }
    // Builds the arguments and doesn't make the call, so the same helper serves expected successes
    // and expected refusals.
    json ring_args(std::int32_t who, std::int32_t peer, bool video = false) const {
        return {{"token", token(who)}, {"peerUserId", peer}, {"video", video}};
    }
    json respond_args(std::int32_t who, std::int64_t id, bool accept) const {
        return {{"token", token(who)}, {"callSessionId", id}, {"accept", accept}};
    }
    json signal_args(std::int32_t who, std::int64_t id, std::int32_t to, const std::string& kind,
                     const std::string& payload) const {
        return {{"token", token(who)}, {"callSessionId", id}, {"toUser", to}, {"kind", kind}, {"payload", payload}};
    }
    std::string status(std::int64_t id) {
        return text(fmt::format("SELECT status FROM call_invites WHERE call_session_id = {}", id));
    }
    // Answers 1 while the player is in the call's voice session and 0 otherwise.
    std::int64_t presence(std::int64_t id, std::int32_t user_id) {
        return count(fmt::format("SELECT COUNT(*) FROM call_voice_presence WHERE call_session_id = {} AND user_id = {}",
                                 id, user_id));
    }
    // Moves the ring's last change `seconds` into the past.
    void age_ring(std::int64_t id, int seconds) {
        // Changes updated_at and leaves created_at alone, since the lifetime of a ring is counted
        // from its last change.
        sql(fmt::format("UPDATE call_invites SET updated_at = NOW() - INTERVAL {} SECOND WHERE call_session_id = {}",
                        seconds, id));
    }
    // A call rung by ann and answered by bob.
    std::int64_t accepted_call() {
        // Afterwards both are in the voice session: ann since she rang, bob since he accepted.
        const auto id = ok("call_ring", ring_args(ann, bob)).get<std::int64_t>();
        EXPECT_TRUE(ok("call_respond", respond_args(bob, id, true)).is_null());
        return id;
    }

    std::int32_t ann = 0, bob = 0, eve = 0;
};

TEST_F(CallsTest, RingRefusalsAndTheSessionId) {
    set_pair(ann, eve, "pending", ann);
    const auto carl = user("carl");
    set_pair(ann, carl, "blocked", carl);
    struct Case {
        const char* name;
        std::int32_t peer;
        const char* error;
    };
    // Anything short of an accepted friendship gets the same message, so a caller can't tell a
    // block from a missing friendship. Dan is created inside the table and has no relation to ann
    // at all.
    const Case cases[] = {
        {"self", ann, "Tu ne peux pas t'appeler toi-même."},     {"no account", 999999, "Utilisateur introuvable"},
        {"no friendship", user("dan"), "Vous n'êtes pas amis."}, {"pending request", eve, "Vous n'êtes pas amis."},
        {"blocked pair", carl, "Vous n'êtes pas amis."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(err("call_ring", ring_args(ann, c.peer)), c.error);
    }
    // A refused ring must leave no row behind, since such a row could later show up in an inbox.
    EXPECT_EQ(count("SELECT COUNT(*) FROM call_invites"), 0);
    EXPECT_EQ(err("call_ring", {{"token", "nope"}, {"peerUserId", bob}, {"video", false}}),
              "Session expirée, reconnecte-toi");

    // The id packs the smaller id high and the larger low, whoever rings; the
    // caller is in the call's voice session at once.
    const auto id = ok("call_ring", ring_args(bob, ann, true));
    EXPECT_EQ(id, call_id(ann, bob));
    EXPECT_EQ(presence(id, bob), 1);
    EXPECT_EQ(ok("call_ring", ring_args(ann, bob)), id);
    EXPECT_EQ(count("SELECT COUNT(*) FROM call_invites"), 1);
    // Only the one rung last sees it.
    EXPECT_EQ(ok("call_inbox", {{"token", token(ann)}}).size(), 0U);
    const auto inbox = ok("call_inbox", {{"token", token(bob)}});
    ASSERT_EQ(inbox.size(), 1U);
    EXPECT_EQ(inbox[0]["call_session_id"], id);
    EXPECT_EQ(inbox[0]["from_user"], ann);
    EXPECT_EQ(inbox[0]["from_pseudo"], "ann");
    EXPECT_TRUE(inbox[0]["from_avatar"].is_null());
    EXPECT_EQ(inbox[0]["video"], false);
    // Twenty characters is the length of a UTC time to the second, such as 2026-01-01T10:00:00Z.
    EXPECT_EQ(inbox[0]["created_at"].get<std::string>().size(), 20U);
    // Joins the keys in the order they are answered, so a reordered, added or missing field shows
    // up as a different string.
    const std::string keys = [&] {
        std::string out;
        for (const auto& [key, value] : inbox[0].items()) out += key + ",";
        return out;
    }();
    EXPECT_EQ(keys, "call_session_id,from_user,from_pseudo,from_avatar,video,created_at,");
}

TEST_F(CallsTest, RingExpiresAfterSixtySeconds) {
    const auto id = ok("call_ring", ring_args(ann, bob)).get<std::int64_t>();
    // Puts the first ring a day back. If the lifetime were counted from created_at, the ring would
    // be gone before the first check below.
    sql(fmt::format("UPDATE call_invites SET created_at = NOW() - INTERVAL 1 DAY WHERE call_session_id = {}", id));
    // 57 and 63 seconds sit 3 seconds either side of the 60-second limit, so a slow run doesn't
    // tip a check over.
    age_ring(id, 57);
    EXPECT_EQ(ok("call_inbox", {{"token", token(bob)}}).size(), 1U);
    EXPECT_EQ(ok("call_ring_status", in_call(ann, id)), "ringing");
    age_ring(id, 63);
    // Read after the ageing, so it holds the moved time, which the expiry must leave as it is.
    const auto before = text(fmt::format("SELECT updated_at FROM call_invites WHERE call_session_id = {}", id));
    // Anybody's poll expires it; the time of the last change stays.
    EXPECT_EQ(ok("call_inbox", {{"token", token(eve)}}).size(), 0U);
    EXPECT_EQ(status(id), "cancelled");
    EXPECT_EQ(text(fmt::format("SELECT updated_at FROM call_invites WHERE call_session_id = {}", id)), before);
    EXPECT_EQ(ok("call_inbox", {{"token", token(bob)}}).size(), 0U);
    EXPECT_EQ(ok("call_ring_status", in_call(bob, id)), "cancelled");
    // A new ring starts the next call on the same row, first ring's date kept.
    ok("call_ring", ring_args(bob, ann));
    EXPECT_EQ(status(id), "ringing");
    // Still more than an hour old although the ring is new: only the last change was refreshed,
    // not the date moved back a day above.
    EXPECT_EQ(count(fmt::format("SELECT created_at < NOW() - INTERVAL 1 HOUR FROM call_invites WHERE call_session_id "
                                "= {}",
                                id)),
              1);
    // The expiry reads the (status, updated_at) key.
    const auto plan = conn->query_one(
        "EXPLAIN UPDATE call_invites SET status = 'cancelled' WHERE status = 'ringing' AND updated_at "
        "< NOW() - INTERVAL 60 SECOND");
    EXPECT_NE(plan->str(plan->find("type").value()), "ALL");
}

// The incoming-call poll runs every few seconds on every client: it only
// reads while no ring is past its lifetime, hides a stale ring before anybody
// expired it, and then expires it for everybody.
TEST_F(CallsTest, InboxPollWritesOnlyWhenARingIsStale) {
    const auto id = ok("call_ring", ring_args(ann, bob)).get<std::int64_t>();
    ok("call_inbox", {{"token", token(eve)}});  // the tables are ensured once
    struct Case {
        const char* name;
        std::int32_t who;
        int age;  // seconds since the ring, or -1 to leave it
        std::size_t shown;
        std::int64_t writes;
        const char* status;
    };
    // The cases run in order on one row and build on each other: the fourth makes the ring stale
    // and its poll cancels it with one write, so the fifth finds nothing left to expire and writes
    // nothing.
    const Case cases[] = {
        {"fresh ring, the callee", bob, -1, 1, 0, "ringing"},
        {"fresh ring, no ring for the caller", eve, -1, 0, 0, "ringing"},
        {"just inside the lifetime", bob, 57, 1, 0, "ringing"},
        {"stale ring, the callee", bob, 63, 0, 1, "cancelled"},
        {"expired already", bob, -1, 0, 0, "cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.age >= 0) age_ring(id, c.age);
        const auto before = pool_updates();
        const auto inbox = ok("call_inbox", {{"token", token(c.who)}});
        const auto after = pool_updates();
        // The write counter is compared between two readings, and that only makes sense if both
        // come from the same connection; otherwise the test stops here.
        ASSERT_EQ(after.first, before.first) << "the poll ran on another connection";
        EXPECT_EQ(inbox.size(), c.shown);
        EXPECT_EQ(after.second - before.second, c.writes);
        EXPECT_EQ(status(id), c.status);
    }
    // A stale ring of another pair is expired by anybody's poll, which still
    // shows only the caller's own rings.
    const auto carl = user("carl");
    // A second pair without ann or bob, so that its ring can't be in bob's inbox for any reason.
    set_pair(carl, eve, "accepted", carl);
    const auto other = ok("call_ring", ring_args(carl, eve)).get<std::int64_t>();
    age_ring(other, 90);
    // The pair's row was cancelled by the cases above; this makes it ringing again with a fresh
    // time, so the next poll must spare it.
    ok("call_ring", ring_args(ann, bob));
    EXPECT_EQ(ok("call_inbox", {{"token", token(bob)}}).size(), 1U);
    // Bob's single poll did both: it expired the other pair's ring and still answered his own.
    EXPECT_EQ(status(other), "cancelled");
    EXPECT_EQ(status(id), "ringing");
}

TEST_F(CallsTest, RingStatusAndHangup) {
    // Worked out and not taken from a ring, as the first checks need a call that has never
    // existed.
    const auto id = call_id(ann, bob);
    // With no row the status reads "ended", so a client that keeps polling gets a final answer and
    // not an error.
    EXPECT_EQ(ok("call_ring_status", in_call(ann, id)), "ended");
    // Membership is read from the id alone, so eve is refused even though there is no row to check
    // her against.
    EXPECT_EQ(err("call_ring_status", in_call(eve, id)), kInvalid);
    EXPECT_EQ(err("call_hangup", in_call(eve, id)), kInvalid);
    // Hanging up with no invitation row answers null.
    EXPECT_TRUE(ok("call_hangup", in_call(ann, id)).is_null());
    accepted_call();
    EXPECT_EQ(ok("call_ring_status", in_call(ann, id)), "accepted");
    EXPECT_TRUE(ok("call_hangup", in_call(bob, id)).is_null());
    EXPECT_EQ(status(id), "ended");
    // Hanging up ends the call for both but takes only the one who hung up out of the voice
    // session. Ann's row stays until she leaves.
    EXPECT_EQ(presence(id, bob), 0);
    EXPECT_EQ(presence(id, ann), 1);
    EXPECT_EQ(ok("call_ring_status", in_call(ann, id)), "ended");
    // An ended call stays ended; the other party's leaving still works.
    EXPECT_TRUE(ok("call_voice_leave", in_call(ann, id)).is_null());
    EXPECT_EQ(status(id), "ended");
    EXPECT_EQ(presence(id, ann), 0);
}

// Each case brings the call to a state, sends one answer and checks the reply, the stored status
// and whether the one who answered is in the voice session.
TEST_F(CallsTest, Respond) {
    const auto id = call_id(ann, bob);
    struct Case {
        const char* name;
        std::function<void()> before;
        std::int32_t who;
        bool accept;
        const char* error;  // nullptr: null
        const char* after;  // the invitation's status
        bool responder_present;
    };
    const auto ring = [&] { ok("call_ring", ring_args(ann, bob)); };
    // Ann counts as present when she tries to accept because ringing put her there, not her
    // answer. Declining an accepted call changes the status but leaves bob's presence row. In the
    // blocked case the block comes after the ring, since a blocked pair couldn't ring at all.
    const Case cases[] = {
        {"accept a ringing call", ring, bob, true, nullptr, "accepted", true},
        {"accept twice", [] {}, bob, true, kGone, "accepted", true},
        {"the caller cannot accept", ring, ann, true, kGone, "ringing", true},
        {"accept a cancelled call",
         [&] {
             ring();
             age_ring(id, 65);
             ok("call_inbox", {{"token", token(eve)}});
         },
         bob, true, kGone, "cancelled", false},
        {"accept an ended call",
         [&] {
             ring();
             ok("call_hangup", in_call(ann, id));
         },
         bob, true, kGone, "ended", false},
        {"accept while blocked",
         [&] {
             ring();
             set_pair(ann, bob, "blocked", ann);
         },
         bob, true, kGone, "ringing", false},
        {"decline a ringing call", ring, bob, false, nullptr, "declined", false},
        {"decline an accepted call",
         [&] {
             ring();
             ok("call_respond", respond_args(bob, id, true));
         },
         bob, false, nullptr, "declined", true},
        {"outsider", ring, eve, true, kInvalid, "ringing", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes bob's presence left from the case before, so that finding it afterwards is due
        // to this case. "accept twice" is spared because it continues from the first case and
        // expects bob to be in already.
        if (std::string(c.name) != "accept twice")
            sql("DELETE FROM call_voice_presence WHERE user_id <> " + std::to_string(ann));
        // Ringing needs an accepted friendship, so it is restored before the case's own setup
        // runs.
        set_pair(ann, bob, "accepted", ann);
        c.before();
        const auto result = call("call_respond", respond_args(c.who, id, c.accept));
        set_pair(ann, bob, "accepted", ann);
        if (c.error) {
            EXPECT_EQ(result.error(), c.error);
        } else {
            EXPECT_TRUE(result.ok) << result.error();
            EXPECT_TRUE(result.value.is_null());
        }
        EXPECT_EQ(status(id), c.after);
        EXPECT_EQ(presence(id, c.who) == 1, c.responder_present);
    }
}

// Every voice command needs the pair's call ringing or accepted and no block;
// leaving is always allowed.
TEST_F(CallsTest, VoiceCommandsNeedALiveCall) {
    const auto id = call_id(ann, bob);
    // All are sent by ann, in this order and on the same state: joining comes first, so the later
    // ones find her present when the call is live.
    const std::pair<const char*, json> commands[] = {
        {"call_voice_join", in_call(ann, id)},
        {"call_voice_list", in_call(ann, id)},
        {"call_voice_ping", in_call(ann, id)},
        {"call_voice_set_state", {{"token", token(ann)}, {"callSessionId", id}, {"muted", true}, {"deafened", false}}},
        {"call_voice_consume_signals", in_call(ann, id)},
        {"call_voice_send_signal", signal_args(ann, id, bob, "offer", "sdp")},
    };
    struct Case {
        const char* name;
        std::function<void()> before;
        const char* error;
    };
    // The last case shows that the block is checked at each command and not only when the call is
    // answered: the invitation itself is still accepted.
    const Case cases[] = {
        {"no invitation", [] {}, kGone},
        {"ringing", [&] { ok("call_ring", ring_args(ann, bob)); }, nullptr},
        {"accepted", [&] { accepted_call(); }, nullptr},
        {"after hang-up",
         [&] {
             accepted_call();
             ok("call_hangup", in_call(bob, id));
         },
         kGone},
        {"declined",
         [&] {
             ok("call_ring", ring_args(ann, bob));
             ok("call_respond", respond_args(bob, id, false));
         },
         kGone},
        {"blocked after accepting",
         [&] {
             accepted_call();
             set_pair(ann, bob, "blocked", bob);
         },
         kGone},
    };
    for (const auto& c : cases) {
        // With the row deleted, a case starts from no invitation, which is exactly what the first
        // one tests.
        sql("DELETE FROM call_invites");
        sql("DELETE FROM call_voice_presence");
        set_pair(ann, bob, "accepted", ann);
        c.before();
        for (const auto& [command, args] : commands) {
            SCOPED_TRACE(fmt::format("{}: {}", c.name, command));
            const auto result = call(command, args);
            if (c.error) {
                EXPECT_EQ(result.error(), c.error);
            } else {
                EXPECT_TRUE(result.ok) << result.error();
            }
        }
        // Runs after every case, also with no invitation or a block, so a client can always clear
        // its own presence.
        EXPECT_TRUE(ok("call_voice_leave", in_call(ann, id)).is_null());
    }
    // An outsider is refused before anything else.
    for (const auto& [command, args] : commands) {
        SCOPED_TRACE(command);
        auto outsider = args;
        outsider["token"] = token(eve);
        // The signal was addressed to bob. Pointing it at ann keeps the receiver a member of the
        // call, so the refusal can only come from the sender.
        if (std::string(command) == "call_voice_send_signal") outsider["toUser"] = ann;
        // The call is still blocked from the last case, which would answer kGone. Getting kInvalid
        // shows that membership is checked first.
        EXPECT_EQ(err(command, outsider), kInvalid);
    }
    EXPECT_EQ(err("call_voice_leave", in_call(eve, id)), kInvalid);
}

TEST_F(CallsTest, VoicePresence) {
    const auto id = accepted_call();
    // Ten seconds earlier makes ann clearly the first to join, which fixes the order of the list.
    // The muted flag is there to show whether joining again resets the row.
    sql(
        fmt::format("UPDATE call_voice_presence SET joined_at = NOW() - INTERVAL 10 SECOND, muted = 1 WHERE user_id = "
                    "{}",
                    ann));
    // Joining again only refreshes the heartbeat.
    auto list = ok("call_voice_join", in_call(ann, id));
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[0]["user_id"], ann);
    EXPECT_EQ(list[0]["muted"], true);
    EXPECT_EQ(list[1]["user_id"], bob);
    // Position 0 means the session id is the first field written out for a row.
    EXPECT_EQ(list[0].dump().find(R"({"call_session_id":)"), 0U);
    EXPECT_EQ(list[1]["pseudo"], "bob");
    EXPECT_TRUE(list[1]["avatar_url"].is_null());
    EXPECT_EQ(list[1]["last_ping_at"].get<std::string>().size(), 20U);

    // A heartbeat a little under 45 s old stays; one a little over is purged.
    sql(fmt::format("UPDATE call_voice_presence SET last_ping_at = NOW() - INTERVAL 42 SECOND WHERE user_id = {}",
                    bob));
    EXPECT_EQ(ok("call_voice_list", in_call(ann, id)).size(), 2U);
    sql(fmt::format("UPDATE call_voice_presence SET last_ping_at = NOW() - INTERVAL 48 SECOND WHERE user_id = {}",
                    bob));
    EXPECT_EQ(ok("call_voice_list", in_call(ann, id)).size(), 1U);
    // Setting a state without a row creates nothing; a ping creates it again.
    ok("call_voice_set_state", {{"token", token(bob)}, {"callSessionId", id}, {"muted", true}, {"deafened", true}});
    // The list above has purged bob's row, and setting a state must not bring him back into the
    // session.
    EXPECT_EQ(presence(id, bob), 0);
    ok("call_voice_ping", in_call(bob, id));
    // The row made by the ping starts unmuted: the state sent while bob had no row was not kept
    // anywhere.
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM call_voice_presence WHERE user_id = {} AND muted = 0", bob)), 1);
    ok("call_voice_set_state", {{"token", token(bob)}, {"callSessionId", id}, {"muted", true}, {"deafened", true}});
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM call_voice_presence WHERE user_id = {} AND muted = 1 AND "
                                "deafened = 1",
                                bob)),
              1);
}

TEST_F(CallsTest, SignalChecks) {
    const auto id = accepted_call();
    std::string accented;
    // Each letter takes two bytes in UTF-8, so this is 40000 characters but 80000 bytes. It would
    // pass a limit of 65536 characters and must fail one in bytes.
    for (int i = 0; i < 40000; ++i) accented += "é";
    struct Case {
        const char* name;
        json args;
        const char* error;
    };
    // Session id 5 unpacks to 0 and 5, which is no pair of accounts, so the first case also shows
    // that the receiver is compared with the sender before the id is checked. The kind must match
    // exactly, including case and blanks.
    const Case cases[] = {
        {"to oneself", signal_args(ann, 5, ann, "offer", "x"), "Destinataire invalide."},
        {"to an outsider", signal_args(ann, id, eve, "offer", "x"), kInvalid},
        {"capital letter", signal_args(ann, id, bob, "Offer", "x"), "Type de signal inconnu."},
        {"trailing blank", signal_args(ann, id, bob, "offer ", "x"), "Type de signal inconnu."},
        {"65537 bytes", signal_args(ann, id, bob, "ice", std::string(65537, 'a')),
         "Payload trop volumineux (max 65536 octets)."},
        {"40000 accented letters", signal_args(ann, id, bob, "ice", accented),
         "Payload trop volumineux (max 65536 octets)."},
        {"65536 bytes", signal_args(ann, id, bob, "ice", std::string(65536, 'a')), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = call("call_voice_send_signal", c.args);
        if (c.error) {
            EXPECT_EQ(result.error(), c.error);
        } else {
            EXPECT_TRUE(result.ok) << result.error();
        }
    }
    const auto got = ok("call_voice_consume_signals", in_call(bob, id));
    // Only the last case was accepted; a refused signal must not have been stored.
    ASSERT_EQ(got.size(), 1U);
    // The full length must come back. A MySQL TEXT column ends at 65535 bytes, one short of what
    // is allowed here.
    EXPECT_EQ(got[0]["payload"].get<std::string>().size(), 65536U);
    EXPECT_EQ(got[0]["from_user"], ann);
    EXPECT_EQ(got[0]["kind"], "ice");
}

TEST_F(CallsTest, ConsumeTwoHundredAtATimeAndPurge) {
    const auto id = accepted_call();
    // Written straight into the table, with the running number as payload so that the order of
    // delivery can be checked.
    for (int i = 0; i < 250; ++i)
        exec(
            "INSERT INTO call_voice_signals (call_session_id, from_user, to_user, kind, payload) VALUES (?, ?, ?, "
            "'ice', ?)",
            id, ann, bob, std::to_string(i));
    // Signals for the other party are never answered to the caller.
    EXPECT_EQ(ok("call_voice_consume_signals", in_call(ann, id)).size(), 0U);
    auto first = ok("call_voice_consume_signals", in_call(bob, id));
    // 250 waiting signals come as 200 and then 50, oldest first, so the second batch starts at
    // "200". A third call finds nothing, as signals are removed once delivered.
    ASSERT_EQ(first.size(), 200U);
    EXPECT_EQ(first[0]["payload"], "0");
    EXPECT_EQ(first[199]["payload"], "199");
    auto rest = ok("call_voice_consume_signals", in_call(bob, id));
    ASSERT_EQ(rest.size(), 50U);
    EXPECT_EQ(rest[0]["payload"], "200");
    EXPECT_EQ(ok("call_voice_consume_signals", in_call(bob, id)).size(), 0U);

    // A signal a little over 30 s old is purged by either party's consume and
    // never delivered; a younger one waits.
    ok("call_voice_send_signal", signal_args(ann, id, bob, "offer", "old"));
    ok("call_voice_send_signal", signal_args(ann, id, bob, "answer", "young"));
    // 34 and 26 seconds keep 4 seconds from the limit of 30 on both sides.
    sql("UPDATE call_voice_signals SET created_at = NOW() - INTERVAL 34 SECOND WHERE payload = 'old'");
    sql("UPDATE call_voice_signals SET created_at = NOW() - INTERVAL 26 SECOND WHERE payload = 'young'");
    // Empty for ann, as both signals are for bob, yet this call already purges the old one from
    // the table.
    EXPECT_EQ(ok("call_voice_consume_signals", in_call(ann, id)).size(), 0U);
    const auto left = ok("call_voice_consume_signals", in_call(bob, id));
    ASSERT_EQ(left.size(), 1U);
    EXPECT_EQ(left[0]["payload"], "young");
}

TEST_F(CallsTest, SignalsTableOfAnOlderLayoutIsRebuilt) {
    sql("DROP TABLE call_voice_signals");
    // The right name with the wrong columns: a check that only asks whether the table exists would
    // keep it.
    sql("CREATE TABLE call_voice_signals (id BIGINT AUTO_INCREMENT PRIMARY KEY, call_session_id BIGINT NOT NULL, "
        "room VARCHAR(10) NULL)");
    // This row tells a rebuilt table from an altered one: it would survive added columns but not a
    // drop and create.
    sql("INSERT INTO call_voice_signals (call_session_id) VALUES (1)");
    // The next process checks the tables again.
    restart(Settings(backend_->runtime.settings));
    // An ordinary poll is enough to set off the check; it doesn't touch signals itself.
    ok("call_inbox", {{"token", token(ann)}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM call_voice_signals"), 0);
    // Seven in the current layout: id, call_session_id, from_user, to_user, kind, payload and
    // created_at. The old table had three.
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
                    "'call_voice_signals'"),
              7);
}

}  // namespace
}  // namespace qzn

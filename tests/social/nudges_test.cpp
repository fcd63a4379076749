/*
 * Drives nudge_send and nudge_poll between two users and compares the answers with the rows of the
 * nudges table. Each test starts without that table, and a poll creates it, so a test that writes
 * rows by hand polls once first. The cursor ties the two commands together: a send answers a row
 * with its id, a poll without a cursor returns just the latest nudge, and a poll with one returns
 * the rows after it, oldest first and 50 at most. Refusals are checked both by their sentence and
 * by what they leave in the tables.
 */
#include <gtest/gtest.h>

#include "social_support.hpp"
#include "support/long_cursors.hpp"

namespace qzn {
namespace {

class NudgesTest : public test::SocialTest {
protected:
    // Both tables are dropped, not emptied, so the commands have to make them again; the action
    // log goes too, since its rows count toward the sending limit.
    void SetUp() override {
        SocialTest::SetUp();
        sql("DROP TABLE IF EXISTS nudges");
        sql("DROP TABLE IF EXISTS user_action_log");
        alice = user("alice");
        bob = user("bob");
    }
    json poll(std::int32_t who, json since) { return ok("nudge_poll", {{"token", token(who)}, {"sinceId", since}}); }
    // `n` nudges to bob, straight into the table; answers the first id.
    std::int64_t seed_nudges(int n) {
        // Goes round nudge_send, so no action is logged and no limit applies, however many rows
        // are asked for.
        std::int64_t first = 0;
        for (int i = 0; i < n; ++i) {
            const auto r = conn->exec(
                "INSERT INTO nudges (sender_id, recipient_id, sender_pseudo) VALUES (?, ?, 'alice')", alice, bob);
            if (i == 0) first = static_cast<std::int64_t>(r.last_insert_id);
        }
        return first;
    }
    std::int32_t alice = 0;
    std::int32_t bob = 0;
};

TEST_F(NudgesTest, SendAnswersTheRowAndBobPollsIt) {
    EXPECT_EQ(poll(bob, nullptr), json::array());
    // The answer to a send is the same object the recipient's poll returns, which the comparisons
    // below rely on.
    const auto sent = ok("nudge_send", {{"token", token(alice)}, {"recipientId", bob}});
    ASSERT_EQ(sent.size(), 4u);
    const std::vector<std::string> keys = {"id", "sender_id", "sender_pseudo", "created_at"};
    std::size_t i = 0;
    // Walks the answer in its own order, so the order of the keys is checked as well as their
    // names.
    for (auto it = sent.begin(); it != sent.end(); ++it) EXPECT_EQ(it.key(), keys[i++]);
    EXPECT_TRUE(sent["id"].is_string());
    EXPECT_EQ(sent["sender_id"], std::to_string(alice));
    EXPECT_EQ(sent["sender_pseudo"], "alice");
    EXPECT_EQ(sent["created_at"].get<std::string>().back(), 'Z');
    EXPECT_EQ(poll(bob, nullptr), json::array({sent}));
    // A blank cursor counts as none; it is not refused as malformed.
    EXPECT_EQ(poll(bob, "  "), json::array({sent}));
    // The sender does not see the nudge: a poll returns only what is addressed to the caller.
    EXPECT_EQ(poll(alice, nullptr), json::array());
    // Nobody by that id: refused, nothing stored.
    EXPECT_EQ(err("nudge_send", {{"token", token(alice)}, {"recipientId", 999999}}), "Utilisateur introuvable");
    EXPECT_EQ(count("SELECT COUNT(*) FROM nudges WHERE recipient_id = 999999"), 0);
}

TEST_F(NudgesTest, SendRefusals) {
    struct Case {
        json args;
        std::string error;
    };
    // Zero and negative ids have a sentence of their own, apart from the one for a well-formed id
    // that belongs to nobody.
    const Case cases[] = {
        {{{"token", token(alice)}, {"recipientId", alice}}, "Impossible de te wizzer toi-même"},
        {{{"token", token(alice)}, {"recipientId", 0}}, "recipient_id invalide"},
        {{{"token", token(alice)}, {"recipientId", -1}}, "recipient_id invalide"},
        {{{"token", "nope"}, {"recipientId", bob}}, "Session expirée, reconnecte-toi"},
    };
    for (const auto& c : cases) EXPECT_EQ(err("nudge_send", c.args), c.error) << c.args.dump();
    // The table was dropped in the set-up and is still absent, so these refusals come before the
    // step that creates it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = DATABASE() AND table_name "
                    "= 'nudges'"),
              0);

    // A blocked pair cannot nudge, whoever placed the block; no action is counted.
    ok("nudge_poll", {{"token", token(alice)}});
    ok("presence_query", {{"token", token(alice)}, {"userIds", json::array({alice})}});
    // A friendship is one row per pair with the lower id in user_a, whichever side acts; LEAST and
    // GREATEST keep that order. The initiator is bob, so alice is refused because of a block she
    // did not place.
    exec(
        "INSERT INTO friendships (user_a, user_b, status, initiator) VALUES (LEAST(?, ?), GREATEST(?, ?), "
        "'blocked', ?)",
        alice, bob, alice, bob, bob);
    EXPECT_EQ(err("nudge_send", {{"token", token(alice)}, {"recipientId", bob}}), "Relation bloquée");
    EXPECT_EQ(count("SELECT COUNT(*) FROM nudges"), 0);
    sql("DELETE FROM friendships");

    // The private-message allowance (three times 20 a day) is spent: nothing is stored.
    ok("nudge_send", {{"token", token(alice)}, {"recipientId", bob}});
    // The nudge just sent left one row in the log. It is moved two hours back, and with the 59
    // rows added below it makes the 60 that spend the day's allowance.
    sql("UPDATE user_action_log SET recorded_at = NOW() - INTERVAL 2 HOUR");
    for (int i = 0; i < 59; ++i) {
        exec(
            "INSERT INTO user_action_log (user_id, action_type, recorded_at) VALUES (?, 'dm_send', NOW() - "
            "INTERVAL 2 HOUR)",
            alice);
    }
    EXPECT_EQ(err("nudge_send", {{"token", token(alice)}, {"recipientId", bob}}),
              "Limite atteinte : 60 messages privés par jour. Réessaie plus tard.");
    // The single row is the nudge sent before the allowance ran out.
    EXPECT_EQ(count("SELECT COUNT(*) FROM nudges"), 1);
}

TEST_F(NudgesTest, PollCursor) {
    // Makes the table that the set-up dropped; the direct inserts would fail without it.
    ok("nudge_poll", {{"token", token(bob)}});
    const auto first = seed_nudges(60);
    const auto before = std::to_string(first - 1);
    const auto page = poll(bob, before);
    ASSERT_EQ(page.size(), 50u);
    EXPECT_EQ(page[0]["id"], std::to_string(first));
    // The last id of a page is the cursor for the next. The page ends at first + 49, which leaves
    // first + 50 to first + 59, ten rows.
    const auto rest = poll(bob, page[49]["id"]);
    ASSERT_EQ(rest.size(), 10u);
    EXPECT_EQ(rest[9]["id"], std::to_string(first + 59));
    EXPECT_EQ(poll(bob, page[49]["id"]), rest);  // polling is repeatable
    // Without a cursor the answer is the newest row alone, not the backlog of 60.
    EXPECT_EQ(poll(bob, nullptr), json::array({rest[9]}));

    struct Case {
        std::string since;
        std::size_t answered;
    };
    // The cursor itself is excluded: after first + 57 come two rows, after first + 58 one. Spaces
    // around the number and a plus sign are accepted, and -1 and 0 both start from the beginning,
    // where the page limit of 50 applies.
    const Case accepted[] = {
        {"-1", 50}, {"0", 50}, {" " + std::to_string(first + 57) + " ", 2}, {"+" + std::to_string(first + 58), 1}};
    for (const auto& c : accepted) EXPECT_EQ(poll(bob, c.since).size(), c.answered) << c.since;
    // The last value has only digits but does not fit in 64 bits, whose signed maximum is
    // 9223372036854775807; it is refused, not clamped.
    for (const char* bad : {"abc", "12a", "+", "-", "1.0", "+-1", "99999999999999999999"}) {
        EXPECT_EQ(err("nudge_poll", {{"token", token(bob)}, {"sinceId", bad}}), "since_id invalide") << bad;
    }
    // A JSON number is not accepted in place of text, even though 12 would be a valid cursor. The
    // message is searched only for the argument's name.
    EXPECT_NE(err("nudge_poll", {{"token", token(bob)}, {"sinceId", 12}}).find("sinceId"), std::string::npos);
}

// A cursor of mebibytes is refused with the sentence of any malformed one,
// and the next poll is answered.
TEST_F(NudgesTest, LongCursorsAreRefusedAndPollingGoesOn) {
    poll(bob, nullptr);  // makes the table
    test::unmap_large_blocks_when_freed();
    // One nudge is enough for the poll after each refusal to have a known answer.
    const auto first = seed_nudges(1);
    for (const auto& cursor : test::long_cursors()) {
        SCOPED_TRACE(cursor.name);
        EXPECT_EQ(err("nudge_poll", {{"token", token(bob)}, {"sinceId", cursor.text}}), "since_id invalide");
        const auto latest = poll(bob, nullptr);
        // Stops here on a wrong size, because the next line reads the first element.
        ASSERT_EQ(latest.size(), 1u);
        EXPECT_EQ(latest[0]["id"], std::to_string(first));
    }
}

}  // namespace
}  // namespace qzn

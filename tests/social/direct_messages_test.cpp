/*
 * Exercises sending, listing, marking read and the inbox by calling the dm_ routines by name
 * against a MariaDB database, then checking both the JSON answers and the rows left behind. Two
 * tables carry the state: direct_messages holds the history and dm_conversations a summary with
 * one row per side of a pair, pointing at its last message. Tests fill them either through
 * dm_send, which applies the sending rules, or by direct SQL, which skips those rules and can set
 * a message's age. The summary tests compare the inbox with the same facts computed from the whole
 * history.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <future>
#include <string>
#include <vector>

#include "relations_support.hpp"
#include "social/direct_messages.hpp"

namespace qzn {
namespace {

// Every test starts with empty message tables and two fresh accounts, alice and bob, with no
// relation set between them here; a test that needs friendship, a block or a policy sets it
// itself.
class DirectMessagesTest : public test::RelationsTest {
protected:
    void SetUp() override {
        RelationsTest::SetUp();
        // The base SetUp has to come first because backend_ is used here, and the tables have to
        // be ensured before the two deletes below can run on them.
        auto ctx = test::routine_ctx(*backend_);
        ensure_direct_messages_table(ctx);
        sql("DELETE FROM direct_messages");
        sql("DELETE FROM dm_conversations");
        alice = user("alice");
        bob = user("bob");
    }
    // Returns the raw result rather than unwrapping it, so the same helper serves accepted sends
    // (value) and refused ones (error). It also runs on several threads at once in the racing
    // tests, so it keeps no state in the fixture.
    test::CallResult send(std::int32_t from, std::int32_t to, const std::string& content) {
        return call("dm_send", {{"token", token(from)}, {"recipientId", to}, {"content", content}});
    }
    // With no limit given, an explicit JSON null is sent, which the routine is expected to treat
    // as its default of 100.
    json list(std::int32_t who, std::int32_t peer, json limit = nullptr) {
        return ok("dm_messages_list", {{"token", token(who)}, {"peerUserId", peer}, {"limit", limit}});
    }
    // A stored message, `minutes` ago, as a send stores it (with the
    // conversation's summary), or, `raw`, into the messages table alone (a
    // database from before the summary).
    void seed_message(std::int32_t from, std::int32_t to, const std::string& content, int minutes = 0,
                      bool raw = false) {
        // Times are set relative to the database's own clock. The id is kept because the summary
        // points at messages by id, not by time.
        const auto id = conn->exec(
                                "INSERT INTO direct_messages (sender_id, recipient_id, content, created_at) VALUES "
                                "(?, ?, ?, NOW() - INTERVAL ? MINUTE)",
                                from, to, content, minutes)
                            .last_insert_id;
        if (raw) return;
        // One row for each side of the pair, both pointing at the same message. GREATEST keeps the
        // highest id when the rows exist already, so the pointer never moves backwards.
        exec(
            "INSERT INTO dm_conversations (user_id, peer_id, last_message_id) VALUES (?, ?, ?), (?, ?, ?) ON "
            "DUPLICATE KEY UPDATE last_message_id = GREATEST(last_message_id, VALUES(last_message_id))",
            from, to, id, to, from, id);
    }
    json inbox(std::int32_t who) { return ok("dm_conversations_list", {{"token", token(who)}}); }
    // The inbox as read from the whole history (the reading the summary
    // replaces): peer, last message and unread count, newest first.
    json inbox_from_history(std::int32_t who) {
        // Each direction is grouped on its own, giving up to two candidates per peer, and the
        // outer MAX keeps the later one. The join on users drops peers without an account.
        // Messages stored in the same second are ordered by id. The unread count here has no
        // ceiling, so it can only be compared with the inbox while a conversation has at most 100
        // unread messages.
        const auto rows = conn->query(
            "SELECT c.peer_id, last.content, last.sender_id, (SELECT COUNT(*) FROM direct_messages d2 WHERE "
            "d2.recipient_id = ? AND d2.sender_id = c.peer_id AND d2.read_at IS NULL) AS unread FROM (SELECT peer_id, "
            "MAX(last_id) AS last_id FROM (SELECT recipient_id AS peer_id, MAX(id) AS last_id FROM direct_messages "
            "WHERE sender_id = ? GROUP BY recipient_id UNION ALL SELECT sender_id AS peer_id, MAX(id) AS last_id "
            "FROM direct_messages WHERE recipient_id = ? GROUP BY sender_id) both_ways GROUP BY peer_id) c JOIN "
            "direct_messages last ON last.id = c.last_id JOIN users peer ON peer.id = c.peer_id ORDER BY "
            "last.created_at DESC, last.id DESC",
            who, who, who);
        json out = json::array();
        // The column order has to match the one built by summary_of, since the two arrays are
        // compared element by element.
        for (const auto& row : rows) out.push_back(json::array({row.i64(0), row.str(1), row.i64(2), row.i64(3)}));
        return out;
    }
    // Cuts an inbox answer down to the four values the history query also yields, keeping the
    // order of the conversations, so that a wrong sort fails the comparison too.
    static json summary_of(const json& listed) {
        json out = json::array();
        for (const auto& c : listed)
            out.push_back(json::array({c["peer_user_id"], c["last_message"], c["last_author"], c["unread_count"]}));
        return out;
    }
    void set_tier(std::int32_t who, const std::string& tier) {
        exec("UPDATE users SET tier = ? WHERE id = ?", tier, who);
    }
    std::int32_t alice = 0;
    std::int32_t bob = 0;
};

// The same text is expected for a block from either side and for a refusal by dm_policy, so the
// answer does not tell the sender which one applied.
const std::string kRefused = "Tu ne peux pas envoyer de message à cet utilisateur.";

TEST_F(DirectMessagesTest, SendAnswersTheStoredMessage) {
    set_pair(alice, bob, "accepted", alice);
    // Spaces and a newline surround the text to show that both ends are trimmed before storage,
    // while the inner spaces stay.
    const auto sent = send(alice, bob, "  Salut Bob !\n ");
    ASSERT_TRUE(sent.ok) << sent.error();
    const std::vector<std::string> keys = {"id", "sender_id", "recipient_id", "content", "created_at", "read_at"};
    std::size_t i = 0;
    // Walking the object in its own order makes the order of the keys part of what is checked.
    for (auto it = sent.value.begin(); it != sent.value.end(); ++it) EXPECT_EQ(it.key(), keys[i++]);
    EXPECT_TRUE(sent.value["id"].is_number_unsigned());
    EXPECT_EQ(sent.value["sender_id"], alice);
    EXPECT_EQ(sent.value["recipient_id"], bob);
    EXPECT_EQ(sent.value["content"], "Salut Bob !");
    // The moment itself cannot be predicted, so only the length of the text is checked.
    EXPECT_EQ(sent.value["created_at"].get<std::string>().size(), 20u);
    EXPECT_TRUE(sent.value["read_at"].is_null());
    // The recipient's list must give back exactly the object the sender received, every field
    // included.
    EXPECT_EQ(list(bob, alice), json::array({sent.value}));
}

TEST_F(DirectMessagesTest, SendRefusalsAndPolicies) {
    const std::string accents(4000, 'x');
    std::string long_accents;
    // The letter takes two bytes in UTF-8, so the text is 8000 bytes for 4000 characters. Its
    // acceptance below shows that the limit counts characters, not bytes.
    for (int i = 0; i < 4000; ++i) long_accents += "é";
    struct Case {
        const char* name;
        // Written as status or status/initiator: "blocked/bob" is a block made by bob, while a
        // status alone is taken as initiated by alice.
        std::string pair;              // friendship before the send
        std::string recipient_policy;  // bob's dm_policy
        // -1 stands for alice herself, for the cases where she writes to her own account.
        std::int32_t recipient;        // 0: bob
        std::string content;
        std::string error;  // empty: accepted
    };
    // Where two refusals could apply, the expected text fixes which check comes first: blank text
    // to oneself is refused as writing to oneself. The blocked cases use the "everyone" policy so
    // that only the block can explain the refusal.
    const Case cases[] = {
        {"self", "accepted", "friends", -1, "coucou", "Tu ne peux pas t'écrire à toi-même."},
        {"self with blank text", "accepted", "friends", -1, "   ", "Tu ne peux pas t'écrire à toi-même."},
        {"blank", "accepted", "friends", 0, " \n\t ", "Message vide."},
        {"4000 accented", "accepted", "friends", 0, long_accents, ""},
        {"4001", "accepted", "friends", 0, long_accents + "a", "Message trop long (max 4000 caractères)."},
        {"blocked by alice", "blocked/alice", "everyone", 0, "hé", kRefused},
        {"blocked by bob", "blocked/bob", "everyone", 0, "hé", kRefused},
        {"nobody, friends", "accepted", "nobody", 0, "hé", kRefused},
        {"friends, friends", "accepted", "friends", 0, "hé", ""},
        {"friends, pending", "pending", "friends", 0, "hé", kRefused},
        {"friends, strangers", "none", "friends", 0, "hé", kRefused},
        {"everyone, strangers", "none", "everyone", 0, "hé", ""},
        {"everyone, pending", "pending", "everyone", 0, "hé", ""},
    };
    for (const auto& c : cases) {
        // Clearing the history lets the counts below be exactly 1 or 0 for each case, and keeps
        // earlier sends from making bob a known contact.
        sql("DELETE FROM direct_messages");
        // Without a slash, find returns npos and substr(0, npos) yields the whole string, so a
        // plain status needs no separate branch.
        const auto slash = c.pair.find('/');
        const auto status = c.pair.substr(0, slash);
        const auto initiator = slash == std::string::npos ? alice : (c.pair.substr(slash + 1) == "bob" ? bob : alice);
        set_pair(alice, bob, status, initiator);
        set_privacy(bob, "dm_policy", c.recipient_policy);
        const auto to = c.recipient == -1 ? alice : bob;
        const auto r = send(alice, to, c.content);
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok) << c.name << ": " << r.error();
            EXPECT_EQ(count("SELECT COUNT(*) FROM direct_messages"), 1) << c.name;
        } else {
            EXPECT_EQ(r.error(), c.error) << c.name;
            EXPECT_EQ(count("SELECT COUNT(*) FROM direct_messages"), 0) << c.name;
        }
    }
    // The content is empty as well, so getting the session error shows that the token is checked
    // before the text.
    EXPECT_EQ(err("dm_send", {{"token", "nope"}, {"recipientId", bob}, {"content", ""}}),
              "Session expirée, reconnecte-toi");
}

// A new-contact count that cannot be read keeps the message back, as a
// block that cannot be read does; friends are not counted and still pass.
TEST_F(DirectMessagesTest, AnUnreadableNewContactCountKeepsTheMessageBack) {
    const auto stranger = user("stranger");
    // With this policy the stranger accepts anyone, which leaves the new-contact count as the only
    // thing that can hold the message back.
    set_privacy(stranger, "dm_policy", "everyone");
    set_pair(alice, bob, "accepted", alice);
    // Renaming the column makes any query that reads created_at fail, while the table and its
    // other columns remain usable. The name is put back straight after the send, before the
    // assertions, because the last send needs the normal schema.
    sql("ALTER TABLE direct_messages RENAME COLUMN created_at TO created_elsewhere");
    const auto refused = send(alice, stranger, "hello");
    sql("ALTER TABLE direct_messages RENAME COLUMN created_elsewhere TO created_at");
    EXPECT_EQ(refused.error(),
              "Impossible de vérifier pour le moment si tu peux écrire à cet utilisateur, réessaie dans un instant.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM direct_messages"), 0);
    EXPECT_TRUE(send(alice, stranger, "hello").ok);
}

TEST_F(DirectMessagesTest, NewContactLimitByTier) {
    // Six strangers who accept anyone's messages, and one friend.
    std::vector<std::int32_t> strangers;
    for (int i = 0; i < 6; ++i) {
        strangers.push_back(user("s" + std::to_string(i)));
        set_privacy(strangers.back(), "dm_policy", "everyone");
    }
    set_pair(alice, bob, "accepted", alice);
    const std::string limit =
        "Limite anti-spam atteinte : un compte Normal peut contacter 5 nouvelles personnes par heure. Tu peux "
        "toujours répondre à tes conversations et écrire à tes amis.";
    // These five use up the hour's allowance, so the sixth stranger below is the first to be
    // refused.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(send(alice, strangers[i], "hello").ok) << i;
    EXPECT_EQ(send(alice, strangers[5], "hello").error(), limit);
    // Known contacts and friends still pass.
    EXPECT_TRUE(send(alice, strangers[0], "encore").ok);
    EXPECT_TRUE(send(alice, bob, "ami").ok);
    // A contact written to more than an hour ago no longer counts.
    exec("UPDATE direct_messages SET created_at = NOW() - INTERVAL 62 MINUTE WHERE recipient_id = ?", strangers[0]);
    // Ageing the messages to the first stranger leaves four counted contacts, so this one becomes
    // the fifth and passes. It also shows that the message to bob took no place: with a friend
    // counted, the total would already have been five.
    EXPECT_TRUE(send(alice, strangers[5], "hello").ok);
    // Contributor, official and owner accounts have no limit; back to
    // normal, the limit holds again.
    for (const char* tier : {"contributor", "official", "owner"}) {
        // The tier is written straight into the users row and must take effect from the next send.
        set_tier(alice, tier);
        auto extra = user(std::string("x") + tier);
        set_privacy(extra, "dm_policy", "everyone");
        EXPECT_TRUE(send(alice, extra, "hello").ok) << tier;
    }
    set_tier(alice, "normal");
    auto last = user("last");
    set_privacy(last, "dm_policy", "everyone");
    // The contacts made under the unlimited tiers stay in the history: the second to sixth
    // strangers and the three extra accounts make eight within the hour, over the limit of five.
    EXPECT_EQ(send(alice, last, "hello").error(), limit);
}

TEST_F(DirectMessagesTest, RacingSendsKeepTheNewContactLimit) {
    std::vector<std::int32_t> strangers;
    for (int i = 0; i < 8; ++i) {
        strangers.push_back(user("r" + std::to_string(i)));
        set_privacy(strangers.back(), "dm_policy", "everyone");
    }
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(send(alice, strangers[i], "hello").ok) << i;
    // Four new contacts at once for the one place left: one passes.
    std::vector<std::future<test::CallResult>> racing;
    // The index is captured by value because the loop goes on changing it while the tasks run. The
    // accounts can be captured by reference, since every future is waited for before the test
    // ends.
    for (int i = 4; i < 8; ++i)
        racing.push_back(std::async(std::launch::async, [&, i] { return send(alice, strangers[i], "hello"); }));
    int passed = 0;
    for (auto& r : racing) passed += r.get().ok ? 1 : 0;
    EXPECT_EQ(passed, 1);
    // Four earlier contacts plus the single winner make five, so the refused sends must have left
    // no row behind.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT recipient_id) FROM direct_messages"), 5);
}

TEST_F(DirectMessagesTest, ListsAnswerTheNewestOldestFirst) {
    // Odd numbers go from alice to bob and even ones the other way. Message 0 is 200 minutes old
    // and message 119 is 81, so the order of ids and the order of times agree.
    for (int i = 0; i < 120; ++i) seed_message(i % 2 ? alice : bob, i % 2 ? bob : alice, std::to_string(i), 200 - i);
    seed_message(alice, 999, "ailleurs");
    const auto contents = [](const json& messages) {
        std::vector<std::string> out;
        for (const auto& m : messages) out.push_back(m["content"]);
        return out;
    };
    struct Case {
        json limit;
        std::size_t size;
    };
    // No limit means 100, zero and negative values are raised to 1, and 10000 returns all 120
    // messages.
    for (const auto& c : {Case{nullptr, 100}, Case{0, 1}, Case{-5, 1}, Case{3, 3}, Case{10000, 120}}) {
        const auto got = contents(list(alice, bob, c.limit));
        // This has to stop the test on a mismatch, because front and back below may not be called
        // on an empty vector.
        ASSERT_EQ(got.size(), c.size) << c.limit.dump();
        EXPECT_EQ(got.back(), "119") << c.limit.dump();
        // The newest messages are kept but listed oldest first: a limit of 3 gives 117, 118, 119,
        // and 120 - 3 = 117 is at the front.
        EXPECT_EQ(got.front(), std::to_string(120 - c.size)) << c.limit.dump();
    }
    EXPECT_EQ(contents(list(bob, alice, 2)), (std::vector<std::string>{"118", "119"}));
    // The message to 999 came from alice, so bob's list with that id is empty, and the answer is
    // an empty array rather than an error.
    EXPECT_EQ(list(bob, 999), json::array());
}

TEST_F(DirectMessagesTest, MarkReadAndTheInbox) {
    const auto carol = user("carol");
    // A nickname made only of spaces counts as none, so the inbox is expected to fall back on the
    // account name, "bob".
    exec("UPDATE users SET nickname = '  ', avatar_url = ' ' WHERE id = ?", bob);
    exec("INSERT INTO user_profiles (user_id, avatar, username_style) VALUES (?, 'old.png', NULL)", bob);
    // A second profile row for the same account, dated one second ahead so that it is clearly the
    // newer. The inbox must take the avatar and style from it and still list bob once.
    exec(
        "INSERT INTO user_profiles (user_id, avatar, username_style, updated_at) VALUES (?, 'bob.png', '{\"c\":1}', "
        "NOW() + INTERVAL 1 SECOND)",
        bob);
    exec("UPDATE users SET nickname = ' Caro ' WHERE id = ?", carol);
    EXPECT_EQ(ok("dm_conversations_list", {{"token", token(alice)}}), json::array());
    seed_message(bob, alice, "b1", 10);
    seed_message(bob, alice, "b2", 9);
    seed_message(alice, bob, "a1", 8);
    seed_message(carol, alice, "c1", 5);
    seed_message(alice, 4242, "personne", 1);  // no account: left out
    // This local variable hides the fixture's inbox method for the rest of the test, which is why
    // the later reading calls the routine by name.
    auto inbox = ok("dm_conversations_list", {{"token", token(alice)}});
    ASSERT_EQ(inbox.size(), 2u) << inbox.dump();
    // The time of the last message is copied from the answer because it is not known in advance.
    // Comparing the dumped text covers key order and value types along with the values.
    EXPECT_EQ(inbox[0].dump(), json({{"peer_user_id", carol},
                                     {"peer_pseudo", "carol"},
                                     {"peer_nickname", "Caro"},
                                     {"peer_username_style", nullptr},
                                     {"peer_avatar", nullptr},
                                     {"last_message", "c1"},
                                     {"last_author", carol},
                                     {"last_at", inbox[0]["last_at"]},
                                     {"unread_count", 1}})
                                   .dump());
    EXPECT_EQ(inbox[1]["peer_user_id"], bob);
    EXPECT_EQ(inbox[1]["peer_nickname"], "bob");
    EXPECT_EQ(inbox[1]["peer_avatar"], "bob.png");
    EXPECT_EQ(inbox[1]["peer_username_style"], "{\"c\":1}");
    EXPECT_EQ(inbox[1]["last_author"], alice);
    // Only b1 and b2 count: a1 is the last message but alice wrote it herself.
    EXPECT_EQ(inbox[1]["unread_count"], 2);

    // Marking read touches the peer's messages to the caller only, once.
    EXPECT_EQ(ok("dm_mark_read", {{"token", token(alice)}, {"peerUserId", bob}}), nullptr);
    const auto first = text("SELECT MAX(read_at) FROM direct_messages WHERE sender_id = " + std::to_string(bob));
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM direct_messages WHERE sender_id = " + std::to_string(alice) +
                    " AND read_at IS NOT NULL"),
              0);
    // With nothing left to mark, the call still succeeds and answers null.
    EXPECT_EQ(ok("dm_mark_read", {{"token", token(alice)}, {"peerUserId", bob}}), nullptr);
    inbox = ok("dm_conversations_list", {{"token", token(alice)}});
    EXPECT_EQ(inbox[1]["unread_count"], 0);
    // The list runs oldest first, so index 0 is b1, now read, and index 2 is a1, which bob has not
    // read.
    const auto read = list(alice, bob);
    EXPECT_FALSE(read[0]["read_at"].is_null());
    EXPECT_TRUE(read[2]["read_at"].is_null());
}

// Two clients of one pair sending to each other at once, while a third
// writes to one of them, with reads marked in between: every inbox matches
// what the whole history says.
TEST_F(DirectMessagesTest, TheInboxSummaryStaysExactUnderRacingSends) {
    const auto carol = user("carol");
    // Friends are exempt from the new-contact limit and pass the "friends" policy, so every send
    // of the bursts is expected to succeed.
    set_pair(alice, bob, "accepted", alice);
    set_pair(alice, carol, "accepted", alice);
    set_pair(bob, carol, "accepted", bob);
    // The parameters are copied into the task because they are gone once burst returns, while the
    // task may still be running.
    auto burst = [&](std::int32_t from, std::int32_t to, int n) {
        return std::async(std::launch::async, [=, this] {
            int sent = 0;
            for (int i = 0; i < n; ++i) sent += send(from, to, fmt::format("{}>{} {}", from, to, i)).ok ? 1 : 0;
            return sent;
        });
    };
    // The first two bursts update the same pair of summary rows from opposite sides, and the third
    // competes with them for alice's inbox.
    auto ab = burst(alice, bob, 25), ba = burst(bob, alice, 25), ca = burst(carol, alice, 25);
    auto reads = std::async(std::launch::async, [&] {
        for (int i = 0; i < 10; ++i) call("dm_mark_read", {{"token", token(alice)}, {"peerUserId", bob}});
    });
    // Waiting on all the futures, the reads included, has to come before the comparison: the inbox
    // and the history are read by separate queries and would differ if writes went on in between.
    EXPECT_EQ(ab.get() + ba.get() + ca.get(), 75);
    reads.get();
    for (const auto who : {alice, bob, carol}) {
        SCOPED_TRACE(who);
        // No sender leaves more than 25 unread messages for one recipient, well under the inbox's
        // ceiling of 100, so the unlimited count of the history is comparable.
        EXPECT_EQ(summary_of(inbox(who)), inbox_from_history(who));
    }
    // Two pairs, a row for each side.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dm_conversations WHERE user_id <> 0"), 4);
}

// A message taken out of the history, the newest or an unread one, or the
// whole of a conversation: the inbox reads as the history does.
TEST_F(DirectMessagesTest, TheInboxSummaryFollowsDeletedMessages) {
    const auto carol = user("carol");
    seed_message(bob, alice, "b1", 10);
    seed_message(alice, bob, "a1", 9);
    seed_message(bob, alice, "b2", 8);
    seed_message(carol, alice, "c1", 7);
    seed_message(carol, alice, "c2", 6);
    const auto a = alice;
    EXPECT_EQ(summary_of(inbox(a)), inbox_from_history(a));
    // The steps build on one another. Alice's conversation with carol falls back from c2 to c1;
    // with bob, losing b1 lowers the unread count, losing b2 makes a1 the last message; then
    // carol's conversation disappears.
    struct Step {
        const char* name;
        std::string sql;
    } steps[] = {
        {"the newest of a pair", "DELETE FROM direct_messages WHERE content = 'c2'"},
        {"an unread one", "DELETE FROM direct_messages WHERE content = 'b1'"},
        {"the newest again", "DELETE FROM direct_messages WHERE content = 'b2'"},
        {"a whole conversation", "DELETE FROM direct_messages WHERE sender_id = " + std::to_string(carol)},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // The rows are deleted by plain SQL, with no dm_ routine involved, so the inbox has to
        // come out right without being told of the deletion.
        sql(step.sql);
        EXPECT_EQ(summary_of(inbox(a)), inbox_from_history(a));
        EXPECT_EQ(summary_of(inbox(bob)), inbox_from_history(bob));
    }
    ASSERT_EQ(inbox(a).size(), 1u);
    EXPECT_EQ(inbox(a)[0]["last_message"], "a1");
    // A new message after the deletions is the newest again.
    seed_message(carol, alice, "c3", 0);
    EXPECT_EQ(summary_of(inbox(a)), inbox_from_history(a));
    EXPECT_EQ(inbox(a)[0]["last_message"], "c3");
}

// The inbox is every client's poll: a conversation's unread messages are
// counted up to a hundred, by the newest of them, so that a flood of
// thousands costs what the badge can show.
TEST_F(DirectMessagesTest, TheInboxCountsUnreadMessagesUpToAHundred) {
    // MariaDB keeps its per-table read statistics only while this is on, and the row counts taken
    // below depend on them.
    sql("SET GLOBAL userstat = 1");
    struct Case {
        int unread;
        int read;  // older ones, read
        std::int64_t counted;
    };
    // The values 99, 100 and 101 sit on either side of the ceiling, and 5000 is the flood whose
    // cost is measured.
    const Case cases[] = {{0, 3, 0}, {1, 0, 1}, {99, 5, 99}, {100, 0, 100}, {101, 2, 100}, {5000, 10, 100}};
    std::vector<std::int32_t> peers;
    for (const auto& c : cases) {
        const auto peer = user("p" + std::to_string(c.unread));
        peers.push_back(peer);
        // The sequence table creates a conversation in a single statement. Rows up to the read
        // count are marked read, and higher numbers are more recent: for 101 unread and 2 read, m1
        // and m2 are read and m103 is one second old. A case may not need more than 6000 rows; the
        // largest uses 5010.
        exec(
            "INSERT INTO direct_messages (sender_id, recipient_id, content, created_at, read_at) SELECT ?, ?, "
            "CONCAT('m', seq), NOW() - INTERVAL (? - seq) SECOND, IF(seq <= ?, NOW(), NULL) FROM seq_1_to_6000 WHERE "
            "seq <= ?",
            peer, alice, c.unread + c.read + 1, c.read, c.unread + c.read);
        // The direct insert above leaves the summary untouched, so both sides' rows are added
        // here. Filtering on the sender alone is enough because each peer writes only to alice.
        exec(
            "INSERT INTO dm_conversations (user_id, peer_id, last_message_id) SELECT ?, ?, MAX(id) FROM "
            "direct_messages WHERE sender_id = ? UNION ALL SELECT ?, ?, MAX(id) FROM direct_messages WHERE "
            "sender_id = ?",
            alice, peer, peer, peer, alice, peer);
    }
    // Refreshes the table's statistics after the bulk inserts, so that the query plan is chosen
    // from the real sizes.
    sql("ANALYZE TABLE direct_messages");
    // An unmeasured call first, so that whatever only a first call reads stays out of the
    // difference taken below.
    inbox(alice);
    const auto before = rows_read_of("direct_messages");
    const auto listed = inbox(alice);
    const auto read = rows_read_of("direct_messages") - before;
    ASSERT_EQ(listed.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].unread);
        bool found = false;
        for (const auto& c : listed) {
            // Conversations are matched by peer rather than by position, so this test does not
            // depend on the order of the inbox.
            if (c["peer_user_id"] != peers[i]) continue;
            found = true;
            EXPECT_EQ(c["unread_count"], cases[i].counted);
        }
        EXPECT_TRUE(found);
    }
    // Counting up to the ceiling touches about 0 + 1 + 99 + 100 + 100 + 100 = 400 unread rows,
    // while counting them all would take 5301. The bound leaves room for other reads but not for a
    // full count.
    EXPECT_LT(read, 1000);
    // Marked read, the flooded conversation counts nothing.
    ok("dm_mark_read", {{"token", token(alice)}, {"peerUserId", peers.back()}});
    // Zero shows that all 5000 messages were marked, not just the hundred that are counted: with
    // any left unread, the count would not be zero.
    for (const auto& c : inbox(alice))
        if (c["peer_user_id"] == peers.back()) {
            EXPECT_EQ(c["unread_count"], 0);
        }
}

// A database that holds messages from before the summary gets it built once
// at start-up, and a second start changes nothing.
TEST_F(DirectMessagesTest, TheSummaryIsBuiltForMessagesAlreadyStored) {
    const auto carol = user("carol");
    seed_message(bob, alice, "b1", 10, true);
    seed_message(alice, bob, "a1", 9, true);
    seed_message(carol, alice, "c1", 5, true);
    seed_message(alice, 4242, "personne", 1, true);
    sql("DELETE FROM dm_conversations");
    // The messages were stored raw, so the inbox does not see them although the history holds
    // them: it reads the summary and does not fall back on the messages.
    EXPECT_EQ(inbox(alice), json::array());  // this start built it before the messages came
    for (int start = 0; start < 2; ++start) {
        {
            // A separate backend on the same database plays the part of a new start. It lives only
            // inside this block, so it is gone before the results are checked through the
            // fixture's own backend.
            Backend another_start([url = database().url()] { return url; }, 1);
            auto ctx = test::routine_ctx(another_start);
            ensure_direct_messages_table(ctx);
        }
        EXPECT_EQ(summary_of(inbox(alice)), inbox_from_history(alice));
        EXPECT_EQ(summary_of(inbox(bob)), inbox_from_history(bob));
        // The three pairs, including the one with the missing account 4242, give six rows. Unlike
        // the count in the racing test, this one does not leave out user_id 0. Getting 7 both
        // times shows that the second start adds nothing.
        EXPECT_EQ(count("SELECT COUNT(*) FROM dm_conversations"), 7);
    }
}

}  // namespace
}  // namespace qzn

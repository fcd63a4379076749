/*
 * Drives the friendship commands against a real database and checks three things after each: the
 * command's answer, the pair's row, and the notifications it adds or marks read. Commands run
 * through ok() when they must succeed and err() when they must be refused, while set_pair(),
 * set_privacy() and raw SQL build the starting state. Table-driven tests loop over their cases;
 * some wipe the tables between cases, others let each case build on the one before, so the order
 * of those rows matters. Further tests measure what polling the incoming list costs, race two
 * requests on threads, and check what each list shows to whom.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "relations_support.hpp"

namespace qzn {
namespace {

class FriendshipsTest : public test::RelationsTest {};

// One step of the life cycle: the pair's row before, who calls what, and
// the row and notifications after. "A" is ann, "B" is bob, "C" a third user.
TEST_F(FriendshipsTest, LifeCycle) {
    const auto ann = user("ann");
    const auto bob = user("bob");
    const auto cid = user("cid");
    // Any letter other than 'A' or 'B' falls through to cid, so a mistyped letter in a case does
    // not fail by itself.
    const auto id = [&](char who) { return who == 'A' ? ann : who == 'B' ? bob : cid; };
    struct Case {
        const char* name;
        std::string before;  // "none" or "{status}/{A|B}"
        const char* command;
        char caller;
        // Runs after the tables are wiped and the pair's row is set, just before the command.
        std::function<void()> setup;
        // Written like before; the letter is swapped for the user's numeric id before the
        // comparison.
        std::string after;
        std::int64_t requests_to_other;  // new "friend_request" rows for the other user
        std::int64_t accepts_to_other;   // new "friend_accept" rows for the other user
        // Null means the command must answer null without an error, even when it changes nothing,
        // as when accepting one's own request.
        const char* refusal = nullptr;
    };
    const auto none = [] {};
    // Two kinds of "nothing happens" are kept apart here. A step that does not fit the pair's
    // state, such as removing a mere request or asking inside a blocked pair, succeeds silently
    // and leaves the row as it was. Only the privacy policy gives a refusal, and it does not apply
    // when the other user asked first, because the call then accepts a waiting request.
    const Case cases[] = {
        {"new request", "none", "friend_send_request", 'A', none, "pending/A", 1, 0},
        {"repeated request", "pending/A", "friend_send_request", 'A', none, "pending/A", 0, 0},
        {"request to who asked: accepts", "pending/B", "friend_send_request", 'A', none, "accepted/B", 0, 1},
        {"request to a friend", "accepted/B", "friend_send_request", 'A', none, "accepted/B", 0, 0},
        {"request in a blocked pair", "blocked/B", "friend_send_request", 'A', none, "blocked/B", 0, 0},
        {"accept", "pending/B", "friend_accept", 'A', none, "accepted/B", 0, 1},
        {"accept own request", "pending/A", "friend_accept", 'A', none, "pending/A", 0, 0},
        {"accept a friendship", "accepted/B", "friend_accept", 'A', none, "accepted/B", 0, 0},
        {"decline", "pending/A", "friend_decline", 'B', none, "none", 0, 0},
        {"withdraw", "pending/A", "friend_decline", 'A', none, "none", 0, 0},
        {"decline a friendship", "accepted/A", "friend_decline", 'B', none, "accepted/A", 0, 0},
        {"remove", "accepted/A", "friend_remove", 'B', none, "none", 0, 0},
        {"remove a request", "pending/A", "friend_remove", 'B', none, "pending/A", 0, 0},
        {"unblock by the blocked", "blocked/A", "friend_unblock", 'B', none, "blocked/A", 0, 0},
        {"unblock by the author", "blocked/A", "friend_unblock", 'A', none, "none", 0, 0},
        {"block a friend", "accepted/B", "friend_block", 'A', none, "blocked/A", 0, 0},
        {"block a request", "pending/B", "friend_block", 'A', none, "blocked/A", 0, 0},
        {"block over the other's block", "blocked/B", "friend_block", 'A', none, "blocked/B", 0, 0},
        {"policy nobody", "none", "friend_send_request", 'A',
         [&] { set_privacy(bob, "friend_request_policy", "nobody"); }, "none", 0, 0,
         "Cette personne n'accepte pas de demandes d'ami."},
        {"friends of friends, no mutual", "none", "friend_send_request", 'A',
         [&] { set_privacy(bob, "friend_request_policy", "friends-of-friends"); }, "none", 0, 0,
         "Cette personne n'accepte pas de demandes d'ami."},
        {"friends of friends, mutual", "none", "friend_send_request", 'A',
         [&] {
             // The policy alone would refuse, as the case above shows; cid, a friend of both, is
             // what lets the request through.
             set_privacy(bob, "friend_request_policy", "friends-of-friends");
             set_pair(ann, cid, "accepted", ann);
             set_pair(bob, cid, "accepted", cid);
         },
         "pending/A", 1, 0},
        {"policy nobody, but he asked first", "pending/B", "friend_send_request", 'A',
         [&] { set_privacy(bob, "friend_request_policy", "nobody"); }, "accepted/B", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All three tables are emptied for each case: notifications because the counts below are
        // totals for the case, and user_privacy because a policy left by one case would refuse the
        // requests of the next.
        sql("DELETE FROM friendships");
        sql("DELETE FROM notifications");
        sql("DELETE FROM user_privacy");
        const auto slash = c.before.find('/');
        if (slash == std::string::npos) {
            // "none" has no slash and no initiator, so 0 fills that argument.
            set_pair(ann, bob, "none", 0);
        } else {
            // For "pending/B" the slash is at 7: the status is the first seven characters, and the
            // letter at 8 gives bob's id.
            set_pair(ann, bob, c.before.substr(0, slash), id(c.before[slash + 1]));
        }
        // Must stay after the wipe, which would otherwise erase the policy and the friendships
        // with cid that it adds.
        c.setup();
        const auto caller = id(c.caller);
        // Holds only for callers 'A' and 'B'; a case called by cid would need its own choice of
        // other user.
        const auto other = c.caller == 'A' ? bob : ann;
        // Sending a request and blocking name the other user targetUserId, the remaining commands
        // peerUserId. The std::string wrap makes this compare text rather than pointers.
        const auto key = std::string(c.command) == "friend_send_request" || std::string(c.command) == "friend_block"
                             ? "targetUserId"
                             : "peerUserId";
        const json args{{"token", token(caller)}, {key, std::to_string(other)}};
        if (c.refusal) {
            EXPECT_EQ(err(c.command, args), c.refusal);
        } else {
            EXPECT_EQ(ok(c.command, args), nullptr);
        }
        // A copy, since the cases are const. With bob's id being 2, "accepted/B" becomes
        // "accepted/2", while "none" has no slash and stays as it is.
        auto after = c.after;
        if (const auto s = after.find('/'); s != std::string::npos)
            after = after.substr(0, s + 1) + std::to_string(id(after[s + 1]));
        EXPECT_EQ(pair(ann, bob), after);
        // Only the other user's notifications are counted; these two checks say nothing about rows
        // written for the caller.
        EXPECT_EQ(notes(other, "friend_request"), c.requests_to_other);
        EXPECT_EQ(notes(other, "friend_accept"), c.accepts_to_other);
    }
}

TEST_F(FriendshipsTest, NotificationsAndReadMarks) {
    const auto ann = user("ann");
    const auto bob = user("bob");
    // The padding must not reach the notification: the body below starts with "Annie", trimmed.
    exec("UPDATE users SET nickname = '  Annie ' WHERE id = ?", ann);
    ok("friend_send_request", {{"token", token(ann)}, {"targetUserId", std::to_string(bob)}});
    auto row = conn->query_one("SELECT title, body, payload_json FROM notifications WHERE user_id = ?", bob);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->str(0), "Nouvelle demande d'ami");
    EXPECT_EQ(row->str(1), "Annie souhaite t'ajouter en ami.");
    // Compared as exact text, with no space after the colon, because accepting a request finds its
    // notification by this form.
    EXPECT_EQ(row->str(2), "{\"from_user_id\":" + std::to_string(ann) + "}");
    // A look-alike payload with a space is not the request's.
    exec("INSERT INTO notifications (user_id, kind, title, payload_json) VALUES (?, 'friend_request', 't', ?)", bob,
         "{\"from_user_id\": " + std::to_string(ann) + "}");
    // A nickname of blanks counts as none, so the acceptance below names him by his pseudo, "bob".
    exec("UPDATE users SET nickname = '   ' WHERE id = ?", bob);
    ok("friend_accept", {{"token", token(bob)}, {"peerUserId", std::to_string(ann)}});
    // Accepting marked ann's real notification read; the one still unread is the look-alike.
    EXPECT_EQ(unread(bob, "friend_request"), 1);
    EXPECT_EQ(text("SELECT body FROM notifications WHERE kind = 'friend_accept'"), "bob a accepté ta demande d'ami.");
    EXPECT_EQ(text("SELECT payload_json FROM notifications WHERE kind = 'friend_accept'"),
              "{\"from_user_id\":" + std::to_string(bob) + "}");

    // Incoming requests clear the notifications whose request no longer waits.
    const auto cid = user("cid");
    ok("friend_send_request", {{"token", token(cid)}, {"targetUserId", std::to_string(bob)}});
    // The look-alike plus the new request from cid.
    EXPECT_EQ(unread(bob, "friend_request"), 2);
    auto incoming = ok("friend_requests_incoming", {{"token", token(bob)}});
    ASSERT_EQ(incoming.size(), 1u);
    EXPECT_EQ(incoming[0]["user_id"], std::to_string(cid));
    // Listing went from 2 to 1: the look-alike was cleared since ann's request no longer waits,
    // and cid's stayed because his does.
    EXPECT_EQ(unread(bob, "friend_request"), 1);
    ok("friend_decline", {{"token", token(bob)}, {"peerUserId", std::to_string(cid)}});
    // Declining clears the notification itself, without another call to the list.
    EXPECT_EQ(unread(bob, "friend_request"), 0);
}

// The incoming list is polled every few seconds: it writes only while the
// caller has an unread friend-request notification, and answers the same.
TEST_F(FriendshipsTest, IncomingPollWritesOnlyWithUnreadRequestNotifications) {
    const auto ann = user("ann");
    const auto bob = user("bob");
    const auto cid = user("cid");
    ok("friend_requests_incoming", {{"token", token(bob)}});  // the tables are ensured once
    struct Case {
        const char* name;
        // Runs before the first counter reading, so its own writes are not counted against the
        // poll.
        std::function<void()> before;
        std::size_t listed;
        std::int64_t writes;
        std::int64_t unread_after;
    };
    const auto request = [&](std::int32_t from) {
        ok("friend_send_request", {{"token", token(from)}, {"targetUserId", std::to_string(bob)}});
    };
    // Marks the notifications read but leaves the requests waiting, which separates what is listed
    // from what is unread.
    const auto read_all = [&] { exec("UPDATE notifications SET read_at = NOW() WHERE user_id = ?", bob); };
    // The cases share one state and must run in this order. The first request costs one write
    // though nothing gets cleared: an unread notification is enough to trigger it. In the fourth
    // case ann's notification is read and cid's is not, giving two listed, one write, one unread.
    // Deleting cid's row directly leaves his notification behind, so the next poll writes once to
    // clear it, and the last one writes nothing.
    const Case cases[] = {
        {"nothing at all", [] {}, 0, 0, 0},
        {"a request, its notification unread", [&] { request(ann); }, 1, 1, 1},
        {"the request, its notification read", read_all, 1, 0, 0},
        {"two requests, one unread", [&] { request(cid); }, 2, 1, 1},
        {"one withdrawn while unread", [&] { exec("DELETE FROM friendships WHERE initiator = ?", cid); }, 1, 1, 0},
        {"nothing unread any more", [] {}, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        const auto before = pool_updates();
        const auto incoming = ok("friend_requests_incoming", {{"token", token(bob)}});
        const auto after = pool_updates();
        // The counter belongs to one connection, so a difference taken across two would mean
        // nothing; the test stops here instead.
        ASSERT_EQ(after.first, before.first) << "the list ran on another connection";
        EXPECT_EQ(incoming.size(), c.listed);
        EXPECT_EQ(after.second - before.second, c.writes);
        EXPECT_EQ(unread(bob, "friend_request"), c.unread_after);
    }
    // The list answers in its order, every field as before.
    const auto incoming = ok("friend_requests_incoming", {{"token", token(bob)}});
    // Stops the test before an empty array is indexed.
    ASSERT_EQ(incoming.size(), 1u);
    EXPECT_EQ(incoming[0]["user_id"], std::to_string(ann));
    EXPECT_EQ(incoming[0]["initiator_id"], std::to_string(ann));
}

// Whether a friend request waits unread, and the clearing of those that no
// longer wait, read the caller's friend-request notifications only: thousands
// of his other notifications, unread or read, cost nothing.
TEST_F(FriendshipsTest, IncomingPollReadsNoOtherNotification) {
    // MariaDB gathers rows-read statistics per table only while this is on.
    sql("SET GLOBAL userstat = 1");
    const auto ann = user("ann");
    const auto bob = user("bob");
    ok("friend_requests_incoming", {{"token", token(bob)}});
    // The MariaDB sequence table gives 4000 mentions, one minute apart going back. Odd numbers are
    // left unread and even ones read, so 2000 of each.
    exec(
        "INSERT INTO notifications (user_id, kind, title, read_at, created_at) SELECT ?, 'mention', 't', IF(seq % 2, "
        "NULL, NOW()), NOW() - INTERVAL seq MINUTE FROM seq_1_to_4000",
        bob);
    // Refreshes the table's statistics after the bulk insert, so the query plans are chosen for
    // its present size.
    sql("ANALYZE TABLE notifications");
    struct Case {
        const char* name;
        std::function<void()> before;
        std::size_t listed;
        std::int64_t unread_after;
    };
    const Case cases[] = {
        {"no friend request", [] {}, 0, 0},
        {"a request, its notification unread",
         [&] {
             ok("friend_send_request", {{"token", token(ann)}, {"targetUserId", std::to_string(bob)}});
         },
         1, 1},
        {"the request withdrawn, its notification unread",
         [&] { exec("DELETE FROM friendships WHERE initiator = ?", ann); }, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        const auto before = rows_read_of("notifications");
        EXPECT_EQ(ok("friend_requests_incoming", {{"token", token(bob)}}).size(), c.listed);
        // The bound leaves room for the few friend-request rows, yet going through either the 2000
        // unread mentions or the whole table would exceed it.
        EXPECT_LT(rows_read_of("notifications") - before, 100);
        EXPECT_EQ(unread(bob, "friend_request"), c.unread_after);
    }
    // The clearing is limited to friend requests: all 2000 unread mentions are still unread.
    EXPECT_EQ(unread(bob, "mention"), 2000);
}

TEST_F(FriendshipsTest, IdsAsTextAndSelf) {
    const auto ann = user("ann");
    const auto bob = user("bob");
    struct Case {
        std::string id;
        const char* refusal;
    };
    const auto bob_text = std::to_string(bob);
    // An id is an optional sign and digits that fit 32 bits, with no blanks around it. A leading
    // plus is accepted, and 2147483648 is one past the largest value. The first case creates the
    // request checked after the loop.
    const Case cases[] = {
        {"+" + bob_text, nullptr},
        {" " + bob_text, "target_user_id invalide"},
        {bob_text + " ", "target_user_id invalide"},
        {"1.0", "target_user_id invalide"},
        {"", "target_user_id invalide"},
        {"+", "target_user_id invalide"},
        {"+-3", "target_user_id invalide"},
        {"2147483648", "target_user_id invalide"},
        {"abc", "target_user_id invalide"},
        {std::to_string(ann), "Tu ne peux pas t'ajouter toi-même"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const json args{{"token", token(ann)}, {"targetUserId", c.id}};
        if (c.refusal) {
            EXPECT_EQ(err("friend_send_request", args), c.refusal);
        } else {
            EXPECT_EQ(ok("friend_send_request", args), nullptr);
        }
    }
    // The row comes from the "+" case alone; the refused ids left it untouched.
    EXPECT_EQ(pair(ann, bob), "pending/" + std::to_string(ann));
    EXPECT_EQ(err("friend_block", {{"token", token(ann)}, {"targetUserId", std::to_string(ann)}}),
              "Tu ne peux pas te bloquer toi-même");
    EXPECT_EQ(err("friend_accept", {{"token", token(ann)}, {"peerUserId", "x"}}), "peer_user_id invalide");
    // Both values are bad here, and the session message wins: the token is checked before the id.
    EXPECT_EQ(err("friend_accept", {{"token", "nope"}, {"peerUserId", "x"}}), "Session expirée, reconnecte-toi");
    // One below the smallest 32-bit value.
    EXPECT_EQ(err("friend_send_request", {{"token", token(ann)}, {"targetUserId", "-2147483649"}}),
              "target_user_id invalide");
    // Unlike requesting or blocking, declining oneself is not refused; it answers null like any
    // decline that finds no request.
    EXPECT_EQ(ok("friend_decline", {{"token", token(ann)}, {"peerUserId", std::to_string(ann)}}), nullptr);
}

TEST_F(FriendshipsTest, HourlyRequestLimit) {
    const auto ann = user("ann");
    std::vector<std::int32_t> others;
    // Ten to fill the hour and one to go over it.
    for (int i = 0; i < 11; ++i) others.push_back(user("peer" + std::to_string(i)));
    for (int i = 0; i < 10; ++i)
        ok("friend_send_request", {{"token", token(ann)}, {"targetUserId", std::to_string(others[i])}});
    const json eleventh{{"token", token(ann)}, {"targetUserId", std::to_string(others[10])}};
    EXPECT_EQ(err("friend_send_request", eleventh),
              "Limite anti-spam atteinte : 10 demandes d'ami par heure pour un compte Normal.");
    // Any of the ten rows will do, as all are ann's and recent. Nine remain within the hour, so
    // the same request now passes as the tenth. The refused try took no place, or one aged row
    // would not be enough.
    sql("UPDATE friendships SET created_at = NOW() - INTERVAL 2 HOUR LIMIT 1");
    EXPECT_EQ(ok("friend_send_request", eleventh), nullptr);
    // Ann is back at ten within the hour, so a normal account would be refused here; only the new
    // tier lets this request pass.
    exec("UPDATE users SET tier = 'contributor' WHERE id = ?", ann);
    const auto more = user("more");
    EXPECT_EQ(ok("friend_send_request", {{"token", token(ann)}, {"targetUserId", std::to_string(more)}}), nullptr);
}

// An hourly count that cannot be read keeps the request back, with nothing
// written: counted as none, every request would pass the limit.
TEST_F(FriendshipsTest, AnUnreadableHourlyCountKeepsTheRequestBack) {
    const auto ann = user("ann");
    const auto bob = user("bob");
    // Takes away the column the hourly count depends on, so the count fails rather than returning
    // zero.
    sql("ALTER TABLE friendships RENAME COLUMN created_at TO created_elsewhere");
    const auto refused = err("friend_send_request", {{"token", token(ann)}, {"targetUserId", std::to_string(bob)}});
    // Put back before the checks, because the last request needs the table whole.
    sql("ALTER TABLE friendships RENAME COLUMN created_elsewhere TO created_at");
    EXPECT_EQ(refused, "Vérification de la limite impossible pour le moment, réessaie dans un instant.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM friendships"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM notifications"), 0);
    EXPECT_EQ(ok("friend_send_request", {{"token", token(ann)}, {"targetUserId", std::to_string(bob)}}), nullptr);
}

// Two users asking each other at the same moment end up friends, with one
// row and one acceptance, whichever request lands first.
TEST_F(FriendshipsTest, CrossingRequests) {
    const auto ann = user("ann");
    const auto bob = user("bob");
    // Repeated because the threads may interleave differently each time. Emptying friendships also
    // keeps the rounds from adding up towards the hourly limit.
    for (int round = 0; round < 5; ++round) {
        sql("DELETE FROM friendships");
        sql("DELETE FROM notifications");
        // Each thread fills its own result, read only after both joins; the checks therefore run
        // on the main thread.
        test::CallResult first, second;
        std::thread t1([&] {
            first = call("friend_send_request", {{"token", token(ann)}, {"targetUserId", std::to_string(bob)}});
        });
        std::thread t2([&] {
            second = call("friend_send_request", {{"token", token(bob)}, {"targetUserId", std::to_string(ann)}});
        });
        t1.join();
        t2.join();
        EXPECT_TRUE(first.ok) << first.error();
        EXPECT_TRUE(second.ok) << second.error();
        EXPECT_EQ(count("SELECT COUNT(*) FROM friendships"), 1);
        EXPECT_EQ(text("SELECT status FROM friendships"), "accepted");
        // The request landing second finds the first one waiting and accepts it, so there is one
        // acceptance, not one per caller.
        EXPECT_EQ(count("SELECT COUNT(*) FROM notifications WHERE kind = 'friend_accept'"), 1);
    }
}

TEST_F(FriendshipsTest, Lists) {
    const auto ann = user("ann");
    const auto bob = user("bob");
    const auto cid = user("cid");
    const auto dan = user("dan");
    // One pair per status, so each list below has exactly one row it may show and two it must
    // leave out.
    set_pair(ann, bob, "accepted", bob);
    set_pair(ann, cid, "pending", cid);
    set_pair(ann, dan, "blocked", ann);
    // Two profile rows: the newest one is shown, once.
    exec(
        "INSERT INTO user_profiles (user_id, avatar, updated_at) VALUES (?, 'old.png', NOW() - INTERVAL 1 DAY), "
        "(?, 'new.png', NOW())",
        bob, bob);
    auto friends = ok("friends_list", {{"token", token(ann)}});
    ASSERT_EQ(friends.size(), 1u);
    const auto& f = friends[0];
    EXPECT_EQ(f["user_id"], std::to_string(bob));
    EXPECT_EQ(f["pseudo"], "bob");
    EXPECT_EQ(f["avatar_url"], "new.png");
    EXPECT_EQ(f["trust_score"], 50);
    EXPECT_EQ(f["tier"], "normal");
    EXPECT_EQ(f["initiator_id"], std::to_string(bob));
    // Only the length is checked, since the time differs on each run.
    EXPECT_EQ(f["updated_at"].get<std::string>().size(), 20u);
    // The order of the fields is part of the answer. It is not alphabetical (pseudo comes before
    // nickname), so the json type must keep insertion order.
    std::vector<std::string> keys;
    for (auto& [k, v] : f.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"user_id", "pseudo", "nickname", "avatar_url", "username_style",
                                              "trust_score", "tier", "initiator_id", "updated_at"}));
    EXPECT_EQ(ok("friend_requests_incoming", {{"token", token(ann)}}).size(), 1u);
    EXPECT_EQ(ok("friend_requests_outgoing", {{"token", token(cid)}}).size(), 1u);
    // Ann is the author of the block on dan, but a block is no outgoing request.
    EXPECT_EQ(ok("friend_requests_outgoing", {{"token", token(ann)}}), json::array());
    auto blocked = ok("friends_blocked_list", {{"token", token(ann)}});
    ASSERT_EQ(blocked.size(), 1u);
    EXPECT_EQ(blocked[0]["user_id"], std::to_string(dan));
    // A block is listed for its author only; dan does not see it.
    EXPECT_EQ(ok("friends_blocked_list", {{"token", token(dan)}}), json::array());

    // Friends of another user follow his privacy and blocks.
    const auto of_ann = [&](std::optional<std::int32_t> viewer) {
        // Here the id is sent as a number, where the other commands get text.
        json args{{"targetUserId", ann}};
        // Without a viewer the token is left out, which makes the call anonymous.
        if (viewer) args["token"] = token(*viewer);
        return ok("friends_of_user", args).size();
    };
    EXPECT_EQ(of_ann(std::nullopt), 1u);
    EXPECT_EQ(of_ann(dan), 0u);  // blocked pair
    // Up to here an anonymous viewer saw the list. Now only bob, a friend, and ann herself do;
    // cid's pending request does not count as friendship.
    set_privacy(ann, "profile_visibility", "friends");
    EXPECT_EQ(of_ann(std::nullopt), 0u);
    EXPECT_EQ(of_ann(cid), 0u);
    EXPECT_EQ(of_ann(bob), 1u);
    EXPECT_EQ(of_ann(ann), 1u);
    // An id that belongs to nobody gives an empty list, not an error.
    EXPECT_EQ(ok("friends_of_user", {{"targetUserId", 0}}), json::array());
}

}  // namespace
}  // namespace qzn

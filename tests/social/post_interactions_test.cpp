/*
 * Checks what accounts do to a post: like, bookmark, react, vote, comment, and how those writes
 * behave when they collide. Plain tests issue calls one by one and compare exact answers, with
 * `twice` adding a race between two calls. The larger tests build several clients over one
 * database, sign accounts in, queue closures and hand them to `test::race`, then compare the
 * answers with the rows and with the counts kept on the post. One test forces its collision by
 * holding a row lock itself, while the others leave the order open and assert what must hold in
 * every order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <latch>

#include "posts_support.hpp"
#include "support/lock_waits.hpp"
#include "support/race.hpp"
#include "support/seed.hpp"

namespace qzn {
namespace {

using test::PostsTest;

// Adds the two helpers that the concurrent tests share: a pair of simultaneous calls and a crowd
// of signed-in accounts.
class PostInteractionsTest : public PostsTest {
protected:
    // Runs the same call from two clients at once; answers both results.
    std::array<test::CallResult, 2> twice(const std::string& name, const json& first, const json& second) {
        // The explicit launch policy gives each call its own thread. With the default policy a
        // call could be deferred until `get`, and the two would run one after the other. The
        // captured references stay valid because both results are collected before the method
        // returns.
        auto a = std::async(std::launch::async, [&] { return call(name, first); });
        auto b = std::async(std::launch::async, [&] { return call(name, second); });
        // Results keep the order of the arguments, whichever call finished first.
        return {a.get(), b.get()};
    }

    // `count` accounts signed in through the clients in turn; their tokens.
    std::vector<std::string> fans(const std::vector<std::unique_ptr<Backend>>& clients, int count) {
        std::vector<std::string> tokens;
        // Account i signs in through client i modulo the number of clients, so with two clients
        // fan3 belongs to client 1. The tests send token i through the same client by repeating
        // that modulo. `clients` must not be empty, as the modulo would divide by zero.
        for (int i = 0; i < count; ++i) {
            const auto name = "fan" + std::to_string(i);
            tokens.push_back(test::sign_in(*clients[i % clients.size()], user(name), name));
        }
        return tokens;
    }
};

TEST_F(PostInteractionsTest, LikesAndBookmarks) {
    const auto author = user("author");
    const auto fan = user("fan");
    const auto post = seed_post(author, "texte");
    const auto like = [&](std::int32_t who, bool liked) {
        return ok("posts_like", with_token(who, {{"postId", post}, {"liked", liked}}));
    };
    // The answers of the race are not looked at. The third identical like below is what proves the
    // point: it still reports one like, so a repeat neither adds a row nor moves the count.
    twice("posts_like", with_token(fan, {{"postId", post}, {"liked", true}}),
          with_token(fan, {{"postId", post}, {"liked", true}}));
    EXPECT_EQ(like(fan, true), (json{{"post_id", post}, {"liked", true}, {"likes", 1}}));
    // The author's like races the fan's withdrawal. In either order only the author's like
    // remains, so withdrawing it must give 0, and withdrawing it once more must stay at 0 instead
    // of going to -1.
    twice("posts_like", with_token(author, {{"postId", post}, {"liked", true}}),
          with_token(fan, {{"postId", post}, {"liked", false}}));
    EXPECT_EQ(like(author, false)["likes"], 0);
    EXPECT_EQ(like(author, false)["likes"], 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM post_likes"), 0);
    EXPECT_EQ(err("posts_like", with_token(fan, {{"postId", 0}, {"liked", true}})), "post_id invalide");

    EXPECT_EQ(ok("posts_bookmark", with_token(fan, {{"postId", post}, {"bookmarked", true}})),
              (json{{"post_id", post}, {"bookmarked", true}}));
    // Setting a bookmark that is already set is accepted, since the argument is the wanted state
    // and not a toggle.
    ok("posts_bookmark", with_token(fan, {{"postId", post}, {"bookmarked", true}}));
    EXPECT_TRUE(ok("posts_by_author", with_token(fan, {{"targetUserId", author}}))[0]["bookmarked_by_me"]);
    // The fan is no friend of the author, so this hides the post from him while his bookmark row
    // is still there.
    exec("UPDATE posts SET visibility = 'friends' WHERE id = ?", post);
    // Withdrawing works even once the post is out of sight.
    ok("posts_bookmark", with_token(fan, {{"postId", post}, {"bookmarked", false}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM post_bookmarks"), 0);
    // Adding, unlike withdrawing, requires that the post be visible to the caller.
    EXPECT_EQ(err("posts_bookmark", with_token(fan, {{"postId", post}, {"bookmarked", true}})), "Post introuvable");
}

// A popular post: 200 accounts like it, answer it and react to it at once,
// through eight clients, then through two clients of a desktop client's
// sixteen workers (ten connections each, so that a call holding one
// connection while it waits for another stalls them all). Every call is
// served, and the post's counts are exactly its rows.
TEST_F(PostInteractionsTest, ManyAccountsOnOnePostAtOnceAreAllServed) {
    constexpr int kAccounts = 200;
    struct Layout {
        int clients;
        unsigned workers;
    };
    // The 200 accounts are spread evenly: 25 for each of eight clients, then 100 for each of two.
    for (const auto layout : {Layout{8, 8}, Layout{2, 16}}) {
        SCOPED_TRACE(std::to_string(layout.clients) + " clients");
        const auto author = user("author" + std::to_string(layout.clients));
        const auto post = seed_post(author, "texte");
        std::vector<std::unique_ptr<Backend>> clients;
        for (int i = 0; i < layout.clients; ++i) clients.push_back(test::client_of(database(), layout.workers));
        std::vector<std::string> tokens;
        for (int i = 0; i < kAccounts; ++i) {
            // Both rounds share one database, so the client count is part of the name: fan8_0 and
            // fan2_0 are different accounts.
            const auto name = "fan" + std::to_string(layout.clients) + "_" + std::to_string(i);
            tokens.push_back(test::sign_in(*clients[i % layout.clients], user(name), name));
        }
        struct Case {
            const char* command;
            json args;
            const char* rows;
            const char* kept;  // the post's own count, or nothing
        };
        // Order matters: the cases run one after another on the same post, and the last one
        // withdraws the likes that the first one left.
        const Case cases[] = {
            {"posts_like",
             {{"postId", post}, {"liked", true}},
             "SELECT COUNT(*) FROM post_likes WHERE post_id = ?",
             "SELECT likes FROM posts WHERE id = ?"},
            {"posts_comment_create",
             {{"postId", post}, {"content", "bravo"}},
             "SELECT COUNT(*) FROM post_comments WHERE post_id = ?",
             "SELECT comments FROM posts WHERE id = ?"},
            {"posts_reaction",
             {{"postId", post}, {"kind", "love"}},
             "SELECT COUNT(*) FROM post_reactions WHERE post_id = ?",
             nullptr},
            {"posts_like",
             {{"postId", post}, {"liked", false}},
             "SELECT COUNT(*) FROM post_likes WHERE post_id = ?",
             "SELECT likes FROM posts WHERE id = ?"},
        };
        // Reads over a connection of its own, outside the clients under load, and binds the
        // current post's id to the single placeholder.
        const auto count_of = [&](const char* sql_text) {
            return database().connect()->query_one(sql_text, post)->i64(0);
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.command + c.args.dump());
            std::vector<std::function<test::CallResult()>> calls;
            for (int i = 0; i < kAccounts; ++i) {
                // Only `i` is copied, because it changes while the closures are being built. The
                // rest is captured by reference and outlives the race. The arguments are copied
                // inside, so that each call sets its own token without touching the shared case.
                calls.push_back([&, i] {
                    json args = c.args;
                    args["token"] = tokens[i];
                    return test::call(*clients[i % layout.clients], c.command, args);
                });
            }
            int refused = 0;
            for (const auto& r : test::race(calls)) {
                if (r.ok) continue;
                // Prints the first three refusals at most, so a broad failure does not flood the
                // log, while the counter still covers all 200 calls.
                if (++refused <= 3) ADD_FAILURE() << r.error();
            }
            EXPECT_EQ(refused, 0);
            // Comments and reactions have no "liked" argument, so the default of true makes them
            // expect 200 rows. Only the closing withdrawal carries false and expects 0.
            const auto expected = c.args.value("liked", true) ? kAccounts : 0;
            EXPECT_EQ(count_of(c.rows), expected);
            if (c.kept) {
                EXPECT_EQ(count_of(c.kept), expected);
            }
        }
    }
}

// A like, a comment, a reaction, a bookmark, a vote or a repost whose turn
// on the post's row (for a like or a comment, its count's move after its
// own row) comes after the post's deletion committed finds the post
// gone: it answers "Post introuvable" ("Post original introuvable" for the
// repost) and adds nothing under a post that no longer exists.
TEST_F(PostInteractionsTest, AWriteThatWaitedForThePostsDeletionFindsItGone) {
    const auto author = user("author");
    const auto fan = user("fan");
    // The defaults describe a call that locks the post's row before writing, so the reaction,
    // bookmark and vote cases fill in just the first three members.
    struct Case {
        const char* command;
        json args;
        const char* rows;
        const char* key = "postId";
        const char* refusal = "Post introuvable";
        // What the call waits on: a like and a comment reach the post's row
        // by moving its count, after their own row.
        const char* waits = "SELECT id FROM posts WHERE id = ? FOR UPDATE";
    };
    const Case cases[] = {
        {"posts_like",
         {{"liked", true}},
         "SELECT COUNT(*) FROM post_likes WHERE post_id = ",
         "postId",
         "Post introuvable",
         "UPDATE posts FORCE INDEX (PRIMARY) SET likes"},
        {"posts_comment_create",
         {{"content", "bravo"}},
         "SELECT COUNT(*) FROM post_comments WHERE post_id = ",
         "postId",
         "Post introuvable",
         "UPDATE posts FORCE INDEX (PRIMARY) SET comments"},
        {"posts_reaction", {{"kind", "fire"}}, "SELECT COUNT(*) FROM post_reactions WHERE post_id = "},
        {"posts_bookmark", {{"bookmarked", true}}, "SELECT COUNT(*) FROM post_bookmarks WHERE post_id = "},
        {"posts_poll_vote", {{"optionIndex", 1}}, "SELECT COUNT(*) FROM posts_poll_votes WHERE post_id = "},
        {"posts_repost", json::object(), "SELECT COUNT(*) FROM posts WHERE original_post_id = ", "originalPostId",
         "Post original introuvable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const auto post = seed_post(author, "texte");
        // Each post gets an open poll, so that the vote is refused for the missing post and not
        // for a missing poll. Option index 1 exists, as there are two options.
        exec(
            "INSERT INTO posts_polls (post_id, question, options, expires_at) VALUES (?, 'Lequel ?', '[\"A\",\"B\"]', "
            "NOW() + INTERVAL 1 DAY)",
            post);
        auto args = with_token(fan, c.args);
        // The post's id goes under the name the command expects, which for a repost is
        // "originalPostId".
        args[c.key] = post;
        // The deletion holds the post's row, as `posts_delete` does, while
        // the call reaches it.
        auto deletion = database().connect();
        deletion->exec("START TRANSACTION");
        deletion->query("SELECT id FROM posts WHERE id = ? FOR UPDATE", post);
        auto sent = std::async(std::launch::async, [&] { return call(c.command, args); });
        // Committing before the call is queued on the lock would only test a post that was already
        // gone. The statement text in `c.waits` makes sure the call is stopped at the expected
        // point and not at some earlier lock.
        ASSERT_TRUE(test::wait_for_lock_waits(*deletion, c.waits, 1));
        deletion->exec("DELETE FROM posts WHERE id = ?", post);
        deletion->exec("COMMIT");
        EXPECT_EQ(sent.get().error(), c.refusal);
        // For a like or a comment this also shows that the row written before the wait did not
        // survive the refusal.
        EXPECT_EQ(count(c.rows + std::to_string(post)), 0);
    }
}

// An author deletes his post while twelve accounts like, answer, react to,
// bookmark it and vote in its poll through two clients: once it is gone
// nothing of it is left, and each call was either served (its row went with
// the post) or told "Post introuvable".
TEST_F(PostInteractionsTest, WritesRacingThePostsDeletionLeaveNothing) {
    constexpr int kAccounts = 12;
    constexpr int kRounds = 5;
    const auto author = user("author");
    std::vector<std::unique_ptr<Backend>> clients;
    for (int i = 0; i < 2; ++i) clients.push_back(test::client_of(database(), 16));
    const auto author_token = test::sign_in(*clients[0], author, "author");
    const auto tokens = fans(clients, kAccounts);
    for (int round = 0; round < kRounds; ++round) {
        // Each round uses a new post with its own poll, while the accounts and their sessions are
        // kept. A round sends 12 times 5 writes and one deletion, 61 calls in all.
        SCOPED_TRACE(round);
        const auto post = seed_post(author, "texte " + std::to_string(round));
        exec(
            "INSERT INTO posts_polls (post_id, question, options, expires_at) VALUES (?, 'Lequel ?', '[\"A\",\"B\"]', "
            "NOW() + INTERVAL 1 DAY)",
            post);
        const std::pair<const char*, json> writes[] = {
            {"posts_like", {{"liked", true}}},         {"posts_comment_create", {{"content", "bravo"}}},
            {"posts_reaction", {{"kind", "fire"}}},    {"posts_bookmark", {{"bookmarked", true}}},
            {"posts_poll_vote", {{"optionIndex", 0}}},
        };
        std::vector<std::function<test::CallResult()>> calls;
        for (int i = 0; i < kAccounts; ++i) {
            for (const auto& [command, given] : writes) {
                // `command` and `given` are copied along with `i`, as they name the current loop
                // element. `post` and `tokens` are read by reference, which holds because the race
                // ends within the round.
                calls.push_back([&, i, command, given] {
                    json args = given;
                    args["token"] = tokens[i];
                    args["postId"] = post;
                    return test::call(*clients[i % 2], command, args);
                });
            }
        }
        // The deletion must be queued last: its answer is read with `results.back()`, and the loop
        // over the writes stops one short of the end.
        calls.push_back([&] {
            return test::call(*clients[0], "posts_delete", {{"token", author_token}, {"postId", post}});
        });
        const auto results = test::race(calls);
        ASSERT_TRUE(results.back().ok) << results.back().error();
        // How many writes get through depends on timing and is not asserted, only that a refused
        // one gives this sentence and no other, such as a lock error.
        for (std::size_t i = 0; i + 1 < results.size(); ++i) {
            if (!results[i].ok) {
                EXPECT_EQ(results[i].error(), "Post introuvable");
            }
        }
        const auto id = std::to_string(post);
        // A write served before the deletion must have lost its row with the post, and one that
        // came after must not have added any. The poll inserted by hand has to disappear as well.
        EXPECT_EQ(count("SELECT COUNT(*) FROM posts WHERE id = " + id), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM post_likes WHERE post_id = " + id), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM post_comments WHERE post_id = " + id), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM post_reactions WHERE post_id = " + id), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM post_bookmarks WHERE post_id = " + id), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM posts_poll_votes WHERE post_id = " + id), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM posts_polls WHERE post_id = " + id), 0);
    }
}

// The author edits his post again and again while 100 accounts like and
// answer it through two clients of sixteen workers: the edits take their
// turns on the post's row among the counters' writes, and every one of them
// is served, the last one's text kept.
TEST_F(PostInteractionsTest, TheAuthorsEditsOfHisBusyPostAreAllServed) {
    constexpr int kAccounts = 100;
    constexpr int kEdits = 12;
    const auto author = user("author");
    const auto post = seed_post(author, "texte");
    std::vector<std::unique_ptr<Backend>> clients;
    for (int i = 0; i < 2; ++i) clients.push_back(test::client_of(database(), 16));
    const auto author_token = test::sign_in(*clients[0], author, "author");
    const auto tokens = fans(clients, kAccounts);
    std::vector<std::function<test::CallResult()>> calls;
    // Two calls for each of the 100 accounts, plus the editing closure, make 201 running together.
    for (int i = 0; i < kAccounts; ++i) {
        calls.push_back([&, i] {
            return test::call(*clients[i % 2], "posts_like", {{"token", tokens[i]}, {"postId", post}, {"liked", true}});
        });
        calls.push_back([&, i] {
            return test::call(*clients[i % 2], "posts_comment_create",
                              {{"token", tokens[i]}, {"postId", post}, {"content", "bravo"}});
        });
    }
    // Written by the one editing closure and read only after the race has returned, so it needs no
    // lock.
    std::vector<test::CallResult> edits;
    calls.push_back([&] {
        // The edits are sent one after another from a single thread. That fixes their order, so
        // the text left at the end can be known: "version 11".
        for (int k = 0; k < kEdits; ++k) {
            edits.push_back(
                test::call(*clients[0], "posts_update",
                           {{"token", author_token}, {"postId", post}, {"content", "version " + std::to_string(k)}}));
        }
        // An empty result to satisfy the signature. The real answers are in `edits`, and the check
        // below leaves out this last entry.
        return test::CallResult{};
    });
    const auto results = test::race(calls);
    for (std::size_t i = 0; i + 1 < results.size(); ++i) EXPECT_TRUE(results[i].ok) << results[i].error();
    ASSERT_EQ(edits.size(), static_cast<std::size_t>(kEdits));
    for (const auto& edit : edits) EXPECT_TRUE(edit.ok) << edit.error();
    EXPECT_EQ(database().connect()->query_one("SELECT content FROM posts WHERE id = ?", post)->str(0),
              "version " + std::to_string(kEdits - 1));
    // Both counts must come to exactly 100, which would fail if an edit wrote back a count it had
    // read earlier.
    EXPECT_EQ(count("SELECT likes FROM posts WHERE id = " + std::to_string(post)), kAccounts);
    EXPECT_EQ(count("SELECT comments FROM posts WHERE id = " + std::to_string(post)), kAccounts);
}

// One account writes from eighteen threads through two clients just
// started (their first calls set up what they write) while another client
// brings the schema up and a friend nudges him: likes and comments beside
// his posts, messages, profile, bookmarks, reactions and presence. No call
// waits for another of his own (the lock wait is 5 s), none is refused, and
// the staff's deletion sent once every thread has begun is served as fast
// and ends his writes with the session sentence.
TEST_F(PostInteractionsTest, AnAccountsMixedWritesBesideItsLikesNeverWaitForEachOther) {
    constexpr int kThreads = 18;
    constexpr int kCallsEach = 3;
    const auto me = user("moi");
    const auto friend_id = user("ami");
    const auto staff = user("moderateur");
    // The role is set directly in the table, before the moderator signs in and before his deletion
    // call needs it.
    exec("UPDATE users SET staff_role = 'admin' WHERE id = ?", staff);
    befriend(me, friend_id);
    std::vector<std::int64_t> posts;
    for (int i = 0; i < 4; ++i) posts.push_back(seed_post(friend_id, "texte " + std::to_string(i)));
    std::vector<std::unique_ptr<Backend>> clients;
    for (int i = 0; i < 2; ++i) clients.push_back(test::client_of(database(), 16));
    // The same account signs in twice, once through each client, so the threads compete as one
    // user with two sessions.
    const std::string tokens[] = {test::sign_in(*clients[0], me, "moi"), test::sign_in(*clients[1], me, "moi")};
    const auto friend_token = test::sign_in(*clients[1], friend_id, "ami");
    const auto staff_token = test::sign_in(*clients[0], staff, "moderateur");
    // This client takes no user calls. It exists to run the schema upkeep while the others write.
    auto starting = test::client_of(database(), 4);

    // Each client's first post opens its search's set-up; his other posts
    // would only take turns on his feed's row, which the start's schema
    // change then waits for too.
    const std::pair<std::string, json> first_post = {"posts_create", {{"content", "post"}, {"scope", "world"}}};
    std::vector<std::pair<std::string, json>> writes = {
        {"dm_send", {{"recipientId", friend_id}, {"content", "message"}}},
        {"presence_heartbeat", json::object()},
        {"presence_set", {{"status", "busy"}}},
        {"profile_save", {{"data", {{"nickname", "Moi"}, {"bio", "salut"}}}}},
        {"posts_bookmark", {{"postId", posts[0]}, {"bookmarked", true}}},
        {"posts_reaction", {{"postId", posts[1]}, {"kind", "love"}}},
    };
    // Six entries above and two for each of the four posts give a table of 14 writes.
    for (const auto post : posts) {
        writes.push_back({"posts_like", {{"postId", post}, {"liked", true}}});
        writes.push_back({"posts_comment_create", {{"postId", post}, {"content", "bravo"}}});
    }
    // Before scaling, this is half of the 5 s lock wait, so a call that sat through a full lock
    // timeout cannot pass as merely slow.
    const auto budget = test::scaled(std::chrono::milliseconds(2500));
    struct Answer {
        std::string command;
        std::chrono::steady_clock::duration took;
        test::CallResult result;
    };
    // Braced members are evaluated from left to right, and the call has returned before the clock
    // is read again, so `took` covers the call and nothing after it.
    const auto timed = [](Backend& client, const std::string& command, const json& args) {
        const auto start = std::chrono::steady_clock::now();
        auto result = test::call(client, command, args);
        return Answer{command, std::chrono::steady_clock::now() - start, std::move(result)};
    };
    // One list per thread, with the outer vector sized in advance: no two threads append to the
    // same list, and the outer storage never moves during the race.
    std::vector<std::vector<Answer>> answers(kThreads);
    std::latch begun(kThreads);
    std::vector<std::function<test::CallResult()>> calls;
    for (int i = 0; i < kThreads; ++i) {
        calls.push_back([&, i] {
            for (int k = 0; k < kCallsEach; ++k) {
                // Threads 0 and 1 open with a new post, one through each client. The others step
                // through the table: thread 5 takes entry 5 (a reaction), then (5 + 18) % 14 = 9
                // (a comment on the second post), then (5 + 36) % 14 = 13 (a comment on the
                // fourth). `auto` copies the entry, so adding the token leaves the shared table
                // unchanged.
                auto [command, args] = i < 2 && k == 0 ? first_post : writes[(i + k * kThreads) % writes.size()];
                args["token"] = tokens[i % 2];
                answers[i].push_back(timed(*clients[i % 2], command, args));
                // Counted down after the first call has been answered, not when it is sent, so the
                // latch opens once all 18 threads have completed one write.
                if (k == 0) begun.count_down();
            }
            return test::CallResult{};
        });
    }
    Answer nudge, deletion;
    calls.push_back([&] {
        nudge = timed(*clients[1], "nudge_send", {{"token", friend_token}, {"recipientId", me}});
        return test::CallResult{};
    });
    calls.push_back([&] {
        // This wait ends only if the 18 writers run beside it, so the closures must not be run one
        // after another. Waiting puts the deletion amid the second and third writes, after the
        // clients' set-up.
        begun.wait();
        deletion = timed(*clients[0], "admin_delete_user", {{"token", staff_token}, {"targetUserId", me}});
        return test::CallResult{};
    });
    std::string start_failure;
    calls.push_back([&] {
        auto ctx = test::routine_ctx(*starting);
        // The exception is turned into text here, so that it stays within the closure and can be
        // checked after the race.
        try {
            starting->runtime.upkeep.schema(ctx);
        } catch (const std::exception& e) {
            start_failure = e.what();
        }
        return test::CallResult{};
    });
    // The returned results are placeholders. What matters was stored in `answers`, `nudge`,
    // `deletion` and `start_failure`.
    test::race(calls);

    EXPECT_EQ(start_failure, "");

    for (const auto* answer : {&nudge, &deletion}) {
        EXPECT_TRUE(answer->result.ok) << answer->command << ": " << answer->result.error();
        EXPECT_LT(answer->took, budget) << answer->command;
    }
    for (const auto& thread : answers) {
        for (const auto& answer : thread) {
            SCOPED_TRACE(answer.command);
            // The time limit applies to refused calls too: a write cut off by the deletion has to
            // be told so quickly.
            EXPECT_LT(answer.took, budget);
            // Only the lost session is an acceptable refusal, as the account may be deleted
            // between two of its writes. A lock timeout or a deadlock would bring another sentence
            // and fail here.
            if (!answer.result.ok) {
                EXPECT_EQ(answer.result.error(), "Session expirée, reconnecte-toi");
            }
        }
    }
}

TEST_F(PostInteractionsTest, Reactions) {
    const auto author = user("author");
    const auto fans = std::array{user("a"), user("b"), user("c")};
    const auto post = seed_post(author, "texte");
    const auto react = [&](std::int32_t who, json kind) {
        json args = with_token(who, {{"postId", post}});
        // A null kind leaves the argument out of the call altogether, which asks for the account's
        // reactions on the post to be cleared.
        if (!kind.is_null()) args["kind"] = kind;
        return ok("posts_reaction", args);
    };
    auto both = twice("posts_reaction", with_token(fans[0], {{"postId", post}, {"kind", " LOVE "}}),
                      with_token(fans[0], {{"postId", post}, {"kind", "love"}}));
    EXPECT_TRUE(both[0].ok && both[1].ok);
    // Both spellings name one kind, and sending a kind again takes it back. Two calls may
    // therefore add and then remove, leaving no row, but they must never leave two.
    EXPECT_LE(count("SELECT COUNT(*) FROM post_reactions"), 1);
    // The race can end with or without a row, so the table is emptied to give the next steps a
    // known start.
    sql("DELETE FROM post_reactions");
    react(fans[0], "love");
    // A second kind is added beside the first instead of replacing it, so one account counts once
    // under each.
    auto summary = react(fans[0], "like");
    EXPECT_EQ(summary, (json{{"post_id", post},
                             {"my_reaction", "like"},
                             {"my_reactions", {"like", "love"}},
                             {"reactions_summary", {{"like", 1}, {"love", 1}}}}));
    // Sending "love" again removes that kind alone and leaves "like". The call after it, without a
    // kind, removes what remains.
    EXPECT_EQ(react(fans[0], "love")["my_reactions"], json::array({"like"}));
    EXPECT_EQ(react(fans[0], nullptr)["reactions_summary"], json::object());
    EXPECT_EQ(err("posts_reaction", with_token(fans[0], {{"postId", post}, {"kind", "meh"}})),
              "Réaction invalide (autorisées : like, love, laugh, wow, sad, angry, approve, reject, cold, fire)");

    // Three other people reacting end the author's quarantine; his own
    // reactions do not count.
    exec("UPDATE users SET quarantine_until = NOW() + INTERVAL 1 DAY, quarantine_lifted_at = NULL WHERE id = ?",
         author);
    // After these three calls the post has three reacting accounts but only two besides the
    // author, so the quarantine still holds. The third outsider lifts it, and his different kind
    // shows that the kind does not matter.
    react(author, "fire");
    react(fans[0], "fire");
    react(fans[1], "fire");
    EXPECT_TRUE(is_null("SELECT quarantine_lifted_at FROM users WHERE id = " + std::to_string(author)));
    react(fans[2], "wow");
    EXPECT_FALSE(is_null("SELECT quarantine_lifted_at FROM users WHERE id = " + std::to_string(author)));

    const auto reactors = ok("posts_reaction_users", with_token(fans[0], {{"postId", post}, {"kind", "fire"}}));
    // The author, a and b chose "fire", while c's "wow" is filtered out by the requested kind.
    ASSERT_EQ(reactors.size(), 3u);
    const json mine = {{"user_id", fans[0]}, {"username", "a"}, {"avatar_url", nullptr}, {"kind", "fire"}};
    // Searched for anywhere in the list, so the test does not depend on the order of the reactors.
    EXPECT_NE(std::find(reactors.begin(), reactors.end(), mine), reactors.end());
    // Nobody follows the author here, so the post is now hidden from a, and the list comes back
    // empty instead of as an error.
    exec("UPDATE posts SET visibility = 'followers' WHERE id = ?", post);
    EXPECT_EQ(ok("posts_reaction_users", with_token(fans[0], {{"postId", post}})), json::array());
    // He still holds "fire", so this call takes it back, which is allowed on a hidden post. The
    // same call again would add a reaction, and that is refused.
    EXPECT_EQ(react(fans[0], "fire")["my_reactions"], json::array());
    EXPECT_EQ(err("posts_reaction", with_token(fans[0], {{"postId", post}, {"kind", "fire"}})), "Post introuvable");
}

TEST_F(PostInteractionsTest, PollVotes) {
    const auto author = user("author");
    const auto voter = user("voter");
    reset_rate(author);
    const auto post = ok("posts_create", with_token(author, {{"content", "Choix"},
                                                             {"scope", "world"},
                                                             {"mediaType", "poll"},
                                                             {"pollQuestion", "Lequel ?"},
                                                             {"pollOptions", {"A", "B"}}}))["id"];
    const json vote = with_token(voter, {{"postId", post}, {"optionIndex", 1}});
    auto both = twice("posts_poll_vote", vote, vote);
    // Two booleans that differ mean exactly one vote was accepted. Which one is left open, so the
    // lines below pick the loser and the winner by their `ok`.
    EXPECT_NE(both[0].ok, both[1].ok);
    EXPECT_EQ((both[0].ok ? both[1] : both[0]).error(), "Tu as déjà voté sur ce sondage");
    const auto poll = (both[0].ok ? both[0] : both[1]).value;
    EXPECT_EQ(poll["options"],
              (json{{{"id", 0}, {"label", "A"}, {"votes", 0}}, {{"id", 1}, {"label", "B"}, {"votes", 1}}}));
    EXPECT_EQ(poll["total_votes"], 1);
    EXPECT_EQ(poll["user_choice"], 1);
    EXPECT_EQ(poll["question"], "Lequel ?");
    const auto seen = ok("posts_by_author", with_token(voter, {{"targetUserId", author}}));
    // The poll shown in the author's list has to equal the answer to the vote, the voter's own
    // choice included.
    EXPECT_EQ(seen[0]["poll"], poll);
    // With two options the valid indexes are 0 and 1. Index 2 is refused against this poll's
    // options, while -1 is refused as malformed, with a sentence of its own.
    EXPECT_EQ(err("posts_poll_vote", with_token(author, {{"postId", post}, {"optionIndex", 2}})),
              "option_index hors plage");
    EXPECT_EQ(err("posts_poll_vote", with_token(author, {{"postId", post}, {"optionIndex", -1}})),
              "option_index invalide");
    // The author has not voted yet, so the refusal that follows can only come from the expiry.
    exec("UPDATE posts_polls SET expires_at = NOW() - INTERVAL 1 SECOND");
    EXPECT_EQ(err("posts_poll_vote", with_token(author, {{"postId", post}, {"optionIndex", 0}})), "Sondage terminé");
    const auto plain = seed_post(author, "sans sondage");
    EXPECT_EQ(err("posts_poll_vote", with_token(author, {{"postId", plain}, {"optionIndex", 0}})),
              "Sondage introuvable pour ce post");
}

TEST_F(PostInteractionsTest, Comments) {
    const auto author = user("author");
    const auto reader = user("reader");
    exec("UPDATE users SET nickname = '  Lecteur ' WHERE id = ?", reader);
    const auto post = seed_post(author, "texte");
    // Uses `call`, not `ok`, because the same helper serves accepted and refused comments. `extra`
    // is merged over the token and the post's id.
    const auto comment = [&](std::int32_t who, json extra) {
        json args = with_token(who, {{"postId", post}});
        args.update(extra);
        return call("posts_comment_create", args);
    };
    auto first = comment(reader, {{"content", "  Premier <b>!</b> "}});
    ASSERT_TRUE(first.ok) << first.error();
    EXPECT_EQ(first.value["comments_count"], 1);
    const auto c1 = first.value["comment"];
    // The nickname is trimmed and shown in place of the account name "reader". The content is
    // trimmed as well, but its markup is returned untouched.
    EXPECT_EQ(c1["username"], "Lecteur");
    EXPECT_EQ(c1["content"], "Premier <b>!</b>");
    EXPECT_EQ(c1["reactions_summary"], json::object());
    // Empty text is accepted when a medium comes with it. The same kind of blank text without one
    // is refused below.
    const auto reply = comment(author, {{"content", ""},
                                        {"mediaUrl", " https://m.test/a.png "},
                                        {"mediaType", " Video "},
                                        {"parentCommentId", c1["id"]}});
    ASSERT_TRUE(reply.ok) << reply.error();
    EXPECT_EQ(reply.value["comment"]["media_type"], "video");
    EXPECT_EQ(comment(reader, {{"content", "  "}}).error(), "Le commentaire ne peut pas être vide");
    EXPECT_EQ(comment(reader, {{"content", std::string(1001, 'a')}}).error(), "Le commentaire dépasse 1000 caractères");
    // A parent id of 0 is looked up and refused, not read as "no parent". A top-level comment
    // leaves the argument out.
    EXPECT_EQ(comment(reader, {{"content", "x"}, {"parentCommentId", 0}}).error(), "Commentaire parent introuvable");
    EXPECT_EQ(comment(reader, {{"content", "x"}, {"mediaUrl", "data:text/html,x"}}).error(),
              "media_url invalide (http ou https)");

    auto list = ok("posts_comments_list", {{"postId", post}});
    ASSERT_EQ(list.size(), 2u);
    // The reply comes after the first comment and points to it by id.
    EXPECT_EQ(list[1]["parent_comment_id"], c1["id"]);
    // A negative limit gives an empty list, not an error and not the whole list.
    EXPECT_EQ(ok("posts_comments_list", {{"postId", post}, {"limit", -3}}), json::array());

    const json edit = with_token(reader, {{"commentId", c1["id"]}, {"content", " modifié "}});
    EXPECT_EQ(ok("posts_comment_update", edit)["content"], "modifié");
    // Owning the post gives no right over a reader's comment: its author can neither edit it here
    // nor delete it further down.
    EXPECT_EQ(err("posts_comment_update", with_token(author, {{"commentId", c1["id"]}, {"content", "x"}})),
              "Commentaire introuvable ou non autorisé");
    // The limit of five mentions applies to edits too, so it cannot be passed by commenting first
    // and adding names later.
    EXPECT_EQ(
        err("posts_comment_update", with_token(reader, {{"commentId", c1["id"]}, {"content", "@a @b @c @d @e @f"}})),
        "Trop de @mentions (6/5 max par post).");

    EXPECT_EQ(err("posts_comment_delete", with_token(author, {{"commentId", c1["id"]}})),
              "Non autorisé (auteur uniquement)");
    const json remove = with_token(reader, {{"commentId", c1["id"]}});
    auto both = twice("posts_comment_delete", remove, remove);
    // Two comments existed, and deleting one of them twice at once must take the count from 2 to
    // 1, not to 0.
    EXPECT_EQ(count("SELECT comments FROM posts WHERE id = " + std::to_string(post)), 1);
    // The slower call may be refused or served. If it is served, it must give the same answer as
    // the other, with the count moved once.
    for (const auto& r : both)
        if (r.ok) {
            EXPECT_EQ(r.value, (json{{"comment_id", c1["id"]}, {"post_id", post}, {"comments_count", 1}}));
        }
    // The reply outlives the comment it answered and is still listed.
    EXPECT_EQ(ok("posts_comments_list", {{"postId", post}}).size(), 1u);
    exec("UPDATE posts SET visibility = 'friends' WHERE id = ?", post);
    EXPECT_EQ(comment(reader, {{"content", "x"}}).error(), "Post introuvable");
    // The list is asked for without a token, so a post limited to friends shows no comments,
    // whereas writing one is refused outright.
    EXPECT_EQ(ok("posts_comments_list", {{"postId", post}}), json::array());
}

}  // namespace
}  // namespace qzn

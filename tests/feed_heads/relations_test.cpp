// The relations' flags the kept heads set: a follow or a friendship of an
// account that never posted, raised by its first post, by their fill and by
// the drain of the accounts of many relations.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>

#include "feeds_support.hpp"
#include "core/schema_changes.hpp"
#include "feed_heads/module.hpp"
#include "support/lock_waits.hpp"

namespace qzn {
namespace {

using test::computed_page;
using test::FeedsTest;
using test::holds;

// The relations read with a page: the follows and the friendships whose
// other account may show a post.
std::string shown_relations_of(std::int32_t reader) {
    return fmt::format(
        "SELECT (SELECT COUNT(*) FROM user_follows WHERE follower_id = {0} AND followee_shows = 1) + (SELECT COUNT(*) "
        "FROM friendships WHERE user_a = {0} AND status = 'accepted' AND user_b_shows = 1) + (SELECT COUNT(*) FROM "
        "friendships WHERE user_b = {0} AND status = 'accepted' AND user_a_shows = 1)",
        reader);
}

// A follow or a friendship of an account that never posted is not read with
// the page. Each way such an account comes to show a post raises its
// relations, whoever writes it, so the page still equals the one its rows
// define.
TEST_F(FeedsTest, RelationsOfSilentAccountsAreReadOnceTheyPost) {
    const auto me = user("me");
    const auto pal = user("pal");
    befriend(me, pal);
    seed_post(pal, "ami");
    std::vector<std::int32_t> quiet;
    for (int i = 0; i < 8; ++i) quiet.push_back(user("muet" + std::to_string(i)));
    for (const auto q : quiet) follow(me, q);
    // Friends on either side of their rows, and a request not answered yet.
    const auto friend_a = user("amia");
    const auto friend_b = user("amib");
    const auto asking = user("demande");
    befriend(me, friend_a);
    befriend(friend_b, me);
    befriend(asking, me, "pending");
    const auto shown = [&] { return count(shown_relations_of(me)); };
    EXPECT_EQ(shown(), 1);
    std::int64_t second = 3000;
    const auto plain_post = [&](std::int32_t author, const char* audience, const char* channel) {
        return static_cast<std::int64_t>(
            conn->exec("INSERT INTO posts (user_id, username, content, visibility, channel_id, created_at) SELECT id, "
                       "username, 'brut', ?, ?, NOW() - INTERVAL ? SECOND FROM users WHERE id = ?",
                       audience, channel == nullptr ? db::Value{nullptr} : db::Value{std::string(channel)}, --second,
                       author)
                .last_insert_id);
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        std::int64_t shown;  // the follows read with the page afterwards
    };
    const Case cases[] = {
        {"a public post by plain SQL", [&] { plain_post(quiet[0], "public", nullptr); }, 2},
        {"a post for followers through the client",
         [&] {
             reset_rate(quiet[1]);
             ok("posts_create",
                with_token(quiet[1], {{"content", "suivi"}, {"scope", "world"}, {"visibility", "followers"}}));
         },
         3},
        // Read with the page (his heads hold it), shown to friends only.
        {"a post for friends", [&] { plain_post(quiet[2], "friends", nullptr); }, 4},
        {"a channel message", [&] { plain_post(quiet[3], "public", "7"); }, 4},
        {"a channel message moved out of its channel",
         [&] { exec("UPDATE posts SET channel_id = NULL WHERE user_id = ?", quiet[3]); }, 5},
        {"a friend's post for friends, his row's second account", [&] { plain_post(friend_a, "friends", nullptr); }, 6},
        {"a friend's first post through the client, his row's first account",
         [&] {
             reset_rate(friend_b);
             ok("posts_create", with_token(friend_b, {{"content", "coucou"}, {"scope", "world"}}));
         },
         7},
        {"a request accepted after its sender posted",
         [&] {
             plain_post(asking, "friends", nullptr);
             EXPECT_EQ(shown(), 7);
             exec("UPDATE friendships SET status = 'accepted' WHERE user_a = ? AND user_b = ?", asking, me);
         },
         8},
        {"a follow made after the post",
         [&] {
             const auto late = user("tardif");
             plain_post(late, "public", nullptr);
             follow(me, late);
         },
         9},
        // Read whatever the new account shows.
        {"a follow moved to another followee",
         [&] { exec("UPDATE user_follows SET followee_id = ? WHERE followee_id = ?", user("nouveau"), quiet[4]); }, 10},
        {"a friendship moved to another account",
         [&] {
             const auto silent = user("ami_muet");
             befriend(me, silent);
             EXPECT_EQ(shown(), 10);
             exec("UPDATE friendships SET user_b = ? WHERE user_b = ?", user("ami_neuf"), silent);
         },
         11},
        {"every post deleted, followed again, then a post",
         [&] {
             const auto post = plain_post(quiet[6], "public", nullptr);
             reset_rate(quiet[6]);
             ok("posts_delete", with_token(quiet[6], {{"postId", post}}));
             exec("DELETE FROM user_follows WHERE followee_id = ?", quiet[6]);
             follow(me, quiet[6]);
             EXPECT_EQ(count(fmt::format("SELECT followee_shows FROM user_follows WHERE followee_id = {}", quiet[6])),
                       0);
             plain_post(quiet[6], "followers", nullptr);
         },
         12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(shown(), c.shown);
        for (const std::int64_t limit : {20, 2}) {
            EXPECT_EQ(ids(ok("posts_feed_following", with_token(me, {{"limit", limit}}))),
                      computed_page(*conn, me, false, {}, limit));
            EXPECT_EQ(ids(ok("posts_feed_for_you", with_token(me, {{"limit", limit}}))),
                      computed_page(*conn, me, true, {}, limit));
        }
    }
}

// A relation and the other account's first post, each held open by its
// writer while the other comes: the later one waits on the account's heads
// row and then reads what the first wrote, so the relation is read with the
// page.
TEST_F(FeedsTest, ARelationAndTheFirstPostWrittenTogetherMeet) {
    const auto me = user("me");
    const auto post_sql =
        "INSERT INTO posts (user_id, username, content, visibility, created_at) SELECT id, username, 'premier', "
        "'public', NOW() FROM users WHERE id = ?";
    const auto follow_sql = "INSERT INTO user_follows (follower_id, followee_id) VALUES (?, ?)";
    const auto friendship_sql =
        "INSERT INTO friendships (user_a, user_b, status, initiator) VALUES (?, ?, 'accepted', ?)";
    struct Case {
        const char* name;
        bool friendship;
        bool relation_first;
    };
    const Case cases[] = {{"the follow held, the post waits", false, true},
                          {"the post held, the follow waits", false, false},
                          {"the friendship held, the post waits", true, true},
                          {"the post held, the friendship waits", true, false}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto other_account = user("premier" + std::to_string(++round));
        const auto relate = [&](db::Connection& writer) {
            if (c.friendship) {
                writer.exec(friendship_sql, other_account, me, other_account);
            } else {
                writer.exec(follow_sql, me, other_account);
            }
        };
        const auto shown_before = count(shown_relations_of(me));
        auto holder = database().connect();
        holder->exec_text("BEGIN");
        if (c.relation_first) {
            relate(*holder);
        } else {
            holder->exec(post_sql, other_account);
        }
        auto other = std::async(std::launch::async, [&] {
            auto writer = database().connect();
            if (c.relation_first) {
                writer->exec(post_sql, other_account);
            } else {
                relate(*writer);
            }
        });
        ASSERT_TRUE(test::wait_for_lock_waits(*holder, "INSERT INTO", 1));
        holder->exec_text("COMMIT");
        other.get();
        EXPECT_EQ(count(shown_relations_of(me)), shown_before + 1);
        EXPECT_EQ(ids(ok("posts_feed_following", with_token(me, {{"limit", 20}}))),
                  computed_page(*conn, me, false, {}, 20));
    }
}

// The relations written before their flags were kept (all read) and flags
// a missed first post left low: the relations' fill sets each from the
// heads, slice by slice, the follows then the friendships, and the loop's
// work condition ends with it.
TEST_F(FeedsTest, TheRelationsFillSetsTheFlagsFromTheHeads) {
    const auto me = user("me");
    const auto poster = user("auteur");
    const auto pal = user("pal");
    seed_post(poster, "vu");
    seed_post(pal, "ami");
    exec(
        "INSERT INTO users (username, email, password) SELECT CONCAT('fmuet', seq), CONCAT('fmuet', seq, "
        "'@test.invalid'), 'x' FROM seq_1_to_2500");
    exec("INSERT INTO user_follows (follower_id, followee_id) SELECT ?, id FROM users WHERE username LIKE 'fmuet%'",
         me);
    exec(
        "INSERT INTO friendships (user_a, user_b, status, initiator) SELECT id, ?, 'accepted', id FROM users WHERE "
        "username LIKE 'fmuet%'",
        me);
    follow(me, poster);
    befriend(pal, me);
    exec("UPDATE user_follows SET followee_shows = IF(followee_id = ?, 0, 1)", poster);
    exec("UPDATE friendships SET user_a_shows = IF(user_a = ?, 0, 1), user_b_shows = 1", pal);
    exec(
        "UPDATE feed_relations_fill SET stage = 0, last_follower = -2147483648, last_followee = -2147483648, "
        "last_friendship = 0");
    EXPECT_EQ(ids(ok("posts_feed_following", with_token(me, {{"limit", 20}}))), std::vector<std::int64_t>{});
    auto ctx = test::routine_ctx(*backend_);
    for (int pass = 0; pass < 10 && count("SELECT " + std::string(kFeedRelationsFillWork)) != 0; ++pass)
        fill_feed_relations(ctx);
    EXPECT_EQ(count("SELECT " + std::string(kFeedRelationsFillWork)), 0);
    EXPECT_EQ(count(shown_relations_of(me)), 2);
    const auto has = [](const char* row) {
        return fmt::format("(COALESCE({0}.public_at, {0}.friends_at, {0}.followers_at) IS NOT NULL)", row);
    };
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM user_follows uf LEFT JOIN feed_author_heads h ON h.user_id = "
                                "uf.followee_id WHERE uf.followee_shows <> {}",
                                has("h"))),
              0);
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM friendships f LEFT JOIN feed_author_heads ha ON ha.user_id = "
                                "f.user_a LEFT JOIN feed_author_heads hb ON hb.user_id = f.user_b WHERE f.user_a_shows "
                                "<> {} OR f.user_b_shows <> {}",
                                has("ha"), has("hb"))),
              0);
    EXPECT_EQ(ids(ok("posts_feed_following", with_token(me, {{"limit", 20}}))),
              computed_page(*conn, me, false, {}, 20));
}

// An account with more relations on a side than a writer's statement sets
// has them raised off his first post's call: the post is stored and
// answered at once with every flag still down, the author queued, and the
// loop raises his follows, then his friendships on either side of their
// rows, a batch at a time. The pages of a follower and of a friend on each
// side (the last relation of each stage) equal those their rows define
// before, during and after, when the drain stops and goes on, when the post
// goes and comes back meanwhile, and when so many authors are queued that
// the pages read them from the viewer's side. An account with few
// relations has them set in the call.
TEST_F(FeedsTest, AFirstPostOfAnAccountWithManyRelationsRaisesThemOffTheCall) {
    exec(
        "INSERT INTO users (username, email, password) SELECT CONCAT('foule', seq), CONCAT('foule', seq, "
        "'@test.invalid'), 'x' FROM seq_1_to_3000");
    const auto pal = user("pal");
    seed_post(pal, "avant");
    auto ctx = test::routine_ctx(*backend_);
    constexpr std::int64_t kBatch = 250;
    struct Case {
        const char* name;
        int crowd;  // the crowd's follows and, from the first 700, friendships on each side
        bool queued;
        // Runs the drain once the first post is written.
        std::function<void(std::int32_t author, const std::function<void()>& check)> drain;
    };
    const auto step = [&](const std::function<void()>& check, int most) {
        int batches = 0;
        while (batches < most && raise_feed_relations_batch(ctx, kBatch)) {
            ++batches;
            check();
        }
        return batches;
    };
    using Place = std::pair<std::int64_t, std::int64_t>;
    const Place kStart{0, -2147483648};
    const Place kNotQueued{-1, -1};
    // The author's stage and cursor in the queue ({-1, -1} when not queued).
    const auto queued = [&](std::int32_t author) {
        const auto row = conn->query_one("SELECT stage, after_id FROM feed_relations_raise WHERE user_id = ?", author);
        return row ? Place{row->i64(0), row->i64(1)} : kNotQueued;
    };
    // The loop's work as a fresh database holds it: the relations' fill first.
    for (int pass = 0; pass < 10 && count("SELECT " + std::string(kFeedRelationsFillWork)) != 0; ++pass)
        fill_feed_relations(ctx);
    const Case cases[] = {
        {"drained batch by batch", 3000, true,
         [&](std::int32_t, const std::function<void()>& check) {
             // 13 batches of the 3,001 follows, 3 of each side's 701
             // friendships.
             EXPECT_EQ(step(check, 100), 13 + 3 + 3);
         }},
        {"stopped halfway, then gone on by the loop", 3000, true,
         [&](std::int32_t author, const std::function<void()>& check) {
             EXPECT_EQ(step(check, 5), 5);
             EXPECT_EQ(queued(author),
                       std::pair(std::int64_t{0}, count("SELECT MAX(id) FROM (SELECT id FROM users WHERE username "
                                                        "LIKE 'foule%' ORDER BY id LIMIT 1250) f")));
             EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM user_follows WHERE followee_id = {} AND "
                                         "followee_shows = 1",
                                         author)),
                       1250);
             for (int pass = 0; pass < 10 && count("SELECT " + std::string(kFeedRelationsFillWork)) != 0; ++pass) {
                 fill_feed_relations(ctx);
                 check();
             }
         }},
        {"the post deleted and written again meanwhile", 3000, true,
         [&](std::int32_t author, const std::function<void()>& check) {
             EXPECT_EQ(step(check, 13), 13);
             EXPECT_EQ(queued(author).first, 1);
             const auto post = count(fmt::format("SELECT MAX(id) FROM posts WHERE user_id = {}", author));
             reset_rate(author);
             ok("posts_delete", with_token(author, {{"postId", post}}));
             // What the relations' fill sets for an account without a post.
             exec("UPDATE user_follows SET followee_shows = 0 WHERE followee_id = ?", author);
             check();
             reset_rate(author);
             ok("posts_create", with_token(author, {{"content", "encore"}, {"scope", "world"}}));
             EXPECT_EQ(queued(author), kStart);
             check();
             EXPECT_EQ(step(check, 100), 13 + 3 + 3);
         }},
        {"with more authors queued than read by name", 3000, true,
         [&](std::int32_t, const std::function<void()>& check) {
             exec(
                 "INSERT INTO feed_relations_raise (user_id) SELECT id FROM users WHERE username LIKE 'foule%' ORDER "
                 "BY id LIMIT 70");
             check();
             EXPECT_EQ(step(check, 300), 70 * 3 + 13 + 3 + 3);
         }},
        {"few relations, set in the call", 40, false,
         [&](std::int32_t, const std::function<void()>&) { EXPECT_FALSE(raise_feed_relations_batch(ctx, kBatch)); }},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = std::to_string(++round);
        // The friend on his row's first side is made before the author, the
        // others after the crowd: each is the last of his stage.
        const auto friend_a = user("amia" + r);
        const auto author = user("star" + r);
        const auto follower = user("fan" + r);
        const auto friend_b = user("amib" + r);
        exec(
            fmt::format("INSERT INTO user_follows (follower_id, followee_id) SELECT id, {} FROM users WHERE username "
                        "LIKE 'foule%' ORDER BY id LIMIT {}",
                        author, c.crowd));
        exec(
            fmt::format("INSERT INTO friendships (user_a, user_b, status, initiator) SELECT {0}, id, 'accepted', {0} "
                        "FROM users WHERE username LIKE 'foule%' ORDER BY id LIMIT {1}",
                        author, std::min(c.crowd, 700)));
        exec(
            fmt::format("INSERT INTO friendships (user_a, user_b, status, initiator) SELECT id, {0}, 'accepted', id "
                        "FROM users WHERE username LIKE 'foule%' ORDER BY id LIMIT {1}",
                        author, std::min(c.crowd, 700)));
        follow(follower, author);
        befriend(author, friend_b);
        befriend(friend_a, author);
        for (const auto viewer : {follower, friend_a, friend_b}) follow(viewer, pal);
        const auto raised = [&] {
            return count(fmt::format(
                "SELECT (SELECT COUNT(*) FROM user_follows WHERE followee_id = {0} AND followee_shows = 1) + (SELECT "
                "COUNT(*) FROM friendships WHERE user_a = {0} AND user_a_shows = 1) + (SELECT COUNT(*) FROM "
                "friendships WHERE user_b = {0} AND user_b_shows = 1)",
                author));
        };
        const auto relations = c.crowd + 1 + 2 * (std::min(c.crowd, 700) + 1);
        const auto check = [&] {
            for (const auto viewer : {follower, friend_a, friend_b}) {
                EXPECT_EQ(ids(ok("posts_feed_following", with_token(viewer, {{"limit", 20}}))),
                          computed_page(*conn, viewer, false, {}, 20))
                    << "viewer " << viewer;
                EXPECT_EQ(ids(ok("posts_feed_for_you", with_token(viewer, {{"limit", 20}}))),
                          computed_page(*conn, viewer, true, {}, 20))
                    << "viewer " << viewer;
            }
        };
        check();
        EXPECT_EQ(raised(), 0);
        reset_rate(author);
        const auto post = ok("posts_create", with_token(author, {{"content", "premier"}, {"scope", "world"}}));
        EXPECT_TRUE(holds(ids(ok("posts_feed_following", with_token(follower, {{"limit", 20}}))),
                          post["id"].get<std::int64_t>()));
        EXPECT_EQ(raised(), c.queued ? 0 : relations);
        EXPECT_EQ(queued(author), c.queued ? kStart : kNotQueued);
        check();
        c.drain(author, check);
        EXPECT_EQ(raised(), relations);
        EXPECT_EQ(count("SELECT COUNT(*) FROM feed_relations_raise"), 0);
        EXPECT_EQ(count("SELECT " + std::string(kFeedRelationsFillWork)), 0);
        check();
    }
}

// A database whose first posts' triggers are of their older form (every
// flag set in the writer's statement): the next start makes the newer ones,
// then drops the older, without filling the relations again (the two keep
// the same flags).
TEST_F(FeedsTest, TheFirstPostsTriggersOfTheOlderFormAreReplaced) {
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& row :
             conn->query("SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() AND "
                         "EVENT_OBJECT_TABLE = 'feed_author_heads' ORDER BY TRIGGER_NAME"))
            out.push_back(row.str(0));
        return out;
    };
    // The older forms' names are held by triggers that do nothing, on a
    // table of their own.
    const std::vector<std::string> newer = {"feed_relations_heads_shown", "feed_relations_heads_shown_again"};
    const std::vector<std::string> held = {"feed_relations_heads_made", "feed_relations_heads_raised"};
    const auto retired = [&] {
        return count(
            "SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() AND TRIGGER_NAME IN "
            "('feed_relations_heads_made', 'feed_relations_heads_raised') AND ACTION_STATEMENT = '" +
            std::string(kRetiredTriggerBody) + "'");
    };
    ASSERT_EQ(names(), newer);
    EXPECT_EQ(retired(), 2);
    auto ctx = test::routine_ctx(*backend_);
    for (int pass = 0; pass < 10 && count("SELECT " + std::string(kFeedRelationsFillWork)) != 0; ++pass)
        fill_feed_relations(ctx);
    for (const auto& name : newer) sql("DROP TRIGGER " + name);
    for (const auto& name : held) sql("DROP TRIGGER " + name);
    for (const auto& [name, event] :
         {std::pair{"feed_relations_heads_made", "INSERT"}, std::pair{"feed_relations_heads_raised", "UPDATE"}})
        sql(
            fmt::format("CREATE TRIGGER {} AFTER {} ON feed_author_heads FOR EACH ROW BEGIN IF "
                        "COALESCE(NEW.public_at, NEW.friends_at, NEW.followers_at) IS NOT NULL THEN UPDATE "
                        "user_follows SET followee_shows = 1 WHERE followee_id = NEW.user_id AND followee_shows = 0; "
                        "END IF; END",
                        name, event));
    restart(Settings::from_environment());
    auto started = test::routine_ctx(*backend_);
    ensure_feed_heads(started);
    const auto me = user("me");
    const auto star = user("star");
    follow(me, star);
    seed_post(star, "vu");
    EXPECT_EQ(names(), newer);
    EXPECT_EQ(retired(), 2);
    EXPECT_EQ(count("SELECT " + std::string(kFeedRelationsFillWork)), 0);
    EXPECT_EQ(count(shown_relations_of(me)), 1);
    // An older client's start makes its triggers where their names are
    // missing: here it makes nothing.
    for (const auto& [name, event] :
         {std::pair{"feed_relations_heads_made", "INSERT"}, std::pair{"feed_relations_heads_raised", "UPDATE"}})
        sql(
            fmt::format("CREATE TRIGGER IF NOT EXISTS {} AFTER {} ON feed_author_heads FOR EACH ROW BEGIN IF "
                        "COALESCE(NEW.public_at, NEW.friends_at, NEW.followers_at) IS NOT NULL THEN UPDATE "
                        "user_follows SET followee_shows = 1 WHERE followee_id = NEW.user_id AND followee_shows = 0; "
                        "END IF; END",
                        name, event));
    EXPECT_EQ(retired(), 2);
}
}  // namespace
}  // namespace qzn

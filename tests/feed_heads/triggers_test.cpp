// The kept heads' triggers: rows written around the client reach them, and
// triggers made anew fill the heads again.
#include <gtest/gtest.h>

#include <functional>

#include "feeds_support.hpp"
#include "feed_heads/module.hpp"

namespace qzn {
namespace {

using test::computed_page;
using test::FeedsTest;
using test::holds;

// Rows written around the client (plain SQL, another tool) after its heads
// were filled: the triggers raise what they reach, so each page still
// equals the page its rows define, with no hook of the client called.
TEST_F(FeedsTest, RowsWrittenByPlainSqlReachTheCircleFeeds) {
    // Two circles meet in this page: pal is a friend and star is followed, while member is reached
    // through the shared group alone. The joiner has a post too but stays outside the group until
    // his own case.
    const auto me = user("me");
    const auto pal = user("pal");
    const auto star = user("star");
    const auto member = user("member");
    const auto joiner = user("joiner");
    befriend(me, pal);
    follow(me, star);
    exec("INSERT INTO group_members (group_id, user_id) VALUES ('g', ?), ('g', ?)", me, member);
    for (const auto author : {pal, star, member, joiner}) seed_post(author, "ancien");
    // Counted down before use, so the first call writes a post 2999 seconds old, the next 2998,
    // and later posts come out newer than earlier ones with no equal dates to blur the order. The
    // 9000 given by hand falls behind them all.
    std::int64_t second = 3000;
    // A post of `author` written by plain SQL `ago` seconds ago (no hook).
    const auto plain_post = [&](std::int32_t author, const char* audience, std::int64_t ago) {
        return static_cast<std::int64_t>(
            conn->exec("INSERT INTO posts (user_id, username, content, visibility, created_at) SELECT id, username, "
                       "'brut', ?, NOW() - INTERVAL ? SECOND FROM users WHERE id = ?",
                       audience, ago, author)
                .last_insert_id);
    };
    // Set by the case that makes a friends' post public and read once more after the loop.
    std::int64_t hidden_post = 0;
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // The cases run in order on the same rows and build on each other: the private profile ones
    // need the joiner in the group, and the last of them needs the privacy row made by the one
    // before.
    const Case cases[] = {
        {"a friend's post", [&] { plain_post(pal, "friends", --second); }},
        {"an older post of a followed author", [&] { plain_post(star, "followers", 9000); }},
        {"a fellow member's public post", [&] { plain_post(member, "public", --second); }},
        {"a member joining with his posts",
         [&] { exec("INSERT INTO group_members (group_id, user_id) VALUES ('g', ?)", joiner); }},
        {"a post for friends made public",
         [&] {
             // The member is no friend of the reader, so the post is out of reach when inserted.
             // The update of its visibility is what has to raise it.
             hidden_post = plain_post(member, "friends", --second);
             exec("UPDATE posts SET visibility = 'public' WHERE id = ?", hidden_post);
         }},
        {"a channel message moved out of its channel",
         [&] {
             const auto post = plain_post(member, "public", --second);
             exec("UPDATE posts SET channel_id = 4 WHERE id = ?", post);
             exec("UPDATE posts SET channel_id = NULL WHERE id = ?", post);
         }},
        {"a member posting while banned, then unbanned",
         [&] {
             // The post is inserted under the ban, and lifting it writes to the users table alone,
             // so a trigger on posts could not bring the page up to date.
             exec("UPDATE users SET shadowbanned_at = NOW() WHERE id = ?", member);
             plain_post(member, "public", --second);
             exec("UPDATE users SET shadowbanned_at = NULL WHERE id = ?", member);
         }},
        {"a member posting while private, then opened",
         [&] {
             exec("INSERT INTO user_privacy (user_id, profile_visibility) VALUES (?, 'private')", joiner);
             plain_post(joiner, "public", --second);
             exec("UPDATE user_privacy SET profile_visibility = 'public' WHERE user_id = ?", joiner);
         }},
        {"a member posting while private, then his privacy row deleted",
         [&] {
             // Sets the existing row back to private, then removes it, so the profile opens by a
             // delete and not by an update.
             exec("UPDATE user_privacy SET profile_visibility = 'private' WHERE user_id = ?", joiner);
             plain_post(joiner, "public", --second);
             exec("DELETE FROM user_privacy WHERE user_id = ?", joiner);
         }},
        {"likes written by plain SQL",
         [&] {
             exec("INSERT INTO post_likes (user_id, post_id) SELECT ?, id FROM posts WHERE user_id IN (?, ?)", me,
                  member, pal);
             // The insert gives no post_at, so a null here would mean that the column was not
             // filled for a like written around the client.
             EXPECT_EQ(count("SELECT COUNT(*) FROM post_likes WHERE post_at IS NULL"), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        // The small limit checks where the page is cut, the large one its whole content.
        for (const std::int64_t limit : {20, 3}) {
            EXPECT_EQ(ids(ok("posts_feed_following", with_token(me, {{"limit", limit}}))),
                      computed_page(*conn, me, false, {}, limit));
            EXPECT_EQ(ids(ok("posts_feed_for_you", with_token(me, {{"limit", limit}}))),
                      computed_page(*conn, me, true, {}, limit));
        }
    }
    // Equal pages could both lack the post, so its presence is checked apart, with a limit above
    // the dozen posts written here.
    EXPECT_TRUE(holds(ids(ok("posts_feed_following", with_token(me, {{"limit", 50}}))), hidden_post));
}

// Triggers made on a database whose heads were filled before: the rows
// written around the client meanwhile are read again by a new fill.
TEST_F(FeedsTest, TheHeadsAreFilledAgainWhenTheTriggersAreFirstMade) {
    const auto me = user("me");
    const auto pal = user("pal");
    befriend(me, pal);
    seed_post(pal, "vu");
    // With these two gone, the insert below leaves the heads as they were.
    for (const char* trigger : {"feed_heads_post_added", "feed_heads_post_changed"})
        sql(std::string("DROP TRIGGER ") + trigger);
    exec(
        "INSERT INTO posts (user_id, username, content, created_at) SELECT id, username, 'autour', NOW() FROM users "
        "WHERE id = ?",
        pal);
    // Shows that the page really is stale before the restart; without this the equality after it
    // would prove nothing.
    EXPECT_NE(ids(ok("posts_feed_following", with_token(me, {{"limit", 5}}))), computed_page(*conn, me, false, {}, 5));
    restart(Settings::from_environment());
    EXPECT_EQ(ids(ok("posts_feed_following", with_token(me, {{"limit", 5}}))), computed_page(*conn, me, false, {}, 5));
    // The backslashes make the underscores literal in LIKE. Eight counts the two dropped triggers
    // as made again beside the others.
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() AND "
                    "TRIGGER_NAME LIKE 'feed\\_heads\\_%'"),
              8);
}
}  // namespace
}  // namespace qzn

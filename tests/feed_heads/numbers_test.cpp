// The posts' numbers in their authors' order, kept by the triggers and
// filled for a database written before them.
#include <gtest/gtest.h>

#include "feeds_support.hpp"
#include "core/derived_columns.hpp"
#include "feed_heads/module.hpp"
#include "social/post_records.hpp"

namespace qzn {
namespace {

using test::computed_page;
using test::FeedsTest;

// Each author's posts bear numbers in their order while every post is
// written as his newest; one written back in time or moved ends them, and a
// like copies its post's author and number.
TEST_F(FeedsTest, PostsAreNumberedInTheirAuthorsOrder) {
    const auto writer = user("writer");
    const auto late = user("late");
    const auto mover = user("mover");
    const auto liker = user("liker");
    const auto post_at = [&](std::int32_t author, const std::string& at) {
        exec("INSERT INTO posts (user_id, username, content, created_at) VALUES (?, 'x', 'p', " + at + ")", author);
        return conn->query_one("SELECT MAX(id) FROM posts WHERE user_id = ?", author)->i64(0);
    };
    const auto seq_of = [&](std::int64_t post) {
        return conn->query_one("SELECT feed_seq FROM posts WHERE id = ?", post)->opt_i64(0);
    };
    const auto state_of = [&](std::int32_t author) {
        return conn->query_one("SELECT seq_state FROM feed_author_heads WHERE user_id = ?", author)->i64(0);
    };
    const auto first = post_at(writer, "NOW() - INTERVAL 3 HOUR");
    const auto second = post_at(writer, "NOW() - INTERVAL 2 HOUR");
    const auto same_second = post_at(writer, "NOW() - INTERVAL 2 HOUR");
    const auto third = post_at(writer, "NOW()");
    EXPECT_EQ(seq_of(first), std::optional<std::int64_t>(1));
    EXPECT_EQ(seq_of(second), std::optional<std::int64_t>(2));
    EXPECT_EQ(seq_of(same_second), std::optional<std::int64_t>(3));
    EXPECT_EQ(seq_of(third), std::optional<std::int64_t>(4));
    EXPECT_EQ(state_of(writer), 1);
    EXPECT_EQ(count(fmt::format("SELECT seq_top_id FROM feed_author_heads WHERE user_id = {}", writer)), third);
    // Through the client too.
    const auto created =
        ok("posts_create", with_token(writer, {{"content", "du client"}, {"scope", "city"}}))["id"].get<std::int64_t>();
    EXPECT_EQ(seq_of(created), std::optional<std::int64_t>(5));

    post_at(late, "NOW() - INTERVAL 1 HOUR");
    const auto back_in_time = post_at(late, "NOW() - INTERVAL 2 HOUR");
    const auto after = post_at(late, "NOW()");
    EXPECT_EQ(seq_of(back_in_time), std::nullopt);
    EXPECT_EQ(seq_of(after), std::nullopt);
    EXPECT_EQ(state_of(late), 2);

    const auto moved = post_at(mover, "NOW() - INTERVAL 1 HOUR");
    exec("INSERT INTO post_likes (user_id, post_id) VALUES (?, ?)", liker, moved);
    exec("UPDATE posts SET user_id = ? WHERE id = ?", writer, moved);
    EXPECT_EQ(count(fmt::format("SELECT post_user FROM post_likes WHERE post_id = {}", moved)), writer);
    EXPECT_EQ(seq_of(moved), std::nullopt);
    EXPECT_EQ(state_of(mover), 2);
    EXPECT_EQ(state_of(writer), 2);

    exec("INSERT INTO post_likes (user_id, post_id) VALUES (?, ?)", liker, second);
    ok("posts_like", with_token(liker, {{"postId", first}, {"liked", true}}));
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM post_likes WHERE user_id = {} AND post_user = {} AND "
                                "post_seq IN (1, 2)",
                                liker, writer)),
              2);
}

// A database written before the numbers: the fill numbers every author's
// posts and gives the likes their numbers, and leaves an author whose posts
// bear numbers already without them; the renumbering then numbers him above
// every post ever written (his likes may hold numbers his count lost).
TEST_F(FeedsTest, TheFillNumbersThePostsOfAnExistingDatabase) {
    const auto me = user("me");
    const auto a = user("a");
    const auto b = user("b");
    follow(me, a);
    follow(me, b);
    for (int minute = 30; minute > 0; --minute)
        for (const auto author : {a, b})
            exec(fmt::format("INSERT INTO posts (user_id, username, content, created_at) VALUES (?, 'x', 'p', NOW() "
                             "- INTERVAL {} MINUTE)",
                             minute),
                 author);
    exec(
        "INSERT INTO post_likes (user_id, post_id) SELECT ?, id FROM posts WHERE user_id IN (?, ?) AND created_at > "
        "NOW() - INTERVAL 10 MINUTE",
        me, a, b);
    as_before_the_numbers();
    exec("UPDATE posts SET feed_seq = 7 WHERE user_id = ? ORDER BY id LIMIT 1", b);
    EXPECT_EQ(ids(ok("posts_feed_for_you", with_token(me, {{"limit", 25}}))), computed_page(*conn, me, true, {}, 25));
    auto ctx = test::routine_ctx(*backend_);
    // While the posts' place keys are being filled the numbers wait: the two
    // walks would hold the posts' rows in other orders.
    exec(
        "INSERT INTO derived_column_fills (name, done) VALUES (?, 0) ON DUPLICATE KEY UPDATE done = 0, last_key = NULL",
        std::string(kPostsPlaceKeysFill));
    fill_feed_order(ctx);
    EXPECT_EQ(count("SELECT stage FROM feed_order_fill"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM posts WHERE feed_seq IS NOT NULL"), 1);
    for (int pass = 0; pass < 20 && count("SELECT " + std::string(kDerivedColumnsFillWork)) != 0; ++pass)
        fill_derived_columns(ctx);
    EXPECT_EQ(count("SELECT " + std::string(kDerivedColumnsFillWork)), 0);
    // The fill's batches alone: the pass that ends it goes on with the
    // renumbering.
    for (int batch = 0; batch < 200 && count("SELECT COUNT(*) FROM feed_order_fill WHERE stage < 2") != 0; ++batch)
        fill_feed_order_batch(ctx);
    EXPECT_EQ(count(fmt::format("SELECT seq_state FROM feed_author_heads WHERE user_id = {}", a)), 1);
    EXPECT_EQ(count(fmt::format("SELECT seq_state FROM feed_author_heads WHERE user_id = {}", b)), 2);
    EXPECT_EQ(ids(ok("posts_feed_for_you", with_token(me, {{"limit", 25}}))), computed_page(*conn, me, true, {}, 25));
    const auto posts_ever = count("SELECT MAX(id) FROM posts");
    for (int pass = 0; pass < 20 && count("SELECT " + std::string(kFeedOrderFillWork)) != 0; ++pass)
        fill_feed_order(ctx);
    EXPECT_EQ(count("SELECT " + std::string(kFeedOrderFillWork)), 0);
    EXPECT_EQ(count(fmt::format("SELECT seq_state FROM feed_author_heads WHERE user_id = {}", b)), 1);
    // In his order, one after the other, above every post's id.
    EXPECT_EQ(count(fmt::format("SELECT COUNT(DISTINCT feed_seq - n) FROM (SELECT feed_seq, ROW_NUMBER() OVER (ORDER "
                                "BY created_at, id) AS n FROM posts WHERE user_id = {}) r",
                                b)),
              1);
    EXPECT_GT(count(fmt::format("SELECT MIN(feed_seq) FROM posts WHERE user_id = {}", b)), posts_ever);
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM posts WHERE user_id = {} AND feed_seq IS NULL", b)), 0);
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM (SELECT feed_seq, ROW_NUMBER() OVER (ORDER BY created_at, id) "
                                "AS n FROM posts WHERE user_id = {}) r WHERE feed_seq <=> n",
                                a)),
              30);
    EXPECT_EQ(count(fmt::format("SELECT seq_top FROM feed_author_heads WHERE user_id = {}", a)), 30);
    EXPECT_EQ(count("SELECT COUNT(*) FROM post_likes pl JOIN posts p ON p.id = pl.post_id WHERE pl.post_user <=> "
                    "p.user_id AND pl.post_seq <=> p.feed_seq"),
              count("SELECT COUNT(*) FROM post_likes"));
    EXPECT_EQ(ids(ok("posts_feed_for_you", with_token(me, {{"limit", 25}}))), computed_page(*conn, me, true, {}, 25));
    // A post written next takes the next number.
    const auto next =
        ok("posts_create", with_token(a, {{"content", "suite"}, {"scope", "city"}}))["id"].get<std::int64_t>();
    EXPECT_EQ(count(fmt::format("SELECT feed_seq FROM posts WHERE id = {}", next)), 31);
}
}  // namespace
}  // namespace qzn

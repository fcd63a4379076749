/*
 * Logs profile and post views through the backend's commands, then reads them back through the
 * viewer lists and through direct SQL counts. The tests edit tiers and view times by SQL between
 * calls, because the answer of a list depends on who asks, on that account's tier and on how
 * recent each view is. Logging answers null whether or not a row was written, so the row counts
 * tell the two apart. One test swaps the fixture's backend for one that cannot reach its database,
 * to see which calls return before needing it.
 */
#include <gtest/gtest.h>

#include "social_support.hpp"

namespace qzn {
namespace {

class ProfileViewsTest : public test::SocialTest {};

TEST_F(ProfileViewsTest, ProfileViewsAreRecordedOncePerViewerAndListedByTier) {
    const auto owner = user("owner");
    const auto ann = user("ann");
    const auto eve = user("eve");
    exec("UPDATE users SET tier = 'owner' WHERE id = ?", eve);
    const auto view = [&](std::int32_t viewer, std::int32_t profile) {
        return ok("profile_view_log", {{"token", token(viewer)}, {"profileUserId", profile}});
    };
    EXPECT_EQ(view(owner, owner), nullptr);  // one's own profile: nothing
    view(ann, owner);
    view(eve, owner);
    EXPECT_EQ(ok("profile_view_log", {{"token", "nope"}, {"profileUserId", owner}}), nullptr);
    view(ann, 777777);  // nobody checks that the profile exists
    // Three rows: ann and eve on the owner, ann on 777777. The owner's own view and the one with
    // an unknown token left none, though both calls succeeded.
    EXPECT_EQ(count("SELECT COUNT(*) FROM profile_views"), 3);
    // A repeat moves the view time, and the viewer to the head of the list.
    exec("UPDATE profile_views SET viewed_at = NOW() - INTERVAL 1 HOUR WHERE viewer_id = ?", ann);
    view(ann, owner);
    // Still ann's row and eve's, so the repeat updated a row instead of adding one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM profile_views WHERE profile_user_id = " + std::to_string(owner)), 2);

    // With the tier a new account has, the owner learns how many viewed but not who. Comparing the
    // dump also pins the order of the members.
    const auto plain = ok("profile_viewers", {{"token", token(owner)}, {"profileUserId", owner}});
    EXPECT_EQ(plain.dump(), R"({"count":2,"can_see_viewers":false,"viewers":[]})");
    exec("UPDATE users SET tier = 'contributor' WHERE id = ?", owner);
    const auto listed = ok("profile_viewers", {{"token", token(owner)}, {"profileUserId", owner}});
    ASSERT_EQ(listed["viewers"].size(), 2u);
    EXPECT_EQ(listed["viewers"][0]["user_id"], ann);
    EXPECT_EQ(listed["viewers"][0]["avatar_url"], nullptr);
    EXPECT_EQ(listed["viewers"][1]["tier"], "normal");  // the owner account reads as normal
    // A stamp such as 2024-03-04T05:06:07Z has 20 characters; the length alone is checked here.
    EXPECT_EQ(listed["viewers"][0]["viewed_at"].get<std::string>().size(), 20u);
    // Somebody else's viewers are never told.
    EXPECT_EQ(ok("profile_viewers", {{"token", token(ann)}, {"profileUserId", owner}}).dump(),
              R"({"count":0,"can_see_viewers":false,"viewers":[]})");
    EXPECT_EQ(err("profile_viewers", {{"token", "nope"}, {"profileUserId", owner}}), "Session expirée, reconnecte-toi");
}

TEST_F(ProfileViewsTest, AViewLogForANonPositiveIdTouchesNoDatabase) {
    const auto ann = user("ann");
    // With the pool unreachable, only a call that needs the database fails.
    Settings unreachable = backend_->runtime.settings;
    backend_ = std::make_unique<Backend>([] { return std::string("mysql://x:y@127.0.0.1:1/none"); }, 2, unreachable);
    // The sign-in follows the swap, so that the session belongs to the backend that serves the
    // calls below.
    const auto t = test::sign_in(*backend_, ann, "ann");
    EXPECT_EQ(ok("profile_view_log", {{"token", t}, {"profileUserId", 0}}), nullptr);
    EXPECT_EQ(ok("posts_view_log", {{"token", t}, {"postId", -4}}), nullptr);
    // The counterpart of the two calls above: a positive id does reach for the database and fails,
    // so their success comes from an early return and not from a swallowed error.
    EXPECT_FALSE(call("profile_view_log", {{"token", t}, {"profileUserId", 5}}).ok);
}

TEST_F(ProfileViewsTest, PostViewsAndTheTwoHundredNewestViewers) {
    const auto author = user("author");
    exec("UPDATE users SET tier = 'official' WHERE id = ?", author);
    exec("INSERT INTO posts (user_id, content) VALUES (?, 'post')", author);
    const auto post = count("SELECT MAX(id) FROM posts");
    const auto reader = user("reader");
    // Neither the author's own view nor a view of a post that does not exist is stored, which
    // leaves the reader's as the single row. Profile views differ here: their target is not looked
    // up.
    EXPECT_EQ(ok("posts_view_log", {{"token", token(author)}, {"postId", post}}), nullptr);
    EXPECT_EQ(ok("posts_view_log", {{"token", token(reader)}, {"postId", post + 100}}), nullptr);
    ok("posts_view_log", {{"token", token(reader)}, {"postId", post}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM post_views"), 1);
    // 250 viewers, one of them gone from `users`: counted, not listed.
    sql("INSERT INTO users (username, email, password) SELECT CONCAT('v', seq), CONCAT('v', seq, '@x.test'), 'x' "
        "FROM seq_1_to_249");
    // Subtracting the id in seconds gives each viewer a distinct time in the past, so the order is
    // fixed and the reader, who viewed just now, stays first.
    sql("INSERT INTO post_views (post_id, viewer_id, viewed_at) SELECT " + std::to_string(post) +
        ", id, NOW() - INTERVAL id SECOND FROM users WHERE username LIKE 'v%'");
    sql("INSERT INTO post_views (post_id, viewer_id) VALUES (" + std::to_string(post) + ", 999999)");
    const auto list = ok("post_viewers", {{"token", token(author)}, {"postId", post}});
    // 251 = the reader + 249 generated users + the id 999999 that has no account. The list itself
    // stops at 200.
    EXPECT_EQ(list["count"], 251);
    EXPECT_EQ(list["can_see_viewers"], true);
    EXPECT_EQ(list["viewers"].size(), 200u);
    EXPECT_EQ(list["viewers"][0]["username"], "reader");
    EXPECT_EQ(ok("post_viewers", {{"token", token(reader)}, {"postId", post}}).dump(),
              R"({"count":0,"can_see_viewers":false,"viewers":[]})");
}

}  // namespace
}  // namespace qzn

/*
 * Creates stories through the handlers, moves their dates with plain SQL, then checks what the
 * feed and the per-user listing show to an anonymous caller and to a private author. The checks
 * rest on the ages given at the start, so every story is written before the first read. Refused
 * media and a reaction to an expired story close the test.
 */
#include <gtest/gtest.h>

#include "posts_support.hpp"

namespace qzn {
namespace {

class StoriesTest : public test::PostsTest {};

TEST_F(StoriesTest, ExpiryOrderAndAudience) {
    const auto early = user("early");
    const auto late = user("late");
    const auto hidden = user("hidden");
    privacy(hidden, "private");
    const auto story = [&](std::int32_t who, int minutes_ago) {
        const auto id = ok("stories_create",
                           with_token(who, {{"mediaType", " Image "}, {"mediaUrl", "https://s.test/a.jpg"}}))["id"];
        // The create call takes no date, so the age is written afterwards; the order checks need
        // ages minutes apart.
        exec("UPDATE stories SET created_at = NOW() - INTERVAL ? MINUTE WHERE id = ?", minutes_ago,
             id.get<std::int64_t>());
        return id.get<std::int64_t>();
    };
    const auto late_old = story(late, 60);
    const auto early_new = story(early, 10);
    const auto late_new = story(late, 5);
    story(hidden, 1);
    const auto gone = story(early, 3);
    // At 3 minutes old this would be the newest public story, so only its expiry keeps it out.
    exec("UPDATE stories SET expires_at = NOW() WHERE id = ?", gone);

    auto feed = ok("stories_feed", {});
    ASSERT_EQ(feed.size(), 2u);
    EXPECT_EQ(feed[0]["user_id"], late);
    EXPECT_EQ(feed[0]["stories"][0]["id"], late_old);
    EXPECT_EQ(feed[0]["stories"][1]["id"], late_new);
    EXPECT_EQ(feed[1]["stories"][0]["id"], early_new);
    // The limit cuts stories, not just authors, and keeps the newest: of ages 60, 10 and 5
    // minutes, the 5 is left.
    EXPECT_EQ(ok("stories_feed", {{"limit", 1}})[0]["stories"][0]["id"], late_new);
    EXPECT_EQ(ok("stories_feed", with_token(hidden, {})).size(), 3u);
    EXPECT_TRUE(ok("stories_by_user", {{"targetUserId", hidden}}).is_null());
    EXPECT_EQ(ok("stories_by_user", with_token(hidden, {{"targetUserId", hidden}}))["tier"], "normal");
    EXPECT_TRUE(ok("stories_by_user", {{"targetUserId", -3}}).is_null());

    EXPECT_EQ(err("stories_create", with_token(early, {{"mediaType", "gif"}, {"mediaUrl", "https://x"}})),
              "media_type invalide (image ou video)");
    EXPECT_EQ(err("stories_create", with_token(early, {{"mediaType", "image"}, {"mediaUrl", "ftp://x"}})),
              "media_url invalide (http ou https)");
    ok("stories_react", with_token(late, {{"storyId", early_new}, {"kind", "EMOJI"}, {"content", "🔥"}}));
    EXPECT_EQ(err("stories_react", with_token(late, {{"storyId", gone}, {"kind", "reply"}, {"content", "x"}})),
              "Story introuvable ou expirée");
}

}  // namespace
}  // namespace qzn

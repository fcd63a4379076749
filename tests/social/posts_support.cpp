/*
 * Prepares the database for the post tests and seeds rows by plain SQL instead of through the
 * commands. Set-up creates the tables it needs and then empties them, so that each test starts
 * from known contents. Direct writes bypass the upkeep of the feed heads, so seed_post() and
 * privacy() report their change themselves, while refill_heads() rebuilds the heads from the
 * tables.
 */
#include "posts_support.hpp"

#include "feed_heads/module.hpp"
#include "social/post_records.hpp"
#include "staff/content_policy.hpp"
#include "staff/sanctions.hpp"

namespace qzn::test {

namespace {

constexpr const char* kEmptied[] = {"post_likes",
                                    "post_bookmarks",
                                    "post_reactions",
                                    "post_comments",
                                    "posts_polls",
                                    "posts_poll_votes",
                                    "stories",
                                    "story_reactions",
                                    "user_sanctions",
                                    "banned_words",
                                    "user_action_log",
                                    "group_text_channels",
                                    "moderation_violations",
                                    "admin_audit_log",
                                    "notifications",
                                    "feed_author_heads",
                                    "feed_group_heads",
                                    "feed_relations_raise"};

}  // namespace

void PostsTest::SetUp() {
    SocialTest::SetUp();
    // The tables are made before the loop below empties them; the other way round, a first run
    // would find them missing.
    auto ctx = routine_ctx(*backend_);
    ensure_post_tables(ctx);
    ensure_feed_heads(ctx);
    ensure_sanctions_table(ctx);
    ensure_content_policy_schema(ctx);
    sql("DELETE FROM user_privacy");
    for (const char* table : kEmptied) {
        // The try sits inside the loop, so one missing table does not keep the later ones from
        // being emptied.
        try {
            sql(std::string("DELETE FROM ") + table);
        } catch (const db::DbError&) {
            // Tables another module creates on first use may not exist yet.
        }
    }
}

std::int64_t PostsTest::seed_post(std::int32_t author, const std::string& content, const std::string& visibility,
                                  const std::string& city) {
    // The first seeded post is dated 9999 seconds back, the second 9998, and so on. The name is
    // copied from the author's row, so an unknown author inserts nothing, and an empty city is
    // stored as NULL.
    auto r = conn->exec(
        "INSERT INTO posts (user_id, username, content, visibility, city, created_at) SELECT id, username, ?, ?, "
        "NULLIF(?, ''), NOW() - INTERVAL ? SECOND FROM users WHERE id = ?",
        content, visibility, city, 10000 - ++seeded_, author);
    const auto id = static_cast<std::int64_t>(r.last_insert_id);
    feed_post_written(*conn, id);
    return id;
}

void PostsTest::befriend(std::int32_t a, std::int32_t b, const std::string& status) {
    // The pair is stored in the order given, with the first user as initiator.
    exec("INSERT INTO friendships (user_a, user_b, status, initiator) VALUES (?, ?, ?, ?)", a, b, status, a);
}

void PostsTest::follow(std::int32_t follower, std::int32_t followee) {
    exec("INSERT INTO user_follows (follower_id, followee_id) VALUES (?, ?)", follower, followee);
}

void PostsTest::privacy(std::int32_t user, const std::string& visibility) {
    exec("REPLACE INTO user_privacy (user_id, profile_visibility) VALUES (?, ?)", user, visibility);
    feed_author_changed(*conn, user);
}

void PostsTest::reset_rate(std::int32_t user) {
    exec("DELETE FROM user_action_log WHERE user_id = ?", user);
}

void PostsTest::refill_heads() {
    // All three tables are emptied before the fill, so that no earlier head or fill record remains
    // when it starts.
    for (const char* table : {"feed_author_heads", "feed_group_heads", "feed_heads_fill"})
        sql(std::string("DELETE FROM ") + table);
    auto ctx = routine_ctx(*backend_);
    fill_feed_heads(ctx);
}

std::vector<std::int64_t> PostsTest::ids(const json& items) {
    std::vector<std::int64_t> out;
    for (const auto& item : items) out.push_back(item["id"].get<std::int64_t>());
    return out;
}

}  // namespace qzn::test

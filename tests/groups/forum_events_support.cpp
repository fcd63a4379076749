/*
 * Extends the channel fixture with the tables for sanctions, follows, group events, forums and
 * watch parties, and empties them before each test. It also offers a helper for building long
 * strings.
 */
#include "forum_events_support.hpp"

#include "groups/forum_store.hpp"
#include "groups/group_events.hpp"
#include "social/relations.hpp"
#include "staff/sanctions.hpp"

namespace qzn::test {

// The order matters: the base provides the back end for the context, and the deletes come last
// because they need all the tables to exist.
void ForumEventsTest::SetUp() {
    ChannelTest::SetUp();
    auto ctx = routine_ctx(*backend_);
    ensure_sanctions_table(ctx);
    ensure_follows_tables(ctx);
    ensure_group_events_tables(ctx);
    ensure_forum_tables(ctx);
    // The watch parties come with a versioned migration; the calendar reads
    // only these columns.
    sql("CREATE TABLE IF NOT EXISTS `watch_parties` (`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
        "`host_id` INT NOT NULL, `source_kind` ENUM('youtube','twitch','quenzo_video','rtmp') NOT NULL, "
        "`title` VARCHAR(255) NULL, `status` ENUM('scheduled','live','ended') NOT NULL DEFAULT 'scheduled', "
        "`scheduled_at` TIMESTAMP NULL DEFAULT NULL, `started_at` TIMESTAMP NULL DEFAULT NULL, "
        "`viewer_count` INT UNSIGNED NOT NULL DEFAULT 0, `created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
        "PRIMARY KEY (`id`), KEY `idx_host` (`host_id`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
    for (const char* table : {"user_sanctions", "user_follows", "group_events", "group_event_responses", "group_forums",
                              "forum_topics", "forum_posts", "watch_parties"}) {
        sql(std::string("DELETE FROM ") + table);
    }
}

// The count is in units, not bytes: "ab" with 3 gives "ababab", and an accented letter of two
// bytes with 3 gives six bytes. A count of 0 gives an empty string.
std::string ForumEventsTest::repeat(const std::string& unit, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += unit;
    return out;
}

}  // namespace qzn::test

#pragma once
// The stream community's fixture: signed-in users and parties (the party
// fixture), live streams in `streams` and chat bans in `stream_bans`, all
// emptied before each test.
#include <string>

#include "server_support.hpp"

namespace qzn::test {

class CommunityTest : public ServerPartyTest {
protected:
    void SetUp() override {
        ServerPartyTest::SetUp();
        // The live streams and the chat bans as the real-time server and the
        // moderation commands keep them.
        sql("CREATE TABLE IF NOT EXISTS `streams` (`stream_id` VARCHAR(80) NOT NULL, `streamer_user_id` INT NOT NULL, "
            "`status` VARCHAR(16) NOT NULL DEFAULT 'live', `started_at` TIMESTAMP NOT NULL DEFAULT "
            "CURRENT_TIMESTAMP, PRIMARY KEY (`stream_id`), KEY (`status`), KEY (`streamer_user_id`))");
        sql("CREATE TABLE IF NOT EXISTS `stream_bans` (`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, `streamer_id` "
            "INT NOT NULL, `banned_user_id` INT NOT NULL, `reason` VARCHAR(255) NOT NULL DEFAULT '', `created_by` INT "
            "NOT NULL, `created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, PRIMARY KEY (`id`), UNIQUE KEY "
            "`uniq_ban` (`streamer_id`, `banned_user_id`), KEY `idx_banned` (`banned_user_id`))");
        for (const char* table : {"streams", "stream_bans"}) sql(std::string("DELETE FROM ") + table);
    }
    // A live stream of `streamer`.
    void stream(const std::string& stream_id, std::int32_t streamer) {
        exec("INSERT INTO `streams` (stream_id, streamer_user_id, status) VALUES (?, ?, 'live')", stream_id, streamer);
    }
    void ban(std::int32_t streamer, std::int32_t banned) {
        exec("INSERT INTO stream_bans (streamer_id, banned_user_id, created_by) VALUES (?, ?, ?)", streamer, banned,
             streamer);
    }
};

}  // namespace qzn::test

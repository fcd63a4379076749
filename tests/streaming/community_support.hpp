#pragma once
// The stream community's fixture: signed-in users and parties (the party
// fixture), live streams in `streams` and chat bans in `stream_bans`, all
// emptied before each test.
#include <string>

#include "server_support.hpp"
#include "streaming/stream_moderation.hpp"

namespace qzn::test {

class CommunityTest : public ServerPartyTest {
protected:
    void SetUp() override {
        ServerPartyTest::SetUp();
        auto ctx = routine_ctx(*backend_);
        ensure_stream_moderation_tables(ctx);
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

// The moderation of a streamer's channel through the dispatch: the tables,
// the moderator life cycle, bans, chat reports and the moderation log.
#include <gtest/gtest.h>

#include "streaming/stream_moderation.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn {
namespace {

using test::seed_user;
using test::sign_in;

class StreamModerationTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        conn = database().connect();
    }
    std::int64_t count(std::string_view sql) { return conn->query_one(sql)->i64(0); }
    bool table_exists(std::string_view name) {
        return conn->query_one("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                               "TABLE_NAME = ?",
                               name)
                   ->i64(0) > 0;
    }

    std::unique_ptr<db::Connection> conn;
};

TEST_F(StreamModerationTest, TablesAreCreatedOncePerProcess) {
    auto ctx = test::routine_ctx(*backend_);
    ensure_stream_moderation_tables(ctx);
    for (const char* table : {"stream_moderators", "stream_bans", "stream_mod_log", "stream_chat_reports"})
        EXPECT_TRUE(table_exists(table)) << table;
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
                    "INDEX_NAME IN ('idx_strmod_mod', 'uniq_ban', 'idx_banned', 'idx_streamer', 'uniq_report', "
                    "'idx_report_streamer')"),
              13);  // every column of the six keys

    // Once ensured, the step does not touch the database again in this
    // process; a new process creates what is missing.
    conn->exec_text("DROP TABLE stream_mod_log");
    ensure_stream_moderation_tables(ctx);
    EXPECT_FALSE(table_exists("stream_mod_log"));
    backend_ = std::make_unique<Backend>([url = database().url()] { return url; }, 4);
    auto fresh = test::routine_ctx(*backend_);
    ensure_stream_moderation_tables(fresh);
    EXPECT_TRUE(table_exists("stream_mod_log"));
}

}  // namespace
}  // namespace qzn

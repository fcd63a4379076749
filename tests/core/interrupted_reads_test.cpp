// The reads a figure or a check needs, ended by the server while they run
// (an operator's KILL QUERY, a schema change replicated from another node):
// the read runs once more and the call answers what the tables hold; ended
// again, the call answers the conflict sentence, never a zero or a missing
// row (a refusal the caller does not deserve).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <future>
#include <set>
#include <string>

#include "core/db.hpp"
#include "schema/bringup.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

using namespace std::chrono_literals;

class InterruptedReadsTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // Every table and late column, as at a first sign-in.
        auto ctx = test::routine_ctx(*backend_);
        ensure_schema_all(ctx);
        conn = database().connect();
    }

    // Ends, from another session, the next `times` runs of the read that
    // begins with `statement` while each waits for `table`, which a session
    // of the test holds locked meanwhile; then lets the table go. Answers
    // how many runs it ended.
    std::future<int> end_reads(const std::string& table, const std::string& statement, int times) {
        auto holder = database().connect();
        holder->exec_text(fmt::format("LOCK TABLES `{}` WRITE", table));
        return std::async(std::launch::async, [this, holder = std::move(holder), statement, times]() mutable {
            auto watcher = database().connect();
            std::set<std::int64_t> ended;
            for (int run = 0; run < times; ++run) {
                std::int64_t session = 0, query = 0;
                const bool waits = test::poll_until(
                    [&] {
                        for (const auto& row :
                             watcher->query("SELECT ID, QUERY_ID FROM information_schema.PROCESSLIST WHERE ID <> "
                                            "CONNECTION_ID() AND DB = DATABASE() AND INFO LIKE ?",
                                            statement + "%")) {
                            if (ended.count(row.i64(1)) > 0) continue;
                            session = row.i64(0);
                            query = row.i64(1);
                            return true;
                        }
                        return false;
                    },
                    10s);
                if (!waits) break;
                watcher->exec_text(fmt::format("KILL QUERY {}", session));
                ended.insert(query);
            }
            holder->exec_text("UNLOCK TABLES");
            return static_cast<int>(ended.size());
        });
    }

    std::unique_ptr<db::Connection> conn;
};

TEST_F(InterruptedReadsTest, AnEndedReadRunsOnceMoreThenAnswersTheConflict) {
    const auto viewer = test::seed_user(*conn, "lectrice", "lectrice@example.test");
    const auto viewer_token = test::sign_in(*backend_, viewer, "lectrice");
    struct Case {
        const char* what;
        std::string command;
        json args;
        std::string table;                        // the table the read waits for
        std::string statement;                    // how the read begins
        std::function<void(const json&)> expect;  // on the value of a call whose read ran once more
    };
    const Case cases[] = {
        {"a weekly figure", "transparency_stats", json::object(), "sybil_alerts",
         "SELECT COUNT(*) FROM sybil_alerts WHERE opened_at",
         [](const json& v) { EXPECT_EQ(v["week_sybil_rings_detected"], 1); }},
        {"a profile's counter",
         "profile_stats",
         {{"targetUserId", viewer}},
         "posts",
         "SELECT COUNT(*) FROM posts WHERE user_id",
         [](const json& v) { EXPECT_EQ(v["posts"], 1); }},
        {"a group membership",
         "group_party_list",
         {{"token", viewer_token}, {"groupId", "LECTEURS"}},
         "group_members",
         "SELECT COUNT(*) FROM group_members WHERE group_id COLLATE",
         [](const json& v) { EXPECT_EQ(v, json::array()); }},
    };
    // Every command once first: its tables, then the rows each one reads.
    for (const auto& c : cases) call(c.command, c.args);
    conn->exec_text(
        "INSERT INTO sybil_alerts (device_fp, user_ids, account_count, opened_at) VALUES ('fp', '1,2', 2, NOW())");
    conn->exec("INSERT INTO posts (user_id, content) VALUES (?, 'Bonjour')", viewer);
    conn->exec_text("INSERT INTO `groups` (id, name) VALUES ('LECTEURS', 'Lecteurs')");
    conn->exec("INSERT INTO group_members (group_id, user_id, role) VALUES ('LECTEURS', ?, 'member')", viewer);
    for (const auto& c : cases) {
        const auto r = call(c.command, c.args);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error();
        c.expect(r.value);
    }
    for (const auto& c : cases) {
        for (const int times : {1, 2}) {
            auto ending = end_reads(c.table, c.statement, times);
            const auto r = call(c.command, c.args);
            EXPECT_EQ(ending.get(), times) << c.what << ", ended " << times;
            if (times == 1) {
                ASSERT_TRUE(r.ok) << c.what << ": " << r.error();
                c.expect(r.value);
            } else {
                EXPECT_FALSE(r.ok) << c.what << ": " << r.value.dump();
                EXPECT_NE(r.error().find(db::kDbConflict), std::string::npos) << c.what << ": " << r.error();
            }
        }
    }
}

}  // namespace
}  // namespace qzn

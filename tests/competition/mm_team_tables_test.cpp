// The team tables' bring-up step: what it creates, the later columns it
// adds in order, and that it runs once per process.
#include <gtest/gtest.h>

#include "competition/mm_team_tables.hpp"
#include "mm_team_support.hpp"

namespace qzn::test {
namespace {

class MmTeamTables : public MmTeamTest {
protected:
    std::vector<std::string> last_columns(int n) {
        std::vector<std::string> out;
        for (const auto& row :
             conn->query("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                         "TABLE_NAME = 'mm_team_match' ORDER BY ORDINAL_POSITION DESC LIMIT ?",
                         std::int64_t{n}))
            out.insert(out.begin(), row.str(0));
        return out;
    }
};

TEST_F(MmTeamTables, CreatesTheSixTablesWithTheLateColumnsLast) {
    for (const char* table : {"mm_team_queue", "mm_team_match", "mm_team_match_members", "mm_vote_actions",
                              "mm_team_party_opt_in", "mm_host_candidates"})
        EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                        "TABLE_NAME = ?",
                        std::string(table)),
                  1)
            << table;
    EXPECT_EQ(last_columns(4),
              (std::vector<std::string>{"is_tournament", "tournament_match_id", "team_a_group_id", "team_b_group_id"}));
}

TEST_F(MmTeamTables, AddsOnlyTheMissingLateColumnsOncePerProcess) {
    sql("ALTER TABLE mm_team_match DROP COLUMN team_b_group_id, DROP COLUMN team_a_group_id, DROP COLUMN "
        "tournament_match_id");
    // Already run in this process: nothing is sent again.
    auto ctx = routine_ctx(*backend_);
    ensure_mm_team_tables(ctx);
    EXPECT_EQ(last_columns(1), (std::vector<std::string>{"is_tournament"}));
    // A process that has not run it yet adds what is missing, in order.
    ctx.ensured().clear();
    ensure_mm_team_tables(ctx);
    EXPECT_EQ(last_columns(4),
              (std::vector<std::string>{"is_tournament", "tournament_match_id", "team_a_group_id", "team_b_group_id"}));
    ctx.ensured().clear();
    ensure_mm_team_tables(ctx);
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
                    "'mm_team_match'"),
              21);
}

}  // namespace
}  // namespace qzn::test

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

TEST_F(MmTeamTables, ARefusedLateColumnStopsTheStepAndIsTriedAgain) {
    for (const char* table : {"mm_team_queue", "mm_team_match", "mm_team_match_members", "mm_vote_actions",
                              "mm_team_party_opt_in", "mm_host_candidates"})
        sql(std::string("DROP TABLE ") + table);
    // A view of that name cannot take a column: the refusal names the column
    // and the tables after it are not made in that call.
    sql("CREATE VIEW mm_team_match AS SELECT 1 AS id");
    auto ctx = routine_ctx(*backend_);
    ctx.ensured().clear();
    try {
        ensure_mm_team_tables(ctx);
        ADD_FAILURE() << "the step succeeded";
    } catch (const std::exception& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("ALTER mm_team_match add is_tournament: ")) << e.what();
    }
    const auto tables = [&](const char* name) {
        return count(
            "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?",
            std::string(name));
    };
    EXPECT_EQ(tables("mm_team_queue"), 1);
    EXPECT_EQ(tables("mm_team_match_members"), 0);
    EXPECT_EQ(tables("mm_host_candidates"), 0);
    // The failed step is not marked: the next call, on a sound database, makes everything.
    sql("DROP VIEW mm_team_match");
    ensure_mm_team_tables(ctx);
    EXPECT_EQ(tables("mm_team_match_members"), 1);
    EXPECT_EQ(tables("mm_host_candidates"), 1);
}

}  // namespace
}  // namespace qzn::test

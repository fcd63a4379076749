#include <gtest/gtest.h>

#include <string>

#include "schema/migrations.hpp"
#include "social/articles.hpp"
#include "social_support.hpp"

namespace qzn {
namespace {

class ArticlesIndexTest : public test::SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        // The table comes with the media-hub migration, as in the bring-up.
        for (const auto& m : migrations())
            if (m.version == "v1_5_0_media_hub") run_sql_migration(*conn, m.version, m.script);
    }
    std::int64_t category_indexes() {
        return count(
            "SELECT COUNT(DISTINCT INDEX_NAME) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
            "TABLE_NAME = 'articles' AND INDEX_NAME = 'idx_category_status_published'");
    }
};

TEST_F(ArticlesIndexTest, TheCategoryIndexIsAddedOnceToOlderTables) {
    auto ctx = test::routine_ctx(*backend_);
    // A new database has it from the table's creation.
    EXPECT_EQ(category_indexes(), 1);
    // A table made before the index gets it; running again changes nothing.
    sql("ALTER TABLE articles DROP INDEX idx_category_status_published");
    ensure_articles_category_index(ctx);
    EXPECT_EQ(category_indexes(), 1);
    ensure_articles_category_index(ctx);
    EXPECT_EQ(category_indexes(), 1);
    // Before the migration that creates the table, there is nothing to do.
    sql("RENAME TABLE articles TO articles_kept");
    EXPECT_NO_THROW(ensure_articles_category_index(ctx));
    sql("RENAME TABLE articles_kept TO articles");
}

TEST_F(ArticlesIndexTest, TheListingOfACategoryReadsTheIndexInOrder) {
    const auto author = user("writer");
    sql("DELETE FROM articles");
    sql("INSERT INTO articles (author_id, title, slug, category, status, published_at) SELECT " +
        std::to_string(author) +
        ", CONCAT('A', seq), CONCAT('a-', seq), ELT(1 + seq % 4, 'guides', 'news', 'esport', NULL), ELT(1 + seq % 3, "
        "'published', 'draft', 'archived'), NOW() - INTERVAL seq MINUTE FROM seq_0_to_1999");
    sql("ANALYZE TABLE articles");
    const auto plan = conn->query_one(
        "EXPLAIN SELECT a.id FROM articles a WHERE a.status = 'published' AND a.category = 'esport' ORDER BY "
        "a.published_at DESC, a.id DESC LIMIT 100");
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->opt_str(plan->find("key").value()).value_or(""), "idx_category_status_published");
    const auto extra = plan->opt_str(plan->find("Extra").value()).value_or("");
    EXPECT_EQ(extra.find("filesort"), std::string::npos) << extra;
    // The command answers the same rows, newest first.
    const auto listed = ok("articles_list_published", {{"token", token(author)}, {"category", "esport"}});
    ASSERT_EQ(listed.size(), 100u);
    EXPECT_EQ(listed[0]["slug"], "a-6");
    EXPECT_EQ(listed[1]["slug"], "a-18");
}

}  // namespace
}  // namespace qzn

// Rights granted and triggers made while clients run. A session keeps the
// database rights of its start, and a trigger made by the clients' own
// account runs with the rights of the session that fires it: once a client
// makes the triggers after a GRANT TRIGGER, every older session's write on
// their tables is refused. Such a write runs again on a fresh session; what
// still fails reads a French sentence, never the server's text.
#include <gtest/gtest.h>

#include "core/db.hpp"
#include "schema/bringup.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"
#include "support/test_db.hpp"

namespace qzn {
namespace {

class RightsChangedTest : public ::testing::Test {
protected:
    void SetUp() override {
        database_ = std::make_unique<test::TestDatabase>("rights_changed");
        admin_ = database_->connect();
        account_ = database_->name();
        admin_->exec_text("DROP USER IF EXISTS '" + account_ + "'@'%'");
        admin_->exec_text("CREATE USER '" + account_ + "'@'%' IDENTIFIED BY 'droits-du-test'");
        // The operator's guide's rights, TRIGGER not yet granted.
        admin_->exec_text("GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, INDEX, DROP, REFERENCES ON `" +
                          account_ + "`.* TO '" + account_ + "'@'%'");
        const auto options = db::parse_db_url(database_->url());
        url_ = fmt::format("mysql://{}:droits-du-test@{}:{}/{}", account_, options.host, options.port, account_);
    }
    void TearDown() override {
        try {
            admin_->exec_text("DROP USER IF EXISTS '" + account_ + "'@'%'");
        } catch (const std::exception&) {
            // The server goes away with the test run anyway.
        }
    }

    std::unique_ptr<Backend> client() {
        return std::make_unique<Backend>([url = url_] { return url; }, 4);
    }
    std::int64_t triggers() {
        return admin_->query_one("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = ?", account_)
            ->i64(0);
    }

    std::unique_ptr<test::TestDatabase> database_;
    std::unique_ptr<db::Connection> admin_;
    std::string account_;
    std::string url_;
};

TEST_F(RightsChangedTest, WritesOfRunningClientsAreServedAfterAGrantAndNewTriggers) {
    auto running = client();
    {
        auto ctx = test::routine_ctx(*running);
        ensure_schema_all(ctx);
    }
    ASSERT_EQ(triggers(), 0) << "made without the TRIGGER right";
    const auto author = test::seed_user(*admin_, "auteur", "auteur@example.test");
    // A new account posts four times a day: the operator's trigger meets
    // another one's posts.
    const auto other = test::seed_user(*admin_, "autre", "autre@example.test");
    std::string token = test::sign_in(*running, author, "auteur");
    const auto other_token = test::sign_in(*running, other, "autre");
    int posts = 0;
    const auto post = [&] {
        return test::call(*running, "posts_create",
                          {{"token", token}, {"content", fmt::format("Post numéro {}", ++posts)}, {"scope", "world"}});
    };
    // Several sessions of the running client open, all with the old rights.
    for (int i = 0; i < 2; ++i) {
        const auto r = post();
        ASSERT_TRUE(r.ok) << r.error();
    }

    // The right is granted and another client, started now, makes the
    // triggers with it.
    admin_->exec_text("GRANT TRIGGER ON `" + account_ + "`.* TO '" + account_ + "'@'%'");
    {
        auto started = client();
        auto ctx = test::routine_ctx(*started);
        ensure_schema_all(ctx);
    }
    ASSERT_GT(triggers(), 0) << "the granted right made no trigger";
    for (int i = 0; i < 2; ++i) {
        const auto r = post();
        EXPECT_TRUE(r.ok) << "post " << i << " after the grant: " << r.error();
    }
    EXPECT_EQ(admin_->query_one("SELECT COUNT(*) FROM posts WHERE user_id = ?", author)->i64(0), posts);
    token = other_token;

    // An operator's trigger on the posts reads a table that is not there
    // yet: the posts fail with a French sentence, then are served once the
    // table is made.
    admin_->exec_text(
        "CREATE TRIGGER operator_post_ledger AFTER INSERT ON posts FOR EACH ROW INSERT INTO operator_ledger (post_id) "
        "VALUES (NEW.id)");
    const auto refused = post();
    ASSERT_FALSE(refused.ok);
    EXPECT_NE(refused.error().find(db::kDbSchemaChanged), std::string::npos) << refused.error();
    EXPECT_EQ(refused.error().find("operator_ledger"), std::string::npos) << refused.error();
    admin_->exec_text("CREATE TABLE operator_ledger (post_id BIGINT NOT NULL PRIMARY KEY) ENGINE=InnoDB");
    const auto served = post();
    EXPECT_TRUE(served.ok) << served.error();
    EXPECT_EQ(admin_->query_one("SELECT COUNT(*) FROM operator_ledger")->i64(0), 1);
}

// A trigger made in the account's name while the account may not run it:
// the write runs once more on a fresh session, then the user reads the
// sentence, never the server's text; once the right is granted, the same
// running client's writes are served.
TEST_F(RightsChangedTest, AWriteRefusedOnAFreshSessionTooAnswersTheSentence) {
    auto running = client();
    {
        auto ctx = test::routine_ctx(*running);
        ensure_schema_all(ctx);
    }
    const auto author = test::seed_user(*admin_, "auteure", "auteure@example.test");
    const auto token = test::sign_in(*running, author, "auteure");
    const auto post = [&](const char* content) {
        return test::call(*running, "posts_create", {{"token", token}, {"content", content}, {"scope", "world"}});
    };
    const auto before = post("Avant");
    ASSERT_TRUE(before.ok) << before.error();
    admin_->exec_text("CREATE DEFINER = '" + account_ +
                      "'@'%' TRIGGER operator_post_seen AFTER INSERT ON posts FOR EACH ROW SET @seen = NEW.id");
    const auto refused = post("Refusé");
    ASSERT_FALSE(refused.ok);
    EXPECT_NE(refused.error().find(db::kDbSchemaChanged), std::string::npos) << refused.error();
    EXPECT_EQ(refused.error().find("denied"), std::string::npos) << refused.error();
    admin_->exec_text("GRANT TRIGGER ON `" + account_ + "`.* TO '" + account_ + "'@'%'");
    const auto served = post("Après");
    EXPECT_TRUE(served.ok) << served.error();
    EXPECT_EQ(admin_->query_one("SELECT COUNT(*) FROM posts WHERE user_id = ?", author)->i64(0), 2);
}

}  // namespace
}  // namespace qzn

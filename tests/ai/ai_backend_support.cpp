/*
 * Sets up and tears down what the AI tests run against: one database for the suite and, for each
 * test, a private data folder, a loopback provider and a back end wired to both. The ok and err
 * wrappers go through the command dispatch, while balance and ledger read the database on
 * connections of their own, so they see what was really stored. Rows outlive a single test, since
 * the database is dropped only with the suite.
 */
#include "ai_backend_support.hpp"

#include <unistd.h>

#include "ai/ai_gems.hpp"
#include "market/gems.hpp"
#include "support/seed.hpp"

namespace qzn::test {

void AiBackendTest::SetUpTestSuite() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_suite();
    database_ = std::make_unique<TestDatabase>(info ? info->name() : "ai");
}

void AiBackendTest::TearDownTestSuite() {
    database_.reset();
}

void AiBackendTest::SetUp() {
    // Process id and test name keep parallel runs apart: test X in process 42 gets
    // /tmp/qzn-ai-42-X.
    home_ = std::filesystem::path("/tmp") / ("qzn-ai-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids get reused, and refunds queued by an earlier run must not leak into this one.
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_ / "data");
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    // The fake has to exist before the back end, because second_client reads its url.
    fake_ = std::make_unique<AiFakeProvider>();
    backend_ = second_client();
}

void AiBackendTest::TearDown() {
    // The back end goes first, while its provider and data folder still exist.
    backend_.reset();
    fake_.reset();
    std::filesystem::remove_all(home_);
}

std::unique_ptr<Backend> AiBackendTest::second_client() const {
    const std::string url = database_->url();
    return std::make_unique<Backend>([url] { return url; }, 8, ai_fake_settings(fake_->url()));
}

json AiBackendTest::ok(const std::string& name, json args) {
    auto r = call(name, std::move(args));
    EXPECT_TRUE(r.found) << name;
    EXPECT_TRUE(r.ok) << name << ": " << r.error();
    return r.value;
}

std::string AiBackendTest::err(const std::string& name, json args) {
    auto r = call(name, std::move(args));
    EXPECT_TRUE(r.found) << name;
    EXPECT_FALSE(r.ok) << name << " answered " << r.value.dump();
    return r.error();
}

std::pair<std::int32_t, std::string> AiBackendTest::account(const std::string& name, std::int32_t gems) {
    auto ctx = routine_ctx(*backend_);
    ensure_gems_tables(ctx);
    auto conn = database_->connect();
    const auto id = seed_user(*conn, name, name + "@example.test");
    // Writing the balance straight to the row leaves no ledger entry, so tests can compare the
    // complete ledger.
    conn->exec("UPDATE users SET gems = ? WHERE id = ?", gems, id);
    return {id, sign_in(*backend_, id, name)};
}

std::int32_t AiBackendTest::balance(std::int32_t user_id) {
    auto row = database_->connect()->query_one("SELECT gems FROM users WHERE id = ?", user_id);
    // -1 tells a missing user from an empty balance.
    return row ? row->i32(0) : -1;
}

std::vector<std::string> AiBackendTest::ledger(std::int32_t user_id) {
    std::vector<std::string> out;
    auto rows = database_->connect()->query(
        "SELECT reason, delta, ref_id FROM gems_ledger WHERE user_id = ? ORDER BY id", user_id);
    for (const auto& row : rows) {
        out.push_back(fmt::format("{} {} {}", row.str(0), row.i64(1), row.opt_str(2).value_or("NULL")));
    }
    return out;
}

}  // namespace qzn::test

/*
 * Sends commands to a back end and turns its asynchronous replies into plain results. The fixture
 * keeps one database for a whole suite and builds a new back end on it for each test, so rows left
 * by one test are there for the next.
 */
#include <gtest/gtest.h>

#include "support/call.hpp"

#include <chrono>
#include <future>

#include "support/slow_factor.hpp"

namespace qzn::test {

bool pool_at_rest(Backend& backend) {
    auto pool = backend.runtime.pool.get();
    // Both counts are read again at each poll, as the pool may change size meanwhile.
    return poll_until([&] { return pool->idle_count() == pool->size(); }, std::chrono::seconds(10));
}

CallResult call(Backend& backend, const std::string& name, json args) {
    // Shared with the reply callback, so an answer that comes after the timeout below still finds
    // a live promise.
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    CommandCall c{name, Payload::from_json(std::move(args)), [promise](Reply r) { promise->set_value(std::move(r)); }};
    if (!backend.dispatcher.invoke_handler(std::move(c))) return CallResult{false, false, nullptr};
    if (future.wait_for(scaled(std::chrono::seconds(60))) != std::future_status::ready) {
        throw std::runtime_error("no answer from " + name);
    }
    Reply r = future.get();
    return CallResult{true, r.ok, json::parse(r.body)};
}

void BackendTest::SetUpTestSuite() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_suite();
    database_ = std::make_unique<TestDatabase>(info ? info->name() : "suite");
}

void BackendTest::TearDownTestSuite() {
    database_.reset();
}

void BackendTest::SetUp() {
    const std::string url = database_->url();
    // The lambda holds its own copy of the address, as it may be called after SetUp has returned.
    backend_ = std::make_unique<Backend>([url] { return url; }, 4);
}

void BackendTest::TearDown() {
    backend_.reset();
}

std::int64_t BackendTest::rows_read_of(const std::string& table) {
    return database()
        .connect()
        ->query_one(
            "SELECT COALESCE(SUM(ROWS_READ), 0) FROM information_schema.TABLE_STATISTICS WHERE TABLE_SCHEMA = "
            "DATABASE() AND TABLE_NAME = ?",
            table)
        ->i64(0);
}

json BackendTest::ok(const std::string& name, json args) {
    auto r = call(name, std::move(args));
    // EXPECT is used because ASSERT cannot return from a function with a value; after a failure
    // the caller gets the error as the value.
    EXPECT_TRUE(r.found) << name;
    EXPECT_TRUE(r.ok) << name << ": " << r.error();
    return r.value;
}

std::string BackendTest::err(const std::string& name, json args) {
    auto r = call(name, std::move(args));
    EXPECT_TRUE(r.found) << name;
    EXPECT_FALSE(r.ok) << name << " answered " << r.value.dump();
    return r.error();
}

}  // namespace qzn::test

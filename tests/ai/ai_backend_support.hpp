#pragma once
// The AI tests' fixture: a back end on a fresh database of the suite whose
// providers are the loopback fake, with a private data folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "ai_fake_support.hpp"
#include "support/call.hpp"
#include "support/test_db.hpp"

namespace qzn::test {

// A back end on a fresh database of the suite whose providers are the fake,
// with a private data folder (the local database of queued refunds).
class AiBackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    CallResult call(const std::string& name, json args = json::object()) {
        return test::call(*backend_, name, std::move(args));
    }
    json ok(const std::string& name, json args = json::object());
    std::string err(const std::string& name, json args = json::object());

    // An account with a live session and `gems` gems; answers its id and token.
    std::pair<std::int32_t, std::string> account(const std::string& name, std::int32_t gems);
    std::int32_t balance(std::int32_t user_id);
    // The account's ledger rows as "{reason} {delta} {ref_id or NULL}", oldest first.
    std::vector<std::string> ledger(std::int32_t user_id);
    // Another back end on the same database and data folder (a second client).
    std::unique_ptr<Backend> second_client() const;

    static TestDatabase& database() { return *database_; }
    std::unique_ptr<AiFakeProvider> fake_;
    std::unique_ptr<Backend> backend_;
    std::filesystem::path home_;

private:
    static inline std::unique_ptr<TestDatabase> database_;
};

}  // namespace qzn::test

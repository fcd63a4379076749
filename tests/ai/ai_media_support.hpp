#pragma once
// The fixture of the image, video and local-server tests, on the AI back
// end of the shared fake: answers set by path, the requests seen, the
// provider keys, and a signed-in player with a gem balance.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ai_fake_support.hpp"

namespace qzn::test {

class AiMediaTest : public AiBackendTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Each path (without its query) answers what the test set, anything
    // else 404 with "{}".
    void route(const std::string& path, HttpAnswer answer);
    void route_json(const std::string& path, const json& body, int status = 200);
    void clear_routes();
    std::size_t requests() const { return fake_->request_count(); }
    // The body and the head of the last request ("" when none came).
    std::string last_body() const;
    std::string last_head() const;

    void set_key(const std::string& account, const std::string& key) { keys_->set(account, key); }
    void set_balance(std::int32_t gems);
    std::int32_t balance() { return AiBackendTest::balance(uid_); }
    // The player's ledger rows, "{reason} {delta} {ref_id or NULL}", oldest first.
    std::vector<std::string> ledger() { return AiBackendTest::ledger(uid_); }
    void clear_ledger();
    // Points the local model server's address elsewhere (a new back end).
    void use_ollama_at(const std::string& url);

    std::unique_ptr<StoredAiKeys> keys_;
    std::int32_t uid_ = 0;
    std::string token_;

private:
    void install_router();

    std::mutex mutex_;
    std::map<std::string, HttpAnswer> routes_;
};

}  // namespace qzn::test

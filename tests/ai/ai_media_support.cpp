/*
 * Prepares each media test with absent provider keys, a router on the shared fake and a new player
 * holding 100 gems. The router looks up the request path in a table that tests change through
 * route(), so new answers apply without installing it again. Server threads read that table while
 * the test writes it, hence the mutex.
 */
#include "ai_media_support.hpp"

namespace qzn::test {

void AiMediaTest::SetUp() {
    AiBackendTest::SetUp();
    // The keys of every account these tests use start out absent.
    keys_ = std::make_unique<StoredAiKeys>();
    for (const auto* account : {"openai", "gemini", "kling", "seedance", "stability", "recraft", "venice"}) {
        keys_->remove(account);
    }
    install_router();
    // The suite's database outlives its tests: each test's player is new.
    static int players = 0;
    std::tie(uid_, token_) = account("painter" + std::to_string(++players), 100);
}

void AiMediaTest::TearDown() {
    // The holder goes first, removing its keys and giving back the keyring's turn before the back
    // end is taken down.
    keys_.reset();
    AiBackendTest::TearDown();
}

void AiMediaTest::install_router() {
    fake_->answer([this](const FakeRequest& request) {
        std::lock_guard guard(mutex_);
        const auto it = routes_.find(request.path());
        return it == routes_.end() ? HttpAnswer{404, "{}"} : it->second;
    });
}

void AiMediaTest::route(const std::string& path, HttpAnswer answer) {
    std::lock_guard guard(mutex_);
    routes_[path] = std::move(answer);
}

void AiMediaTest::route_json(const std::string& path, const json& body, int status) {
    // A string body is sent as it stands, not as quoted JSON, so a test can also answer with
    // malformed text.
    route(path, HttpAnswer{status, body.is_string() ? body.get<std::string>() : body.dump()});
}

void AiMediaTest::clear_routes() {
    std::lock_guard guard(mutex_);
    routes_.clear();
}

std::string AiMediaTest::last_body() const {
    return fake_->request_count() ? fake_->last().body : std::string();
}

std::string AiMediaTest::last_head() const {
    return fake_->request_count() ? fake_->last().head : std::string();
}

void AiMediaTest::set_balance(std::int32_t gems) {
    database().connect()->exec("UPDATE users SET gems = ? WHERE id = ?", gems, uid_);
}

void AiMediaTest::clear_ledger() {
    database().connect()->exec("DELETE FROM gems_ledger WHERE user_id = ?", uid_);
}

void AiMediaTest::use_ollama_at(const std::string& url) {
    // The other providers keep pointing at the fake.
    auto settings = ai_fake_settings(fake_->url());
    settings.ollama_url = url;
    const std::string db_url = database().url();
    backend_ = std::make_unique<Backend>([db_url] { return db_url; }, 8, settings);
}

}  // namespace qzn::test

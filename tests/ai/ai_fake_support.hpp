#pragma once
// A loopback stand-in of the AI providers and of the local model server: one
// HTTP server whose handler sees each whole request (method, target, head,
// body) and answers with a scripted reply, sent whole or in pieces (streams
// cut inside lines and characters). Every provider's base address of the
// back end points at it; the handler tells the dialects apart by path.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.hpp"
#include "core/json.hpp"
#include "core/settings.hpp"
#include "support/http_server.hpp"
#include "support/keyring_turn.hpp"

namespace qzn::test {

struct FakeRequest {
    std::string method;
    std::string target;  // path and query
    std::string head;    // request line and header lines
    std::string body;

    // The value of a header (name case-insensitive), "" when absent.
    std::string header(const std::string& name) const;
    std::string path() const { return target.substr(0, target.find('?')); }
    json json_body() const { return json::parse(body); }
};

class AiFakeProvider {
public:
    using Handler = std::function<HttpAnswer(const FakeRequest&)>;

    AiFakeProvider();
    ~AiFakeProvider();
    AiFakeProvider(const AiFakeProvider&) = delete;
    AiFakeProvider& operator=(const AiFakeProvider&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

    void answer(Handler handler);
    void answer(HttpAnswer fixed);
    std::vector<FakeRequest> requests() const;
    std::size_t request_count() const;
    FakeRequest last() const;
    void clear();

private:
    void serve(int fd);

    int listen_fd_ = -1;
    int port_ = 0;
    bool stopping_ = false;
    mutable std::mutex mutex_;
    Handler handler_;
    std::vector<FakeRequest> requests_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

// Settings whose AI provider hosts and local model server all point at `url`.
Settings ai_fake_settings(const std::string& url);

// Replies in each provider's format.
HttpAnswer openai_text_reply(const std::string& text);
HttpAnswer anthropic_text_reply(const std::string& text);
HttpAnswer gemini_text_reply(const std::string& text);
HttpAnswer ollama_text_reply(const std::string& text);
// The answer in the format of the request's dialect (by its path).
HttpAnswer text_reply_for(const FakeRequest& request, const std::string& text);

// The pieces of `text` cut every `size` bytes (inside characters and lines).
std::vector<std::string> cut_pieces(const std::string& text, std::size_t size);

// Provider keys in the test keyring (service "qu3nzo-ai"), removed again by
// the destructor; the keyring's turn is held meanwhile.
class StoredAiKeys {
public:
    explicit StoredAiKeys(std::initializer_list<std::pair<std::string, std::string>> keys = {});
    ~StoredAiKeys();
    StoredAiKeys(const StoredAiKeys&) = delete;
    StoredAiKeys& operator=(const StoredAiKeys&) = delete;

    // Adds (or replaces) one more key, removed with the others.
    void set(const std::string& account, const std::string& key);
    // Removes one key now.
    void remove(const std::string& account);

private:
    // First member: taken before the keys are written, given back after
    // they are removed.
    KeyringTurn turn_;
    std::vector<std::string> accounts_;
};

}  // namespace qzn::test

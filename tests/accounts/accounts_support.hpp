#pragma once
// Shared set-up of the account tests: the late `users` columns that the
// schema bring-up adds, outbound addresses pointed at this machine, a private
// credential-store service per test process, and small sign-in helpers.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "accounts/passwords.hpp"
#include "core/build_settings.hpp"
#include "support/call.hpp"

namespace qzn::test {

// A tiny HTTP server on 127.0.0.1 answering every GET with one fixed body;
// it stands for the outside range and echo services.
class LocalHttpServer {
public:
    explicit LocalHttpServer(std::string body);
    ~LocalHttpServer();
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int requests() const { return requests_.load(); }
    std::string last_path() const;

private:
    int listen_fd_ = -1;
    int port_ = 0;
    std::string body_;
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    std::string last_path_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

class AccountsTest : public BackendTest {
protected:
    void SetUp() override;

    // A fresh, valid browser-challenge pair.
    static std::pair<std::string, std::string> js_challenge();
    // Registration arguments with a valid challenge.
    static json register_args(const std::string& email, const std::string& pseudo, const std::string& password);
    static json login_args(const std::string& email, const std::string& password);
    // Registers and answers the AuthSession.
    json register_user(const std::string& email, const std::string& pseudo, const std::string& password);
    // Runs one statement on the suite's database.
    void sql(const std::string& statement);
    std::int64_t count(const std::string& query);
    std::string text(const std::string& query);
};

}  // namespace qzn::test

#include "accounts_support.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>

#include "accounts/antibot.hpp"
#include "schema/bringup.hpp"
#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "market/gems.hpp"
#include "staff/bans.hpp"

namespace qzn::test {

LocalHttpServer::LocalHttpServer(std::string body) : body_(std::move(body)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(listen_fd_, 16);
    thread_ = std::thread([this] {
        while (!stopping_) {
            const int fd = ::accept(listen_fd_, nullptr, nullptr);
            if (fd < 0) break;
            std::string request;
            char buffer[2048];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            if (!stopping_) {
                const auto start = request.find(' ');
                const auto end = request.find(' ', start + 1);
                {
                    std::lock_guard lock(mutex_);
                    if (start != std::string::npos && end != std::string::npos) {
                        last_path_ = request.substr(start + 1, end - start - 1);
                    }
                }
                ++requests_;
                const std::string reply =
                    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body_.size()) +
                    "\r\nConnection: close\r\n\r\n" + body_;
                ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            ::close(fd);
        }
    });
}

LocalHttpServer::~LocalHttpServer() {
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    ::close(listen_fd_);
    if (thread_.joinable()) thread_.join();
}

std::string LocalHttpServer::last_path() const {
    std::lock_guard lock(mutex_);
    return last_path_;
}

void AccountsTest::SetUp() {
    // Nothing listens on port 1: outside services read as unreachable unless
    // a test starts its own server.
    ::setenv("QZN_PWNED_RANGE_URL", "http://127.0.0.1:1", 1);
    ::setenv("QZN_PUBLIC_IP_URL", "http://127.0.0.1:1", 1);
    const std::string service = "com.quenzo.desktop.test." + std::to_string(::getpid());
    ::setenv("QZN_CREDENTIAL_SERVICE", service.c_str(), 1);
    BackendTest::SetUp();
    // Every table and late column, as the first sign-in of a process brings them.
    Ctx ctx(backend_->runtime, "test_setup");
    ensure_schema_all(ctx);
}

std::pair<std::string, std::string> AccountsTest::js_challenge() {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string nonce = std::to_string(now) + ":00112233445566778899aabb";
    return {nonce, sha256_hex(nonce + Settings::from_environment().js_challenge_salt)};
}

json AccountsTest::register_args(const std::string& email, const std::string& pseudo, const std::string& password) {
    auto [nonce, token] = js_challenge();
    return json{{"email", email}, {"pseudo", pseudo}, {"password", password}, {"jsNonce", nonce}, {"jsToken", token}};
}

json AccountsTest::login_args(const std::string& email, const std::string& password) {
    auto [nonce, token] = js_challenge();
    return json{{"email", email}, {"password", password}, {"jsNonce", nonce}, {"jsToken", token}};
}

json AccountsTest::register_user(const std::string& email, const std::string& pseudo, const std::string& password) {
    return ok("auth_register", register_args(email, pseudo, password));
}

void AccountsTest::sql(const std::string& statement) {
    database().connect()->exec_text(statement);
}

std::int64_t AccountsTest::count(const std::string& query) {
    auto rows = database().connect()->query_text(query);
    return rows.empty() ? 0 : rows.front().i64(0);
}

std::string AccountsTest::text(const std::string& query) {
    auto rows = database().connect()->query_text(query);
    return rows.empty() ? std::string() : rows.front().str(0);
}

}  // namespace qzn::test

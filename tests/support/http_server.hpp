#pragma once
// A small HTTP server on 127.0.0.1 that stands for an outside web service:
// every GET is answered by a handler from its path and query, one thread per
// connection so that many requests can be in flight together.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qzn::test {

struct HttpAnswer {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};
};

class RouteHttpServer {
public:
    using Handler = std::function<HttpAnswer(const std::string& target)>;
    explicit RouteHttpServer(Handler handler);
    ~RouteHttpServer();
    RouteHttpServer(const RouteHttpServer&) = delete;
    RouteHttpServer& operator=(const RouteHttpServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int requests() const { return requests_.load(); }
    // Every request target (path and query) received, in arrival order.
    std::vector<std::string> targets() const;

private:
    void serve(int fd);

    Handler handler_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> targets_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

// The value of one query key of a request target ("" when absent), decoded.
std::string query_value(const std::string& target, const std::string& key);

}  // namespace qzn::test

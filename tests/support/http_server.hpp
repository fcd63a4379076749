#pragma once
// A small HTTP server on 127.0.0.1 that stands for an outside web service:
// every GET is answered by a handler from its path and query, one thread per
// connection so that many requests can be in flight together.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qzn::test {

struct HttpAnswer {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};
    // Extra header lines ("Location", "Content-Type" replaces the JSON one).
    std::vector<std::pair<std::string, std::string>> headers = {};
    // A body sent in pieces, `piece_gap` apart, after `body` (a download
    // whose progress is watched piece by piece).
    std::vector<std::string> pieces = {};
    std::chrono::milliseconds piece_gap{0};
    // The Content-Length announced: the body's own length by default; a
    // larger one makes a body cut short, and `no_length` sends none at all
    // (the end of the connection ends the body).
    std::optional<std::size_t> announced_length = {};
    bool no_length = false;
};

class RouteHttpServer {
public:
    using Handler = std::function<HttpAnswer(const std::string& target)>;
    // Listens on `address` (a loopback IPv4 address), on `port` (0: a free one).
    explicit RouteHttpServer(Handler handler, const std::string& address = "127.0.0.1", int port = 0);
    ~RouteHttpServer();
    RouteHttpServer(const RouteHttpServer&) = delete;
    RouteHttpServer& operator=(const RouteHttpServer&) = delete;

    std::string url() const { return "http://" + address_ + ":" + std::to_string(port_); }
    int port() const { return port_; }
    int requests() const { return requests_.load(); }
    // Every request target (path and query) received, in arrival order.
    std::vector<std::string> targets() const;
    // The bodies of the requests that carried one (POST), in arrival order.
    std::vector<std::string> bodies() const;
    // The head (request line and header lines) of every request, in arrival order.
    std::vector<std::string> heads() const;

private:
    void serve(int fd);

    Handler handler_;
    std::string address_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> targets_;
    std::vector<std::string> bodies_;
    std::vector<std::string> heads_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

// The value of one query key of a request target ("" when absent), decoded.
std::string query_value(const std::string& target, const std::string& key);

}  // namespace qzn::test

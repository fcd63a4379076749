#pragma once
// A loopback relay in front of a TCP server: clients connect to the relay's
// port, and `cut` makes the server look stopped (the port refuses new
// connections and every open link breaks), or `hang` makes it look hung (every
// open link breaks, new connections are taken and never answered), or
// `freeze` makes it look paused (every open link stays open and hears
// nothing more, new connections are taken and never answered), without
// stopping the server the other tests share.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qzn::test {

class TcpRelay {
public:
    explicit TcpRelay(int target_port) : target_port_(target_port) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = loopback(0);
        socklen_t len = sizeof addr;
        // So that `cut` may hold the port once nothing listens on it (the
        // links it took share the flag).
        const int reuse = 1;
        if (listener_ >= 0) ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            throw std::runtime_error("relay: no listening socket");
        }
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~TcpRelay() {
        cut();
        acceptor_.join();
        for (auto& pump : pumps_) pump.join();
        for (int fd : links_) ::close(fd);
        for (int fd : held_) ::close(fd);
        if (holder_ >= 0) ::close(holder_);
    }
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    int port() const { return port_; }
    // Connections taken on the port so far, answered or not.
    int accepted() const { return accepted_.load(); }

    // The server goes away: nothing listens on the port any more and every
    // link open through the relay is broken. The port stays bound, not
    // listening, until the relay ends: a connection to it is refused, and
    // no relay or server that another test opens meanwhile is given it
    // (the client would reach that one instead).
    void cut() {
        if (cut_.exchange(true)) return;
        ::shutdown(listener_, SHUT_RDWR);
        holder_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (holder_ >= 0) {
            const int reuse = 1;
            ::setsockopt(holder_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
            sockaddr_in addr = loopback(port_);
            ::bind(holder_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        }
        std::lock_guard lock(mutex_);
        for (int fd : links_) ::shutdown(fd, SHUT_RDWR);
    }

    // The server hangs: every link open through the relay is broken, and the
    // connections that come next are taken but hear nothing.
    void hang() {
        hung_ = true;
        std::lock_guard lock(mutex_);
        for (int fd : links_) ::shutdown(fd, SHUT_RDWR);
    }

    // The server stops answering without closing anything, as a paused
    // process or a frozen host: what the links carry is taken by the kernel
    // and left unread until `thaw`.
    void freeze() {
        frozen_ = true;
        hung_ = true;
    }
    // The open links carry bytes again; connections taken while frozen stay
    // unanswered.
    void thaw() {
        hung_ = false;
        frozen_ = false;
    }

private:
    static sockaddr_in loopback(int port) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        return addr;
    }

    void accept_loop() {
        while (!cut_) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) break;
            ++accepted_;
            if (hung_) {
                std::lock_guard lock(mutex_);
                held_.push_back(client);
                continue;
            }
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr = loopback(target_port_);
            if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
                ::close(client);
                if (server >= 0) ::close(server);
                continue;
            }
            std::lock_guard lock(mutex_);
            if (cut_) {
                ::close(client);
                ::close(server);
                break;
            }
            links_.push_back(client);
            links_.push_back(server);
            pumps_.emplace_back([this, client, server] { pump(client, server); });
        }
        ::close(listener_);
    }

    // Copies bytes both ways until either side ends; while frozen, reads
    // nothing.
    void pump(int a, int b) {
        pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        char buffer[16384];
        for (;;) {
            if (frozen_) {
                if (cut_) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            const int ready = ::poll(fds, 2, 10);
            if (ready < 0) break;
            if (ready == 0) continue;
            bool done = false;
            for (int i = 0; i < 2 && !done; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const auto n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0 || ::send(fds[1 - i].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n)
                    done = true;
            }
            if (done) break;
        }
        ::shutdown(a, SHUT_RDWR);
        ::shutdown(b, SHUT_RDWR);
    }

    int target_port_;
    int listener_ = -1;
    int holder_ = -1;  // the port, once cut
    int port_ = 0;
    std::atomic<bool> cut_{false};
    std::atomic<bool> hung_{false};
    std::atomic<bool> frozen_{false};
    std::atomic<int> accepted_{0};
    std::mutex mutex_;
    std::vector<int> links_;
    std::vector<int> held_;
    std::vector<std::thread> pumps_;
    std::thread acceptor_;
};

}  // namespace qzn::test

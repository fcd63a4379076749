/*
 * Serves HTTP on a local socket for tests, with replies made by a handler that sees just the
 * request's target. One thread accepts connections and gives each its own worker, which reads the
 * request, records it, asks the handler and writes the reply. The records are shared between
 * threads, so they are written and copied under the mutex. The destructor stops accepting first
 * and then waits for the workers.
 */
#include "support/http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>

namespace qzn::test {

RouteHttpServer::RouteHttpServer(Handler handler, const std::string& address, int port)
    : handler_(std::move(handler)), address_(address) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, address_.c_str(), &addr.sin_addr);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // Given port 0, the system picks a free one, so the real number is read back from the socket.
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(listen_fd_, 512);
    // The socket already listens here, so a client may connect as soon as the constructor returns,
    // even before the first accept.
    acceptor_ = std::thread([this] {
        while (!stopping_) {
            const int fd = ::accept(listen_fd_, nullptr, nullptr);
            if (fd < 0) break;
            std::lock_guard lock(mutex_);
            workers_.emplace_back([this, fd] { serve(fd); });
        }
    });
}

RouteHttpServer::~RouteHttpServer() {
    // Set before the socket is shut down, so that workers still in a delay skip their reply. The
    // shutdown makes the blocked accept fail, which ends the acceptor.
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    ::close(listen_fd_);
    if (acceptor_.joinable()) acceptor_.join();
    // The acceptor has ended, so no worker can be added now. They are joined outside the lock
    // because serve takes the same mutex, and holding it here could deadlock.
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& w : workers)
        if (w.joinable()) w.join();
}

std::vector<std::string> RouteHttpServer::targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
}

void RouteHttpServer::serve(int fd) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    // A body announced by Content-Length is read whole, so that closing the
    // connection never resets it under the client's feet.
    const auto header_end = request.find("\r\n\r\n");
    std::string body;
    if (header_end != std::string::npos) {
        std::string headers = request.substr(0, header_end);
        // Header names ignore case, so the search runs on a lowered copy; the recorded head keeps
        // its own case.
        for (auto& c : headers) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto at = headers.find("\r\ncontent-length:");
        if (at != std::string::npos) {
            // 17 is the length of the searched text, line break included. stoul skips the blank
            // after it and stops at the line's end.
            const auto length = static_cast<std::size_t>(std::stoul(headers.substr(at + 17)));
            // Part of the body may have come with the headers: of 10 bytes announced and 4 already
            // here, the loop reads the other 6.
            body = request.substr(header_end + 4);
            while (body.size() < length) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                body.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    const auto start = request.find(' ');
    const auto end = start == std::string::npos ? std::string::npos : request.find(' ', start + 1);
    // GET /a?b=1 HTTP/1.1 has its blanks at 3 and 10, which gives the 6 characters /a?b=1. A
    // malformed line gives an empty target and is still recorded.
    const std::string target = end == std::string::npos ? std::string() : request.substr(start + 1, end - start - 1);
    {
        std::lock_guard lock(mutex_);
        targets_.push_back(target);
        heads_.push_back(request.substr(0, header_end));
        // Empty bodies are left out, so positions in bodies_ need not match those in targets_.
        if (!body.empty()) bodies_.push_back(body);
    }
    ++requests_;
    // Called without the lock and from several workers at once, so a handler must guard any state
    // it shares.
    const auto answer = handler_(target);
    if (answer.delay.count() > 0) std::this_thread::sleep_for(answer.delay);
    if (!stopping_) {
        std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\n";
        bool typed = false;
        for (const auto& [name, value] : answer.headers) {
            head += name + ": " + value + "\r\n";
            typed = typed || name == "Content-Type";
        }
        if (!typed) head += "Content-Type: application/json\r\n";
        // The default length counts the pieces too. An announced length can differ from what is
        // sent, and with none the reply ends when the connection closes.
        std::size_t length = answer.body.size();
        for (const auto& piece : answer.pieces) length += piece.size();
        if (!answer.no_length)
            head += "Content-Length: " + std::to_string(answer.announced_length.value_or(length)) + "\r\n";
        // MSG_NOSIGNAL turns a write to a client that has gone into an error instead of a SIGPIPE
        // that would end the test process.
        const std::string reply = head + "Connection: close\r\n\r\n" + answer.body;
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        for (const auto& piece : answer.pieces) {
            if (answer.piece_gap.count() > 0) std::this_thread::sleep_for(answer.piece_gap);
            ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
        }
    }
    ::close(fd);
}

std::vector<std::string> RouteHttpServer::bodies() const {
    std::lock_guard lock(mutex_);
    return bodies_;
}

std::vector<std::string> RouteHttpServer::heads() const {
    std::lock_guard lock(mutex_);
    return heads_;
}

// Returns the first value of the key, decoded: a%2Fb+c gives a/b c. The key is compared undecoded,
// and a missing key and an empty value both give an empty string.
std::string query_value(const std::string& target, const std::string& key) {
    const auto q = target.find('?');
    if (q == std::string::npos) return {};
    std::string query = target.substr(q + 1);
    std::size_t pos = 0;
    while (pos <= query.size()) {
        auto amp = query.find('&', pos);
        if (amp == std::string::npos) amp = query.size();
        const auto pair = query.substr(pos, amp - pos);
        const auto eq = pair.find('=');
        if (eq != std::string::npos && pair.substr(0, eq) == key) {
            std::string out;
            const auto raw = pair.substr(eq + 1);
            for (std::size_t i = 0; i < raw.size(); ++i) {
                // A percent sign without two characters after it is copied as it stands.
                if (raw[i] == '%' && i + 2 < raw.size()) {
                    out.push_back(static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16)));
                    i += 2;
                } else if (raw[i] == '+') {
                    out.push_back(' ');
                } else {
                    out.push_back(raw[i]);
                }
            }
            return out;
        }
        // After the last pair amp is the query's size, so this steps past it and ends the loop.
        pos = amp + 1;
    }
    return {};
}

}  // namespace qzn::test

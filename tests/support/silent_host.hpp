#pragma once
// A host on 127.0.0.1 that takes TCP connections and never says a word: the
// stand-in for a server that hangs, to test the time limits of clients.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace qzn::test {

class SilentHost {
public:
    SilentHost() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(socket_, 4) != 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            throw std::runtime_error("silent host: no listening socket");
        }
        port_ = ntohs(addr.sin_port);
    }
    ~SilentHost() {
        if (socket_ >= 0) ::close(socket_);
    }
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;

    int port() const { return port_; }

private:
    int socket_;
    int port_ = 0;
};

}  // namespace qzn::test

#pragma once
// Scripted stand-ins for game servers' remote consoles on 127.0.0.1: a
// Source-style RCON server over TCP, whose every connection runs a script
// written by the test, and a Quake-style server over UDP, which answers each
// request datagram with the datagrams its handler gives.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "servers/rcon_protocol.hpp"

namespace qzn::test {

// One accepted connection, seen from the fake server.
class FakeRconPeer {
public:
    explicit FakeRconPeer(rcon::tcp::socket socket, std::function<void(const RconPacket&)> record)
        : socket_(std::move(socket)), record_(std::move(record)) {}
    // The next packet from the client, or nothing once it closed.
    std::optional<RconPacket> read();
    void send(std::int32_t id, std::int32_t type, std::string_view body);
    void send_raw(std::string_view bytes);
    void close();
    rcon::tcp::socket& socket() { return socket_; }

private:
    rcon::tcp::socket socket_;
    std::function<void(const RconPacket&)> record_;
};

// The usual authentication: reads the auth packet and answers with an empty
// type-0 packet then the type-2 answer (id 1, or -1 when the password is not
// `password`). Answers whether the client was accepted.
bool accept_auth(FakeRconPeer& peer, std::string_view password);

class FakeSourceRcon {
public:
    using Script = std::function<void(FakeRconPeer&)>;
    explicit FakeSourceRcon(Script script);
    ~FakeSourceRcon();
    FakeSourceRcon(const FakeSourceRcon&) = delete;
    FakeSourceRcon& operator=(const FakeSourceRcon&) = delete;

    int port() const { return port_; }
    int connections() const { return connections_.load(); }
    // Every packet the clients sent, in arrival order.
    std::vector<RconPacket> packets() const;

private:
    Script script_;
    boost::asio::io_context io_;
    rcon::tcp::acceptor acceptor_{io_};
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<RconPacket> packets_;
    std::vector<int> peer_fds_;
    std::vector<std::thread> workers_;
    std::thread acceptor_thread_;
};

class FakeQuakeRcon {
public:
    // The reply datagrams to one request datagram, sent `gap` apart.
    using Handler = std::function<std::vector<std::string>(const std::string& request)>;
    explicit FakeQuakeRcon(Handler handler, std::chrono::milliseconds gap = std::chrono::milliseconds(0));
    ~FakeQuakeRcon();
    FakeQuakeRcon(const FakeQuakeRcon&) = delete;
    FakeQuakeRcon& operator=(const FakeQuakeRcon&) = delete;

    int port() const { return port_; }
    std::vector<std::string> requests() const;

private:
    Handler handler_;
    std::chrono::milliseconds gap_;
    boost::asio::io_context io_;
    boost::asio::ip::udp::socket socket_{io_};
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace qzn::test

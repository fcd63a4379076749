/*
 * Plays the server end of two game consoles on loopback ports chosen by the system and keeps what
 * clients send. Over TCP, an accepting thread gives each connection a worker that runs the test's
 * script on a FakeRconPeer; over UDP, one thread both receives and answers. The records are shared
 * with the test's thread under mutex_. Each destructor raises stopping_, wakes the blocked calls
 * and then joins, so a script or handler that never returns would hang it.
 */
#include "support/rcon_server.hpp"

#include <sys/socket.h>

namespace qzn::test {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;

// Records a packet before returning it, so packets() already holds it when the script answers. Any
// other read result gives nullopt and is not recorded.
std::optional<RconPacket> FakeRconPeer::read() {
    const RconRead got = rcon_read_packet(socket_);
    if (got.kind != RconRead::Kind::Packet) return std::nullopt;
    record_(got.packet);
    return got.packet;
}

void FakeRconPeer::send(std::int32_t id, std::int32_t type, std::string_view body) {
    send_raw(rcon_encode_packet(id, type, body));
}

// Adds no framing, so a script can send broken or partial packets. A failed write goes unreported.
void FakeRconPeer::send_raw(std::string_view bytes) {
    boost::system::error_code ignored;
    asio::write(socket_, asio::buffer(bytes.data(), bytes.size()), ignored);
}

void FakeRconPeer::close() {
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
}

// The answer echoes the request's id: for id 7 the client gets (7, 0) then (7, 2), or (7, 0) then
// (-1, 2) on a wrong password.
bool accept_auth(FakeRconPeer& peer, std::string_view password) {
    const auto auth = peer.read();
    if (!auth) return false;
    const bool ok = auth->body == password;
    peer.send(auth->id, 0, "");
    peer.send(ok ? auth->id : -1, 2, "");
    return ok;
}

FakeSourceRcon::FakeSourceRcon(Script script) : script_(std::move(script)) {
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    acceptor_thread_ = std::thread([this] {
        while (!stopping_) {
            boost::system::error_code e;
            tcp::socket socket(io_);
            acceptor_.accept(socket, e);
            if (e || stopping_) return;
            ++connections_;
            std::lock_guard guard(mutex_);
            // Read before the socket moves into the worker, which leaves this one empty.
            peer_fds_.push_back(socket.native_handle());
            workers_.emplace_back([this, s = std::move(socket)]() mutable {
                FakeRconPeer peer(std::move(s), [this](const RconPacket& p) {
                    std::lock_guard g(mutex_);
                    packets_.push_back(p);
                });
                script_(peer);
                peer.close();
            });
        }
    });
}

FakeSourceRcon::~FakeSourceRcon() {
    stopping_ = true;
    ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
    acceptor_thread_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard guard(mutex_);
        // Wakes scripts still waiting on their client.
        for (const int fd : peer_fds_) ::shutdown(fd, SHUT_RDWR);
        // Joined outside the lock, since a worker may still need mutex_ to record a packet.
        workers.swap(workers_);
    }
    for (auto& worker : workers) worker.join();
}

std::vector<RconPacket> FakeSourceRcon::packets() const {
    std::lock_guard guard(mutex_);
    return packets_;
}

FakeQuakeRcon::FakeQuakeRcon(Handler handler, std::chrono::milliseconds gap) : handler_(std::move(handler)), gap_(gap) {
    socket_.open(udp::v4());
    socket_.bind(udp::endpoint(asio::ip::address_v4::loopback(), 0));
    port_ = socket_.local_endpoint().port();
    thread_ = std::thread([this] {
        std::vector<char> buffer(65536);
        while (true) {
            udp::endpoint from;
            boost::system::error_code e;
            const auto n = socket_.receive_from(asio::buffer(buffer), from, 0, e);
            // Tested before anything is recorded, so the waking datagram stays out of requests().
            if (stopping_) return;
            if (e) continue;
            const std::string request(buffer.data(), n);
            {
                std::lock_guard guard(mutex_);
                requests_.push_back(request);
            }
            bool first = true;
            for (const auto& reply : handler_(request)) {
                // With a 50 ms gap, three replies leave at about 0, 50 and 100 ms.
                if (!first && gap_.count() > 0) std::this_thread::sleep_for(gap_);
                first = false;
                socket_.send_to(asio::buffer(reply), from, 0, e);
            }
        }
    });
}

FakeQuakeRcon::~FakeQuakeRcon() {
    stopping_ = true;
    // An empty datagram wakes the receive.
    asio::io_context io;
    udp::socket waker(io, udp::endpoint(asio::ip::address_v4::loopback(), 0));
    boost::system::error_code ignored;
    waker.send_to(asio::buffer("", 0), udp::endpoint(asio::ip::address_v4::loopback(), port_), 0, ignored);
    thread_.join();
}

std::vector<std::string> FakeQuakeRcon::requests() const {
    std::lock_guard guard(mutex_);
    return requests_;
}

}  // namespace qzn::test

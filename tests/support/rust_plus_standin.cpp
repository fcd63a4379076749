/*
 * Runs a WebSocket server on loopback that exchanges protobuf messages with the client under test.
 * The free functions build reply bytes and translate requests to and from StandinRequest; they
 * hold no state. An accepting thread starts one serve() thread per client, which decodes each
 * request, stores it, and plays the steps the handler returns for it in order. The request list,
 * descriptors and threads are guarded by mutex_, and changed_ announces each connection that ends.
 * The destructor stops the accepting thread before it ends the clients.
 */
#include "support/rust_plus_standin.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "rust_plus_standin.pb.h"
#include "support/slow_factor.hpp"

namespace qzn::test {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

void fill_member(qzn_standin::Member& out, const StandinMember& m) {
    out.set_steam_id(m.steam_id);
    out.set_name(m.name);
    out.set_x(m.x);
    out.set_y(m.y);
    out.set_is_online(m.is_online);
    out.set_spawn_time(m.spawn_time);
    // Left unset when the test gives no value, so the client can be shown a member without this
    // field.
    if (m.is_alive) out.set_is_alive(*m.is_alive);
    out.set_death_time(m.death_time);
}

// A response to the request of sequence number 1.
qzn_standin::Message response_message() {
    qzn_standin::Message message;
    message.mutable_response()->set_seq(1);
    return message;
}

std::string serialized(const google::protobuf::MessageLite& message) {
    std::string out;
    message.SerializeToString(&out);
    return out;
}

// Sleeps in short steps so that a stopping stand-in is not held up.
void pause_until(std::chrono::steady_clock::time_point until, const std::atomic<bool>& stopping) {
    // A 25 ms pause sleeps about 10, 10 and 5 ms, checking `stopping` before each step. A time
    // already past returns at once.
    for (auto now = std::chrono::steady_clock::now(); !stopping.load() && now < until;
         now = std::chrono::steady_clock::now())
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(10)));
}

void pause(std::chrono::milliseconds wait, const std::atomic<bool>& stopping) {
    pause_until(std::chrono::steady_clock::now() + wait, stopping);
}

// Polls with no wait. Hang-ups and errors count as readable, so that the caller goes on to read
// and gets the error from there.
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

}  // namespace

std::string standin_team_reply(std::uint64_t leader, const std::vector<StandinMember>& members) {
    auto message = response_message();
    auto* team = message.mutable_response()->mutable_team_info();
    team->set_leader_steam_id(leader);
    for (const auto& m : members) fill_member(*team->add_members(), m);
    return serialized(message);
}

std::string standin_camera_list_reply(const std::vector<std::string>& identifiers) {
    auto message = response_message();
    auto* list = message.mutable_response()->mutable_camera_list();
    for (const auto& id : identifiers) list->add_identifier(id);
    return serialized(message);
}

std::string standin_camera_info_reply(std::uint32_t width, std::uint32_t height) {
    auto message = response_message();
    auto* info = message.mutable_response()->mutable_camera_subscribe_info();
    info->set_width(static_cast<std::int32_t>(width));
    info->set_height(static_cast<std::int32_t>(height));
    info->set_near_plane(0.1F);
    info->set_far_plane(100.0F);
    info->set_control_flags(0);
    return serialized(message);
}

std::string standin_info_reply(const std::string& name) {
    auto message = response_message();
    auto* info = message.mutable_response()->mutable_info();
    info->set_name(name);
    info->set_map("Procedural Map");
    info->set_map_size(4000);
    info->set_players(2);
    info->set_max_players(100);
    return serialized(message);
}

std::string standin_error_reply(const std::string& error) {
    auto message = response_message();
    message.mutable_response()->mutable_error()->set_error(error);
    return serialized(message);
}

// Built as a broadcast rather than a response, so it carries no sequence number and answers no
// particular request. An empty option leaves its field out of the message, which differs from
// sending zero.
std::string standin_camera_frame_reply(std::optional<float> vertical_fov, std::optional<std::uint32_t> sample_offset,
                                       const std::string& ray_data) {
    qzn_standin::Message message;
    auto* rays = message.mutable_broadcast()->mutable_camera_rays();
    if (vertical_fov) rays->set_vertical_fov(*vertical_fov);
    if (sample_offset) rays->set_sample_offset(static_cast<std::int32_t>(*sample_offset));
    rays->set_ray_data(ray_data);
    return serialized(message);
}

// The reverse of standin_decode_request for the three kinds it knows. Any other kind gives a
// request with the sequence number and player fields but no body.
std::string standin_request_bytes(const StandinRequest& r) {
    qzn_standin::Request request;
    request.set_seq(r.seq);
    request.set_player_id(r.player_id);
    request.set_player_token(r.player_token);
    if (r.kind == "connection_test") request.mutable_get_info();
    if (r.kind == "team_info") request.mutable_get_team_info();
    if (r.kind == "camera_subscribe") request.mutable_camera_subscribe()->set_camera_id(r.camera_id);
    return serialized(request);
}

// Bytes that do not parse come back with only `raw` filled in and `parsed` not set to true, so a
// test can still inspect them.
StandinRequest standin_decode_request(const std::string& bytes) {
    StandinRequest out;
    out.raw = bytes;
    qzn_standin::Request request;
    if (!request.ParseFromString(bytes)) return out;
    out.parsed = true;
    out.seq = request.seq();
    out.player_id = request.player_id();
    out.player_token = request.player_token();
    // Later checks overwrite earlier ones: a request with both get_info and camera_subscribe ends
    // up as "camera_subscribe".
    if (request.has_get_info()) out.kind = "connection_test";
    if (request.has_get_team_info()) out.kind = "team_info";
    std::vector<const google::protobuf::FieldDescriptor*> set;
    // ListFields yields only the fields that are present, so `asked` can also name a body that
    // none of the kinds here covers.
    request.GetReflection()->ListFields(request, &set);
    for (const auto* field : set)
        if (field->number() > 4) out.asked.push_back(field->name());
    if (request.has_camera_subscribe()) {
        out.kind = "camera_subscribe";
        out.camera_id = request.camera_subscribe().camera_id();
    }
    return out;
}

RustPlusStandin::RustPlusStandin(Handler handler, int port) : handler_(std::move(handler)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t len = sizeof addr;
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 16) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("Rust+ stand-in: no listening socket");
    }
    // With port 0 the system picks one, so the real number is read back from the socket. Listening
    // has already begun, so clients may connect as soon as the constructor returns.
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] {
        while (!stopping_.load()) {
            const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (stopping_.load()) return;
                continue;
            }
            std::lock_guard lock(mutex_);
            // A client that arrives during shutdown is turned away here instead of getting a
            // thread.
            if (stopping_.load()) {
                ::close(fd);
                return;
            }
            client_fds_.push_back(fd);
            threads_.emplace_back([this, fd] { serve(fd); });
        }
    });
}

RustPlusStandin::~RustPlusStandin() {
    // Set before the sockets are shut down, so that the threads this wakes see it and leave their
    // loops.
    stopping_.store(true);
    ::shutdown(listen_fd_, SHUT_RDWR);
    // Once this thread is gone no client can be added, so the lists below are final except for
    // what serve() removes.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        for (const int fd : client_fds_) ::shutdown(fd, SHUT_RDWR);
        // Moved out and joined after the lock is released: serve() takes mutex_ on its way out,
        // and joining under it would deadlock.
        threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
    ::close(listen_fd_);
}

std::vector<StandinRequest> RustPlusStandin::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Returns false if more than `count` connections are still open when the scaled limit runs out. A
// count of 0 waits for all served connections to end.
bool RustPlusStandin::wait_open_at_most(int count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, scaled(limit), [&] { return open_.load() <= count; });
}

// Runs on the connection's own thread with mutex_ free, so the callback may call requests(), but
// several connections can call it at once.
void RustPlusStandin::note(const std::string& line) {
    if (on_event) on_event(line);
}

void RustPlusStandin::serve(int fd) {
    asio::io_context ioc;
    boost::system::error_code ec;
    asio::ip::tcp::socket socket(ioc);
    socket.assign(asio::ip::tcp::v4(), fd, ec);
    websocket::stream<asio::ip::tcp::socket> ws(std::move(socket));
    // Counted before the handshake, so a client that fails the handshake still shows up in
    // connections_.
    ++connections_;
    ++open_;
    enum class Ending { Client, ClientDrop, Server };
    // Stays Server when a Close or Drop step ends the connection, and also when the handshake
    // fails and the loop is never entered.
    Ending ending = Ending::Server;
    std::string last_kind;
    ws.accept(ec);
    while (!ec && !stopping_.load()) {
        beast::flat_buffer buffer;
        ws.read(buffer, ec);
        if (ec) {
            // A close frame from the client gives error::closed; any other failure, such as a
            // connection cut without one, counts as a drop.
            ending = ec == websocket::error::closed ? Ending::Client : Ending::ClientDrop;
            break;
        }
        const auto request = standin_decode_request(beast::buffers_to_string(buffer.data()));
        last_kind = request.kind;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        // Sent after the request is stored, so a listener woken by it finds the request in
        // requests().
        note("request " + request.kind);
        bool ended = false;
        // Apart from Frames, the steps do not read new requests, so those wait until the list is
        // done. An empty list leaves the request unanswered and the connection open.
        for (const auto& step : handler_(request)) {
            switch (step.kind) {
                case StandinStep::Kind::Binary:
                    ws.binary(true);
                    ws.write(asio::buffer(step.data), ec);
                    break;
                case StandinStep::Kind::Text:
                    ws.text(true);
                    ws.write(asio::buffer(step.data), ec);
                    break;
                case StandinStep::Kind::Ping: ws.ping({}, ec); break;
                case StandinStep::Kind::Close:
                    ws.close(websocket::close_code::normal, ec);
                    ended = true;
                    break;
                case StandinStep::Kind::Drop:
                    // Cuts the TCP connection without a close frame, so the client sees an abrupt
                    // end instead of a WebSocket close.
                    ws.next_layer().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
                    ended = true;
                    break;
                case StandinStep::Kind::Wait: pause(step.wait, stopping_); break;
                // Repeats one message until an error or a stop, so steps listed after this one do
                // not run in normal use.
                case StandinStep::Kind::Frames: {
                    // Paced by the clock rather than after each write, so the
                    // rate holds whatever a write takes.
                    ws.binary(true);
                    auto due = std::chrono::steady_clock::now();
                    while (!ec && !stopping_.load()) {
                        // Reading is how a client's close gets noticed while frames stream. A
                        // message read here is thrown away and does not reach requests_ or the
                        // handler.
                        if (readable(fd)) {
                            beast::flat_buffer ignored;
                            ws.read(ignored, ec);
                            if (ec) break;
                        }
                        ws.write(asio::buffer(step.data), ec);
                        // With a 100 ms wait, a write that takes 30 ms is followed by a pause of
                        // about 70 ms. After a write longer than the wait, frames follow without
                        // pause until the schedule is caught up.
                        due += step.wait;
                        if (!ec) pause_until(due, stopping_);
                    }
                    break;
                }
                case StandinStep::Kind::HugeHeader: {
                    // Announces a final binary frame, unmasked, whose length follows in 64 bits.
                    // It is written below the WebSocket layer, and no payload comes after it, so
                    // the client sees only the claimed size.
                    std::string header = {'\x82', '\x7f'};
                    // Most significant byte first: a size of 16777216 becomes 00 00 00 00 01 00 00
                    // 00.
                    for (int shift = 56; shift >= 0; shift -= 8)
                        header.push_back(static_cast<char>((step.size >> shift) & 0xFF));
                    asio::write(ws.next_layer(), asio::buffer(header), ec);
                    break;
                }
            }
            if (ec || ended) break;
        }
        if (ended) break;
        if (ec) {
            ending = ec == websocket::error::closed ? Ending::Client : Ending::ClientDrop;
            break;
        }
    }
    if (ending == Ending::Client) ++client_closes_;
    if (ending == Ending::ClientDrop) ++client_drops_;
    // Gives, for example, "server-ended team_info"; the kind is empty when no request arrived.
    note(std::string(ending == Ending::Server ? "server-ended " : "client-closed ") + last_kind);
    {
        std::lock_guard lock(mutex_);
        // Removed and closed under the lock the destructor holds while walking this list, so it
        // cannot come across a descriptor closed here.
        client_fds_.erase(std::remove(client_fds_.begin(), client_fds_.end(), fd), client_fds_.end());
        ws.next_layer().close(ec);
        // Lowered under mutex_ so that the change cannot fall between a waiter's check and its
        // sleep, where the notification would be lost.
        --open_;
    }
    changed_.notify_all();
}

}  // namespace qzn::test

/*
 * Turns Asio's asynchronous operations into blocking calls with a time limit. `connect`,
 * `send_binary`, `next` and `close` each start an operation whose handler fills an `OpState`, then
 * run the private event loop through `drive` until that state is done or time runs out. The last
 * three need a successful `connect` first, and once `broken` is set it stays set. A read may
 * outlast the call that started it, so its state and buffer live in `Impl` for a later `next` to
 * pick up.
 */
#include "tools/rust_plus_socket.hpp"

#include <atomic>
#include <deque>
#include <optional>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>

namespace qzn {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// A send has no limit of its own in the protocol; this one only keeps a
// socket that never drains from holding its caller for ever.
constexpr std::chrono::seconds kSendBound{60};

struct Endpoint {
    std::string host;
    std::string port;
};

// Splits "ws://host:port"; the host may be a bracketed IPv6 address. The
// failure is the reason the address cannot be used.
std::optional<Endpoint> parse_ws_url(const std::string& url, std::string& reason) {
    constexpr std::string_view kScheme = "ws://";
    if (url.compare(0, kScheme.size(), kScheme) != 0) {
        reason = "schéma autre que ws://";
        return std::nullopt;
    }
    const std::string rest = url.substr(kScheme.size());
    // Path, query and user-info marks are refused here, so the fixed "/" target of the handshake
    // never hides a dropped part of the address.
    if (rest.find_first_of("/?#@ \t\r\n") != std::string::npos) {
        reason = "caractère invalide dans l'adresse";
        return std::nullopt;
    }
    Endpoint endpoint;
    std::string port_text;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        // For "[::1]:28082" the bracket closes at index 4 and index 5 must be the colon, which
        // gives host "::1" and port "28082".
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
            reason = "adresse IPv6 mal formée";
            return std::nullopt;
        }
        endpoint.host = rest.substr(1, close - 1);
        port_text = rest.substr(close + 2);
    } else {
        const auto colon = rest.rfind(':');
        if (colon == std::string::npos) {
            reason = "port absent";
            return std::nullopt;
        }
        endpoint.host = rest.substr(0, colon);
        port_text = rest.substr(colon + 1);
        // The split was made at the last colon, so "::1:80" arrives here as host "::1"; without
        // brackets the port cannot be told from the address.
        if (endpoint.host.find(':') != std::string::npos) {
            reason = "adresse IPv6 sans crochets";
            return std::nullopt;
        }
    }
    if (endpoint.host.empty()) {
        reason = "hôte vide";
        return std::nullopt;
    }
    // The length test comes before `stoul`, so the value is at most 99999 and cannot overflow:
    // "65536" is refused, "0" passes.
    if (port_text.empty() || port_text.size() > 5 || port_text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(port_text) > 65535) {
        reason = "port invalide";
        return std::nullopt;
    }
    endpoint.port = port_text;
    return endpoint;
}

// Held by shared pointer in both the waiting call and the handler, so a handler that runs after
// its caller gave up still writes to live memory.
struct OpState {
    bool done = false;
    beast::error_code ec;
};

// Errors that mean the peer or the connection is gone; `next` reports these as End and keeps Error
// for the rest.
bool is_end_of_stream(const beast::error_code& ec) {
    return ec == asio::error::eof || ec == asio::error::connection_reset || ec == asio::error::broken_pipe ||
           ec == beast::http::error::end_of_stream || ec == asio::error::not_connected;
}

}  // namespace

struct RustPlusSocket::Impl {
    explicit Impl(std::size_t max_message) : ws(ioc) {
        ws.read_message_max(max_message);
        // Beast calls this from within a read, so control frames are queued for `next` to hand
        // out. A Close is not queued because it ends the read with its own error.
        ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::ping) controls.push_back(ItemKind::Ping);
            if (kind == websocket::frame_type::pong) controls.push_back(ItemKind::Pong);
        });
    }

    ~Impl() {
        shut();
        // Runs what the closed socket cancelled, so no handler outlives us.
        ioc.restart();
        ioc.poll();
    }

    // Closes the TCP connection under the loop's own thread.
    void shut() {
        // Errors are dropped so that closing a socket already closed does no harm; several paths
        // may each call this.
        beast::error_code ignored;
        resolver.cancel();
        ws.next_layer().close(ignored);
    }

    // Runs the loop until `ready` holds, the deadline passes or the socket
    // is aborted; answers whether `ready` holds.
    template <typename Ready>
    bool drive(Ready ready, Clock::time_point deadline) {
        while (!ready()) {
            // Tested before each turn of the loop, so an abort made between two handlers is seen
            // without waiting for the deadline.
            if (aborted.load()) {
                shut();
                ioc.restart();
                ioc.poll();
                // Polling has just run the cancelled handlers, so the operation may now be done
                // with an error; the caller then reads that error rather than a timeout.
                return ready();
            }
            // A loop that ran out of work stays stopped, and would return 0 at once for the next
            // operation unless restarted.
            if (ioc.stopped()) ioc.restart();
            if (ioc.run_one_until(deadline) == 0) return ready();
        }
        return true;
    }

    // Declared first, hence destroyed last: the resolver and the stream both use this loop.
    asio::io_context ioc;
    tcp::resolver resolver{ioc};
    websocket::stream<tcp::socket> ws;
    // The pending read writes here across calls, so it may be cleared only when no read is
    // running.
    beast::flat_buffer buffer;
    std::shared_ptr<OpState> read_state;
    std::deque<ItemKind> controls;
    bool connected = false;
    bool broken = false;
    std::atomic<bool> aborted{false};
};

RustPlusSocket::RustPlusSocket(std::size_t max_message) : impl_(std::make_shared<Impl>(max_message)) {}

RustPlusSocket::~RustPlusSocket() = default;

ConnectResult RustPlusSocket::connect(const std::string& url, std::chrono::milliseconds limit) {
    auto& s = *impl_;
    std::string reason;
    const auto endpoint = parse_ws_url(url, reason);
    if (!endpoint) return {ConnectOutcome::Failed, fmt::format("URL invalide ({}) : {}", url, reason)};
    if (s.aborted.load()) return {ConnectOutcome::Failed, "connexion interrompue"};
    // One deadline covers all three chained steps: a look-up that takes 3 s of an 8 s limit leaves
    // 5 s for TCP and the handshake.
    const auto deadline = Clock::now() + limit;
    auto state = std::make_shared<OpState>();
    // Each step's handler carries a copy, but the copies share one state; the first failure ends
    // the chain, otherwise the handshake does.
    auto finish = [state](beast::error_code ec) {
        state->done = true;
        state->ec = ec;
    };
    // Parsing took the brackets off an IPv6 host, and the Host header needs them back: "::1"
    // becomes "[::1]:28082".
    const std::string host_header = endpoint->host.find(':') != std::string::npos
                                        ? "[" + endpoint->host + "]:" + endpoint->port
                                        : endpoint->host + ":" + endpoint->port;
    Impl* self = &s;
    s.resolver.async_resolve(
        endpoint->host, endpoint->port,
        [self, finish, host_header](beast::error_code ec, const tcp::resolver::results_type& results) {
            if (ec) return finish(ec);
            asio::async_connect(self->ws.next_layer(), results,
                                [self, finish, host_header](beast::error_code ec, const tcp::endpoint&) {
                                    if (ec) return finish(ec);
                                    self->ws.async_handshake(host_header, "/", finish);
                                });
        });
    if (!s.drive([&] { return state->done; }, deadline)) {
        s.shut();
        // The handlers hold a raw pointer to `Impl`; running the cancelled ones now keeps them
        // from turning up in a later loop.
        s.ioc.restart();
        s.ioc.poll();
        if (s.aborted.load()) return {ConnectOutcome::Failed, "connexion interrompue"};
        return {ConnectOutcome::TimedOut, {}};
    }
    if (state->ec) {
        s.shut();
        return {ConnectOutcome::Failed, state->ec.message()};
    }
    s.connected = true;
    s.ws.binary(true);
    return {ConnectOutcome::Connected, {}};
}

std::string RustPlusSocket::send_binary(std::string_view data) {
    auto& s = *impl_;
    if (!s.connected || s.broken || s.aborted.load()) return "connexion fermée";
    auto state = std::make_shared<OpState>();
    s.ws.binary(true);
    // The buffer is a view of the caller's bytes, not a copy. A read left pending by `next` may
    // also complete while this write is driven; its result waits in `read_state`.
    s.ws.async_write(asio::buffer(data.data(), data.size()), [state](beast::error_code ec, std::size_t) {
        state->done = true;
        state->ec = ec;
    });
    if (!s.drive([&] { return state->done; }, Clock::now() + kSendBound)) {
        s.shut();
        // The message may be partly sent, so nothing more can follow it on this connection.
        s.broken = true;
        return "délai d'envoi dépassé";
    }
    if (state->ec) {
        s.broken = true;
        return state->ec.message();
    }
    return {};
}

ReceivedItem RustPlusSocket::next(std::chrono::milliseconds limit) {
    auto& s = *impl_;
    if (!s.connected || s.broken || s.aborted.load()) return {ItemKind::End, {}, {}};
    // A read left over from a call that timed out or returned a ping is resumed; Beast allows one
    // read at a time.
    if (!s.read_state) {
        s.buffer.clear();
        auto state = std::make_shared<OpState>();
        s.read_state = state;
        s.ws.async_read(s.buffer, [state](beast::error_code ec, std::size_t) {
            state->done = true;
            state->ec = ec;
        });
    }
    const auto state = s.read_state;
    const bool ready = s.drive([&] { return state->done || !s.controls.empty(); }, Clock::now() + limit);
    // Control frames go out first, one per call. If the message is complete as well, `read_state`
    // keeps it for the next call.
    if (!s.controls.empty()) {
        const ItemKind kind = s.controls.front();
        s.controls.pop_front();
        return {kind, {}, {}};
    }
    // The read stays pending, so a message that arrives in pieces over several timeouts is not
    // lost.
    if (!ready) return {ItemKind::TimedOut, {}, {}};
    s.read_state.reset();
    const auto ec = state->ec;
    if (!ec) {
        ReceivedItem item{
            s.ws.got_binary() ? ItemKind::Binary : ItemKind::Text, beast::buffers_to_string(s.buffer.data()), {}};
        s.buffer.clear();
        return item;
    }
    s.broken = true;
    if (ec == websocket::error::closed) return {ItemKind::Close, {}, {}};
    // After an abort the read fails because its own socket was closed, which counts as an end, not
    // an error.
    if (is_end_of_stream(ec) || s.aborted.load()) return {ItemKind::End, {}, {}};
    return {ItemKind::Error, {}, ec.message()};
}

void RustPlusSocket::close(std::chrono::milliseconds limit) {
    auto& s = *impl_;
    if (!s.connected || s.broken || s.aborted.load()) return;
    auto state = std::make_shared<OpState>();
    s.ws.async_close(websocket::close_code::none, [state](beast::error_code ec) {
        state->done = true;
        state->ec = ec;
    });
    s.drive([&] { return state->done; }, Clock::now() + limit);
    // Set whether or not the peer answered in time; the TCP connection itself is closed by
    // `release` or the destructor.
    s.broken = true;
}

void RustPlusSocket::release() {
    auto& s = *impl_;
    s.shut();
    s.broken = true;
    s.ioc.restart();
    s.ioc.poll();
}

void RustPlusSocket::abort() {
    Impl* impl = impl_.get();
    // The flag is set before the post, so the loop already sees it when the posted handler wakes
    // it.
    impl->aborted.store(true);
    // The loop's own thread closes the socket: the wait it may be in ends.
    // The handler only ever runs inside that loop, so while `impl` lives.
    asio::post(impl->ioc, [impl] { impl->shut(); });
}

bool RustPlusSocket::aborted() const {
    return impl_->aborted.load();
}

}  // namespace qzn

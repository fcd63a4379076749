#pragma once
// The two RCON wire dialects: the Source packet protocol over TCP and the
// Quake-engine "rcon" datagram over UDP. Everything here is stateless and
// works on sockets owned by the caller (the console sessions and the one-shot
// exchange build on it).
#include <boost/asio.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qzn {

namespace rcon {

using boost::asio::ip::tcp;

// Packet ids and types the client uses.
inline constexpr std::int32_t kAuthId = 1;
inline constexpr std::int32_t kAuthType = 3;
inline constexpr std::int32_t kCommandId = 2;
inline constexpr std::int32_t kCommandType = 2;
inline constexpr std::int32_t kAuthAnswerType = 2;
inline constexpr std::int32_t kRefusedId = -1;

// Declared sizes a server may send (body plus 10).
inline constexpr std::int32_t kMinPacketSize = 10;
inline constexpr std::int32_t kMaxPacketSize = 4096;

// Waits of the exchanges. The end of a reply is only known by silence.
inline constexpr std::chrono::milliseconds kTcpReplyPause{500};
inline constexpr std::chrono::milliseconds kUdpReplyPause{800};
inline constexpr std::chrono::seconds kConnectLimit{5};
// A server that never answers the authentication does not hold the caller.
inline constexpr std::chrono::seconds kAuthAnswerLimit{5};
// A server that keeps talking cannot grow one reply without end.
inline constexpr std::chrono::seconds kReplyTimeLimit{10};
inline constexpr std::size_t kReplyByteLimit = 1024 * 1024;

}  // namespace rcon

struct RconPacket {
    std::int32_t id = 0;
    std::int32_t type = 0;
    std::string body;
};

// The outcome of a packet read: a packet, an error text, or (for the
// time-limited read) the limit passing first.
struct RconRead {
    enum class Kind { Packet, Error, Elapsed };
    Kind kind = Kind::Error;
    RconPacket packet;
    std::string error;
    // The read ended inside a packet (a size out of bounds, part of a packet
    // taken before a failure or the limit): the stream no longer starts at a
    // packet, and every later read would take leftovers for a size.
    bool framing_lost = false;
};

// UTF-8 decoding with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// size (body + 10), id, type as little-endian 32-bit, the body, two zeros.
std::string rcon_encode_packet(std::int32_t id, std::int32_t type, std::string_view body);

// One packet, without a time limit.
RconRead rcon_read_packet(rcon::tcp::socket& socket);
// One packet within `limit`, counted from the start of the read. The socket
// must run on `io`, and nothing else may be pending on `io`.
RconRead rcon_read_packet(boost::asio::io_context& io, rcon::tcp::socket& socket, std::chrono::milliseconds limit);

// Whether the game id (trimmed, lower-cased) selects the UDP dialect.
bool is_quake_rcon_game(const std::optional<std::string>& game);

// The text of one reply datagram, without its 0xFF prefix and "print" header.
std::string parse_quake_rcon_reply(std::string_view datagram);

// The result of an exchange: the reply text, or an error text.
struct RconReply {
    bool ok = false;
    std::string text;
    // A TCP reply whose framing was lost: the session cannot be used again.
    bool framing_lost = false;

    static RconReply reply(std::string t) { return {true, std::move(t)}; }
    static RconReply error(std::string t) { return {false, std::move(t)}; }
};

// One Quake-style request datagram to "host:port" and every reply datagram
// that follows, until 800 ms of silence (or the reply bounds).
RconReply quake_rcon_exchange(std::string_view address, std::string_view password, std::string_view command);

// How a TCP connect within the 5-second limit ended; `error` is the cause.
struct RconConnectOutcome {
    enum class Kind { Connected, Elapsed, Refused, SystemTimeout, Other };
    Kind kind = Kind::Other;
    std::string error;
};

// Resolves "host:port" and connects `socket` (on `io`) to the first address
// that accepts, all within the connect limit.
RconConnectOutcome rcon_tcp_connect(boost::asio::io_context& io, rcon::tcp::socket& socket, std::string_view address);

// Sends the authentication packet and reads its answer (a type-0 packet
// first is skipped). Empty when accepted, else the error text. Each read is
// bounded by the authentication limit.
std::optional<std::string> rcon_tcp_authenticate(boost::asio::io_context& io, rcon::tcp::socket& socket,
                                                 std::string_view password);

// Sends one command packet and gathers the reply packets until a 500 ms
// pause (or the reply bounds). A read that loses the framing ends the
// gathering and marks the reply.
RconReply rcon_tcp_command(boost::asio::io_context& io, rcon::tcp::socket& socket, std::string_view command);

// "host:port" with the host unchanged.
std::string rcon_address(std::string_view host, std::int64_t port);

}  // namespace qzn

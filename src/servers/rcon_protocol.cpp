#include "servers/rcon_protocol.hpp"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "core/text.hpp"

namespace qzn {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::array<std::string_view, 7> kQuakeGames = {"q3",     "et",       "quake3",   "wolfet",
                                                         "iortcw", "etlegacy", "openarena"};

// The network layer's text for an error; a peer closing mid-read is "early eof".
std::string error_text(const error_code& e) {
    if (e == asio::error::eof) return "early eof";
    return e.message();
}

std::int32_t read_le32(const unsigned char* p) {
    const std::uint32_t v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                            (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(v);
}

void append_le32(std::string& out, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

RconRead read_error(std::string text) {
    RconRead out;
    out.kind = RconRead::Kind::Error;
    out.error = std::move(text);
    return out;
}

std::optional<std::string> size_error(std::int32_t size) {
    if (size < rcon::kMinPacketSize || size > rcon::kMaxPacketSize) return fmt::format("invalid packet size: {}", size);
    return std::nullopt;
}

RconRead packet_from_body(const std::vector<unsigned char>& body) {
    RconRead out;
    out.kind = RconRead::Kind::Packet;
    out.packet.id = read_le32(body.data());
    out.packet.type = read_le32(body.data() + 4);
    const auto* text = reinterpret_cast<const char*>(body.data() + 8);
    out.packet.body = utf8_lossy(std::string_view(text, body.size() - 10));
    return out;
}

// Runs `io` until `done` or the deadline; false when the deadline came first.
bool run_until(asio::io_context& io, const bool& done, Clock::time_point deadline) {
    while (!done) {
        const auto now = Clock::now();
        if (now >= deadline) return false;
        if (io.stopped()) io.restart();
        io.run_one_for(deadline - now);
    }
    return true;
}

// Drains what a cancel left on `io`.
void drain(asio::io_context& io) {
    io.restart();
    io.run();
}

// Cuts a reply at the byte bound without splitting a character.
void cut_reply(std::string& reply) {
    if (reply.size() <= rcon::kReplyByteLimit) return;
    std::size_t end = rcon::kReplyByteLimit;
    while (end > 0 && (static_cast<unsigned char>(reply[end]) & 0xC0) == 0x80) --end;
    reply.resize(end);
}

std::pair<std::string, std::string> split_address(std::string_view address) {
    const auto colon = address.rfind(':');
    if (colon == std::string_view::npos) return {std::string(address), std::string()};
    return {std::string(address.substr(0, colon)), std::string(address.substr(colon + 1))};
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < bytes.size()) {
        const unsigned char lead = at(i);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        std::size_t need = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        // The longest valid prefix of the sequence is replaced by one U+FFFD.
        std::size_t k = 1;
        bool complete = true;
        for (; k <= need; ++k) {
            if (i + k >= bytes.size()) {
                complete = false;
                break;
            }
            const unsigned char c = at(i + k);
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            if (c < lo || c > hi) {
                complete = false;
                break;
            }
        }
        if (complete) {
            out.append(bytes.substr(i, need + 1));
            i += need + 1;
        } else {
            out += kReplacement;
            i += k;
        }
    }
    return out;
}

std::string rcon_encode_packet(std::int32_t id, std::int32_t type, std::string_view body) {
    std::string out;
    out.reserve(body.size() + 14);
    append_le32(out, static_cast<std::int32_t>(body.size() + 10));
    append_le32(out, id);
    append_le32(out, type);
    out.append(body);
    out.push_back('\0');
    out.push_back('\0');
    return out;
}

RconRead rcon_read_packet(tcp::socket& socket) {
    std::array<unsigned char, 4> head{};
    error_code e;
    const std::size_t got = asio::read(socket, asio::buffer(head), e);
    if (e) {
        auto out = read_error("read size: " + error_text(e));
        out.framing_lost = got > 0;
        return out;
    }
    const std::int32_t size = read_le32(head.data());
    if (auto bad = size_error(size)) {
        auto out = read_error(*bad);
        out.framing_lost = true;
        return out;
    }
    std::vector<unsigned char> body(static_cast<std::size_t>(size), 0);
    asio::read(socket, asio::buffer(body), e);
    if (e) {
        auto out = read_error("read body: " + error_text(e));
        out.framing_lost = true;
        return out;
    }
    return packet_from_body(body);
}

RconRead rcon_read_packet(asio::io_context& io, tcp::socket& socket, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    std::array<unsigned char, 4> head{};
    std::vector<unsigned char> body;
    RconRead out;
    bool done = false;
    bool cancelled = false;
    // Bytes of this packet already taken from the stream.
    std::size_t taken = 0;
    asio::async_read(socket, asio::buffer(head), [&](const error_code& e, std::size_t n) {
        taken = n;
        if (e) {
            out = read_error("read size: " + error_text(e));
            out.framing_lost = n > 0;
            done = true;
            return;
        }
        const std::int32_t size = read_le32(head.data());
        if (auto bad = size_error(size)) {
            out = read_error(*bad);
            out.framing_lost = true;
            done = true;
            return;
        }
        if (cancelled) {
            done = true;
            return;
        }
        body.assign(static_cast<std::size_t>(size), 0);
        asio::async_read(socket, asio::buffer(body), [&](const error_code& e2, std::size_t n2) {
            taken += n2;
            if (e2) {
                out = read_error("read body: " + error_text(e2));
                out.framing_lost = true;
            } else {
                out = packet_from_body(body);
            }
            done = true;
        });
    });
    io.restart();
    if (run_until(io, done, deadline)) return out;
    cancelled = true;
    error_code ignored;
    socket.cancel(ignored);
    drain(io);
    if (out.kind == RconRead::Kind::Packet) return out;
    RconRead elapsed;
    elapsed.kind = RconRead::Kind::Elapsed;
    elapsed.framing_lost = taken > 0;
    return elapsed;
}

bool is_quake_rcon_game(const std::optional<std::string>& game) {
    if (!game) return false;
    const std::string id = to_lower_unicode(trim_ws(*game));
    for (const auto known : kQuakeGames) {
        if (id == known) return true;
    }
    return false;
}

std::string parse_quake_rcon_reply(std::string_view datagram) {
    if (datagram.size() >= 4 && datagram.substr(0, 4) == "\xFF\xFF\xFF\xFF") datagram.remove_prefix(4);
    std::string text = utf8_lossy(datagram);
    std::string_view view(text);
    if (view.starts_with("print\n")) return std::string(view.substr(6));
    if (view.starts_with("print")) {
        view.remove_prefix(5);
        while (!view.empty() && view.front() == '\n') view.remove_prefix(1);
        return std::string(view);
    }
    return text;
}

std::string rcon_address(std::string_view host, std::int64_t port) {
    return fmt::format("{}:{}", host, port);
}

RconReply quake_rcon_exchange(std::string_view address, std::string_view password, std::string_view command) {
    asio::io_context io;
    udp::socket socket(io);
    error_code e;
    socket.open(udp::v4(), e);
    if (!e) socket.bind(udp::endpoint(asio::ip::address_v4::any(), 0), e);
    if (e) return RconReply::error("bind UDP: " + error_text(e));

    const auto [host, port] = split_address(address);
    udp::resolver resolver(io);
    auto endpoints = resolver.resolve(host, port, e);
    if (!e && endpoints.empty()) {
        return RconReply::error(fmt::format("connexion UDP vers {}: could not resolve to any address", address));
    }
    if (!e) {
        for (const auto& entry : endpoints) {
            socket.connect(entry.endpoint(), e);
            if (!e) break;
        }
    }
    if (e) return RconReply::error(fmt::format("connexion UDP vers {}: {}", address, error_text(e)));

    std::string request = "\xFF\xFF\xFF\xFF";
    request += "rcon ";
    request.append(password);
    request.push_back(' ');
    request.append(command);
    socket.send(asio::buffer(request), 0, e);
    if (e) return RconReply::error("envoi RCON UDP: " + error_text(e));

    std::array<char, 4096> buffer{};
    std::string reply;
    const auto overall = Clock::now() + rcon::kReplyTimeLimit;
    while (reply.size() < rcon::kReplyByteLimit) {
        const auto deadline = std::min(Clock::now() + rcon::kUdpReplyPause, overall);
        bool done = false;
        error_code receive_error;
        std::size_t received = 0;
        socket.async_receive(asio::buffer(buffer), [&](const error_code& err, std::size_t n) {
            receive_error = err;
            received = n;
            done = true;
        });
        io.restart();
        if (!run_until(io, done, deadline)) {
            socket.cancel(e);
            drain(io);
            if (!receive_error && received > 0) {
                reply += parse_quake_rcon_reply(std::string_view(buffer.data(), received));
            }
            break;
        }
        if (receive_error) {
            if (reply.empty()) return RconReply::error("réception RCON UDP: " + error_text(receive_error));
            break;
        }
        if (received == 0) break;
        reply += parse_quake_rcon_reply(std::string_view(buffer.data(), received));
        if (Clock::now() >= overall) break;
    }
    cut_reply(reply);
    return RconReply::reply(std::move(reply));
}

RconConnectOutcome rcon_tcp_connect(asio::io_context& io, tcp::socket& socket, std::string_view address) {
    const auto deadline = Clock::now() + rcon::kConnectLimit;
    const auto [host, port] = split_address(address);
    tcp::resolver resolver(io);
    RconConnectOutcome out;
    bool done = false;
    const auto finish = [&](RconConnectOutcome::Kind kind, const error_code& e) {
        out.kind = kind;
        out.error = error_text(e);
        done = true;
    };
    resolver.async_resolve(host, port, [&](const error_code& e, tcp::resolver::results_type results) {
        if (e) return finish(RconConnectOutcome::Kind::Other, e);
        if (results.empty()) {
            out.kind = RconConnectOutcome::Kind::Other;
            out.error = "could not resolve to any address";
            done = true;
            return;
        }
        asio::async_connect(socket, results, [&](const error_code& e2, const tcp::endpoint&) {
            if (!e2) return finish(RconConnectOutcome::Kind::Connected, e2);
            if (e2 == asio::error::connection_refused) return finish(RconConnectOutcome::Kind::Refused, e2);
            if (e2 == asio::error::timed_out) return finish(RconConnectOutcome::Kind::SystemTimeout, e2);
            finish(RconConnectOutcome::Kind::Other, e2);
        });
    });
    io.restart();
    if (run_until(io, done, deadline)) return out;
    resolver.cancel();
    error_code ignored;
    socket.close(ignored);
    drain(io);
    RconConnectOutcome elapsed;
    elapsed.kind = RconConnectOutcome::Kind::Elapsed;
    return elapsed;
}

std::optional<std::string> rcon_tcp_authenticate(asio::io_context& io, tcp::socket& socket, std::string_view password) {
    error_code e;
    asio::write(socket, asio::buffer(rcon_encode_packet(rcon::kAuthId, rcon::kAuthType, password)), e);
    if (e) return "envoi auth: " + error_text(e);
    const auto deadline = Clock::now() + rcon::kAuthAnswerLimit;
    const auto read_answer = [&]() {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return rcon_read_packet(io, socket, std::max(left, std::chrono::milliseconds(0)));
    };
    RconRead answer = read_answer();
    if (answer.kind == RconRead::Kind::Packet && answer.packet.type != rcon::kAuthAnswerType) answer = read_answer();
    if (answer.kind == RconRead::Kind::Elapsed) {
        return fmt::format("pas de réponse d'authentification RCON en {} s", rcon::kAuthAnswerLimit.count());
    }
    if (answer.kind == RconRead::Kind::Error) return answer.error;
    if (answer.packet.id == rcon::kRefusedId)
        return std::string("authentification RCON refusée — mot de passe incorrect");
    return std::nullopt;
}

RconReply rcon_tcp_command(asio::io_context& io, tcp::socket& socket, std::string_view command) {
    error_code e;
    asio::write(socket, asio::buffer(rcon_encode_packet(rcon::kCommandId, rcon::kCommandType, command)), e);
    if (e) return RconReply::error("envoi commande: " + error_text(e));
    std::string reply;
    bool framing_lost = false;
    const auto overall = Clock::now() + rcon::kReplyTimeLimit;
    while (reply.size() < rcon::kReplyByteLimit) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(overall - Clock::now());
        if (left.count() <= 0) break;
        const RconRead read = rcon_read_packet(io, socket, std::min(left, rcon::kTcpReplyPause));
        framing_lost = read.framing_lost;
        if (read.kind == RconRead::Kind::Elapsed) break;
        if (read.kind == RconRead::Kind::Error) {
            if (reply.empty()) {
                auto failed = RconReply::error(read.error);
                failed.framing_lost = framing_lost;
                return failed;
            }
            break;
        }
        reply += read.packet.body;
    }
    cut_reply(reply);
    auto out = RconReply::reply(std::move(reply));
    out.framing_lost = framing_lost;
    return out;
}

}  // namespace qzn

// The answers the loopback bridge holds for callers that read slowly, or not
// at all: they count in the room of the calls taken in until they are
// written out or their caller is gone, over HTTP and on the page's socket.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime.hpp"
#include "platform/bridge.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// A router whose "wide" call answers a text of its "mib" argument's
// mebibytes, built off the bridge's threads as a command's would be, and
// whose "greet" answers a few bytes; it counts the answers it hands back.
class WideRouter final : public CallRouter {
public:
    ~WideRouter() override { pool_.join(); }
    void route(std::string_view, std::string name, Payload payload, AnswerFn answer) override {
        if (name == "greet") {
            answer(CallAnswer{true, R"("hello")"});
            ++answered_;
            return;
        }
        const std::size_t mib = payload.value.value("mib", 0);
        net::post(pool_, [this, mib, answer = std::move(answer)] {
            answer(CallAnswer{true, '"' + std::string(mib << 20, 'w') + '"'});
            ++answered_;
        });
    }
    int answered() const { return answered_; }

private:
    net::thread_pool pool_{4};
    std::atomic<int> answered_{0};
};

// A bridge over that router, on a bare runtime.
struct Served {
    explicit Served(BridgeOptions options)
        : runtime([] { return std::string("mysql://nobody@127.0.0.1:1/none"); }),
          bridge(runtime, router, std::move(options)) {
        bridge.start();
    }
    Runtime runtime;
    WideRouter router;
    Bridge bridge;
};

// A connection that takes almost nothing into its receive buffer until it
// reads: what the bridge writes to it stays in the bridge.
void connect_narrow(tcp::socket& socket, const Bridge& bridge) {
    socket.open(tcp::v4());
    socket.set_option(net::socket_base::receive_buffer_size(4096));
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), bridge.port()));
}

std::string call_text(const Bridge& bridge, std::string_view command, const std::string& body) {
    return fmt::format(
        "POST /invoke/{} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nX-Qzn-Key: {}\r\nContent-Type: "
        "application/json\r\nContent-Length: {}\r\n\r\n{}",
        command, bridge.port(), bridge.secret(), body.size(), body);
}

// One call over HTTP on a connection of its own, read whole.
json http_call(const Bridge& bridge, std::string_view command, const std::string& body) {
    net::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(test::scaled(30s));
    stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), bridge.port()));
    net::write(stream, net::buffer(call_text(bridge, command, body)));
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(boost::none);
    http::read(stream, buffer, parser);
    return json::parse(parser.get().body());
}

// The answer's value, or its error: a wide one by its size.
std::string outcome(const json& answer) {
    if (answer.value("ok", false))
        return fmt::format("{} bytes", answer.at("value").get_ref<const std::string&>().size());
    return answer.value("error", answer.dump());
}

TEST(BridgeAnswers, AnswersHeldForSlowReadersShareTheRoomOfTheCalls) {
    // Three answers of 12 MiB fit the room, a fourth does not.
    constexpr std::size_t kAnswerMib = 12;
    constexpr int kCallers = 6;
    constexpr int kHeld = 3;
    const std::string wide_value = fmt::format("{} bytes", kAnswerMib << 20);
    const std::string too_large = "Requête trop volumineuse";
    enum class Transport { Http, Socket };
    enum class Then { Read, Close };
    struct Case {
        Transport transport;
        Then then;
    } cases[] = {
        {Transport::Http, Then::Read},
        {Transport::Http, Then::Close},
        {Transport::Socket, Then::Read},
        {Transport::Socket, Then::Close},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.transport == Transport::Http ? "http" : "socket",
                                 c.then == Then::Read ? "read" : "close"));
        BridgeOptions options;
        options.max_held_bytes = 40u << 20;
        Served served(options);
        net::io_context io;
        const std::string args = json{{"mib", kAnswerMib}}.dump();
        // Over HTTP, callers of a connection each; on the socket, one page
        // socket making every call. None reads.
        std::vector<std::unique_ptr<tcp::socket>> callers;
        std::unique_ptr<websocket::stream<tcp::socket>> page;
        if (c.transport == Transport::Http) {
            for (int i = 0; i < kCallers; ++i) {
                auto& socket = *callers.emplace_back(std::make_unique<tcp::socket>(io));
                connect_narrow(socket, served.bridge);
                net::write(socket, net::buffer(call_text(served.bridge, "wide", args)));
            }
        } else {
            page = std::make_unique<websocket::stream<tcp::socket>>(io);
            connect_narrow(page->next_layer(), served.bridge);
            page->handshake(fmt::format("127.0.0.1:{}", served.bridge.port()), "/events?key=" + served.bridge.secret());
            for (int id = 1; id <= kCallers; ++id) {
                page->write(net::buffer(fmt::format(R"({{"id":{},"cmd":"wide","args":{}}})", id, args)));
            }
        }
        ASSERT_TRUE(test::poll_until([&] { return served.router.answered() == kCallers; }, 30s));
        // The answers that found room are held, and no more than the room.
        const std::size_t held = served.bridge.held_bytes();
        EXPECT_GE(held, kHeld * (kAnswerMib << 20));
        EXPECT_LE(held, options.max_held_bytes);

        // A small call is answered meanwhile, a wide one refused at once.
        EXPECT_EQ(http_call(served.bridge, "greet", "{}"), (json{{"ok", true}, {"value", "hello"}}));
        EXPECT_EQ(outcome(http_call(served.bridge, "wide", args)), too_large);
        EXPECT_LE(served.bridge.held_bytes(), options.max_held_bytes);

        if (c.then == Then::Read) {
            std::vector<std::string> outcomes;
            if (c.transport == Transport::Http) {
                for (auto& socket : callers) {
                    beast::flat_buffer buffer;
                    http::response_parser<http::string_body> parser;
                    parser.body_limit(boost::none);
                    http::read(*socket, buffer, parser);
                    outcomes.push_back(outcome(json::parse(parser.get().body())));
                }
            } else {
                std::vector<int> ids;
                for (int i = 0; i < kCallers; ++i) {
                    beast::flat_buffer message;
                    page->read(message);
                    const json answer = json::parse(beast::buffers_to_string(message.data()));
                    ids.push_back(answer.value("id", 0));
                    outcomes.push_back(outcome(answer));
                }
                std::sort(ids.begin(), ids.end());
                EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6}));
            }
            EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), wide_value), kHeld);
            EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), too_large), kCallers - kHeld);
        } else {
            callers.clear();
            page.reset();
        }
        // Everything is given back once the answers are read or their
        // callers gone, and a wide call is answered whole again.
        EXPECT_TRUE(test::poll_until([&] { return served.bridge.held_bytes() == 0; }, 30s))
            << served.bridge.held_bytes();
        EXPECT_EQ(outcome(http_call(served.bridge, "wide", args)), wide_value);
        EXPECT_TRUE(test::poll_until([&] { return served.bridge.held_bytes() == 0; }, 30s));
    }
}

// Broadcast events count in the same room, once for all the sockets:
// page sockets that read nothing hold them until their share is passed,
// then they are closed with their queue, while a page that reads gets every
// event; the room comes back whole.
TEST(BridgeAnswers, EventsWaitingOnSocketsThatReadNothingStayWithinTheRoom) {
    constexpr int kSilent = 8;
    constexpr int kEvents = 100;
    constexpr std::size_t kEventBytes = 1u << 20;
    BridgeOptions options;
    options.max_held_bytes = 40u << 20;
    Served served(options);
    net::io_context io;
    const auto open_page = [&](bool narrow) {
        auto page = std::make_unique<websocket::stream<tcp::socket>>(io);
        if (narrow) {
            connect_narrow(page->next_layer(), served.bridge);
        } else {
            page->next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), served.bridge.port()));
        }
        page->read_message_max(0);
        page->handshake(fmt::format("127.0.0.1:{}", served.bridge.port()), "/events?key=" + served.bridge.secret());
        return page;
    };
    std::vector<std::unique_ptr<websocket::stream<tcp::socket>>> pages;
    for (int i = 0; i < kSilent; ++i) pages.push_back(open_page(true));
    pages.push_back(open_page(false));
    auto& reader = *pages.back();
    // Every socket has joined the bridge's list once it read a small event,
    // sent again until each has one.
    {
        std::atomic<bool> probing{true};
        std::thread probe([&] {
            while (probing) {
                served.runtime.events.emit("plugin:event", json{{"probe", true}});
                std::this_thread::sleep_for(5ms);
            }
        });
        for (auto& page : pages) {
            beast::flat_buffer message;
            page->read(message);
        }
        probing = false;
        probe.join();
    }
    std::atomic<int> read_events{0};
    std::thread reading([&] {
        try {
            while (read_events < kEvents) {
                beast::flat_buffer message;
                reader.read(message);
                if (message.size() > kEventBytes) ++read_events;
            }
        } catch (const std::exception&) {
            // Counted short below.
        }
    });
    // Each event once the reader is at most a few behind: the silent
    // sockets fall behind by all of them.
    std::size_t most = 0;
    const std::string data(kEventBytes, 'e');
    for (int i = 0; i < kEvents; ++i) {
        served.runtime.events.emit("plugin:event", json{{"data", data}});
        most = std::max(most, served.bridge.held_bytes());
        if (!test::poll_until([&] { return read_events.load() >= i - 3; }, 30s)) break;
    }
    reading.join();
    EXPECT_EQ(read_events.load(), kEvents) << "the page that reads gets every event";
    // A quarter of the wide room a socket, counted once for all.
    EXPECT_LE(most, options.max_held_bytes / 4 + 2 * kEventBytes) << most;
    EXPECT_TRUE(test::poll_until([&] { return served.bridge.held_bytes() == 0; }, 30s)) << served.bridge.held_bytes();
    // The silent sockets were closed: each ends after a part of the events.
    for (int i = 0; i < kSilent; ++i) {
        int got = 0;
        bool ended = false;
        try {
            for (; got <= kEvents; ++got) {
                beast::flat_buffer message;
                pages[i]->read(message);
            }
        } catch (const std::exception&) {
            ended = true;
        }
        EXPECT_TRUE(ended) << i;
        EXPECT_LT(got, kEvents) << i;
    }
}

// An answer wider than the whole room is written when nothing else holds
// it: the room bounds what answers hold at once, not one answer.
TEST(BridgeAnswers, AnAnswerWiderThanTheRoomIsWrittenAlone) {
    BridgeOptions options;
    options.max_held_bytes = 8u << 20;
    Served served(options);
    EXPECT_EQ(outcome(http_call(served.bridge, "wide", json{{"mib", 16}}.dump())), fmt::format("{} bytes", 16u << 20));
    EXPECT_TRUE(test::poll_until([&] { return served.bridge.held_bytes() == 0; }, 30s));
}

}  // namespace
}  // namespace qzn

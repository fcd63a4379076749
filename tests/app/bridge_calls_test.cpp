// Calls carried by the loopback bridge into the real back end, as the page
// makes them: what one call's work or one call's body may hold of the others.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "app/startup.hpp"
#include "platform/bridge.hpp"
#include "support/picked_images.hpp"
#include "support/slow_factor.hpp"
#include "support/stand_in_programs.hpp"

namespace qzn {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// The back end's own router, noting the first letter of the "name" of each
// call it is handed, in the order they come.
class NotingRouter final : public CallRouter {
public:
    explicit NotingRouter(CallRouter& router) : router_(router) {}
    void route(std::string_view window, std::string name, Payload payload, AnswerFn answer) override {
        {
            std::lock_guard lock(mutex_);
            const auto found = payload.value.is_object() ? payload.value.find("name") : payload.value.end();
            if (found != payload.value.end() && found->is_string() && !found->get_ref<const std::string&>().empty()) {
                names_ += found->get_ref<const std::string&>().front();
            }
        }
        router_.route(window, std::move(name), std::move(payload), std::move(answer));
    }
    std::string names() {
        std::lock_guard lock(mutex_);
        return names_;
    }

private:
    CallRouter& router_;
    std::mutex mutex_;
    std::string names_;
};

// A back end that never reaches a database, behind a started bridge.
struct Served {
    explicit Served(BridgeOptions options = {})
        : backend([] { return std::string("mysql://nobody@127.0.0.1:1/none"); }, 2),
          router(backend.router),
          bridge(backend.runtime, router, std::move(options)) {
        bridge.start();
    }
    Backend backend;
    NotingRouter router;
    Bridge bridge;
};

// The head of a call of `command` whose body is `length` bytes of JSON
// (chunked when `length` is empty).
std::string call_head(const Bridge& bridge, std::string_view command, std::optional<std::size_t> length) {
    return fmt::format(
        "POST /invoke/{} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nX-Qzn-Key: {}\r\nContent-Type: "
        "application/json\r\n{}\r\n",
        command, bridge.port(), bridge.secret(),
        length ? fmt::format("Content-Length: {}\r\n", *length) : std::string("Transfer-Encoding: chunked\r\n"));
}

// One connection of the page, writing requests as raw text.
class PageConnection {
public:
    explicit PageConnection(const Bridge& bridge) : bridge_(bridge), stream_(io_) {
        stream_.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), bridge.port()));
    }
    std::string head(std::string_view command, std::optional<std::size_t> length) const {
        return call_head(bridge_, command, length);
    }
    void send(std::string_view text) { net::write(stream_.socket(), net::buffer(text)); }
    // The answer's body, read within the budget.
    json answer(std::chrono::milliseconds budget = 30s) {
        stream_.expires_after(test::scaled(budget));
        http::response_parser<http::string_body> parser;
        parser.body_limit(boost::none);
        http::read(stream_, buffer_, parser);
        return json::parse(parser.get().body());
    }
    // The answer's bytes as they come, head and body.
    std::string raw_answer() {
        stream_.expires_after(test::scaled(30s));
        const std::size_t head_end = net::read_until(stream_, net::dynamic_buffer(raw_), "\r\n\r\n");
        const auto at = raw_.find("Content-Length: ");
        const std::size_t length = at < head_end ? std::stoul(raw_.substr(at + 16)) : 0;
        if (raw_.size() < head_end + length) {
            net::read(stream_, net::dynamic_buffer(raw_), net::transfer_exactly(head_end + length - raw_.size()));
        }
        std::string answer = raw_.substr(0, head_end + length);
        raw_.erase(0, head_end + length);
        return answer;
    }
    json call(std::string_view command, const std::string& body, std::chrono::milliseconds budget = 30s) {
        send(head(command, body.size()) + body);
        return answer(budget);
    }

private:
    const Bridge& bridge_;
    net::io_context io_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::string raw_;
};

json greeting(std::string_view name) {
    return json{{"ok", true}, {"value", fmt::format("Hello, {}! Welcome to Qu3nzo.", name)}};
}

// The bodies being read or parsed at once share the room of one largest
// body, in which a body counts the bytes of it that have arrived. A wide body
// announced but held back by its sender holds no later one (over HTTP with
// its length, chunked, or as a socket message); bodies whose bytes fill the
// room do: a later one is read through only once one of them is in and has
// given its room back. Every body is answered as ever, and small calls go on
// meanwhile.
TEST(BridgeCalls, AWideBodyWaitsForTheRoomOfTheBytesInFlight) {
    // Two bodies of 160 KiB are more than the room of one of 256 KiB.
    Served served(BridgeOptions{0, {}, 256u << 10});
    const auto body_of = [](char letter) { return json{{"name", std::string(160u << 10, letter)}}.dump(); };
    const auto small_calls_go_on = [&] {
        PageConnection other(served.bridge);
        for (const char* who : {"Ana", "Bob"}) {
            EXPECT_EQ(other.call("greet", json{{"name", who}}.dump()), greeting(who));
        }
    };
    enum class Later { Http, Chunked, Socket };
    struct Case {
        Later later;
        // How much of each earlier body is sent before the later one comes.
        std::size_t sent;
        // Whether the later one must wait for an earlier one.
        bool waits;
    } cases[] = {
        {Later::Http, 10, false},        {Later::Chunked, 10, false},        {Later::Socket, 10, false},
        {Later::Http, 150u << 10, true}, {Later::Chunked, 150u << 10, true}, {Later::Socket, 150u << 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", static_cast<int>(c.later), c.sent));
        const std::string before = served.router.names();
        const std::string first_body = body_of('a'), second_body = body_of('b'), later_body = body_of('c');
        PageConnection first(served.bridge), second(served.bridge);
        first.send(first.head("greet", first_body.size()) + first_body.substr(0, c.sent));
        second.send(second.head("greet", second_body.size()) + second_body.substr(0, c.sent));
        // Once a later connection is answered, the first ones' bytes are read.
        small_calls_go_on();

        PageConnection later(served.bridge);
        net::io_context io;
        websocket::stream<beast::tcp_stream> socket(io);
        switch (c.later) {
            case Later::Http: later.send(later.head("greet", later_body.size()) + later_body); break;
            case Later::Chunked:
                later.send(later.head("greet", std::nullopt) +
                           fmt::format("{:x}\r\n{}\r\n0\r\n\r\n", later_body.size(), later_body));
                break;
            case Later::Socket:
                socket.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), served.bridge.port()));
                socket.handshake(fmt::format("127.0.0.1:{}", served.bridge.port()),
                                 "/events?key=" + served.bridge.secret());
                socket.write(net::buffer(R"({"id":7,"cmd":"greet","args":)" + later_body + "}"));
                break;
        }
        const auto later_answered = [&] {
            if (c.later == Later::Socket) {
                socket.next_layer().expires_after(test::scaled(30s));
                beast::flat_buffer message;
                socket.read(message);
                const json answer = json::parse(beast::buffers_to_string(message.data()));
                EXPECT_EQ(answer.value("id", 0), 7);
                EXPECT_TRUE(answer.value("ok", false));
                EXPECT_TRUE(answer.value("value", "") == greeting(std::string(160u << 10, 'c')).at("value"))
                    << answer.dump().substr(0, 200);
            } else {
                EXPECT_TRUE(later.answer() == greeting(std::string(160u << 10, 'c')));
            }
        };
        // A body held back holds nothing: the later one is answered first.
        if (!c.waits) later_answered();
        small_calls_go_on();
        first.send(std::string_view(first_body).substr(c.sent));
        second.send(std::string_view(second_body).substr(c.sent));
        EXPECT_TRUE(first.answer() == greeting(std::string(160u << 10, 'a')));
        EXPECT_TRUE(second.answer() == greeting(std::string(160u << 10, 'b')));
        if (c.waits) later_answered();
        // The later wide body came to the router first when the others were
        // held back, and after one of them when their bytes filled the room.
        const std::string names = served.router.names().substr(before.size());
        std::string wide;
        std::copy_if(names.begin(), names.end(), std::back_inserter(wide), [](char n) { return n >= 'a' && n <= 'c'; });
        ASSERT_EQ(wide.size(), 3u) << names;
        EXPECT_EQ(wide.find('c') == 0, !c.waits) << wide;
    }
}

// An answer's bytes, whether the socket takes them whole at once or the
// rest is written later, and on a connection that goes on after it.
TEST(BridgeCalls, AnswersKeepTheirBytes) {
    Served served;
    const std::string wide(8u << 20, 'w');
    struct Case {
        std::string command;
        std::string body;
        std::string status;
        std::string answer;
    } cases[] = {
        {"greet", R"({"name":"Ana"})", "200 OK", R"({"ok":true,"value":"Hello, Ana! Welcome to Qu3nzo."})"},
        {"greet", "{}", "200 OK",
         R"({"ok":false,"error":"invalid args `name` for command `greet`: command greet missing required key name"})"},
        {"nope", "{}", "404 Not Found", R"({"ok":false,"error":"command nope not found","notFound":true})"},
        // Far more than a socket takes at once.
        {"greet", json{{"name", wide}}.dump(), "200 OK",
         R"({"ok":true,"value":"Hello, )" + wide + R"(! Welcome to Qu3nzo."})"},
    };
    PageConnection page(served.bridge);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " " + c.body.substr(0, 40));
        page.send(page.head(c.command, c.body.size()) + c.body);
        const std::string expected = fmt::format(
            "HTTP/1.1 {}\r\nContent-Type: application/json\r\nCache-Control: no-store\r\nContent-Length: "
            "{}\r\n\r\n{}",
            c.status, c.answer.size(), c.answer);
        const std::string answer = page.raw_answer();
        EXPECT_EQ(answer.size(), expected.size());
        EXPECT_TRUE(answer == expected) << answer.substr(0, 300);
    }
}

// A synchronous command that takes long (a wide picture to decode) holds the
// later calls of its own command only: a quick call sent while those wait is
// answered before they are.
TEST(BridgeCalls, AQuickCallIsAnsweredWhileLongSynchronousCallsWait) {
    Served served;
    test::PickedFiles files;
    const std::string picture = files.pick(*served.backend.runtime.states.find<FileScope>(), "wide.png", [] {
        const auto png = encode_png(test::two_halves(3000, 3000));
        return std::string(png.begin(), png.end());
    }());
    constexpr int kPictures = 8;
    std::atomic<int> resized{0};
    std::vector<std::future<json>> pictures;
    for (int i = 0; i < kPictures; ++i) {
        auto connection = std::make_shared<PageConnection>(served.bridge);
        connection->send(connection->head("image_resize_avatar", json{{"path", picture}}.dump().size()) +
                         json{{"path", picture}}.dump());
        pictures.push_back(std::async(std::launch::async, [connection, &resized] {
            json answer = connection->answer();
            ++resized;
            return answer;
        }));
    }
    // Once the first is done the others wait behind it; the quick call then
    // comes after all of them.
    ASSERT_TRUE(test::poll_until([&] { return resized.load() > 0; }, 60s));
    PageConnection quick(served.bridge);
    EXPECT_EQ(quick.call("greet", R"({"name":"Ana"})"), greeting("Ana"));
    EXPECT_LT(resized.load(), kPictures);
    for (auto& answer : pictures) {
        const json reply = answer.get();
        ASSERT_EQ(reply.at("ok"), true) << reply.dump().substr(0, 200);
        const Image avatar = decode_image(reply.at("value").get<std::vector<std::uint8_t>>());
        EXPECT_EQ(avatar.width, 256);
        EXPECT_EQ(avatar.height, 256);
    }
}

// A socket of the page's, opened on the bridge within `budget`.
void open_socket(websocket::stream<beast::tcp_stream>& socket, const Bridge& bridge, std::chrono::milliseconds budget) {
    socket.next_layer().expires_after(test::scaled(budget));
    socket.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), bridge.port()));
    socket.handshake(fmt::format("127.0.0.1:{}", bridge.port()), "/events?key=" + bridge.secret());
}

// One call over a socket of its own, answered within `budget`.
json socket_call(const Bridge& bridge, const json& message, std::chrono::milliseconds budget) {
    net::io_context io;
    websocket::stream<beast::tcp_stream> socket(io);
    open_socket(socket, bridge, budget);
    socket.write(net::buffer(message.dump()));
    beast::flat_buffer answer;
    socket.read(answer);
    return json::parse(beast::buffers_to_string(answer.data()));
}

// However many bodies are announced and not sent, small (the room of the
// small bodies many times over) or wide (the room of the wide ones) or
// chunked, the page's calls beside them are answered at once and as they are
// without them: over the socket, over HTTP with their body after their head,
// and wide ones.
TEST(BridgeCalls, BodiesAnnouncedAndNotSentHoldNoCall) {
    Served served;
    const std::string wide_name(1u << 20, 'w');
    struct Caller {
        const char* what;
        std::function<json(std::chrono::milliseconds)> call;
    } callers[] = {
        {"socket greet",
         [&](auto budget) {
             return socket_call(served.bridge, {{"id", 1}, {"cmd", "greet"}, {"args", {{"name", "Ana"}}}}, budget);
         }},
        {"socket wide greet",
         [&](auto budget) {
             return socket_call(served.bridge, {{"id", 2}, {"cmd", "greet"}, {"args", {{"name", wide_name}}}}, budget);
         }},
        {"greet, body after head",
         [&](auto budget) {
             PageConnection page(served.bridge);
             const std::string body = R"({"name":"Ana"})";
             page.send(page.head("greet", body.size()));
             page.send(body);
             return page.answer(budget);
         }},
        {"gems_get, body after head",
         [&](auto budget) {
             PageConnection page(served.bridge);
             page.send(page.head("gems_get", 2));
             page.send("{}");
             return page.answer(budget);
         }},
        {"wide greet",
         [&](auto budget) {
             PageConnection page(served.bridge);
             const std::string body = json{{"name", wide_name}}.dump();
             page.send(page.head("greet", body.size()) + body);
             return page.answer(budget);
         }},
    };
    std::vector<json> alone;
    for (const auto& caller : callers) alone.push_back(caller.call(30s));
    ASSERT_EQ(alone[0].value("value", ""), greeting("Ana").at("value"));
    ASSERT_EQ(alone[2], greeting("Ana"));
    ASSERT_TRUE(alone[3].contains("ok")) << alone[3].dump();

    struct Holders {
        const char* what;
        int count;
        std::optional<std::size_t> announced;
        std::string sent;
    } holder_cases[] = {
        {"300 small", 300, 61440, R"({"name":")"},
        {"2 wide", 2, 60u << 20, R"({"name":")"},
        {"1 chunked", 1, std::nullopt,
         "3c00000\r\n"
         R"({"name":")"},
    };
    for (const auto& holders : holder_cases) {
        SCOPED_TRACE(holders.what);
        net::io_context io;
        std::vector<tcp::socket> held;
        for (int i = 0; i < holders.count; ++i) {
            auto& socket = held.emplace_back(io);
            socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), served.bridge.port()));
            net::write(socket, net::buffer(call_head(served.bridge, "greet", holders.announced) + holders.sent));
        }
        // Once a later connection is answered, the holders' heads are read.
        PageConnection other(served.bridge);
        EXPECT_EQ(other.call("greet", R"({"name":"Bob"})", 1s), greeting("Bob"));
        for (std::size_t i = 0; i < std::size(callers); ++i) {
            SCOPED_TRACE(callers[i].what);
            EXPECT_TRUE(callers[i].call(1s) == alone[i]);
        }
        // The holders are still waiting for the rest of their bodies, neither
        // answered nor closed.
        for (auto& socket : held) {
            socket.non_blocking(true);
            char byte = 0;
            beast::error_code ec;
            socket.read_some(net::buffer(&byte, 1), ec);
            EXPECT_EQ(ec, net::error::would_block) << ec.message();
        }
    }
}

// Wide calls held by a slow program (the encoder probe, a synchronous
// command whose calls run one after another) hold the room of the calls
// taken in: the two it takes have their values built and wait on the
// command's lane, the others wait unparsed, their connections unread, over
// HTTP and on a socket. The page's small calls beside them are answered
// meanwhile. Once the program goes on every call is answered: with its
// result when the wait for room lasts longer than the program, or, past a
// shorter wait, refused as too large (by id on the socket, whose next call
// then goes on).
TEST(BridgeCalls, WideCallsThatWaitShareOneRoom) {
    test::StandInPrograms programs(test::StandInPrograms::Place::First);
    const std::string gate = (programs.folder() / "go-on").string();
    const std::string started = (programs.folder() / "started").string();
    programs.add("ffmpeg",
                 fmt::format("touch '{}'\nwhile [ ! -e '{}' ]; do sleep 0.05; done\necho ffmpeg", started, gate));
    // 15 MiB of text whose values take 128 MiB: two fit the room, not three.
    std::string pad = R"({"name":"w","pad":[0)";
    pad.reserve(pad.size() + 16'000'000);
    for (int i = 1; i < 8'000'000; ++i) pad += ",0";
    pad += "]}";
    const json too_large = {{"ok", false}, {"error", "Requête trop volumineuse"}};
    constexpr int kHttpCalls = 4;
    constexpr int kSocketCalls = 2;
    struct Case {
        const char* what;
        std::chrono::milliseconds wait;
        int refused;
    } cases[] = {
        {"a wait longer than the program", test::scaled(600s), 0},
        {"a shorter wait", 1s, kHttpCalls + kSocketCalls - 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(gate);
        std::filesystem::remove(started);
        BridgeOptions options;
        options.held_wait = c.wait;
        Served served(options);
        std::atomic<int> refusals{0};
        std::vector<std::future<json>> http_calls;
        for (int i = 0; i < kHttpCalls; ++i) {
            http_calls.push_back(std::async(std::launch::async, [&] {
                PageConnection page(served.bridge);
                page.send(page.head("stream_check_ffmpeg", pad.size()));
                page.send(pad);
                json answer = page.answer(600s);
                if (answer == too_large) ++refusals;
                return answer;
            }));
        }
        // On one socket: the wide calls, then a small one behind them.
        auto socket_calls = std::async(std::launch::async, [&] {
            net::io_context io;
            websocket::stream<beast::tcp_stream> socket(io);
            open_socket(socket, served.bridge, 600s);
            for (int id = 1; id <= kSocketCalls; ++id) {
                socket.write(net::buffer(fmt::format(R"({{"id":{},"cmd":"stream_check_ffmpeg","args":{}}})", id, pad)));
            }
            socket.write(net::buffer(std::string(R"({"id":9,"cmd":"greet","args":{"name":"Ana"}})")));
            std::vector<json> answers;
            for (int i = 0; i <= kSocketCalls; ++i) {
                beast::flat_buffer message;
                socket.read(message);
                answers.push_back(json::parse(beast::buffers_to_string(message.data())));
                if (answers.back().value("error", "") == too_large.at("error")) ++refusals;
            }
            return answers;
        });
        const auto wide_routed = [&] {
            const std::string names = served.router.names();
            return std::count(names.begin(), names.end(), 'w');
        };
        ASSERT_TRUE(test::poll_until([&] { return std::filesystem::exists(started) && wide_routed() == 2; }, 60s));
        // The short wait runs out while the program still holds the two.
        if (c.refused > 0) {
            ASSERT_TRUE(test::poll_until([&] { return refusals.load() >= c.refused; }, 60s));
        }
        PageConnection other(served.bridge);
        EXPECT_EQ(other.call("greet", R"({"name":"Bob"})"), greeting("Bob"));
        EXPECT_EQ(socket_call(served.bridge, {{"id", 3}, {"cmd", "greet"}, {"args", {{"name", "Cy"}}}}, 30s),
                  (json{{"id", 3}, {"ok", true}, {"value", "Hello, Cy! Welcome to Qu3nzo."}}));
        EXPECT_EQ(wide_routed(), 2);
        std::ofstream(gate).put('\n');

        int refused = 0;
        const auto tally = [&](json answer) {
            if (answer == too_large) {
                ++refused;
            } else {
                EXPECT_EQ(answer.value("ok", false), true) << answer.dump();
            }
        };
        for (auto& call : http_calls) tally(call.get());
        // Answered as each call ends, the small one among them.
        auto on_socket = socket_calls.get();
        std::sort(on_socket.begin(), on_socket.end(),
                  [](const json& a, const json& b) { return a.value("id", 0) < b.value("id", 0); });
        ASSERT_EQ(on_socket.size(), std::size_t{kSocketCalls + 1});
        for (int i = 0; i < kSocketCalls; ++i) {
            EXPECT_EQ(on_socket[i].value("id", 0), i + 1);
            on_socket[i].erase("id");
            tally(on_socket[i]);
        }
        EXPECT_EQ(on_socket.back(), (json{{"id", 9}, {"ok", true}, {"value", "Hello, Ana! Welcome to Qu3nzo."}}));
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(wide_routed(), kHttpCalls + kSocketCalls - c.refused);
    }
}

// A body begun whose sender goes quiet (over HTTP with its length or
// chunked, or a socket message) is dropped after the idle time, and its
// connection closed; a socket quiet between its messages is not.
TEST(BridgeCalls, ABodyWhoseSenderGoesQuietIsDropped) {
    BridgeOptions options;
    options.body_idle = 300ms;
    Served served(options);
    net::io_context io;
    websocket::stream<beast::tcp_stream> quiet(io);
    open_socket(quiet, served.bridge, 30s);
    enum class Kind { Http, Chunked, Socket };
    for (const Kind kind : {Kind::Http, Kind::Chunked, Kind::Socket}) {
        SCOPED_TRACE(static_cast<int>(kind));
        websocket::stream<beast::tcp_stream> socket(io);
        tcp::socket* raw = &socket.next_layer().socket();
        if (kind == Kind::Socket) {
            open_socket(socket, served.bridge, 30s);
            // The head of a masked text frame of 1000 bytes, and 10 of them.
            std::string frame = {'\x81', static_cast<char>(0x80 | 126), '\x03', '\xe8', 0, 0, 0, 0};
            net::write(*raw, net::buffer(frame + R"({"id":1,"c)"));
        } else {
            socket.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), served.bridge.port()));
            const std::string head = call_head(served.bridge, "greet",
                                               kind == Kind::Http ? std::optional<std::size_t>(100'000) : std::nullopt);
            net::write(*raw, net::buffer(head + (kind == Kind::Chunked ? "186a0\r\n" : "") + R"({"name":")"));
        }
        // The bridge ends the connection: the read meets its end, not the
        // budget.
        socket.next_layer().expires_after(test::scaled(10s));
        char byte = 0;
        beast::error_code ec;
        socket.next_layer().read_some(net::buffer(&byte, 1), ec);
        EXPECT_TRUE(ec == net::error::eof || ec == net::error::connection_reset) << ec.message();
    }
    // The quiet socket still calls.
    quiet.next_layer().expires_after(test::scaled(30s));
    quiet.write(net::buffer(std::string(R"({"id":3,"cmd":"greet","args":{"name":"Ana"}})")));
    beast::flat_buffer answer;
    quiet.read(answer);
    EXPECT_EQ(json::parse(beast::buffers_to_string(answer.data())),
              (json{{"id", 3}, {"ok", true}, {"value", "Hello, Ana! Welcome to Qu3nzo."}}));
}

}  // namespace
}  // namespace qzn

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

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "app/startup.hpp"
#include "platform/bridge.hpp"
#include "support/picked_images.hpp"
#include "support/slow_factor.hpp"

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

// One connection of the page, writing requests as raw text.
class PageConnection {
public:
    explicit PageConnection(const Bridge& bridge) : bridge_(bridge), stream_(io_) {
        stream_.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), bridge.port()));
    }
    // The head of a call of `command` whose body is `length` bytes of JSON
    // (chunked when `length` is empty).
    std::string head(std::string_view command, std::optional<std::size_t> length) const {
        return fmt::format(
            "POST /invoke/{} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nX-Qzn-Key: {}\r\nContent-Type: "
            "application/json\r\n{}\r\n",
            command, bridge_.port(), bridge_.secret(),
            length ? fmt::format("Content-Length: {}\r\n", *length) : std::string("Transfer-Encoding: chunked\r\n"));
    }
    void send(std::string_view text) { net::write(stream_.socket(), net::buffer(text)); }
    // The answer's body, read within the budget.
    json answer() {
        stream_.expires_after(test::scaled(30s));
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
    json call(std::string_view command, const std::string& body) {
        send(head(command, body.size()) + body);
        return answer();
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
// body: a wide body that comes while another is being read (over HTTP with
// its length, chunked, or as a socket message) is read only once the first
// one is parsed and handed on, and is answered as ever. Small calls go on
// meanwhile.
TEST(BridgeCalls, AWideBodyWaitsForTheRoomOfTheWideBodiesInFlight) {
    // Two bodies of 160 KiB are more than the room of one of 256 KiB.
    Served served(BridgeOptions{0, {}, 256u << 10});
    const std::string first_name(160u << 10, 'a'), later_name(160u << 10, 'b');
    const std::string first_body = json{{"name", first_name}}.dump(), later_body = json{{"name", later_name}}.dump();
    const auto small_calls_go_on = [&] {
        PageConnection other(served.bridge);
        for (const char* who : {"Ana", "Bob"}) {
            EXPECT_EQ(other.call("greet", json{{"name", who}}.dump()), greeting(who));
        }
    };
    enum class Later { Http, Chunked, Socket };
    for (const Later later_kind : {Later::Http, Later::Chunked, Later::Socket}) {
        SCOPED_TRACE(static_cast<int>(later_kind));
        const std::string before = served.router.names();
        PageConnection first(served.bridge);
        const std::size_t half = first_body.size() / 2;
        first.send(first.head("greet", first_body.size()) + first_body.substr(0, half));
        // Once a later connection is answered, the first one's head is read.
        small_calls_go_on();

        PageConnection later(served.bridge);
        net::io_context io;
        websocket::stream<beast::tcp_stream> socket(io);
        switch (later_kind) {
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
        small_calls_go_on();
        first.send(std::string_view(first_body).substr(half));

        EXPECT_TRUE(first.answer() == greeting(first_name));
        if (later_kind == Later::Socket) {
            socket.next_layer().expires_after(test::scaled(30s));
            beast::flat_buffer message;
            socket.read(message);
            const json answer = json::parse(beast::buffers_to_string(message.data()));
            EXPECT_EQ(answer.value("id", 0), 7);
            EXPECT_TRUE(answer.value("ok", false));
            EXPECT_TRUE(answer.value("value", "") == greeting(later_name).at("value")) << answer.dump().substr(0, 200);
        } else {
            EXPECT_TRUE(later.answer() == greeting(later_name));
        }
        // The small calls went through before either wide one; the later
        // wide one came to the router only after the first.
        const std::string names = served.router.names().substr(before.size());
        EXPECT_EQ(names.substr(names.size() - 2), "ab") << names;
        EXPECT_EQ(names.find_first_of("ab"), names.size() - 2) << names;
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

}  // namespace
}  // namespace qzn

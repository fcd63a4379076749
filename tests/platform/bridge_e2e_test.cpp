// Starts the real client executable and drives it over its loopback bridge.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <cstdio>
#include <thread>

#include "core/json.hpp"

namespace qzn {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

class Client {
public:
    Client() {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            // No database is needed for these calls.
            setenv("QZN_DB_URL", "mysql://nobody@127.0.0.1:1/none", 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            const std::string exe = std::string(QZN_BINARY_DIR) + "/qu3nzo";
            execl(exe.c_str(), exe.c_str(), "--ignored-argument", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* f = fdopen(out[0], "r");
        char line[512] = {};
        while (fgets(line, sizeof line, f)) {
            std::string s(line);
            const auto at = s.find("http://127.0.0.1:");
            if (at == std::string::npos) continue;
            url_ = s.substr(at);
            while (!url_.empty() && (url_.back() == '\n' || url_.back() == '\r')) url_.pop_back();
            break;
        }
        out_ = f;
        const auto colon = url_.find(':', 7);
        port_ = url_.substr(colon + 1, url_.find('/', colon) - colon - 1);
        key_ = url_.substr(url_.find("#key=") + 5);
    }
    ~Client() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (out_) fclose(out_);
    }

    int wait_exit() {
        int status = 0;
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -2;
    }

    http::response<http::string_body> request(http::verb verb, const std::string& target, const std::string& body,
                                              std::vector<std::pair<std::string, std::string>> headers) {
        net::io_context io;
        tcp::resolver resolver(io);
        beast::tcp_stream stream(io);
        stream.connect(resolver.resolve("127.0.0.1", port_));
        http::request<http::string_body> req(verb, target, 11);
        req.set(http::field::host, "127.0.0.1:" + port_);
        for (auto& [k, v] : headers) req.set(k, v);
        req.body() = body;
        req.prepare_payload();
        http::write(stream, req);
        beast::flat_buffer buffer;
        http::response<http::string_body> res;
        http::read(stream, buffer, res);
        return res;
    }

    json invoke(const std::string& cmd, const json& args) {
        auto res = request(http::verb::post, "/invoke/" + cmd, args.dump(),
                           {{"X-Qzn-Key", key_}, {"Content-Type", "application/json"}});
        return json::parse(res.body());
    }

    const std::string& port() const { return port_; }
    const std::string& key() const { return key_; }
    const std::string& url() const { return url_; }

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    bool exited_ = false;
    std::string url_, port_, key_;
};

TEST(BridgeEndToEnd, CommandsNeedTheLaunchKey) {
    Client client;
    ASSERT_FALSE(client.key().empty()) << client.url();
    EXPECT_EQ(client.key().size(), 64u);
    EXPECT_EQ(client.invoke("greet", {{"name", "Ana"}}),
              (json{{"ok", true}, {"value", "Hello, Ana! Welcome to Qu3nzo."}}));

    auto no_key = client.request(http::verb::post, "/invoke/greet", R"({"name":"Ana"})", {});
    EXPECT_EQ(no_key.result(), http::status::unauthorized);
    auto wrong_key = client.request(http::verb::post, "/invoke/greet", "{}", {{"X-Qzn-Key", std::string(64, '0')}});
    EXPECT_EQ(wrong_key.result(), http::status::unauthorized);
    auto foreign = client.request(http::verb::post, "/invoke/greet", "{}",
                                  {{"X-Qzn-Key", client.key()}, {"Origin", "http://evil.example"}});
    EXPECT_EQ(foreign.result(), http::status::forbidden);
    auto rebound = client.request(http::verb::get, "/", "", {{"Host", "evil.example:" + client.port()}});
    EXPECT_EQ(rebound.result(), http::status::forbidden);

    auto unknown = client.request(http::verb::post, "/invoke/Greet", "{}", {{"X-Qzn-Key", client.key()}});
    EXPECT_EQ(unknown.result(), http::status::not_found);
    EXPECT_EQ(json::parse(unknown.body())["error"], "command Greet not found");
    auto malformed = client.request(http::verb::post, "/invoke/greet", "{nope", {{"X-Qzn-Key", client.key()}});
    EXPECT_EQ(malformed.result(), http::status::bad_request);
    auto page = client.request(http::verb::get, "/some/route", "", {});
    EXPECT_EQ(page.result(), http::status::ok);
    EXPECT_EQ(page[http::field::content_type], "text/html");
    EXPECT_NE(page["Content-Security-Policy"].find("sha256-"), std::string::npos);
}

TEST(BridgeEndToEnd, OversizedBodiesAreRefused) {
    Client client;
    net::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), std::stoi(client.port())));
    const std::string head = "POST /invoke/greet HTTP/1.1\r\nHost: 127.0.0.1:" + client.port() +
                             "\r\nX-Qzn-Key: " + client.key() + "\r\nContent-Length: 900000000\r\n\r\n";
    net::write(socket, net::buffer(head));
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    EXPECT_EQ(res.result(), http::status::payload_too_large);
}

TEST(BridgeEndToEnd, EventsAndCallsOverTheSocket) {
    Client client;
    net::io_context io;
    tcp::resolver resolver(io);
    {
        websocket::stream<tcp::socket> denied(io);
        net::connect(denied.next_layer(), resolver.resolve("127.0.0.1", client.port()));
        EXPECT_THROW(denied.handshake("127.0.0.1:" + client.port(), "/events?key=wrong"), beast::system_error);
    }
    websocket::stream<tcp::socket> ws(io);
    net::connect(ws.next_layer(), resolver.resolve("127.0.0.1", client.port()));
    ws.handshake("127.0.0.1:" + client.port(), "/events?key=" + client.key());
    ws.write(net::buffer(json{{"id", 7}, {"cmd", "ws_connect"}, {"args", {{"token", "abc"}}}}.dump()));
    bool got_reply = false, got_event = false;
    for (int i = 0; i < 2; ++i) {
        beast::flat_buffer buffer;
        ws.read(buffer);
        json m = json::parse(beast::buffers_to_string(buffer.data()));
        if (m.contains("event")) {
            EXPECT_EQ(m["event"], "ws://state");
            EXPECT_EQ(m["payload"]["kind"], "connected");
            got_event = true;
        } else {
            EXPECT_EQ(m, (json{{"id", 7}, {"ok", true}, {"value", nullptr}}));
            got_reply = true;
        }
    }
    EXPECT_TRUE(got_reply);
    EXPECT_TRUE(got_event);
    ws.write(net::buffer(json{{"id", "x"}, {"cmd", "nope_cmd"}, {"args", json::object()}}.dump()));
    beast::flat_buffer buffer;
    ws.read(buffer);
    json m = json::parse(beast::buffers_to_string(buffer.data()));
    EXPECT_EQ(m["id"], "x");
    EXPECT_EQ(m["notFound"], true);
}

TEST(BridgeEndToEnd, QuitAnswersThenExitsWithZero) {
    Client client;
    EXPECT_EQ(client.invoke("app_quit", json::object()), (json{{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(client.wait_exit(), 0);
}

}  // namespace
}  // namespace qzn

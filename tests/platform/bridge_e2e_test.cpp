// Starts the real client executable and drives it over its loopback bridge.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

#include "core/json.hpp"
#include "support/slow_factor.hpp"
#include "support/test_db.hpp"
#include "support/source_paths.hpp"
#include "support/wide_json.hpp"

namespace qzn {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// One response of the client. The page's security policy names a hash of
// every script of the front end, so its headers pass beast's 8 KB default.
template <typename Stream>
http::response<http::string_body> read_response(Stream& stream) {
    // Bytes read past the end of the response are lost with this buffer, so a connection that is
    // used again must have only one answer outstanding at a time.
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.header_limit(256 * 1024);
    http::read(stream, buffer, parser);
    return parser.release();
}

// How the client is started: its descriptor limit (soft and hard alike,
// when the test needs one), its database, its data folder's parent.
struct Launch {
    // Applied in the child after the fork, so it binds the client and not the test program.
    std::optional<rlim_t> max_files;
    // No database is needed for most calls.
    std::string db_url = "mysql://nobody@127.0.0.1:1/none";
    // When empty, the client inherits XDG_DATA_HOME as the test program has it.
    std::string data_home;
};

// Owns one client process from fork to exit. The constructor returns once the client has printed
// its address, from which it cuts the port and the launch key. request() opens a new connection
// for each call, invoke() adds the key and parses the JSON answer, and raw() sends text as
// written. These calls only read the members and use an io_context of their own, so several
// threads may call invoke() at once, as the flood test does. The destructor stops and reaps the
// process unless wait_exit() has already done so.
class Client {
public:
    // Leaves the database and the data folder at Launch's defaults.
    explicit Client(std::optional<rlim_t> max_files = std::nullopt) : Client(Launch{max_files}) {}
    explicit Client(const Launch& launch) {
        // The client writes its standard output to out[1], and the constructor reads its address
        // from out[0].
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            // The copy has to be made before out[1] is closed. Afterwards standard output is the
            // client's one hold on the pipe, so the pipe ends when the client does.
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            // The environment is changed after the fork, so the test program keeps its own and
            // clients with different settings can follow one another.
            setenv("QZN_DB_URL", launch.db_url.c_str(), 1);
            if (!launch.data_home.empty()) setenv("XDG_DATA_HOME", launch.data_home.c_str(), 1);
            // The keyring is the test run's one: a session that another test
            // program's back end stores there meanwhile is not this client's.
            const auto service = "com.quenzo.test.bridge-" + std::to_string(getppid());
            // In the child getppid() is the test program, so every client started by one run
            // shares a keyring service, while runs under other process ids use other services.
            setenv("QZN_CREDENTIAL_SERVICE", service.c_str(), 1);
            // With neither variable set, the client has no X11 or Wayland display to connect to.
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            if (const auto max_files = launch.max_files) {
                // Lowering the hard limit along with the soft one keeps an unprivileged client
                // from raising its limit again.
                const rlimit limit{*max_files, *max_files};
                setrlimit(RLIMIT_NOFILE, &limit);
            }
            const std::string exe = qzn::test::binary_dir() + "/qu3nzo";
            execl(exe.c_str(), exe.c_str(), "--ignored-argument", static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit skips the exit handlers and buffered output that
            // the child copied from the test program and that would otherwise run or print a
            // second time.
            _exit(127);
        }
        // While the parent held this end open, the pipe would never report its end, and the loop
        // below would wait for ever on a client that died before printing its address.
        close(out[1]);
        FILE* f = fdopen(out[0], "r");
        char line[512] = {};
        // Blocks until the client prints its address, skipping whatever lines come first. If the
        // client ends without printing one, fgets returns null and url_ stays empty.
        while (fgets(line, sizeof line, f)) {
            std::string s(line);
            const auto at = s.find("http://127.0.0.1:");
            if (at == std::string::npos) continue;
            url_ = s.substr(at);
            while (!url_.empty() && (url_.back() == '\n' || url_.back() == '\r')) url_.pop_back();
            break;
        }
        // The pipe stays open as long as this object: with no reader left, a later write by the
        // client to its standard output would raise SIGPIPE.
        out_ = f;
        const auto colon = url_.find(':', 7);
        port_ = url_.substr(colon + 1, url_.find('/', colon) - colon - 1);
        // The key runs to the end of the text, which is why the line ending had to be removed
        // first.
        key_ = url_.substr(url_.find("#key=") + 5);
    }
    ~Client() {
        // A failed fork leaves -1, and kill(-1) would signal every process the user may signal.
        // After wait_exit() has reaped the client its id may belong to another process, so it must
        // not be signalled either.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (out_) fclose(out_);
    }

    // Returns the exit code, -1 if a signal ended the client, or -2 if it is still running when
    // the polling gives up. In that last case exited_ stays false and the destructor still stops
    // the process.
    int wait_exit() {
        int status = 0;
        const bool ended = qzn::test::poll_until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; },
                                                 std::chrono::seconds(5), std::chrono::milliseconds(50));
        if (!ended) return -2;
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    http::response<http::string_body> request(http::verb verb, const std::string& target, const std::string& body,
                                              std::vector<std::pair<std::string, std::string>> headers) {
        net::io_context io;
        tcp::resolver resolver(io);
        beast::tcp_stream stream(io);
        stream.expires_after(test::scaled(std::chrono::seconds(30)));
        stream.connect(resolver.resolve("127.0.0.1", port_));
        http::request<http::string_body> req(verb, target, 11);
        req.set(http::field::host, "127.0.0.1:" + port_);
        // set() replaces a field of the same name, so a test that passes its own Host overrides
        // the one above.
        for (auto& [k, v] : headers) req.set(k, v);
        req.body() = body;
        // Derives Content-Length from the body, so it has to come after the body is set.
        req.prepare_payload();
        http::write(stream, req);
        return read_response(stream);
    }

    // The HTTP status is not looked at: callers judge by the ok field. A body that is not JSON
    // makes parse throw, which fails the test.
    json invoke(const std::string& cmd, const json& args) {
        auto res = request(http::verb::post, "/invoke/" + cmd, args.dump(),
                           {{"X-Qzn-Key", key_}, {"Content-Type", "application/json"}});
        return json::parse(res.body());
    }

    // Sends `text` as it is and reads one response (within 10 s).
    http::response<http::string_body> raw(const std::string& text) {
        // Sending plain text lets a test announce a body it never sends, or put bytes in the
        // target that are not valid UTF-8.
        net::io_context io;
        beast::tcp_stream stream(io);
        stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), std::stoi(port_)));
        stream.expires_after(std::chrono::seconds(10));
        net::write(stream, net::buffer(text));
        return read_response(stream);
    }

    // The start of a request to this client, up to its headers' end.
    std::string head(std::string_view request_line, std::string_view headers) const {
        // Each line in `headers` must bring its own line ending; the last one written here is the
        // blank line that closes the block. With no headers the result ends right after Host.
        return fmt::format("{} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n{}\r\n", request_line, port_, headers);
    }

    pid_t pid() const { return pid_; }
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
    // As long as the launch key, so it is refused for its content and not for its length.
    auto wrong_key = client.request(http::verb::post, "/invoke/greet", "{}", {{"X-Qzn-Key", std::string(64, '0')}});
    EXPECT_EQ(wrong_key.result(), http::status::unauthorized);
    // The right key does not help a request from another origin: it gets 403, where a missing key
    // gets 401.
    auto foreign = client.request(http::verb::post, "/invoke/greet", "{}",
                                  {{"X-Qzn-Key", client.key()}, {"Origin", "http://evil.example"}});
    EXPECT_EQ(foreign.result(), http::status::forbidden);
    // Even the page, which needs no key, is refused when Host names another machine, as it would
    // if a foreign name resolved to the loopback address.
    auto rebound = client.request(http::verb::get, "/", "", {{"Host", "evil.example:" + client.port()}});
    EXPECT_EQ(rebound.result(), http::status::forbidden);

    // Command names are case-sensitive: greet exists and Greet does not.
    auto unknown = client.request(http::verb::post, "/invoke/Greet", "{}", {{"X-Qzn-Key", client.key()}});
    EXPECT_EQ(unknown.result(), http::status::not_found);
    EXPECT_EQ(json::parse(unknown.body())["error"], "command Greet not found");
    auto malformed = client.request(http::verb::post, "/invoke/greet", "{nope", {{"X-Qzn-Key", client.key()}});
    EXPECT_EQ(malformed.result(), http::status::bad_request);
    // A path that names no file gets the page with status 200, and its policy with it.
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
    // Only the headers are sent, so an answer can arrive only if the client judges the length it
    // was told and does not wait for the body.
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
        // The handshake throws when the answer is anything but a switch to WebSocket.
        EXPECT_THROW(denied.handshake("127.0.0.1:" + client.port(), "/events?key=wrong"), beast::system_error);
    }
    websocket::stream<tcp::socket> ws(io);
    net::connect(ws.next_layer(), resolver.resolve("127.0.0.1", client.port()));
    ws.handshake("127.0.0.1:" + client.port(), "/events?key=" + client.key());
    // This command is used because it brings both an answer and an event, which shows the two
    // kinds sharing one socket.
    ws.write(net::buffer(json{{"id", 7}, {"cmd", "ws_connect"}, {"args", {{"token", "abc"}}}}.dump()));
    bool got_reply = false, got_event = false;
    // The answer and the event may come in either order, so two messages are read and told apart
    // by their event field. The flags then catch two of the same kind.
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
    // The id comes back as it was sent, text as well as number. A message has no status code, so
    // an unknown command is marked by the notFound field.
    ws.write(net::buffer(json{{"id", "x"}, {"cmd", "nope_cmd"}, {"args", json::object()}}.dump()));
    beast::flat_buffer buffer;
    ws.read(buffer);
    json m = json::parse(beast::buffers_to_string(buffer.data()));
    EXPECT_EQ(m["id"], "x");
    EXPECT_EQ(m["notFound"], true);
}

TEST(BridgeEndToEnd, QuitAnswersThenExitsWithZero) {
    Client client;
    // The client has to write this answer before it ends, or the read inside invoke() would throw.
    EXPECT_EQ(client.invoke("app_quit", json::object()), (json{{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(client.wait_exit(), 0);
}

using test::wide_object;

// The page's event socket on the client: one message sent, one answer read.
class PageSocket {
public:
    // The key travels in the query of the address, not in a header as it does for calls over HTTP.
    explicit PageSocket(const Client& client) {
        tcp::resolver resolver(io_);
        net::connect(ws_.next_layer(), resolver.resolve("127.0.0.1", client.port()));
        ws_.handshake("127.0.0.1:" + client.port(), "/events?key=" + client.key());
    }
    // Takes the next message as the answer, so it suits only commands that raise no event and a
    // socket with no other call pending.
    json exchange(const std::string& frame) {
        ws_.write(net::buffer(frame));
        beast::flat_buffer buffer;
        ws_.read(buffer);
        return json::parse(beast::buffers_to_string(buffer.data()));
    }

private:
    // Declared before ws_, which is built on it and must be destroyed first.
    net::io_context io_;
    websocket::stream<tcp::socket> ws_{io_};
};

// nested(3) gives [[[]]], which is valid JSON of depth 3.
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// Bad input gets an answer and the client lives on: a name that is not
// UTF-8, and arguments nested far deeper than any stack.
TEST(BridgeEndToEnd, BadNamesAndDeepArgumentsAreAnswered) {
    Client client;
    const std::string key_header = "X-Qzn-Key: " + client.key() + "\r\n";
    // Neither byte is valid UTF-8. The answer has to be, so each of them comes back as U+FFFD, the
    // bytes ef bf bd.
    auto bad_name = client.raw(client.head("POST /invoke/gr\xff\xfe", key_header + "Content-Length: 2\r\n") + "{}");
    EXPECT_EQ(bad_name.result(), http::status::not_found);
    EXPECT_EQ(json::parse(bad_name.body()),
              (json{{"ok", false}, {"error", "command gr\xef\xbf\xbd\xef\xbf\xbd not found"}, {"notFound", true}}));

    // Both are far past the limits named in the messages below: 100000 levels against 512, and
    // 100000 members against 10000.
    const std::string deep = nested(100000);
    const std::string wide = wide_object(100000);
    // Where the excess lies decides the answer. Inside one argument it is an error of the command,
    // with status 200; when the arguments themselves are too deep or too wide, it is a 400. The
    // case "[" + deep lacks a closing bracket, so it is reported as invalid JSON and not as too
    // deep.
    struct Case {
        std::string command;
        std::string body;
        http::status status;
        std::string error;
    } cases[] = {
        {"report_create", R"({"input":)" + deep + "}", http::status::ok,
         "invalid args `input` for command `report_create`: JSON nested deeper than 512 levels"},
        {"plugin:sql|execute", R"({"db":"sqlite:quenzo.db","query":"SELECT ?","values":[)" + deep + "]}",
         http::status::ok,
         "invalid args `values` for command `plugin:sql|execute`: JSON nested deeper than 512 levels"},
        {"greet", deep, http::status::bad_request, "Arguments JSON invalides : imbrication de plus de 512 niveaux"},
        {"greet", "[" + deep, http::status::bad_request, "Arguments JSON invalides"},
        {"report_create", R"({"input":{"reason":"a","reason":"b"}})", http::status::ok,
         "invalid args `input` for command `report_create`: duplicate field `reason`"},
        {"greet", R"({"name":"Ana","name":"Bob"})", http::status::ok,
         "invalid args `name` for command `greet`: duplicate field `name`"},
        {"greet", wide, http::status::bad_request, "Arguments JSON invalides : objet de plus de 10000 membres"},
        {"report_create", R"({"input":)" + wide + "}", http::status::ok,
         "invalid args `input` for command `report_create`: objet JSON de plus de 10000 membres"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto res = client.request(http::verb::post, "/invoke/" + c.command, c.body,
                                  {{"X-Qzn-Key", client.key()}, {"Content-Type", "application/json"}});
        EXPECT_EQ(res.result(), c.status);
        // The whole object is compared, so a notFound field in any of these answers would fail the
        // test too.
        EXPECT_EQ(json::parse(res.body()), (json{{"ok", false}, {"error", c.error}}));
    }

    PageSocket socket(client);
    auto exchange = [&](const std::string& frame) { return socket.exchange(frame); };
    EXPECT_EQ(
        exchange(R"({"id":9,"cmd":"report_create","args":{"input":)" + deep + "}}"),
        (json{{"id", 9},
              {"ok", false},
              {"error", "invalid args `input` for command `report_create`: JSON nested deeper than 512 levels"}}));
    EXPECT_EQ(
        exchange(R"({"id":10,"cmd":"greet","args":)" + deep + "}"),
        (json{{"id", 10}, {"ok", false}, {"error", "Arguments JSON invalides : imbrication de plus de 512 niveaux"}}));
    // The message itself is too deep here, not just its args, so no id can be taken from it and
    // the answer carries none.
    EXPECT_EQ(exchange(deep), (json{{"ok", false}, {"error", "Message invalide"}}));
    EXPECT_EQ(
        exchange(R"({"id":13,"cmd":"greet","args":)" + wide + "}"),
        (json{{"id", 13}, {"ok", false}, {"error", "Arguments JSON invalides : objet de plus de 10000 membres"}}));
    EXPECT_EQ(
        exchange(R"({"id":14,"cmd":"report_create","args":{"input":)" + wide + "}}"),
        (json{{"id", 14},
              {"ok", false},
              {"error", "invalid args `input` for command `report_create`: objet JSON de plus de 10000 membres"}}));
    EXPECT_EQ(exchange(wide), (json{{"ok", false}, {"error", "Message invalide"}}));
    EXPECT_EQ(exchange(R"({"id":12,"cmd":"report_create","args":{"input":{"reason":"a","reason":"b"}}})"),
              (json{{"id", 12},
                    {"ok", false},
                    {"error", "invalid args `input` for command `report_create`: duplicate field `reason`"}}));
    // Sent on the same socket as the refused messages, so it also shows that none of them closed
    // the connection.
    EXPECT_EQ(exchange(R"({"id":11,"cmd":"greet","args":{"name":"Ana"}})"),
              (json{{"id", 11}, {"ok", true}, {"value", "Hello, Ana! Welcome to Qu3nzo."}}));
    EXPECT_EQ(client.invoke("greet", {{"name", "Ana"}}),
              (json{{"ok", true}, {"value", "Hello, Ana! Welcome to Qu3nzo."}}));
}

// A body whose values would take more memory than a call may is refused
// as a body past the cap of its text, whatever its shape, over HTTP and on
// the socket (answered by id, wherever the id stands); a byte array as wide
// as a screen sends still passes, and the client answers the next call.
TEST(BridgeEndToEnd, BodiesOfTooManyValuesAreRefused) {
    Client client;
    // Joins n copies with commas: repeated("0", 3) gives 0,0,0. The reserve counts one comma per
    // copy, so the text never has to grow.
    auto repeated = [](std::string_view item, std::size_t n) {
        std::string out;
        out.reserve(n * (item.size() + 1));
        for (std::size_t i = 0; i < n; ++i) out.append(i ? "," : "").append(item);
        return out;
    };
    // The length of the text is not what decides. Two million objects of 7 characters and a comma
    // make about 16 MB and are refused, four million empty arrays make 12 MB and are refused, but
    // four million times 255, again about 16 MB, is accepted.
    const std::string objects = R"({"name":"x","pad":[)" + repeated(R"({"a":0})", 2'000'000) + "]}";
    const std::string arrays = R"({"name":"x","pad":[)" + repeated("[]", 4'000'000) + "]}";
    const std::string numbers = "[" + repeated("0", 12'000'000) + "]";
    const std::string bytes = R"({"name":"x","pad":[)" + repeated("255", 4'000'000) + "]}";
    const json too_large = {{"ok", false}, {"error", "Requête trop volumineuse"}};
    const json hello = {{"ok", true}, {"value", "Hello, x! Welcome to Qu3nzo."}};
    struct Case {
        // A reference, so that bodies of many megabytes are not copied into the table; the strings
        // above outlive it.
        const std::string& body;
        http::status status;
        json answer;
    } cases[] = {
        {objects, http::status::payload_too_large, too_large},
        {arrays, http::status::payload_too_large, too_large},
        {numbers, http::status::payload_too_large, too_large},
        {bytes, http::status::ok, hello},
    };
    for (const auto& c : cases) {
        // Names the case by its first characters, since a failure would otherwise print megabytes.
        SCOPED_TRACE(c.body.substr(0, 30));
        auto res = client.request(http::verb::post, "/invoke/greet", c.body,
                                  {{"X-Qzn-Key", client.key()}, {"Content-Type", "application/json"}});
        EXPECT_EQ(res.result(), c.status);
        EXPECT_EQ(json::parse(res.body()), c.answer);
    }

    PageSocket socket(client);
    auto exchange = [&](const std::string& frame) { return socket.exchange(frame); };
    EXPECT_EQ(exchange(R"({"id":21,"cmd":"greet","args":)" + objects + "}"),
              (json{{"id", 21}, {"ok", false}, {"error", "Requête trop volumineuse"}}));
    // The id stands after the refused arguments, so the client has to read past them to find it.
    EXPECT_EQ(exchange(R"({"cmd":"greet","args":)" + arrays + R"(,"id":22})"),
              (json{{"id", 22}, {"ok", false}, {"error", "Requête trop volumineuse"}}));
    // A bare array has no id, so the refusal cannot name the call.
    EXPECT_EQ(exchange(numbers), (json{{"ok", false}, {"error", "Message invalide"}}));
    EXPECT_EQ(exchange(R"({"id":23,"cmd":"greet","args":{"name":"Ana"}})"),
              (json{{"id", 23}, {"ok", true}, {"value", "Hello, Ana! Welcome to Qu3nzo."}}));
    EXPECT_EQ(client.invoke("greet", {{"name", "x"}}), hello);
}

// Runs `step`, waiting `budget` for it at most: past it the test fails and
// the client is killed, which ends whatever read of the step still waits.
template <typename Step>
void within(Client& client, std::chrono::milliseconds budget, Step step) {
    // The step runs on a thread of its own because its blocking reads and writes cannot be
    // interrupted from the thread that makes them.
    auto done = std::async(std::launch::async, step);
    if (done.wait_for(budget) == std::future_status::timeout) {
        ADD_FAILURE() << "not done within " << budget.count() << " ms";
        // The client's end closes its sockets, so a blocked read fails and done.get() below can
        // return. The process id is still valid here, because only the destructor of Client reaps
        // it.
        kill(client.pid(), SIGKILL);
    }
    // Waits for the step and throws again here whatever it threw.
    done.get();
}

// The widest body the bridge takes (five million members) is read through
// on a worker of its own: calls on other connections, over HTTP and over a
// socket, are answered while it is parsed, and it gets its refusal after.
TEST(BridgeEndToEnd, AWideBodyHoldsNoOtherCall) {
    Client client;
    const std::string wide = wide_object(5'000'000);
    // A text over 64 MiB would be refused for its length, and the long parse this test depends on
    // would never start.
    ASSERT_LT(wide.size(), std::size_t{64} << 20);
    const auto budget = test::scaled(std::chrono::seconds(20));
    const auto endpoint = tcp::endpoint(net::ip::make_address("127.0.0.1"), std::stoi(client.port()));
    const std::string host = "127.0.0.1:" + client.port();
    const auto call = [&](const std::string& body) {
        http::request<http::string_body> req(http::verb::post, "/invoke/greet", 11);
        req.set(http::field::host, host);
        req.set("X-Qzn-Key", client.key());
        req.set(http::field::content_type, "application/json");
        req.body() = body;
        req.prepare_payload();
        return req;
    };
    net::io_context io;
    beast::tcp_stream http_wide(io), http_other(io);
    websocket::stream<beast::tcp_stream> ws_wide(io), ws_other(io);
    const std::string refusal = "Arguments JSON invalides : objet de plus de 10000 membres";

    // The writes block until the last byte is handed to the kernel, so when this step ends the
    // client has read both wide bodies except for what the socket buffers hold.
    within(client, budget, [&] {
        http_wide.connect(endpoint);
        http::write(http_wide, call(wide));
        for (auto* ws : {&ws_wide, &ws_other}) {
            ws->next_layer().connect(endpoint);
            ws->handshake(host, "/events?key=" + client.key());
        }
        ws_wide.write(net::buffer(R"({"id":1,"cmd":"greet","args":)" + wide + "}"));
    });
    // Both wide calls are in: the other calls are answered meanwhile.
    within(client, budget, [&] {
        // Each small call uses a connection apart from the wide ones, since on the same connection
        // it would wait its turn in any case.
        http_other.connect(endpoint);
        http::write(http_other, call(R"({"name":"Ana"})"));
        EXPECT_EQ(json::parse(read_response(http_other).body()),
                  (json{{"ok", true}, {"value", "Hello, Ana! Welcome to Qu3nzo."}}));
        ws_other.write(net::buffer(std::string(R"({"id":2,"cmd":"greet","args":{"name":"Bob"}})")));
        beast::flat_buffer other;
        ws_other.read(other);
        EXPECT_EQ(json::parse(beast::buffers_to_string(other.data())),
                  (json{{"id", 2}, {"ok", true}, {"value", "Hello, Bob! Welcome to Qu3nzo."}}));
        // The wide socket call is still being read through.
        EXPECT_EQ(ws_wide.next_layer().socket().available(), 0u);
    });
    // Read last, once the small calls are done, to show that the wide ones were only slower and
    // not dropped.
    within(client, budget, [&] {
        const auto refused = read_response(http_wide);
        EXPECT_EQ(refused.result(), http::status::bad_request);
        EXPECT_EQ(json::parse(refused.body()), (json{{"ok", false}, {"error", refusal}}));
        beast::flat_buffer answer;
        ws_wide.read(answer);
        EXPECT_EQ(json::parse(beast::buffers_to_string(answer.data())),
                  (json{{"id", 1}, {"ok", false}, {"error", refusal}}));
    });
}

// The refusal of a request that fails its checks arrives while its body has
// not been sent: nothing of it is read (nor room made for it).
TEST(BridgeEndToEnd, RequestsAreRefusedBeforeTheirBodyIsRead) {
    Client client;
    // 60000000 is below 64 MiB, so these requests are refused for their key, origin, host or
    // method. The case that declares 900000000 is the one refused for its length.
    const std::string big = "Content-Length: 60000000\r\n";
    const std::string key = "X-Qzn-Key: " + client.key() + "\r\n";
    struct Case {
        std::string head;
        http::status status;
    } cases[] = {
        {client.head("POST /invoke/greet", big), http::status::unauthorized},
        {client.head("POST /invoke/greet", big + "X-Qzn-Key: " + std::string(64, '0') + "\r\n"),
         http::status::unauthorized},
        {client.head("POST /invoke/greet", big + key + "Origin: http://evil.example\r\n"), http::status::forbidden},
        {"POST /invoke/greet HTTP/1.1\r\nHost: evil.example\r\n" + big + key + "\r\n", http::status::forbidden},
        {client.head("PUT /invoke/greet", big + key), http::status::method_not_allowed},
        {client.head("POST /index.html", big), http::status::method_not_allowed},
        {client.head("GET /asset/%2Fetc%2Fpasswd", big), http::status::unauthorized},
        {client.head("POST /invoke/greet", "Content-Length: 900000000\r\n" + key), http::status::payload_too_large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        // raw() sends nothing after the headers, so a client that waited for the announced body
        // would never answer.
        EXPECT_EQ(client.raw(c.head).result(), c.status);
    }
    // The page itself needs no key; a body sent with it is not read either.
    auto page = client.raw(client.head("GET /", big));
    EXPECT_EQ(page.result(), http::status::ok);
    // The connection cannot be used again: the unread body would be taken for the start of the
    // next request.
    EXPECT_FALSE(page.keep_alive());
    // A call that passes reads its body.
    EXPECT_EQ(
        json::parse(
            client.raw(client.head("POST /invoke/greet", key + "Content-Length: 14\r\n") + R"({"name":"Ana"})").body()),
        (json{{"ok", true}, {"value", "Hello, Ana! Welcome to Qu3nzo."}}));
}

// User plus system CPU time of a process, from /proc.
std::chrono::milliseconds cpu_time(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The second field is the program's name in parentheses and may itself hold spaces or
    // parentheses. Cutting after the last one, and the space that follows, makes the split
    // dependable.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    // Fields 14 and 15 (utime, stime); the split starts at field 3.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) ticks += std::stol(field);
    }
    // Converts clock ticks: at 100 ticks a second, 15 ticks are 150 ms.
    return std::chrono::milliseconds(ticks * 1000 / sysconf(_SC_CLK_TCK));
}

// Counts the entries of the process's fd folder. The descriptor used to list it belongs to the
// test program, so it does not add to the count.
std::size_t open_files(pid_t pid) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        ++n;
    }
    return n;
}

// The connections that showed the key fill every descriptor the client
// leaves to the bridge: the next ones wait in the backlog and the bridge,
// finding no room, waits between tries instead of spinning, keeps the
// descriptors of its own work (a keyring call on a connection of the page
// opened before answers), and serves again once they are closed.
TEST(BridgeEndToEnd, AcceptBacksOffAtTheDescriptorLimit) {
    constexpr rlim_t kLimit = 96;
    Client client(kLimit);
    net::io_context io;
    beast::tcp_stream page(io);
    // Connected before the flood, so this connection already has its descriptor when the others
    // have taken the rest.
    page.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), std::stoi(client.port())));
    const auto page_call = [&](const std::string& command, const json& args) {
        http::request<http::string_body> req(http::verb::post, "/invoke/" + command, 11);
        req.set(http::field::host, "127.0.0.1:" + client.port());
        req.set("X-Qzn-Key", client.key());
        req.body() = args.dump();
        req.prepare_payload();
        page.expires_after(test::scaled(std::chrono::seconds(30)));
        http::write(page, req);
        return json::parse(read_response(page).body());
    };
    const json absent = {{"ok", true}, {"value", false}};
    // Nothing is saved under this name, so the keyring is asked and answers false. The process id
    // keeps it apart from other runs.
    const json server = {{"serverId", fmt::format("flood-{}", getpid())}};
    ASSERT_EQ(page_call("rcon_has_password", server), absent);
    std::vector<tcp::socket> idle;
    // A complete call with the key, whose answer is never read: each connection has shown the key
    // and then stays open. The 14 of Content-Length is the length of {"name":"Ana"}.
    const std::string call =
        client.head("POST /invoke/greet", "X-Qzn-Key: " + client.key() + "\r\nContent-Length: 14\r\n") +
        R"({"name":"Ana"})";
    // 150 connections against a limit of 96 descriptors. Those the client cannot accept still
    // connect, because the kernel completes them while they wait in the listen backlog.
    for (int i = 0; i < 150; ++i) {
        auto& socket = idle.emplace_back(io);
        socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), std::stoi(client.port())));
        net::write(socket, net::buffer(call));
    }
    // Gives the client time to accept what it can, so that the measurement below covers the
    // waiting and not the work of the first connections.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto before = cpu_time(client.pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // A loop that retried without pause would use close to the whole second of CPU time, well over
    // these 200 ms.
    EXPECT_LT(cpu_time(client.pid()) - before, std::chrono::milliseconds(200));
    EXPECT_LT(open_files(client.pid()), kLimit);
    // The keyring call has to work while the flood is still held, so it must come before idle is
    // cleared.
    EXPECT_EQ(page_call("rcon_has_password", server), absent);

    idle.clear();
    // invoke() opens a new connection, so an answer shows that the client has begun to accept
    // again.
    EXPECT_EQ(client.invoke("greet", {{"name", "Ana"}}),
              (json{{"ok", true}, {"value", "Hello, Ana! Welcome to Qu3nzo."}}));
}

// Whether the other end has closed `socket` (what it sent first is read and
// dropped).
bool closed_by_peer(tcp::socket& socket) {
    char bytes[4096];
    for (;;) {
        // MSG_DONTWAIT makes this one read return at once without changing the mode of the socket.
        const ssize_t n = ::recv(socket.native_handle(), bytes, sizeof bytes, MSG_DONTWAIT);
        if (n > 0) continue;
        // Zero is an orderly close. An error such as a reset also counts as closed, while EAGAIN,
        // EWOULDBLOCK and EINTR only mean that nothing can be told yet.
        return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
}

// What a local process without the launch key does with its connections.
struct Flood {
    const char* name;
    // Sent once connected, and again every second while the test runs.
    const char* request;
    // When true, a thread keeps sending the request, to show that activity without the key does
    // not prolong a connection.
    bool repeated;
};

// A local process opens more connections than the client has descriptors,
// without the key, and holds them. The page's calls on fresh connections, a
// keyring one, a database one and a file one among them, answer; the client
// lives and keeps below its limit; and every one of those connections is
// closed within the key's deadline, whatever it sends meanwhile.
TEST(BridgeEndToEnd, ConnectionsWithoutTheKeyHoldNeitherThePageNorTheClient) {
    constexpr rlim_t kLimit = 128;
    constexpr int kConnections = 300;
    const Flood floods[] = {
        {"silent", "", false},
        {"HEAD keep-alive", "HEAD /x HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n\r\n", true},
        {"wrong key keep-alive", "GET /asset/%2Fetc%2Fhostname?key=nope HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n\r\n", true},
    };
    // Created once and used by the clients of all three floods.
    const test::TestDatabase database("bridge_flood");
    for (const auto& flood : floods) {
        SCOPED_TRACE(flood.name);
        // The three floods use the same folder in turn, so it is emptied before each of them and a
        // file from an earlier one cannot be mistaken for a new one.
        const auto home = std::filesystem::temp_directory_path() / fmt::format("qzn-flood-{}", getpid());
        std::filesystem::remove_all(home);
        Client client(Launch{kLimit, database.url(), home.string()});
        // Puts the port in place of {}. fmt::runtime is needed because the text comes from a table
        // and is not a compile-time constant. The silent flood's request stays empty and is not
        // sent.
        const std::string request = fmt::format(fmt::runtime(flood.request), client.port());

        net::io_context io;
        std::vector<tcp::socket> held;
        for (int i = 0; i < kConnections; ++i) {
            auto& socket = held.emplace_back(io);
            socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), std::stoi(client.port())));
            // The result is ignored, since the client may already have closed the connection.
            // Without MSG_NOSIGNAL such a send would end the test program with SIGPIPE.
            if (!request.empty()) ::send(socket.native_handle(), request.data(), request.size(), MSG_NOSIGNAL);
        }
        std::atomic<bool> flooding{true};
        // Uses the sockets of `held` while the main thread reads from them, which works because
        // the vector no longer changes. MSG_DONTWAIT keeps one full send buffer from stalling the
        // rest. For a flood that does not repeat, the thread ends at once.
        std::thread again([&] {
            while (flood.repeated && flooding) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                for (auto& socket : held) {
                    ::send(socket.native_handle(), request.data(), request.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                }
            }
        });

        const std::string server = fmt::format("flood-{}", getpid());
        const auto file = (home / "com.quenzo.app" / "flood.txt").string();
        const json ok_null = {{"ok", true}, {"value", nullptr}};
        // Each call from here on opens a new connection, so it has to get in among the held ones.
        EXPECT_EQ(client.invoke("greet", {{"name", "Ana"}}),
                  (json{{"ok", true}, {"value", "Hello, Ana! Welcome to Qu3nzo."}}));
        EXPECT_EQ(client.invoke("rcon_save_password", {{"serverId", server}, {"password", "pw"}}), ok_null);
        EXPECT_EQ(client.invoke("rcon_has_password", {{"serverId", server}}), (json{{"ok", true}, {"value", true}}));
        // Null means no stored session, as the keyring service belongs to this test run.
        EXPECT_EQ(client.invoke("auth_load_session", json::object()), ok_null);
        // Database calls at once, over as many connections as a browser
        // opens to one address.
        std::vector<std::future<std::vector<json>>> readers;
        // Six threads make four calls each, one after the other: 24 calls with at most six
        // connections open at a time.
        for (int connection = 0; connection < 6; ++connection) {
            readers.push_back(std::async(std::launch::async, [&] {
                std::vector<json> answers;
                for (int call = 0; call < 4; ++call) answers.push_back(client.invoke("transparency_stats", {}));
                return answers;
            }));
        }
        for (auto& reader : readers) {
            for (const auto& stats : reader.get()) EXPECT_EQ(stats["ok"], true) << stats.dump();
        }
        EXPECT_EQ(client.invoke("plugin:fs|write_text_file", {{"path", file}, {"data", "gg"}}), ok_null);
        EXPECT_EQ(client.invoke("plugin:fs|read_text_file", {{"path", file}}), (json{{"ok", true}, {"value", "gg"}}));
        // The entry would outlive the client in the keyring, and the next flood uses the same
        // server name.
        EXPECT_EQ(client.invoke("rcon_delete_password", {{"serverId", server}})["ok"], true);

        // Checked while the other thread is still sending, so the repeated requests are shown not
        // to keep their connections open.
        EXPECT_TRUE(test::poll_until(
            [&] { return std::all_of(held.begin(), held.end(), [](tcp::socket& s) { return closed_by_peer(s); }); },
            std::chrono::seconds(15), std::chrono::milliseconds(100)));
        EXPECT_LT(open_files(client.pid()), kLimit);
        flooding = false;
        // The thread uses `held`, so it has to end before the sockets are destroyed; a std::thread
        // destroyed before it is joined would also end the program.
        again.join();
        // With WNOHANG, waitpid returns 0 while the child is running and its process id once it
        // has ended.
        EXPECT_EQ(waitpid(client.pid(), nullptr, WNOHANG), 0) << "the client ended";
        std::filesystem::remove_all(home);
    }
}

}  // namespace
}  // namespace qzn

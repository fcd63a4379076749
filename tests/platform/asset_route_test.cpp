// Local files served to the page: only inside the page's file scope, and
// only with the launch key. The editor's preview: the posted page comes back
// only with the key, under its own sandboxed policy.
#include <gtest/gtest.h>

#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <filesystem>
#include <fstream>

#include "app/startup.hpp"
#include "platform/bridge.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

// Starts a real bridge on a local port and talks to it over plain sockets, so status, headers and
// body are checked as a client receives them. A test builds a backend, starts the bridge, and then
// puts the bridge's port and secret into its requests. The two helpers open a new connection for
// each request; the brotli test writes its own exchange because it needs larger limits for
// reading. The bridge is stopped at the end of a test, before any files it serves are removed.
std::pair<int, std::string> get(std::uint16_t port, const std::string& target) {
    boost::asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    http::request<http::empty_body> req(http::verb::get, target, 11);
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    http::write(socket, req);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    return {res.result_int(), res.body()};
}

// Works byte by byte, so a space becomes %20 and an accented letter in UTF-8 becomes two escapes.
// The byte is unsigned because isalnum is undefined for negative values. Slashes and dots stay as
// they are, which keeps a path with .. in it intact up to the server.
std::string encode(const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

TEST(AssetRoute, ServesScopedFilesOnly) {
    // The process id keeps test programs that run at the same time out of each other's files.
    const auto home = fs::path("/tmp") / ("qzn-asset-" + std::to_string(::getpid()));
    fs::create_directories(home / "com.quenzo.app" / "snaps");
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    // The space in the name makes the first case depend on the server decoding the path.
    const auto snap = home / "com.quenzo.app" / "snaps" / "snap 1.png";
    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // before the first request.
    std::ofstream(snap) << "png-bytes";
    std::ofstream(home / "private.txt") << "secret";
    // The link's own path lies inside the scope and its target outside, so a check on the path's
    // text alone would let it through.
    fs::create_symlink(home / "private.txt", home / "com.quenzo.app" / "link.txt");

    Backend backend;
    Bridge bridge(backend.runtime, backend.router);
    bridge.start();
    const auto key = "?key=" + bridge.secret();
    struct Case {
        std::string target;
        int status;
        std::string body;
    };
    // A missing or wrong key gives 401 even for a file that may be served, while 403 needs the
    // right key and a path that leads out of the scope. Such a path can lead out directly, through
    // the link or through the .. step.
    const Case cases[] = {
        {"/asset" + encode(snap.string()) + key, 200, "png-bytes"},
        {"/asset" + encode(snap.string()) + "?key=wrong", 401, ""},
        {"/asset" + encode(snap.string()), 401, ""},
        {"/asset" + encode((home / "private.txt").string()) + key, 403, "forbidden path"},
        {"/asset" + encode((home / "com.quenzo.app" / "link.txt").string()) + key, 403, "forbidden path"},
        {"/asset" + encode((home / "com.quenzo.app" / ".." / "private.txt").string()) + key, 403, "forbidden path"},
        {"/asset/etc/passwd" + key, 403, "forbidden path"},
    };
    for (const auto& c : cases) {
        auto [status, body] = get(bridge.port(), c.target);
        EXPECT_EQ(status, c.status) << c.target;
        // An empty expected body means that the body is not compared; those cases are settled by
        // the status.
        if (!c.body.empty()) {
            EXPECT_EQ(body, c.body) << c.target;
        }
    }
    bridge.stop();
    fs::remove_all(home);
}

// What the preview test looks at in a response. The policy is the Content-Security-Policy header,
// and it stays empty when the response has none.
struct Answer {
    int status = 0;
    std::string body;
    std::string policy;
};

Answer request(std::uint16_t port, http::verb verb, const std::string& target, const std::string& form) {
    boost::asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    http::request<http::string_body> req(verb, target, 11);
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    req.set(http::field::content_type, "application/x-www-form-urlencoded");
    req.body() = form;
    // Sets the Content-Length from the body, so it has to come after the body is assigned; without
    // it the server could not tell where the form ends.
    req.prepare_payload();
    http::write(socket, req);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    return {static_cast<int>(res.result_int()), res.body(), std::string(res["Content-Security-Policy"])};
}

TEST(AssetRoute, EditorPreviewAnswersThePostedPageSandboxed) {
    Backend backend;
    Bridge bridge(backend.runtime, backend.router);
    bridge.start();
    const std::string key = "?key=" + bridge.secret();
    // The document is the second field, so the server must find it by name. In form encoding a
    // plus is a space, %2B is a real plus and %C3%A7 is one letter in two bytes, so
    // Salut+%C3%A7a+va%2B1 comes back as Salut ça va+1.
    const std::string page = "other=1&document=%3Ch1%3ESalut+%C3%A7a+va%2B1%3C%2Fh1%3E%3Cscript%3Ego()%3C%2Fscript%3E";
    struct Case {
        http::verb verb;
        std::string target;
        std::string form;
        int status;
        std::string body;
    };
    // A form without the document field is still answered, with an empty page, and the key is
    // needed for the post as well. The GET carries the right key, so its 405 is about the method
    // alone.
    const Case cases[] = {
        {http::verb::post, "/editor-preview" + key, page, 200, "<h1>Salut ça va+1</h1><script>go()</script>"},
        {http::verb::post, "/editor-preview" + key, "nothing=here", 200, ""},
        {http::verb::post, "/editor-preview?key=wrong", page, 401, ""},
        {http::verb::post, "/editor-preview", page, 401, ""},
        {http::verb::get, "/editor-preview" + key, "", 405, ""},
    };
    for (const auto& c : cases) {
        const Answer a = request(bridge.port(), c.verb, c.target, c.form);
        EXPECT_EQ(a.status, c.status) << c.target << " " << c.form;
        // Refusals are checked by their status; the body and the policy are compared for answered
        // pages.
        if (c.status != 200) continue;
        EXPECT_EQ(a.body, c.body) << c.form;
        // The whole header is compared, so any loosening fails the test. The sandbox allows
        // scripts but does not list allow-same-origin, so a browser gives the page an opaque
        // origin, apart from that of the application.
        EXPECT_EQ(a.policy,
                  "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data: blob:; "
                  "font-src data:; media-src data: blob:; sandbox allow-scripts allow-modals");
    }
    bridge.stop();
}

// The page's files go out as they are embedded, compressed, to a page that
// takes brotli; to one that does not, decompressed.
TEST(AssetRoute, FilesGoOutCompressedWhenTheRequestTakesBrotli) {
    Backend backend;
    Bridge bridge(backend.runtime, backend.router);
    bridge.start();
    // The last value sends no Accept-Encoding header at all, and the plain gzip case shows that
    // another encoding does not count as brotli.
    for (const std::string accept : {"gzip, deflate, br", "gzip", ""}) {
        boost::asio::io_context io;
        tcp::socket socket(io);
        socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), bridge.port()));
        http::request<http::empty_body> req(http::verb::get, "/", 11);
        req.set(http::field::host, "127.0.0.1:" + std::to_string(bridge.port()));
        if (!accept.empty()) req.set(http::field::accept_encoding, accept);
        http::write(socket, req);
        boost::beast::flat_buffer buffer;
        // The page's policy lists every script's hash: a long header.
        http::response_parser<http::string_body> parser;
        // The parser's default header limit is 8 KiB. This raises it to 1 MiB, and the body limit
        // below to 64 MiB; a read beyond either limit throws.
        parser.header_limit(1 << 20);
        parser.body_limit(1 << 26);
        http::read(socket, buffer, parser);
        const auto& res = parser.get();
        EXPECT_EQ(res.result_int(), 200) << accept;
        // Expected on all three answers, the decompressed ones included, so that a cache keeps the
        // two forms apart.
        EXPECT_EQ(res[http::field::vary], "Accept-Encoding");
        const bool packed = accept.find("br") != std::string::npos;
        EXPECT_EQ(res[http::field::content_encoding], packed ? "br" : "") << accept;
        // The client does not decompress, so HTML markers must be found in the plain body and must
        // not be found in the packed one. Comparing with !packed checks both directions at once.
        EXPECT_EQ(res.body().find("<html") != std::string::npos || res.body().find("<!doctype") != std::string::npos ||
                      res.body().find("<!DOCTYPE") != std::string::npos,
                  !packed)
            << accept;
        EXPECT_FALSE(res["Content-Security-Policy"].empty());
    }
    bridge.stop();
}

}  // namespace
}  // namespace qzn

// Local files served to the page: only inside the page's file scope, and
// only with the launch key.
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
    const auto home = fs::path("/tmp") / ("qzn-asset-" + std::to_string(::getpid()));
    fs::create_directories(home / "com.quenzo.app" / "snaps");
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    const auto snap = home / "com.quenzo.app" / "snaps" / "snap 1.png";
    std::ofstream(snap) << "png-bytes";
    std::ofstream(home / "private.txt") << "secret";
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
        if (!c.body.empty()) EXPECT_EQ(body, c.body) << c.target;
    }
    bridge.stop();
    fs::remove_all(home);
}

}  // namespace
}  // namespace qzn

// A trivial command's round trip over the loopback bridge (HTTP keep-alive and
// the WebSocket), against the same command called in-process.
#include <benchmark/benchmark.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <future>

#include "app/startup.hpp"
#include "platform/bridge.hpp"

namespace bridge_bench {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

void BM_GreetInProcess(benchmark::State& state) {
    qzn::Backend backend([] { return std::string(); }, 2);
    for (auto _ : state) {
        std::promise<qzn::Reply> p;
        backend.dispatcher.invoke_handler(
            {"greet", qzn::Payload::from_json({{"name", "Ana"}}), [&](qzn::Reply r) { p.set_value(std::move(r)); }});
        benchmark::DoNotOptimize(p.get_future().get());
    }
}
BENCHMARK(BM_GreetInProcess);

void BM_GreetOverHttp(benchmark::State& state) {
    qzn::Backend backend([] { return std::string(); }, 2);
    qzn::Bridge bridge(backend.runtime, backend.router);
    bridge.start();
    net::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), bridge.port()));
    const std::string host = "127.0.0.1:" + std::to_string(bridge.port());
    beast::flat_buffer buffer;
    for (auto _ : state) {
        http::request<http::string_body> req(http::verb::post, "/invoke/greet", 11);
        req.set(http::field::host, host);
        req.set("X-Qzn-Key", bridge.secret());
        req.body() = R"({"name":"Ana"})";
        req.prepare_payload();
        http::write(stream, req);
        http::response<http::string_body> res;
        http::read(stream, buffer, res);
        benchmark::DoNotOptimize(res.body());
    }
    bridge.stop();
}
BENCHMARK(BM_GreetOverHttp);

void BM_AsyncStatusOverWebSocket(benchmark::State& state) {
    qzn::Backend backend([] { return std::string(); }, 2);
    qzn::Bridge bridge(backend.runtime, backend.router);
    bridge.start();
    net::io_context io;
    beast::websocket::stream<tcp::socket> ws(io);
    ws.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), bridge.port()));
    ws.handshake("127.0.0.1:" + std::to_string(bridge.port()), "/events?key=" + bridge.secret());
    beast::flat_buffer buffer;
    int id = 0;
    for (auto _ : state) {
        ws.write(net::buffer(R"({"id":)" + std::to_string(++id) + R"(,"cmd":"ws_status","args":{}})"));
        ws.read(buffer);
        buffer.consume(buffer.size());
    }
    bridge.stop();
}
BENCHMARK(BM_AsyncStatusOverWebSocket);

}  // namespace bridge_bench

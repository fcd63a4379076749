// A trivial command's round trip over the loopback bridge (HTTP keep-alive and
// the WebSocket), against the same command called in-process.
#include <benchmark/benchmark.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <fmt/format.h>

#include <chrono>
#include <future>

#include "app/startup.hpp"
#include "platform/bridge.hpp"
#include "support/wide_json.hpp"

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

using qzn::test::wide_object;

http::request<http::string_body> greet_call(const qzn::Bridge& bridge, std::string body) {
    http::request<http::string_body> req(http::verb::post, "/invoke/greet", 11);
    req.set(http::field::host, "127.0.0.1:" + std::to_string(bridge.port()));
    req.set("X-Qzn-Key", bridge.secret());
    req.body() = std::move(body);
    req.prepare_payload();
    return req;
}

// A greet's round trip on one connection while another connection's body of
// `range(0)` members is being parsed (the wide call is sent first, whole;
// its refusal is read after the greet). The figure to hold: well under 1 s,
// whatever the width. The label gives the wide call's own time.
void BM_GreetWhileAWideBodyParses(benchmark::State& state) {
    qzn::Backend backend([] { return std::string(); }, 2);
    qzn::Bridge bridge(backend.runtime, backend.router);
    bridge.start();
    const auto endpoint = tcp::endpoint(net::ip::make_address("127.0.0.1"), bridge.port());
    const auto wide = greet_call(bridge, wide_object(static_cast<std::size_t>(state.range(0))));
    net::io_context io;
    beast::tcp_stream other(io);
    other.connect(endpoint);
    beast::flat_buffer buffer;
    double wide_seconds = 0;
    for (auto _ : state) {
        beast::tcp_stream stream(io);
        stream.connect(endpoint);
        const auto sent = std::chrono::steady_clock::now();
        http::write(stream, wide);
        const auto start = std::chrono::steady_clock::now();
        http::write(other, greet_call(bridge, R"({"name":"Ana"})"));
        http::response<http::string_body> res;
        http::read(other, buffer, res);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        beast::flat_buffer wide_buffer;
        http::response<http::string_body> refused;
        http::read(stream, wide_buffer, refused);
        wide_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    }
    state.SetLabel(fmt::format("wide call {:.0f} ms", 1000 * wide_seconds / static_cast<double>(state.iterations())));
    bridge.stop();
}
BENCHMARK(BM_GreetWhileAWideBodyParses)
    ->Arg(100'000)
    ->Arg(5'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace bridge_bench

// A trivial command's round trip over the loopback bridge (HTTP keep-alive and
// the WebSocket), against the same command called in-process.
#include <benchmark/benchmark.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <fmt/format.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "bench_support.hpp"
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

// This process's resident set, or its peak since the last reset, in MiB.
double resident_mib(std::string_view field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field)) return std::stod(line.substr(field.size())) / 1024;
    }
    return 0;
}

void reset_peak_resident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The peak resident set, above the one before them, while each of
// `messages` sockets sends one message at once and reads its answer.
double lift_of_messages(const qzn::Bridge& bridge, const std::string& message, int messages, benchmark::State& state) {
    const auto endpoint = tcp::endpoint(net::ip::make_address("127.0.0.1"), bridge.port());
    const std::string host = "127.0.0.1:" + std::to_string(bridge.port());
    net::io_context io;
    std::vector<std::unique_ptr<beast::websocket::stream<tcp::socket>>> sockets;
    for (int i = 0; i < messages; ++i) {
        auto& ws = *sockets.emplace_back(std::make_unique<beast::websocket::stream<tcp::socket>>(io));
        ws.next_layer().connect(endpoint);
        ws.handshake(host, "/events?key=" + bridge.secret());
    }
    reset_peak_resident();
    const double before = resident_mib("VmRSS:");
    std::vector<std::future<std::string>> answers;
    for (auto& ws : sockets) {
        answers.push_back(std::async(std::launch::async, [&ws, &message] {
            ws->write(net::buffer(message));
            beast::flat_buffer answer;
            ws->read(answer);
            return beast::buffers_to_string(answer.data());
        }));
    }
    for (auto& answer : answers) {
        const std::string text = answer.get();
        if (text.find("no_such_command") == std::string::npos) state.SkipWithError(("answered " + text).c_str());
    }
    return resident_mib("VmHWM:") - before;
}

// Sixteen socket messages of 60 MiB sent at once, each on a socket of its
// own: each message counts in the room of the bodies in flight as it is
// read, so the client holds about that room of them at a time besides the
// one being parsed, never the sixteen. The bound to hold: sixteen at once
// lift the client at most the room of the wide bodies (and 32 MiB) more than
// one message alone does. What the allocator keeps of freed memory is left
// out of the figure (blocks of a megabyte or more go back to the system as
// they are freed), so that it is the bridge's holding.
void BM_WideSocketMessagesAtOnce(benchmark::State& state) {
    constexpr int kSockets = 16;
    const qzn::BridgeOptions options;
    const double bound_mib = static_cast<double>(options.max_body_bytes >> 20) + 32;
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    qzn::Backend backend([] { return std::string(); }, 2);
    qzn::Bridge bridge(backend.runtime, backend.router, options);
    bridge.start();
    // Parsed whole, refused in a few words: the answers weigh nothing.
    const std::string head = R"({"id":1,"cmd":"no_such_command","args":{"pad":")", tail = R"("}})";
    std::string message = head;
    message.append((60u << 20) - head.size() - tail.size(), 'x');
    message += tail;
    double alone = 0, sixteen = 0;
    for (auto _ : state) {
        alone = std::max(alone, lift_of_messages(bridge, message, 1, state));
        sixteen = std::max(sixteen, lift_of_messages(bridge, message, kSockets, state));
    }
    state.counters["alone_mib"] = alone;
    state.counters["sixteen_mib"] = sixteen;
    std::string failure;
    if (sixteen > alone + bound_mib) {
        failure = fmt::format("sixteen messages lift the client by {:.0f} MiB, one by {:.0f} (bound: {:.0f} more)",
                              sixteen, alone, bound_mib);
    }
    qzn::bench::end_run(state, "BM_WideSocketMessagesAtOnce", failure);
    bridge.stop();
}
BENCHMARK(BM_WideSocketMessagesAtOnce)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace bridge_bench

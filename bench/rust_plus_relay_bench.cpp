// The Rust+ camera relay at the pace of a real camera: 30 frames a second of
// 160×90 pictures from the stand-in server, relayed through a subscription
// made by the dispatch and delivered as "rustplus-camera-frame" events
// (each serialised as the page would receive it). Reports frames delivered
// per second, bytes per event and the process's CPU share while relaying;
// the second benchmark is one frame's own cost (read, record, serialise).
// Run inside the test keyring: the subscription reads its player token.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "app/startup.hpp"
#include "platform/credentials.hpp"
#include "support/rust_plus_standin.hpp"
#include "tools/rust_plus_tokens.hpp"
#include "tools/rust_plus_wire.hpp"

namespace qzn {
namespace rust_plus_relay_bench {

using namespace std::chrono_literals;

constexpr int kWidth = 160;
constexpr int kHeight = 90;

std::string picture() {
    std::string rays;
    rays.reserve(kWidth * kHeight * 3);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        rays.push_back(static_cast<char>(i % 251));
        rays.push_back(static_cast<char>(i % 127));
        rays.push_back(static_cast<char>(i % 61));
    }
    return rays;
}

double cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

json call(Backend& backend, const std::string& name, json args) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    backend.dispatcher.invoke_handler(CommandCall{name, Payload::from_json(std::move(args)),
                                                  [promise](Reply r) { promise->set_value(std::move(r)); }});
    const Reply r = future.get();
    if (!r.ok) throw std::runtime_error(name + ": " + r.body);
    return json::parse(r.body);
}

void BM_CameraRelayAt30Fps(benchmark::State& state) {
    const std::string frame = test::standin_camera_frame_reply(65, 0, picture());
    test::RustPlusStandin server([&](const test::StandinRequest& r) {
        if (r.seq == 1)
            return test::StandinScript{
                {test::StandinStep::Kind::Binary, test::standin_camera_info_reply(kWidth, kHeight)}};
        return test::StandinScript{{test::StandinStep::Kind::Frames, frame, 33ms}};
    });
    const std::string server_id = "bench-" + std::to_string(::getpid());
    platform::set_secret(kRustPlusKeyService, server_id, "4242");
    Backend backend;
    std::atomic<std::int64_t> events{0};
    std::atomic<std::int64_t> bytes{0};
    const int listener = backend.runtime.events.listen([&](std::string_view event, const json& payload) {
        if (event != "rustplus-camera-frame") return;
        bytes += static_cast<std::int64_t>(payload.dump().size());
        ++events;
    });
    const json link = {{"serverId", server_id},
                       {"host", "127.0.0.1"},
                       {"port", server.port()},
                       {"steamId", "76561198000000001"},
                       {"identifier", "CAM"}};
    double seconds = 0;
    double cpu = 0;
    std::int64_t delivered = 0;
    std::int64_t delivered_bytes = 0;
    for (auto _ : state) {
        call(backend, "rust_plus_camera_subscribe", link);
        std::this_thread::sleep_for(500ms);  // the relay connects and settles
        const auto e0 = events.load();
        const auto b0 = bytes.load();
        const double c0 = cpu_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(3s);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += cpu_seconds() - c0;
        delivered += events.load() - e0;
        delivered_bytes += bytes.load() - b0;
        call(backend, "rust_plus_camera_unsubscribe", {{"serverId", server_id}, {"identifier", "CAM"}});
    }
    backend.runtime.events.unlisten(listener);
    platform::delete_secret(kRustPlusKeyService, server_id);
    state.counters["frames_per_s"] = static_cast<double>(delivered) / seconds;
    state.counters["bytes_per_event"] = delivered ? static_cast<double>(delivered_bytes) / delivered : 0;
    state.counters["cpu_percent"] = 100.0 * cpu / seconds;
}
BENCHMARK(BM_CameraRelayAt30Fps)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// One frame's own work in the relay: read the reply, build the event's
// record and serialise it as the page receives it.
void BM_OneFrameEvent(benchmark::State& state) {
    const std::string payload = test::standin_camera_frame_reply(65, 0, picture());
    std::size_t size = 0;
    for (auto _ : state) {
        const auto frame = read_camera_frame(payload);
        const auto text = camera_frame_json("srv", "CAM", {kWidth, kHeight}, *frame).dump();
        size = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes_per_event"] = static_cast<double>(size);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(payload.size()));
}
BENCHMARK(BM_OneFrameEvent)->Unit(benchmark::kMicrosecond);

}  // namespace rust_plus_relay_bench
}  // namespace qzn

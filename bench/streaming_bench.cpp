// The recording and live-stream status commands, polled by the page every
// 2.5 to 3 seconds, through the dispatcher: with an empty slot and with a
// running encoder (a status only asks the kernel whether the child ended;
// it starts no process). Then the CPU that a 1080p30 recording of a moving
// picture takes: a private Xvfb shows a test pattern drawn by a second
// ffmpeg, the recording encoder grabs it for ten seconds and its user and
// system time are read from /proc.
// Needs no database.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "bench_support.hpp"
#include "platform/child_process.hpp"
#include "streaming/encoder.hpp"
#include "support/xvfb.hpp"

namespace streaming_bench {

using qzn::json;
using qzn::bench::dispatch;

qzn::Backend& backend() {
    static qzn::Backend b([] { return std::string(); }, 2);
    return b;
}

void poll(benchmark::State& state, const char* command) {
    auto& b = backend();
    for (auto _ : state) benchmark::DoNotOptimize(dispatch(b, command, json::object()));
}

void BM_CaptureStatusIdle(benchmark::State& state) {
    poll(state, "stream_capture_status");
}
BENCHMARK(BM_CaptureStatusIdle)->Unit(benchmark::kMicrosecond);

void BM_RtmpStatusIdle(benchmark::State& state) {
    poll(state, "stream_rtmp_status");
}
BENCHMARK(BM_RtmpStatusIdle)->Unit(benchmark::kMicrosecond);

// A slot holding a live child (a sleeping stand-in: the status reads the
// same kernel state whatever the child runs).
template <typename Manager>
void running_status(benchmark::State& state, const char* command) {
    auto& slot = backend().runtime.states.find<Manager>()->process;
    slot.process = qzn::spawn_silent({"sleep", "600"});
    poll(state, command);
    qzn::stop_slot_process(slot, "");
}

void BM_CaptureStatusRunning(benchmark::State& state) {
    running_status<qzn::StreamingManager>(state, "stream_capture_status");
}
BENCHMARK(BM_CaptureStatusRunning)->Unit(benchmark::kMicrosecond);

void BM_RtmpStatusRunning(benchmark::State& state) {
    running_status<qzn::RtmpManager>(state, "stream_rtmp_status");
}
BENCHMARK(BM_RtmpStatusRunning)->Unit(benchmark::kMicrosecond);

// User plus system seconds a process has used so far.
double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void BM_Recording1080p30Cpu(benchmark::State& state) {
    const auto [xvfb, display] = qzn::test::start_xvfb("1920x1080x24");
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
    auto picture = qzn::spawn_silent({"ffmpeg", "-re", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30",
                                      "-pix_fmt", "yuv420p", "-f", "sdl", "-window_size", "1920x1080", "moving"});
    ::sleep(1);
    auto& b = backend();
    auto& slot = b.runtime.states.find<qzn::StreamingManager>()->process;
    double percent = 0;
    for (auto _ : state) {
        const auto path = dispatch(b, "stream_capture_start", {{"fps", 30}}).get<std::string>();
        const pid_t pid = slot.process->pid;
        const auto start = qzn::bench::Clock::now();
        ::sleep(10);
        const double wall = qzn::bench::micros_since(start) / 1e6;
        percent = 100.0 * cpu_seconds(pid) / wall;
        dispatch(b, "stream_capture_stop", json::object());
        std::remove(path.c_str());
    }
    state.counters["encoder_cpu_percent"] = percent;
    state.counters["cores"] = static_cast<double>(::sysconf(_SC_NPROCESSORS_ONLN));
    picture.kill_and_wait();
    qzn::test::stop_xvfb(xvfb);
}
BENCHMARK(BM_Recording1080p30Cpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace streaming_bench

// The TV channel's and the multistream's status polls (the page asks every
// 2.5 to 3 s), through the dispatcher, while an encoder runs, against the
// bare non-blocking wait they make: a poll starts no program. And the
// processor time of a real two-destination multistream of a 1920x1080 virtual
// desktop at 30 frames per second, sent to a local RTMP receiver, as a share
// of one core.
// Needs Xvfb, ffmpeg and nginx with its RTMP module; no database and no
// credential store (the encoder's arguments are built from two known keys).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "bench_support.hpp"
#include "streaming/multistream.hpp"
#include "streaming/tv_channel.hpp"
#include "support/rtmp_receiver.hpp"
#include "support/xvfb.hpp"

namespace multistream_bench {

using qzn::json;
using qzn::bench::Clock;
using qzn::bench::dispatch;
using qzn::bench::micros_since;

std::unique_ptr<qzn::Backend> backend_without_database() {
    return std::make_unique<qzn::Backend>([] { return std::string(); }, 2);
}

// A poll of `command` while the manager's slot holds a running child.
void status_poll(benchmark::State& state, const char* command, qzn::EncoderSlot& slot, qzn::Backend& backend) {
    slot.process = qzn::spawn_process({"sleep", "600"}, false);
    const pid_t pid = slot.process->pid;
    const auto bare_wait = [pid] {
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG);
    };
    std::vector<double> command_times, raw_times;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(dispatch(backend, command, json::object()));
        command_times.push_back(micros_since(start));
        start = Clock::now();
        benchmark::DoNotOptimize(bare_wait());
        raw_times.push_back(micros_since(start));
    }
    qzn::bench::report_times(state, command_times, raw_times);
    slot.process->kill_and_wait();
    slot.process.reset();
}

void BM_TvStatusPoll(benchmark::State& state) {
    auto backend = backend_without_database();
    status_poll(state, "stream_tv_status", backend->runtime.states.find<qzn::TvManager>()->process, *backend);
}
BENCHMARK(BM_TvStatusPoll)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_MultistreamStatusPoll(benchmark::State& state) {
    auto backend = backend_without_database();
    auto& manager = *backend->runtime.states.find<qzn::MultistreamManager>();
    manager.active_destination_ids = {"twitch", "youtube"};
    status_poll(state, "multistream_status", manager.process, *backend);
}
BENCHMARK(BM_MultistreamStatusPoll)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// User and system clock ticks of a process so far.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat(std::istreambuf_iterator<char>(in), {});
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void BM_TwoDestinationMultistreamCpu(benchmark::State& state) {
    const auto [xvfb, display] = qzn::test::start_xvfb("1920x1080x24");
    if (display.empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
    {
        qzn::test::RtmpReceiver rtmp;
        const std::string target = qzn::tee_output({"one", rtmp.url("one")}, "bench-one") + "|" +
                                   qzn::tee_output({"two", rtmp.url("two")}, "bench-two");
        const auto args = qzn::capture_encoder_args(qzn::CaptureRequest{30, {}, {}, {}}, target);
        for (auto _ : state) {
            auto child = qzn::spawn_encoder(args);
            std::this_thread::sleep_for(std::chrono::seconds(2));  // past the start-up
            const double before = cpu_seconds(child.pid);
            const auto start = Clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(8));
            const double used = cpu_seconds(child.pid) - before;
            const double wall = micros_since(start) / 1e6;
            state.counters["cpu_percent_of_one_core"] = 100.0 * used / wall;
            state.counters["still_running"] = child.running() ? 1 : 0;
            child.interrupt_and_wait(qzn::kStopGrace);
        }
    }
    qzn::test::stop_xvfb(xvfb);
}
BENCHMARK(BM_TwoDestinationMultistreamCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace multistream_bench

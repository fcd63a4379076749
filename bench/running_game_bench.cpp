// The running-game detection the page asks for every 5 seconds, over this
// machine's /proc: the process snapshot alone, the whole detection, and the
// command through the dispatcher. Each reports the processes it read. With
// a Minecraft client's command line of a usual length (a long class path)
// running, the Java rule's cost shows in the last one.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <future>

#include "app/startup.hpp"
#include "parties/running_game.hpp"
#include "platform/process_list.hpp"

extern char** environ;

namespace running_game_bench {

void count_processes(benchmark::State& state) {
    state.counters["processes"] = static_cast<double>(qzn::list_processes().size());
}

void BM_ProcessSnapshot(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(qzn::list_processes());
    count_processes(state);
}
BENCHMARK(BM_ProcessSnapshot)->Unit(benchmark::kMicrosecond);

void BM_FindRunningGame(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(qzn::find_running_game());
    count_processes(state);
}
BENCHMARK(BM_FindRunningGame)->Unit(benchmark::kMicrosecond);

void BM_DetectRunningGameThroughDispatcher(benchmark::State& state) {
    qzn::Backend backend([] { return std::string(); }, 1);
    for (auto _ : state) {
        std::promise<qzn::Reply> answer;
        qzn::CommandCall call{"detect_running_game", qzn::Payload::from_json(nullptr),
                              [&](qzn::Reply r) { answer.set_value(std::move(r)); }};
        backend.dispatcher.invoke_handler(std::move(call));
        benchmark::DoNotOptimize(answer.get_future().get().body);
    }
    count_processes(state);
}
BENCHMARK(BM_DetectRunningGameThroughDispatcher)->Unit(benchmark::kMicrosecond);

// A java process whose arguments look like a Minecraft client's: a class
// path of 300 entries, then the main class.
void BM_FindRunningGameWithAJavaClient(benchmark::State& state) {
    std::string classpath;
    for (int i = 0; i < 300; ++i)
        classpath += "/home/kai/.local/share/launcher/libraries/org/lib" + std::to_string(i) + "/lib.jar:";
    std::vector<std::string> argv = {"java",   "-c",  "sleep 600; :", "jvm",
                                     "-Xmx4G", "-cp", classpath,      "net.minecraft.client.main.Main"};
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    // Its own process group, so that its sleeping child ends with it.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, "/bin/bash", nullptr, &attributes, raw.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        state.SkipWithError("cannot start the java stand-in");
        return;
    }
    for (auto _ : state) {
        auto game = qzn::find_running_game();
        if (game != "minecraft") state.SkipWithError("the stand-in was not found");
        benchmark::DoNotOptimize(game);
    }
    count_processes(state);
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}
BENCHMARK(BM_FindRunningGameWithAJavaClient)->Unit(benchmark::kMicrosecond);

}  // namespace running_game_bench

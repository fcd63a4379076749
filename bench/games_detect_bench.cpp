// The game detection the page polls every 5 seconds, on a machine with 500
// more processes than usual (500 sleeps started here, in a process group of
// their own): the raw walk of /proc (each process's cmdline read, nothing
// parsed), the snapshot, the detection, and `detect_running_game` through the
// dispatcher, which holds one of its threads for the whole walk. The last
// case adds a process named like a known game after the sleeps, so the rule
// table runs over every process before it matches.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.hpp"
#include "parties/running_game.hpp"
#include "platform/process_list.hpp"

extern char** environ;

namespace games_detect_bench {

constexpr int kSleeps = 500;

// Starts `argv` in the process group `group` (0: a new group led by it).
pid_t spawn_in_group(std::vector<std::string> argv, pid_t group) {
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attributes, group);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, raw[0], nullptr, &attributes, raw.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    return error == 0 ? pid : -1;
}

// The 500 sleeps, for the whole run; ended with their group at exit.
class Sleepers {
public:
    Sleepers() {
        for (int i = 0; i < kSleeps; ++i) {
            const pid_t pid = spawn_in_group({"/bin/sleep", "900"}, group_ > 0 ? group_ : 0);
            if (pid < 0) break;
            if (group_ <= 0) group_ = pid;
            pids_.push_back(pid);
        }
    }
    ~Sleepers() { stop(); }
    Sleepers(const Sleepers&) = delete;
    Sleepers& operator=(const Sleepers&) = delete;

    bool ready() const { return static_cast<int>(pids_.size()) == kSleeps; }
    pid_t group() const { return group_; }
    void stop() {
        if (group_ > 0) ::kill(-group_, SIGKILL);
        for (const pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
        pids_.clear();
        group_ = -1;
    }

private:
    pid_t group_ = -1;
    std::vector<pid_t> pids_;
};

Sleepers& sleepers() {
    static Sleepers s;
    return s;
}

// Every numeric entry of /proc with its cmdline read into one buffer: the
// least any detection has to do.
std::size_t raw_proc_walk() {
    std::size_t bytes = 0;
    DIR* dir = ::opendir("/proc");
    if (!dir) return 0;
    char buffer[4096];
    while (const dirent* entry = ::readdir(dir)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
        const std::string path = std::string("/proc/") + entry->d_name + "/cmdline";
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ssize_t n = 0;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes += static_cast<std::size_t>(n);
        ::close(fd);
    }
    ::closedir(dir);
    return bytes;
}

bool setup(benchmark::State& state) {
    if (!sleepers().ready()) {
        state.SkipWithError("could not start the 500 sleeps");
        return false;
    }
    return true;
}

void count_processes(benchmark::State& state) {
    state.counters["processes"] = static_cast<double>(qzn::list_processes().size());
}

void BM_RawProcWalk(benchmark::State& state) {
    if (!setup(state)) return;
    for (auto _ : state) benchmark::DoNotOptimize(raw_proc_walk());
    count_processes(state);
}
BENCHMARK(BM_RawProcWalk)->Unit(benchmark::kMicrosecond);

void BM_ProcessSnapshot(benchmark::State& state) {
    if (!setup(state)) return;
    for (auto _ : state) benchmark::DoNotOptimize(qzn::list_processes());
    count_processes(state);
}
BENCHMARK(BM_ProcessSnapshot)->Unit(benchmark::kMicrosecond);

void BM_FindRunningGame(benchmark::State& state) {
    if (!setup(state)) return;
    for (auto _ : state) benchmark::DoNotOptimize(qzn::find_running_game());
    count_processes(state);
}
BENCHMARK(BM_FindRunningGame)->Unit(benchmark::kMicrosecond);

// The command as the page sends it; the time is the dispatcher thread's hold.
void BM_DetectRunningGameThroughDispatcher(benchmark::State& state) {
    if (!setup(state)) return;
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

// A copy of sleep named like a known game, started after the 500 sleeps.
void BM_DetectAGameAfterTheSleeps(benchmark::State& state) {
    if (!setup(state)) return;
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("qzn-detect-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path game = dir / "rocketleague";
    fs::copy_file("/bin/sleep", game, fs::copy_options::overwrite_existing);
    const pid_t pid = spawn_in_group({game.string(), "900"}, sleepers().group());
    if (pid < 0) {
        state.SkipWithError("cannot start the game stand-in");
        fs::remove_all(dir);
        return;
    }
    for (auto _ : state) {
        auto found = qzn::find_running_game();
        if (found != "rocket-league") state.SkipWithError("the game stand-in was not found");
        benchmark::DoNotOptimize(found);
    }
    count_processes(state);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    fs::remove_all(dir);
}
BENCHMARK(BM_DetectAGameAfterTheSleeps)->Unit(benchmark::kMicrosecond);

}  // namespace games_detect_bench

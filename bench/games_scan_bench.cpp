// The installed-game scan over a Steam library of 2,000 app manifests,
// against the bare walk that lists the folder and reads every file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "games/games_scan.hpp"

namespace games_scan_bench {

namespace fs = std::filesystem;

// Shared by the fixture, the count check and both item rates, so a change here keeps them in step.
constexpr int kManifests = 2000;

// A scratch HOME holding ~/.steam/steam with the manifests, made once.
const fs::path& steam_home() {
    // The static is filled by the lambda on the first call; later calls return the same path
    // without touching the disk.
    static const fs::path home = [] {
        const auto root = fs::temp_directory_path() / ("qzn-games-scan-bench-" + std::to_string(::getpid()));
        const auto apps = root / ".steam" / "steam" / "steamapps";
        fs::create_directories(apps);
        for (int i = 0; i < kManifests; ++i) {
            // The temporary stream is destroyed at the end of the statement, which flushes and
            // closes the manifest before anything reads it.
            std::ofstream(apps / ("appmanifest_" + std::to_string(i) + ".acf"))
                << "\"AppState\"\n{\n\t\"appid\"\t\t\"" << i << "\"\n\t\"name\"\t\t\"Game " << i
                << "\"\n\t\"installdir\"\t\t\"Game" << i << "\"\n\t\"SizeOnDisk\"\t\t\"123456789\"\n}\n";
        }
        // Changes the environment of the whole process: the exact count check below leaves no room
        // for games from outside the scratch HOME.
        for (const char* name : {"ProgramFiles(x86)", "ProgramFiles", "ProgramData", "LocalAppData", "LOCALAPPDATA"})
            ::unsetenv(name);
        ::setenv("HOME", root.c_str(), 1);
        // atexit takes a plain function, so the lambda can capture nothing and rebuilds the path
        // from the pid. The error_code overload keeps a failed removal from throwing during exit.
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() / ("qzn-games-scan-bench-" + std::to_string(::getpid())), ec);
        });
        return root;
    }();
    return home;
}

void BM_CollectInstalledGames(benchmark::State& state) {
    // Called for its side effects, ahead of the loop, so that writing the manifests and switching
    // HOME are not timed.
    steam_home();
    for (auto _ : state) {
        auto games = qzn::collect_installed_games();
        if (games.size() != kManifests) state.SkipWithError("wrong game count");
        benchmark::DoNotOptimize(games);
    }
    state.SetItemsProcessed(state.iterations() * kManifests);
}
BENCHMARK(BM_CollectInstalledGames)->Unit(benchmark::kMillisecond);

void BM_RawManifestWalk(benchmark::State& state) {
    // Builds the folder too if a filter runs this case alone.
    const auto apps = steam_home() / ".steam" / "steam" / "steamapps";
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const auto& entry : fs::directory_iterator(apps)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            // Summing the sizes gives DoNotOptimize a result that depends on every read.
            bytes += text.str().size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kManifests);
}
BENCHMARK(BM_RawManifestWalk)->Unit(benchmark::kMillisecond);

}  // namespace games_scan_bench

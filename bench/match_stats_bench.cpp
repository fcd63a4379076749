// Match statistics from the player's machine:
// - `ocr_scoreboard` through the dispatcher on the rendered scoreboard
//   screenshot (tests/competition/fixtures), against the bare Tesseract run
//   on the same image;
// - `parse_game_log` through the dispatcher on a 200 MB Counter-Strike 2
//   log, against a raw count of its line feeds; the process's peak resident
//   memory after each shows that the reader holds one block and one line,
//   not the file.
// The log is made in the temporary folder and removed at the end. Needs the
// `tesseract` program with its English data; no database.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/startup.hpp"
#include "bench_support.hpp"
#include "competition/scoreboard_ocr.hpp"
#include "platform/child_process.hpp"
#include "platform/file_scope.hpp"
#include "support/source_paths.hpp"

namespace match_stats_bench {

namespace fs = std::filesystem;

const fs::path kFixture = fs::path(qzn::test::source_dir()) / "tests/competition/fixtures/scoreboard.png";
constexpr std::size_t kLogBytes = 200u * 1024 * 1024;

double peak_rss_mib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// A file the benchmarks write, removed when the program ends.
struct ScratchFile {
    fs::path path;
    ~ScratchFile() {
        std::error_code ec;
        fs::remove(path, ec);
    }
};

// A log of ordinary kill, assist and chatter lines, about 200 MB.
const fs::path& big_log() {
    static const ScratchFile log{[] {
        const auto file = fs::temp_directory_path() / ("qzn-bench-cs2-" + std::to_string(::getpid()) + ".log");
        std::ofstream out(file, std::ios::binary);
        const std::string lines =
            "L 12/20/2026 - 00:00:01: \"Alice<2><[U:1:1]><CT>\" [10 20 30] killed \"Bob<3><[U:1:2]><TERRORIST>\" "
            "[40 50 60] with \"ak47\" (headshot)\n"
            "L 12/20/2026 - 00:00:02: \"Carol<4><[U:1:3]><CT>\" assisted killing \"Bob<3><[U:1:2]><TERRORIST>\"\n"
            "L 12/20/2026 - 00:00:03: \"Dave<5><[U:1:4]><TERRORIST>\" say \"nice one\"\n";
        std::string block;
        while (block.size() < (1u << 20)) block += lines;
        for (std::size_t written = 0; written < kLogBytes; written += block.size()) out << block;
        return file;
    }()};
    return log.path;
}

// A back end without a database: these commands use none.
qzn::Backend& backend() {
    static qzn::Backend instance([] { return std::string(); }, 2);
    return instance;
}

void allow(const fs::path& file) {
    backend().runtime.states.find<qzn::FileScope>()->allow_file(file);
}

void BM_OcrScoreboard(benchmark::State& state) {
    allow(kFixture);
    const qzn::json args = {{"imagePath", kFixture.string()}, {"game", "cs2"}};
    for (auto _ : state) {
        auto reply = qzn::bench::dispatch(backend(), "ocr_scoreboard", args);
        if (reply["kills"] != 12) state.SkipWithError("the fixture did not read back");
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_OcrScoreboard)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_BareTesseract(benchmark::State& state) {
    for (auto _ : state) {
        auto run =
            qzn::run_program({"tesseract", kFixture.string(), "-", "-l", "eng", "--psm", "6"}, qzn::kTesseractTimeout);
        benchmark::DoNotOptimize(run);
    }
}
BENCHMARK(BM_BareTesseract)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_RawLineCount(benchmark::State& state) {
    const auto& path = big_log();
    std::string block(64 * 1024, '\0');
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t lines = 0;
        for (ssize_t n; (n = ::read(fd, block.data(), block.size())) > 0;)
            lines += static_cast<std::size_t>(std::count(block.data(), block.data() + n, '\n'));
        ::close(fd);
        benchmark::DoNotOptimize(lines);
        state.counters["lines"] = static_cast<double>(lines);
    }
    state.counters["peak_rss_MiB"] = peak_rss_mib();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}
BENCHMARK(BM_RawLineCount)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ParseGameLog200MB(benchmark::State& state) {
    const auto& path = big_log();
    allow(path);
    const qzn::json args = {{"game", "cs2"}, {"logPath", path.string()}};
    const double peak_before = peak_rss_mib();
    for (auto _ : state) {
        const auto stats = qzn::bench::dispatch(backend(), "parse_game_log", args);
        state.counters["lines"] = stats["log_lines"].get<double>();
        state.counters["kills"] = stats["kills"].get<double>();
    }
    state.counters["peak_rss_MiB"] = peak_rss_mib();
    state.counters["peak_growth_MiB"] = peak_rss_mib() - peak_before;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}
BENCHMARK(BM_ParseGameLog200MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace match_stats_bench

// The editor's whole-project commands run on the dispatching thread: the
// functions index and the guard check on a project of 200 files (5 MB),
// against reading the same files raw. The command's time is the time it
// holds the dispatcher.
#include <unistd.h>

#include <filesystem>

#include "bench_support.hpp"

namespace editor_bench {

namespace fs = std::filesystem;
using qzn::json;
using namespace qzn::bench;

constexpr int kFiles = 200;
constexpr std::size_t kProjectBytes = 5 * 1024 * 1024;

struct EditorWorld {
    fs::path home = fs::path("/tmp") / ("qzn-editor-bench-" + std::to_string(::getpid()));
    std::string id;
    std::vector<fs::path> files;

    EditorWorld() {
        fs::remove_all(home);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    }
    ~EditorWorld() { fs::remove_all(home); }

    // Scripts and pages of about 26 KB each, with a declaration every few lines.
    void fill(qzn::Backend& backend) {
        id = dispatch(backend, "editor_project_create", {{"name", "Bench"}, {"kind", "web"}})["id"];
        const fs::path project = home / "data" / "com.quenzo.app" / "editor" / "projects" / id;
        const std::size_t per_file = kProjectBytes / kFiles;
        for (int i = 0; i < kFiles; ++i) {
            const bool page = i % 4 == 0;
            const fs::path path =
                project / ("dir" + std::to_string(i % 10)) / ("f" + std::to_string(i) + (page ? ".html" : ".js"));
            std::string text;
            for (int line = 0; text.size() < per_file; ++line) {
                text += page ? "<div id=\"el" + std::to_string(line) + "\">texte du jeu</div>\n"
                             : "function f" + std::to_string(line) + "(a, b) { return a + b; }\nconst x = 1;\n";
            }
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << text;
            files.push_back(path);
        }
    }

    std::size_t read_raw() const {
        std::size_t bytes = 0;
        for (const auto& path : files) {
            std::ifstream in(path, std::ios::binary);
            bytes += std::string(std::istreambuf_iterator<char>(in), {}).size();
        }
        return bytes;
    }
};

void time_against_raw_read(benchmark::State& state, const std::string& command, const json& extra) {
    EditorWorld world;
    qzn::Backend backend;
    world.fill(backend);
    json args = extra;
    args["id"] = world.id;
    time_command_against(state, backend, command, args, [&] { benchmark::DoNotOptimize(world.read_raw()); });
    // The command runs on the dispatching thread: its time is the hold.
    state.counters["hold_p99_us"] = state.counters["cmd_p99_us"];
}

void BM_EditorProjectFunctions(benchmark::State& state) {
    time_against_raw_read(state, "editor_project_functions", json::object());
}
BENCHMARK(BM_EditorProjectFunctions)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_EditorGuardCheck(benchmark::State& state) {
    time_against_raw_read(state, "editor_guard_check", {{"action", "preview"}, {"content", "une page propre"}});
}
BENCHMARK(BM_EditorGuardCheck)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace editor_bench

// The Docker commands over 50 running containers, each against the bare
// client run it wraps: `docker_list_containers` (one `docker ps`) and
// `docker_stats` (a stats sample and an inspect of one container) through
// the dispatcher, then the same `docker ps` / `docker stats` run straight
// from here. And the install panel's 15-second resources poll of a running
// container install (a container sample, the data folder's size, the disk
// and the host memory, printed as KEY=value lines) run through
// `local_server_exec`, as wall time per poll.
// Needs QZN_DB_URL (an empty database of its own) and QZN_TEST_DOCKER_HOST
// (the tests' private engine: source scripts/lib/docker.sh, qzn_docker_start).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "bench_support.hpp"
#include "groups/group_schema.hpp"
#include "parties/party_tables.hpp"
#include "platform/child_process.hpp"
#include "servers/docker_runner.hpp"

namespace docker_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kContainers = 50;
constexpr const char* kImage = "qzn-test/server:latest";
constexpr const char* kPsFormat = "{{.ID}}\t{{.Names}}\t{{.Image}}\t{{.State}}\t{{.Status}}\t{{.Ports}}";

std::string container_name(int i) {
    return fmt::format("qzn-bench-{}-{}", ::getpid(), i);
}

// The poll's script, the shape the install panel runs for a container.
std::string resources_script(const std::string& container) {
    return fmt::format(
        "S=$(docker stats --no-stream --format '{{{{.CPUPerc}}}}|{{{{.MemUsage}}}}|{{{{.MemPerc}}}}' {0}) || exit 1\n"
        "echo \"STATS=$S\"\n"
        "echo \"NPROC=$(nproc)\"\n"
        "echo \"DATA_KB=$(du -sk . | cut -f1)\"\n"
        "df -kP . | awk 'NR==2 {{print \"DISK_TOTAL_KB=\" $2; print \"DISK_FREE_KB=\" $4}}'\n"
        "awk '/^MemTotal:|^MemAvailable:/ {{sub(\":\", \"\", $1); print $1 \"=\" $2}}' /proc/meminfo\n",
        container);
}

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::filesystem::path data;
    std::string error;
    json exec_args;

    ~World() {
        for (int i = 0; i < kContainers; ++i) qzn::run_docker({"rm", "-f", container_name(i)});
        if (!data.empty()) std::filesystem::remove_all(data);
    }
};

// Starts the containers and a host with a local server party, once.
void set_up(World& out) {
    const char* host = std::getenv("QZN_TEST_DOCKER_HOST");
    if (!host || !*host) {
        out.error = "QZN_TEST_DOCKER_HOST is not set";
        return;
    }
    ::setenv("DOCKER_HOST", host, 1);
    out.data = std::filesystem::temp_directory_path() / fmt::format("qzn-docker-bench-{}", ::getpid());
    std::filesystem::create_directories(out.data);
    ::setenv("XDG_DATA_HOME", out.data.c_str(), 1);
    for (int i = 0; i < kContainers; ++i) {
        const auto run = qzn::run_docker({"run", "-d", "--name", container_name(i), kImage});
        if (!run.ok) {
            out.error = "docker run: " + run.text;
            return;
        }
    }
    out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
    qzn::bench::prepare_database(out.backend->runtime);
    qzn::Ctx ctx(out.backend->runtime, "bench_setup");
    qzn::ensure_groups_schema(ctx);
    qzn::ensure_party_tables(ctx);
    auto conn = out.backend->runtime.pool.get()->acquire();
    const auto user = static_cast<std::int32_t>(
        conn->exec("INSERT INTO users (username, email, password) VALUES ('docker_host', 'd@bench.test', 'x')")
            .last_insert_id);
    conn->exec("INSERT INTO `groups` (id, name, created_by, kind) VALUES ('docker-bench', 'g', ?, 'community')", user);
    const auto party = static_cast<std::int64_t>(
        conn->exec("INSERT INTO group_parties (group_id, party_type, host_user_id, title, visibility, "
                   "public_code) VALUES ('docker-bench', 'dedicated_local', ?, 'Serveur', 'group', 'dockbnch')",
                   user)
            .last_insert_id);
    auto token = qzn::generate_session_token();
    qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), token, user, "docker_host");
    out.exec_args = {
        {"token", token}, {"partyId", party}, {"command", resources_script(container_name(0))}, {"timeoutSecs", 15}};
}

World& world() {
    static World w;
    static const bool ready = (set_up(w), true);
    (void)ready;
    return w;
}

std::string bare_client(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"docker"};
    argv.insert(argv.end(), args.begin(), args.end());
    return qzn::run_program(argv, std::chrono::seconds(60)).output;
}

// The command through the dispatcher against one bare client run.
void time_against_client(benchmark::State& state, const std::string& command, const json& args,
                         const std::vector<std::string>& client_args) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
    qzn::bench::dispatch(*w.backend, command, args);
    std::vector<double> command_times, raw_times;
    for (auto _ : state) {
        auto start = qzn::bench::Clock::now();
        benchmark::DoNotOptimize(qzn::bench::dispatch(*w.backend, command, args));
        command_times.push_back(qzn::bench::micros_since(start));
        start = qzn::bench::Clock::now();
        benchmark::DoNotOptimize(bare_client(client_args));
        raw_times.push_back(qzn::bench::micros_since(start));
    }
    qzn::bench::report_times(state, command_times, raw_times);
}

void BM_DockerListContainers(benchmark::State& state) {
    time_against_client(state, "docker_list_containers", {{"all", false}}, {"ps", "--format", kPsFormat});
    if (!state.error_occurred()) {
        const auto listed = qzn::bench::dispatch(*world().backend, "docker_list_containers", {{"all", false}});
        state.counters["containers"] = static_cast<double>(listed.size());
    }
}
BENCHMARK(BM_DockerListContainers)->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DockerStats(benchmark::State& state) {
    const auto name = container_name(kContainers / 2);
    time_against_client(state, "docker_stats", {{"id", name}},
                        {"stats", "--no-stream", "--format", "{{.CPUPerc}}\t{{.MemUsage}}", name});
}
BENCHMARK(BM_DockerStats)->Iterations(15)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ResourcesPoll(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
    const auto first = qzn::bench::dispatch(*w.backend, "local_server_exec", w.exec_args);
    if (first["exit_code"] != 0 || first["stdout"].get<std::string>().find("STATS=") == std::string::npos)
        return state.SkipWithError(("the poll failed: " + first.dump()).c_str());
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = qzn::bench::Clock::now();
        benchmark::DoNotOptimize(qzn::bench::dispatch(*w.backend, "local_server_exec", w.exec_args));
        times.push_back(qzn::bench::micros_since(start));
    }
    state.counters["poll_p50_ms"] = qzn::bench::percentile(times, 0.5) / 1000;
    state.counters["poll_p95_ms"] = qzn::bench::percentile(times, 0.95) / 1000;
    state.counters["poll_share_of_15s"] = qzn::bench::percentile(times, 0.5) / 15e6;
}
BENCHMARK(BM_ResourcesPoll)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace docker_bench

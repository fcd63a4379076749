// The private network's traffic counters: `vpn_get_stats` while the tunnel
// is recorded connected, through the dispatcher, against the bare kernel
// query it makes (`link_counters`, one RTM_GETLINK). The front end polls the
// command every 5 s while connected.
//
// The link: run as root, the benchmark moves into a network namespace of its
// own and makes a link named "quenzo-vpn" there (a dummy link, else one end
// of a veth pair), so both read a real link's 64-bit counters without a
// tunnel. Elsewhere the link is absent and both measure the kernel's refusal;
// the label says which.
#include <benchmark/benchmark.h>
#include <sched.h>

#include "bench_support.hpp"
#include "platform/child_process.hpp"
#include "platform/net_links.hpp"
#include "servers/vpn_tunnel.hpp"

namespace vpn_bench {

using qzn::json;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::string link = "absent";
};

bool run_ip(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    try {
        return qzn::run_program(argv, std::chrono::seconds(10)).exit_code == 0;
    } catch (const std::exception&) {
        return false;
    }
}

World& world() {
    static World w = [] {
        World out;
        // Threads started from here on (the dispatcher's) share the namespace.
        if (::unshare(CLONE_NEWNET) == 0) {
            if (run_ip({"link", "add", "quenzo-vpn", "type", "dummy"})) {
                out.link = "dummy";
            } else if (run_ip({"link", "add", "quenzo-vpn", "type", "veth", "peer", "name", "qzn-bench-peer"})) {
                out.link = "veth";
            }
            if (out.link != "absent" && !run_ip({"link", "set", "quenzo-vpn", "up"})) out.link = "down";
        }
        // No command here reaches the database.
        out.backend = std::make_unique<qzn::Backend>([] { return std::string("mysql://unused@127.0.0.1:9/none"); }, 4);
        out.backend->runtime.states.find<qzn::VpnManager>()->with_status([](qzn::VpnStatus& s) {
            s.status = qzn::VpnState::Connected;
            s.ip = "10.8.0.124";
        });
        return out;
    }();
    return w;
}

void BM_VpnGetStatsThroughDispatch(benchmark::State& state) {
    auto& w = world();
    for (auto _ : state) benchmark::DoNotOptimize(qzn::bench::dispatch(*w.backend, "vpn_get_stats", json::object()));
    state.SetLabel("link " + w.link);
}
BENCHMARK(BM_VpnGetStatsThroughDispatch)->Unit(benchmark::kMicrosecond);

void BM_LinkCountersBare(benchmark::State& state) {
    auto& w = world();
    for (auto _ : state) benchmark::DoNotOptimize(qzn::link_counters("quenzo-vpn"));
    state.SetLabel("link " + w.link);
}
BENCHMARK(BM_LinkCountersBare)->Unit(benchmark::kMicrosecond);

// A peer whose allowed ranges are 200,000 letters: refused by its form
// before anything is written (wg-quick would spin on it), in a moment.
void BM_VpnSaveRefusesAWideValue(benchmark::State& state) {
    auto& w = world();
    const json args = {{"peer",
                        {{"server_public_key", "c2VydmVyIHB1YmxpYyBrZXkgb2YgMzIgYnl0ZXMhISE="},
                         {"endpoint", "192.0.2.1:51820"},
                         {"client_ip", "10.8.0.124/32"},
                         {"allowed_ips", std::string(200000, 'A')}}}};
    for (auto _ : state) {
        try {
            qzn::bench::dispatch(*w.backend, "vpn_save_config", args);
            state.SkipWithError("the peer was accepted");
        } catch (const std::runtime_error&) {
        }
    }
}
BENCHMARK(BM_VpnSaveRefusesAWideValue)->Unit(benchmark::kMicrosecond);

}  // namespace vpn_bench

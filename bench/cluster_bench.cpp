// What a Galera cluster costs the writes that must stay exact across nodes: a
// party join (its guard row written with the member) and a gem tip (two
// balances and two ledger lines), each through the dispatch, on a cluster
// (QZN_BENCH_CLUSTER_URL, a scratch database named through several nodes)
// against one server (QZN_DB_URL, a scratch database). Each iteration runs
// the call on both; the counters give both times and their ratio.
#include "bench_support.hpp"

#include "parties/party_tables.hpp"
#include "parties/party_kinds.hpp"
#include "parties/party_records.hpp"
#include "staff/sanctions.hpp"

namespace cluster_bench {

using namespace qzn;
using qzn::bench::Clock;
using qzn::bench::dispatch;
using qzn::bench::micros_since;

std::string cluster_url() {
    const char* url = std::getenv("QZN_BENCH_CLUSTER_URL");
    return url ? url : "";
}

// One target database: a back end, a host with a group, and a viewer who
// tips a streamer.
struct Target {
    explicit Target(const std::string& url) : backend([url] { return url; }, 4) {
        qzn::bench::prepare_database(backend.runtime, url);
        auto conn = backend.runtime.pool.get()->acquire();
        Ctx ctx(backend.runtime, "bench_setup");
        ensure_sanctions_table(ctx);
        ensure_party_tables(ctx);
        ensure_party_flag_columns(ctx);
        ensure_party_group_slug_column(ctx);
        const auto tag = std::to_string(Clock::now().time_since_epoch().count());
        host = add_user(*conn, "hote" + tag);
        viewer = add_user(*conn, "fan" + tag);
        streamer = add_user(*conn, "live" + tag);
        group = "B" + tag.substr(tag.size() - 10);
        conn->exec("INSERT INTO `groups` (id, name, created_by, kind) VALUES (?, ?, ?, 'community')", group, group,
                   host);
        conn->exec("UPDATE users SET gems = 1000000000 WHERE id = ?", viewer);
        viewer_token = generate_session_token();
        insert_session(*backend.runtime.states.find<SessionState>(), viewer_token, viewer, "fan");
    }
    std::int32_t add_user(db::Connection& conn, const std::string& name) {
        return static_cast<std::int32_t>(
            conn.exec("INSERT INTO users (username, email, password) VALUES (?, ?, 'x')", name, name + "@bench.test")
                .last_insert_id);
    }
    // A public party of the host with room for everyone.
    std::int64_t new_party() {
        auto conn = backend.runtime.pool.get()->acquire();
        const auto id = static_cast<std::int64_t>(
            conn->exec("INSERT INTO group_parties (group_id, party_type, host_user_id, title, visibility, capacity, "
                       "public_code) VALUES (?, 'community', ?, 'Banc', 'public', 50, LEFT(MD5(RAND()), 8))",
                       group, host)
                .last_insert_id);
        conn->exec("INSERT INTO group_party_members (party_id, user_id) VALUES (?, ?)", id, host);
        return id;
    }
    double time_join(std::int64_t party) {
        const auto started = Clock::now();
        dispatch(backend, "group_party_join", {{"token", viewer_token}, {"partyId", party}});
        return micros_since(started);
    }
    double time_tip(std::uint64_t n) {
        const auto started = Clock::now();
        dispatch(backend, "gems_tip_streamer",
                 {{"token", viewer_token},
                  {"streamerUserId", streamer},
                  {"streamId", "bench"},
                  {"amount", 1},
                  {"clientLocalId", "b" + std::to_string(n)}});
        return micros_since(started);
    }

    Backend backend;
    std::int32_t host = 0, viewer = 0, streamer = 0;
    std::string group, viewer_token;
};

struct Targets {
    std::unique_ptr<Target> single, cluster;
};

Targets& targets() {
    static Targets t = [] {
        Targets out;
        if (!qzn::bench::bench_url().empty()) out.single = std::make_unique<Target>(qzn::bench::bench_url());
        if (!cluster_url().empty()) out.cluster = std::make_unique<Target>(cluster_url());
        return out;
    }();
    return t;
}

template <typename Run>
void compare(benchmark::State& state, Run&& run) {
    auto& t = targets();
    if (!t.single || !t.cluster) {
        state.SkipWithError("needs QZN_DB_URL (one server) and QZN_BENCH_CLUSTER_URL (a cluster)");
        for (auto _ : state) {
        }
        return;
    }
    double single_total = 0, cluster_total = 0;
    std::uint64_t n = 0;
    for (auto _ : state) {
        const auto [single, cluster] = run(*t.single, *t.cluster, n++);
        single_total += single;
        cluster_total += cluster;
        state.SetIterationTime(cluster / 1e6);
    }
    const auto iterations = static_cast<double>(std::max<std::uint64_t>(n, 1));
    state.counters["single_us"] = single_total / iterations;
    state.counters["cluster_us"] = cluster_total / iterations;
    state.counters["ratio"] = single_total > 0 ? cluster_total / single_total : 0;
}

void BM_PartyJoinClusterVsOneServer(benchmark::State& state) {
    compare(state, [](Target& single, Target& cluster, std::uint64_t) {
        const auto a = single.new_party();
        const auto b = cluster.new_party();
        return std::pair{single.time_join(a), cluster.time_join(b)};
    });
}
BENCHMARK(BM_PartyJoinClusterVsOneServer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_GemTipClusterVsOneServer(benchmark::State& state) {
    compare(state, [](Target& single, Target& cluster, std::uint64_t n) {
        return std::pair{single.time_tip(n), cluster.time_tip(n)};
    });
}
BENCHMARK(BM_GemTipClusterVsOneServer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace cluster_bench

// Party input injection at the rates of the host's screen: eight guest slots,
// each sending a gamepad event 60 times a second (its state changes every
// time) and a mouse event every 8 ms. Measured through the dispatcher
// (session, 5-second host cache, the party's ordered queue, replay) against
// the bare XTest call of the same move: events per second, p50 and p99, and
// the rows of `group_parties` the database reads per second (one host read
// per party every 5 seconds). The keyboard and mouse go to a private Xvfb
// that the benchmark starts; gamepads go to the recording pad driver (no
// uinput on these machines).
// Needs QZN_DB_URL (an empty or already prepared database of its own; the
// read counts need an account that may set `userstat`).
#include <benchmark/benchmark.h>

#include <iostream>

#include "bench_support.hpp"
#include "parties/party_share_gamepad.hpp"
#include "parties/party_share_inject.hpp"
#include "parties/party_tables.hpp"
#include "platform/input_synth.hpp"
#include "support/xvfb.hpp"

namespace party_inject_bench {

using qzn::json;
using qzn::bench::bench_url;
using qzn::bench::Clock;
using qzn::bench::dispatch;
using qzn::bench::micros_since;
using qzn::bench::percentile;

constexpr int kSlots = 8;
constexpr int kGamepadHz = 60;
constexpr auto kMouseEvery = std::chrono::milliseconds(8);

struct World {
    std::pair<pid_t, std::string> xvfb;
    std::unique_ptr<qzn::Backend> backend;
    std::string token;
    std::int64_t party = 0;
    bool counts_reads = false;

    ~World() {
        backend.reset();
        qzn::test::stop_xvfb(xvfb.first);
    }
};

World& world() {
    static auto w = [] {
        auto out = std::make_unique<World>();
        out->xvfb = qzn::test::start_xvfb("1920x1080x24");
        ::setenv("DISPLAY", (":" + out->xvfb.second).c_str(), 1);
        out->backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out->backend->runtime);
        qzn::Ctx setup(out->backend->runtime, "bench_setup");
        qzn::ensure_party_tables(setup);
        auto conn = out->backend->runtime.pool.get()->acquire();
        const auto host = conn->exec(
                                  "INSERT INTO users (username, email, password) VALUES (CONCAT('inj', UUID_SHORT()), "
                                  "CONCAT(UUID_SHORT(), '@bench.test'), 'x')")
                              .last_insert_id;
        out->party = static_cast<std::int64_t>(
            conn->exec("INSERT INTO group_parties (group_id, party_type, host_user_id, title, public_code) VALUES "
                       "('BENCH', 'share', ?, 'Partage', LEFT(UUID(), 8))",
                       static_cast<std::int64_t>(host))
                .last_insert_id);
        out->token = qzn::generate_session_token();
        qzn::insert_session(*out->backend->runtime.states.find<qzn::SessionState>(), out->token,
                            static_cast<std::int32_t>(host), "host");
        out->backend->runtime.states.find<qzn::VigemBackend>()->use_driver(
            std::make_shared<qzn::RecordingPadDriver>(kSlots));
        try {
            conn->exec_text("SET GLOBAL userstat = 1");
            out->counts_reads = true;
        } catch (const qzn::db::DbError& e) {
            std::cerr << "[bench] no read counts: " << e.what() << "\n";
        }
        return out;
    }();
    return *w;
}

std::int64_t party_rows_read() {
    auto conn = world().backend->runtime.pool.get()->acquire();
    auto row = conn->query_one(
        "SELECT COALESCE(SUM(ROWS_READ), 0) FROM information_schema.TABLE_STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
        "AND TABLE_NAME = 'group_parties'");
    return row ? row->i64(0) : 0;
}

json mouse_event(int slot) {
    return {{"kind", "ms"}, {"slot", slot}, {"dx", slot % 2 ? 1 : -1}, {"dy", 0}, {"btn", 0}};
}

json gamepad_event(int slot, int tick) {
    return {{"kind", "gp"},
            {"slot", slot},
            {"btn", tick % 2 ? 1 : 0},
            {"axes", {tick % 127, -(tick % 127), 0, 0, -127, -127, 0, 0}}};
}

json inject_args(json payload) {
    return {{"token", world().token}, {"partyId", world().party}, {"payload", std::move(payload)}};
}

// One event after another, each waited for: the cost of one call.
void BM_InjectOneByOne(benchmark::State& state) {
    auto& w = world();
    std::vector<double> times;
    int tick = 0;
    for (auto _ : state) {
        const int slot = tick % kSlots;
        const auto payload = tick % 3 == 0 ? gamepad_event(slot, tick) : mouse_event(slot);
        const auto start = Clock::now();
        dispatch(*w.backend, "party_share_inject", inject_args(payload));
        times.push_back(micros_since(start));
        ++tick;
    }
    state.counters["events_per_s"] = benchmark::Counter(static_cast<double>(times.size()), benchmark::Counter::kIsRate);
    state.counters["p50_us"] = percentile(times, 0.5);
    state.counters["p99_us"] = percentile(times, 0.99);
}
BENCHMARK(BM_InjectOneByOne)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// The bare XTest move that a mouse event ends in.
void BM_BareXTestMove(benchmark::State& state) {
    world();
    qzn::InputSynth synth;
    std::vector<double> times;
    int tick = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        synth.move_by(tick++ % 2 ? 1 : -1, 0);
        times.push_back(micros_since(start));
    }
    state.counters["events_per_s"] = benchmark::Counter(static_cast<double>(times.size()), benchmark::Counter::kIsRate);
    state.counters["p50_us"] = percentile(times, 0.5);
    state.counters["p99_us"] = percentile(times, 0.99);
}
BENCHMARK(BM_BareXTestMove)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// Ten seconds at the screen's rates, sent as the bridge sends them (without
// waiting for the answers): the time from each call to its answer, the
// events per second kept up with, and the host reads per second.
void BM_InjectAtScreenRates(benchmark::State& state) {
    auto& w = world();
    constexpr auto kRun = std::chrono::seconds(10);
    for (auto _ : state) {
        const auto reads_before = w.counts_reads ? party_rows_read() : 0;
        std::mutex mutex;
        std::vector<double> times;
        std::atomic<int> pending{0};
        const auto send = [&](json payload) {
            ++pending;
            const auto start = Clock::now();
            w.backend->dispatcher.invoke_handler(
                {"party_share_inject", qzn::Payload::from_json(inject_args(payload)), [&, start](qzn::Reply) {
                     const double took = micros_since(start);
                     std::lock_guard lock(mutex);
                     times.push_back(took);
                     --pending;
                 }});
        };
        const auto begin = Clock::now();
        auto next_mouse = begin;
        auto next_pad = begin;
        const auto pad_every = std::chrono::microseconds(1'000'000 / kGamepadHz);
        int tick = 0;
        while (Clock::now() - begin < kRun) {
            const auto now = Clock::now();
            if (now >= next_mouse) {
                for (int slot = 0; slot < kSlots; ++slot) send(mouse_event(slot));
                next_mouse += kMouseEvery;
            }
            if (now >= next_pad) {
                for (int slot = 0; slot < kSlots; ++slot) send(gamepad_event(slot, tick));
                ++tick;
                next_pad += pad_every;
            }
            std::this_thread::sleep_until(std::min(next_mouse, next_pad));
        }
        while (pending > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        state.counters["events_per_s"] = static_cast<double>(times.size()) / seconds;
        state.counters["p50_us"] = percentile(times, 0.5);
        state.counters["p99_us"] = percentile(times, 0.99);
        state.counters["db_reads_per_s"] =
            w.counts_reads ? static_cast<double>(party_rows_read() - reads_before) / seconds : -1.0;
    }
}
BENCHMARK(BM_InjectAtScreenRates)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace party_inject_bench

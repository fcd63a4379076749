// The drawing chain's polled state at its screen's pace: one room of eight
// players in round 2, every album's previous step a drawing of 2 MB, so that
// each answer carries the drawing its caller is to describe.
// - `gartic_state` through the dispatcher against the raw statements it needs,
//   and the bytes of one answer.
// - The room for 4 s: eight players polling `gartic_state` every 2 s; p50/p99
//   and the bytes per second the room reads.
// Needs QZN_DB_URL (an empty or already seeded database of its own).
#include <benchmark/benchmark.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "games/gartic_store.hpp"

namespace gartic_state_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kPlayers = 8;
// Counted from the start of one poll to the start of the next.
constexpr auto kPollPeriod = std::chrono::milliseconds(2000);
// The full length of the submitted content, its data URL prefix included.
constexpr std::size_t kDrawingBytes = 2'000'000;

// The index in tokens is the seat: 0 creates and starts the room, 1 to 7 join it.
struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int64_t room = 0;
    std::vector<std::string> tokens;
};

// Built on first use and shared by both cases, which only read the room's state. The steps depend
// on each other: tables, then users with sessions, then create, join, start and submit, each sent
// with a token registered before it.
World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 8);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::gartic::ensure_gartic_tables(ctx);
        std::vector<std::int32_t> players;
        for (int i = 0; i < kPlayers; ++i) {
            // UUID_SHORT keeps the names distinct when the same database is used for another run;
            // the insert id becomes the session's user.
            const auto id = static_cast<std::int32_t>(
                conn->exec("INSERT INTO users (username, email, password) VALUES (CONCAT('gd', ?, '-', UUID_SHORT()), "
                           "CONCAT('gd', UUID_SHORT(), '@bench.test'), 'x')",
                           i)
                    .last_insert_id);
            players.push_back(id);
            out.tokens.push_back(qzn::generate_session_token());
            qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.tokens.back(), id, "gd");
        }
        const auto created = qzn::bench::dispatch(*out.backend, "gartic_create", json{{"token", out.tokens[0]}});
        out.room = created["id"].get<std::int64_t>();
        // Starts at 1 because seat 0 created the room; the code comes from the create answer.
        for (int i = 1; i < kPlayers; ++i)
            qzn::bench::dispatch(*out.backend, "gartic_join",
                                 json{{"token", out.tokens[i]}, {"code", created["code"]}});
        qzn::bench::dispatch(*out.backend, "gartic_start", json{{"token", out.tokens[0]}, {"roomId", out.room}});
        // The prefix is 22 characters long, so 1,999,978 letters bring the total to exactly
        // 2,000,000.
        const std::string drawing = "data:image/png;base64," + std::string(kDrawingBytes - 22, 'A');
        // The round is the outer loop so that all eight players submit their phrase before anyone
        // sends a drawing. After both passes, the previous step of each album is a drawing, which
        // is the large content the polls are meant to carry.
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < kPlayers; ++i)
                qzn::bench::dispatch(*out.backend, "gartic_submit",
                                     json{{"token", out.tokens[i]},
                                          {"roomId", out.room},
                                          {"content", round == 0 ? std::string("une phrase") : drawing}});
        return out;
    }();
    return w;
}

json state_args(const World& w, int seat) {
    return json{{"token", w.tokens[seat]}, {"roomId", w.room}};
}

void BM_StateAgainstRaw(benchmark::State& state) {
    auto& w = world();
    // One statement gathers the room, its two counts and the previous entry. It reads album 0
    // whatever the caller's seat; the drawings are all the same size, so the album chosen does not
    // change the amount read.
    const auto raw = fmt::format(
        "SELECT r.id, r.code, r.host_user, r.status, r.round, r.total_rounds, (SELECT COUNT(*) FROM gartic_members m "
        "WHERE m.room_id = r.id) AS members, (SELECT COUNT(*) FROM gartic_entries e WHERE e.room_id = r.id AND e.step "
        "= r.round) AS submitted, (SELECT content FROM gartic_entries e WHERE e.room_id = r.id AND e.album = 0 AND "
        "e.step = r.round - 1) AS prev FROM gartic_rooms r WHERE r.id = {}",
        w.room);
    qzn::bench::time_against_raw(state, *w.backend, "gartic_state", state_args(w, 1), raw);
    // A separate call after the timing, so serialising the answer again to measure it adds nothing
    // to the measured times.
    state.counters["answer_bytes"] =
        static_cast<double>(qzn::bench::dispatch(*w.backend, "gartic_state", state_args(w, 1)).dump().size());
}
BENCHMARK(BM_StateAgainstRaw)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_RoomAtScreenRate(benchmark::State& state) {
    auto& w = world();
    for (auto _ : state) {
        // Guards times, which all pollers append to; bytes is atomic and needs no lock.
        std::mutex mutex;
        std::vector<double> times;
        std::atomic<std::size_t> bytes{0};
        const auto started = qzn::bench::Clock::now();
        std::vector<std::future<void>> pollers;
        for (int seat = 0; seat < kPlayers; ++seat) {
            // The seat is captured by value because the loop goes on changing it; everything else
            // is captured by reference and outlives the pollers, which are joined below.
            pollers.push_back(std::async(std::launch::async, [&, seat] {
                for (int poll = 0; poll < 2; ++poll) {
                    const auto start = qzn::bench::Clock::now();
                    const auto answer = qzn::bench::dispatch(*w.backend, "gartic_state", state_args(w, seat));
                    // Taken before dump(), so the cost of counting the bytes stays out of the
                    // latency.
                    const auto spent = qzn::bench::micros_since(start);
                    bytes += answer.dump().size();
                    {
                        std::lock_guard lock(mutex);
                        times.push_back(spent);
                    }
                    // Waits from the start of the poll, not its end: an answer that took 300 ms
                    // leaves 1,700 ms to sleep, and one slower than 2 s is followed at once by the
                    // next poll.
                    std::this_thread::sleep_until(start + kPollPeriod);
                }
            }));
        }
        // Waits for each poller and rethrows its exception, if any. After this loop no thread
        // writes to times, so it can be read without the lock.
        for (auto& poller : pollers) poller.get();
        // Includes the sleep after the last poll, so two polls span about 4 s. With 16 answers of
        // roughly 2 MB each, the room reads about 32 MB, or 8 MB per second.
        const double seconds = qzn::bench::micros_since(started) / 1e6;
        state.counters["state_p50_us"] = qzn::bench::percentile(times, 0.5);
        // There are just 16 samples, so this figure reflects the slowest answers rather than a
        // stable tail.
        state.counters["state_p99_us"] = qzn::bench::percentile(times, 0.99);
        state.counters["room_bytes_per_s"] = static_cast<double>(bytes.load()) / seconds;
    }
}
// One iteration is already the whole 4 s scenario, and the counters are assigned, so further
// iterations would overwrite them.
BENCHMARK(BM_RoomAtScreenRate)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace gartic_state_bench

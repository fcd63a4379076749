// Stream moderation and stream gems at size: 20,000 users with a profile
// each, 1,000 streamers, 100,000 chat reports (3,000 of them on the
// benchmark streamer's chat, a third still pending), 20 moderators of that
// streamer (half still invited) and a moderator who is active for him and
// three others. The studio's moderation panel lists the moderators and the
// reports; each command runs through the dispatcher and is compared with its
// raw statement (p50, p95, p99 and the ratio of the medians). One call of
// each is traced through the server's general log: its statements, and the
// plan of each, which must read no table whole. Then 50 viewers tip one
// streamer at once, each on a client of its own, and the tips' p50 and p99
// are reported.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include <functional>
#include <iostream>
#include <latch>
#include <mutex>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "market/gems.hpp"
#include "streaming/stream_moderation.hpp"

namespace stream_moderation_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kUsers = 20'000;
constexpr int kStreamers = 1'000;
constexpr int kReports = 100'000;
constexpr int kStreamerReports = 3'000;
constexpr int kModerators = 20;
constexpr int kTippers = 50;
constexpr int kTipsEach = 20;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t first_user = 0;
    std::int32_t streamer = 0;   // the benchmark streamer
    std::int32_t moderator = 0;  // active for him and three others
    std::string streamer_token;
    std::string moderator_token;
};

void seed(qzn::db::Connection& conn, std::int32_t first) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    // Streamers are the first 1,000 users; the benchmark streamer is the first.
    run(fmt::format(
        "INSERT INTO stream_chat_reports (streamer_id, message_id, reporter_id, target_user_id, target_pseudo, "
        "message_excerpt, reason, status, created_at) SELECT {0} + IF(seq < {1}, 0, 1 + seq % {2}), seq, {0} + {3} + "
        "seq % 10000, {0} + 2000 + seq % 5000, 'someone', CONCAT('line ', seq), 'spam', IF(seq % 3 = 0, 'pending', "
        "'dismissed'), NOW() - INTERVAL seq SECOND FROM seq_0_to_{4}",
        first, kStreamerReports, kStreamers - 1, kStreamers, kReports - 1));
    run(fmt::format(
        "INSERT INTO stream_moderators (streamer_id, moderator_id, status) SELECT {0}, {0} + 5000 + seq, IF(seq % 2, "
        "'pending', 'active') FROM seq_0_to_{1}",
        first, kModerators - 1));
    // The benchmark moderator: active for the streamer and three others.
    run(fmt::format(
        "INSERT INTO stream_moderators (streamer_id, moderator_id, status) SELECT {0} + seq, {0} + 6000, 'active' FROM "
        "seq_0_to_3",
        first));
    run("ANALYZE TABLE users, user_profiles, stream_moderators, stream_chat_reports");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 8);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_gems_tables(ctx);
        qzn::ensure_stream_moderation_tables(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM users WHERE username LIKE 'sm%'")->i64(0) == 0) {
            conn->exec_text(
                fmt::format("INSERT INTO users (username, email, password) SELECT CONCAT('sm', seq), CONCAT('sm', seq, "
                            "'@bench.test'), 'x' FROM seq_0_to_{}",
                            kUsers - 1));
            conn->exec_text(
                "INSERT INTO user_profiles (user_id, avatar) SELECT id, CONCAT('https://media.test/', id, '.png') FROM "
                "users WHERE username LIKE 'sm%'");
        }
        out.first_user = conn->query_one("SELECT MIN(id) FROM users WHERE username LIKE 'sm%'")->i32(0);
        if (conn->query_one("SELECT COUNT(*) FROM stream_chat_reports")->i64(0) == 0) seed(*conn, out.first_user);
        out.streamer = out.first_user;
        out.moderator = out.first_user + 6000;
        auto& sessions = *out.backend->runtime.states.find<qzn::SessionState>();
        out.streamer_token = qzn::generate_session_token();
        out.moderator_token = qzn::generate_session_token();
        qzn::insert_session(sessions, out.streamer_token, out.streamer, "streamer");
        qzn::insert_session(sessions, out.moderator_token, out.moderator, "moderator");
        return out;
    }();
    return w;
}

struct Case {
    const char* label;
    const char* command;
    std::function<json(const World&)> args;
    std::function<std::string(const World&)> raw;  // the same rows, read by one plain statement
    std::int64_t max_rows;                         // the most rows one call may read of a table
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"mod_list", "stream_mod_list",
         [](const World& w) {
             return json{{"token", w.streamer_token}, {"streamerId", w.streamer}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT m.moderator_id, u.username, (SELECT p.avatar FROM user_profiles p WHERE p.user_id = "
                 "m.moderator_id ORDER BY p.updated_at DESC, p.id DESC LIMIT 1), m.status, m.created_at FROM "
                 "stream_moderators m LEFT JOIN users u ON u.id = m.moderator_id WHERE m.streamer_id = {} ORDER BY "
                 "m.status, u.username",
                 w.streamer);
         },
         1000},
        {"reports_list", "stream_chat_reports_list",
         [](const World& w) {
             return json{{"token", w.moderator_token}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT r.*, su.username, ru.username FROM stream_chat_reports r LEFT JOIN users su ON su.id = "
                 "r.streamer_id LEFT JOIN users ru ON ru.id = r.reporter_id WHERE r.streamer_id IN (SELECT "
                 "streamer_id FROM stream_moderators WHERE moderator_id = {} AND status = 'active') ORDER BY "
                 "r.status <> 'pending', r.id DESC LIMIT 100",
                 w.moderator);
         },
         // Read when the panel opens, not polled.
         0},
    };
    return all;
}

void BM_StreamModeration(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    qzn::bench::time_against_raw(state, *w.backend, c.command, c.args(w), c.raw(w));
}
BENCHMARK(BM_StreamModeration)->DenseRange(0, 1)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Not a timing: one call of each command with the general log on; counts the
// statements per call and fails when a plan reads a whole table.
void BM_StreamModerationStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) {
        qzn::insert_session(sessions, w.streamer_token, w.streamer, "streamer");
        qzn::insert_session(sessions, w.moderator_token, w.moderator, "moderator");
    };
    qzn::bench::trace_cases(state, *w.backend, sign_in, cases(), w);
}
BENCHMARK(BM_StreamModerationStatementsAndPlans)->Iterations(1);

// 50 viewers, spread over five clients of their own, tip the benchmark
// streamer together, 20 tips each; every tip locks the streamer's balance
// row, so they queue on it. Reports the p50 and p99 of one tip.
void BM_TipsToOneStreamer(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    std::vector<std::unique_ptr<qzn::Backend>> clients;
    for (int i = 0; i < 5; ++i) clients.push_back(std::make_unique<qzn::Backend>([] { return bench_url(); }, 12));
    std::vector<std::string> tokens;
    const auto first_tipper = w.first_user + 10000;
    for (int t = 0; t < kTippers; ++t) {
        tokens.push_back(qzn::generate_session_token());
        qzn::insert_session(*clients[t % clients.size()]->runtime.states.find<qzn::SessionState>(), tokens.back(),
                            first_tipper + t, "tipper");
    }
    auto conn = w.backend->runtime.pool.get()->acquire();
    int round = 0;
    std::vector<double> times;
    std::mutex times_lock;
    for (auto _ : state) {
        ++round;
        conn->exec(fmt::format("UPDATE users SET gems = 1000000 WHERE id BETWEEN {} AND {}", first_tipper,
                               first_tipper + kTippers - 1));
        std::latch start(kTippers);
        std::vector<std::jthread> tippers;
        for (int t = 0; t < kTippers; ++t) {
            tippers.emplace_back([&, t] {
                auto& client = *clients[t % clients.size()];
                std::vector<double> mine;
                start.arrive_and_wait();
                for (int i = 0; i < kTipsEach; ++i) {
                    const auto began = qzn::bench::Clock::now();
                    qzn::bench::dispatch(client, "gems_tip_streamer",
                                         json{{"token", tokens[t]},
                                              {"streamerUserId", w.streamer},
                                              {"streamId", "bench-live"},
                                              {"amount", 1},
                                              {"clientLocalId", fmt::format("r{}-t{}-{}", round, t, i)}});
                    mine.push_back(qzn::bench::micros_since(began));
                }
                std::lock_guard lock(times_lock);
                times.insert(times.end(), mine.begin(), mine.end());
            });
        }
    }
    state.counters["tip_p50_us"] = qzn::bench::percentile(times, 0.5);
    state.counters["tip_p99_us"] = qzn::bench::percentile(times, 0.99);
    state.counters["tips"] = static_cast<double>(times.size());
}
BENCHMARK(BM_TipsToOneStreamer)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace stream_moderation_bench

// The expiring-media poll at size: 20,000 users each owning one video
// channel, 100,000 videos over them (5 each) and 500,000 clips (25 each),
// their ends spread from two months back to two months ahead. Every client
// asks for its expiring list every 5 minutes; the command runs through the
// dispatcher and is compared with the raw statement of the same read (p50,
// p95, p99). One call is traced through the server's general log: its
// statements, and the plan of each, which must read no table whole.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include <functional>
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "streaming/media_highlights.hpp"
#include "streaming/media_video_channels.hpp"

namespace media_expiry_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kOwners = 20'000;
constexpr int kVideos = 100'000;
constexpr int kClips = 500'000;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t viewer = 0;
    std::string token;
};

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO users (username, email, password) SELECT CONCAT('mx', seq), CONCAT('mx', seq, '@bench.test'), "
        "'x' FROM seq_0_to_{}",
        kOwners - 1));
    run("INSERT INTO video_channels (owner_id, name) SELECT id, CONCAT('Chaîne ', id) FROM users WHERE username LIKE "
        "'mx%'");
    // Item n ends (n * 37) % 172,800 minutes (four months) after two months
    // ago, spread evenly: a bit more than half of each owner's items are
    // past or within the week.
    run(fmt::format(
        "INSERT INTO videos_published (channel_id, title, video_url, file_size, published_at, expires_at) SELECT "
        "(SELECT MIN(id) FROM video_channels) + seq % {0}, CONCAT('Vidéo ', seq), "
        "CONCAT('https://media.bench.test/v/', "
        "seq, '.webm'), 1048576 + seq, NOW() - INTERVAL 1 MONTH, NOW() + INTERVAL (CAST((seq * 37) % 172800 AS "
        "SIGNED) - 86400) MINUTE FROM seq_0_to_{1}",
        kOwners, kVideos - 1));
    run(fmt::format(
        "INSERT INTO highlights (player_id, game, kind, video_url, file_size, expires_at) SELECT (SELECT MIN(id) FROM "
        "users WHERE username LIKE 'mx%') + seq % {0}, ELT(1 + seq % 3, 'Valorant', '', NULL), 'clutch', "
        "IF(seq % 5 = 0, NULL, CONCAT('https://media.bench.test/c/', seq, '.mp4')), 65536 + seq, NOW() + INTERVAL "
        "(CAST((seq * 37) % 172800 AS SIGNED) - 86400) MINUTE FROM seq_0_to_{1}",
        kOwners, kClips - 1));
    run("ANALYZE TABLE users, video_channels, videos_published, highlights");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_video_tables(ctx);
        qzn::ensure_highlights_table(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM highlights")->i64(0) == 0) seed(*conn);
        out.viewer = conn->query_one("SELECT MIN(id) + 7 FROM users WHERE username LIKE 'mx%'")->i32(0);
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.viewer, "viewer");
        return out;
    }();
    return w;
}

struct Case {
    const char* label;
    const char* command;
    double period_seconds;  // how often a client calls it
    std::function<json(const World&)> args;
    std::function<std::string(const World&)> raw;  // the same rows, read by one plain statement
    std::int64_t max_rows;                         // the most rows one call may read of a table
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"expiring_list", "media_expiring_list", 300.0,
         [](const World& w) {
             return json{{"token", w.token}};
         },
         [](const World& w) {
             return fmt::format(
                 "(SELECT 'vod' AS kind, v.id, v.title AS label, v.video_url AS url, v.expires_at FROM "
                 "videos_published v JOIN video_channels c ON c.id = v.channel_id WHERE c.owner_id = {0} AND "
                 "v.expires_at <= NOW() + INTERVAL 7 DAY) UNION ALL (SELECT 'clip', h.id, h.game, h.video_url, "
                 "h.expires_at FROM highlights h WHERE h.player_id = {0} AND h.expires_at <= NOW() + INTERVAL 7 DAY) "
                 "ORDER BY expires_at",
                 w.viewer);
         },
         1000},
    };
    return all;
}

void BM_MediaExpiry(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    qzn::bench::time_against_raw(state, *w.backend, c.command, c.args(w), c.raw(w));
}
BENCHMARK(BM_MediaExpiry)->DenseRange(0, 0)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Not a timing: one call with the general log on; counts the statements per
// call and per second of one polling client, and fails when a plan reads a
// whole table.
void BM_MediaExpiryStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) {
        qzn::insert_session(sessions, w.token, w.viewer, "viewer");
    };
    qzn::bench::trace_polled_cases(state, *w.backend, sign_in, cases(), w);
}
BENCHMARK(BM_MediaExpiryStatementsAndPlans)->Iterations(1);

}  // namespace media_expiry_bench

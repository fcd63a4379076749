// TV channels at size: 10,000 users, 10,000 channels of 50 items each
// (500,000 items, one in five a clip). The hub lists the channels when it
// opens and every viewer of a channel asks what it plays every 10 s; the
// owner's editor lists the items. Each command runs through the dispatcher
// and is compared with the raw statement of the same read (p50, p95, p99);
// one call of each is traced through the server's general log: its
// statements, and the plan of each, which must read no table whole.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include <functional>
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "streaming/media_tv_channels.hpp"

namespace media_tv_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kUsers = 10'000;
constexpr int kChannels = 10'000;
constexpr int kItemsPerChannel = 50;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t viewer = 0;
    std::string token;
    std::int64_t channel = 0;  // a channel in the middle of the table
};

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO users (username, email, password, avatar_url) SELECT CONCAT('tv', seq), CONCAT('tv', seq, "
        "'@bench.test'), 'x', IF(seq % 3 = 0, NULL, ' https://a.test/p.png ') FROM seq_0_to_{}",
        kUsers - 1));
    // Channel n belongs to user n, created n seconds after the first.
    run(fmt::format(
        "INSERT INTO tv_channels (owner_id, title, description, created_at) SELECT (SELECT MIN(id) FROM users WHERE "
        "username LIKE 'tv%') + seq, CONCAT('Chaîne ', seq), IF(seq % 2 = 0, NULL, 'Du fun'), '2026-01-01' + "
        "INTERVAL seq SECOND FROM seq_0_to_{}",
        kChannels - 1));
    run(fmt::format(
        "INSERT INTO tv_channel_items (tv_channel_id, position, source_kind, source_id, title, video_url, "
        "duration_sec) SELECT c.id, i.seq, IF(i.seq % 5 = 0, 'clip', 'video'), i.seq + 1, CONCAT('Item ', i.seq), "
        "'https://media.test/v.webm', 30 + (c.id + i.seq) % 600 FROM tv_channels c JOIN seq_0_to_{} i",
        kItemsPerChannel - 1));
    run("ANALYZE TABLE users, tv_channels, tv_channel_items");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        if (conn->query_one("SELECT COUNT(*) FROM tv_channels")->i64(0) == 0) seed(*conn);
        out.channel = conn->query_one("SELECT MIN(id) + 5000 FROM tv_channels")->i64(0);
        out.viewer = conn->query_one("SELECT MIN(id) + 7 FROM users WHERE username LIKE 'tv%'")->i32(0);
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.viewer, "viewer");
        return out;
    }();
    return w;
}

struct Case {
    const char* label;
    const char* command;
    double period_seconds;  // how often a screen calls it
    std::function<json(const World&)> args;
    std::function<std::string(const World&)> raw;  // the same rows, read by one plain statement
    std::int64_t max_rows;                         // the most rows one call may read of a table
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"channels_list", "tv_channels_list", 60.0,
         [](const World& w) {
             return json{{"token", w.token}};
         },
         [](const World&) {
             return std::string(
                 "SELECT c.id, c.owner_id, u.username, u.avatar_url, c.title, c.description, c.cover_url, "
                 "(SELECT COUNT(*) FROM tv_channel_items i WHERE i.tv_channel_id = c.id), (SELECT SUM(duration_sec) "
                 "FROM tv_channel_items i WHERE i.tv_channel_id = c.id), (SELECT SUM(source_kind = 'clip') FROM "
                 "tv_channel_items i WHERE i.tv_channel_id = c.id), c.created_at FROM tv_channels c JOIN users u ON "
                 "u.id = c.owner_id ORDER BY c.created_at DESC LIMIT 100");
         },
         // Read when the hub opens, not polled: it counts each channel's
         // items.
         0},
        {"now_playing", "tv_channel_now_playing", 10.0,
         [](const World& w) {
             return json{{"token", w.token}, {"channelId", w.channel}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT id, tv_channel_id, position, source_kind, source_id, title, video_url, thumbnail_url, "
                 "duration_sec, created_at, UNIX_TIMESTAMP() FROM tv_channel_items WHERE tv_channel_id = {} ORDER BY "
                 "position",
                 w.channel);
         },
         1000},
        {"items_list", "tv_channel_items_list", 3600.0,
         [](const World& w) {
             return json{{"token", w.token}, {"channelId", w.channel}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT id, tv_channel_id, position, source_kind, source_id, title, video_url, thumbnail_url, "
                 "duration_sec, created_at FROM tv_channel_items WHERE tv_channel_id = {} ORDER BY position",
                 w.channel);
         },
         1000},
    };
    return all;
}

void BM_TvChannels(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    qzn::bench::time_against_raw(state, *w.backend, c.command, c.args(w), c.raw(w));
}
BENCHMARK(BM_TvChannels)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Not a timing: one call of each command with the general log on; counts the
// statements per call and per second of one viewer watching a channel, and
// fails when a plan reads a whole table.
void BM_MediaTvStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) {
        qzn::insert_session(sessions, w.token, w.viewer, "viewer");
    };
    qzn::bench::trace_polled_cases(state, *w.backend, sign_in, cases(), w);
}
BENCHMARK(BM_MediaTvStatementsAndPlans)->Iterations(1);

}  // namespace media_tv_bench

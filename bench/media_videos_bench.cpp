// Published videos and watch parties at size: 20,000 users each owning one
// video channel, 100,000 videos over them (5 each, one category in four
// empty), and 50,000 watch parties (a third live, a third scheduled, a third
// ended). Discover reads the newest videos every 60 s, the channel page its
// own newest every 60 s, the directory of channels and a category once per
// visit, and the watch-party cards the live and the scheduled lists every
// 30 s. Each command runs through the dispatcher and is compared with the raw
// statement of the same read (p50, p95, p99); one call of each is traced
// through the server's general log: its statements, and the plan of each,
// which must read no table whole.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include <functional>
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "streaming/media_video_channels.hpp"
#include "streaming/media_watch_party.hpp"

namespace media_videos_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kChannels = 20'000;
constexpr int kVideos = 100'000;
constexpr int kParties = 50'000;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t viewer = 0;
    std::string token;
    std::int64_t channel = 0;  // a channel of 5 videos
};

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO users (username, email, password) SELECT CONCAT('mv', seq), CONCAT('mv', seq, '@bench.test'), "
        "'x' FROM seq_0_to_{}",
        kChannels - 1));
    run("INSERT INTO video_channels (owner_id, name, followers_count, created_at) SELECT id, CONCAT('Chaîne ', id), "
        "id % 997, NOW() - INTERVAL id MINUTE FROM users WHERE username LIKE 'mv%'");
    // Video n goes to channel n % 20,000, one a minute back in time.
    run(fmt::format(
        "INSERT INTO videos_published (channel_id, title, duration_sec, video_url, category, tags, published_at, "
        "expires_at) SELECT (SELECT MIN(id) FROM video_channels) + seq % {0}, CONCAT('Vidéo ', seq), 600, "
        "CONCAT('https://media.bench.test/v/', seq, '.webm'), ELT(1 + seq % 4, 'fps', 'moba', 'rts', NULL), "
        "'[\"bench\"]', NOW() - INTERVAL seq MINUTE, NOW() + INTERVAL 1 MONTH FROM seq_0_to_{1}",
        kChannels, kVideos - 1));
    // Party n: live (started n minutes ago), scheduled (n minutes ahead) or ended.
    run(fmt::format(
        "INSERT INTO watch_parties (host_id, source_kind, source_url, title, status, scheduled_at, started_at, "
        "ended_at) SELECT (SELECT MIN(id) FROM users WHERE username LIKE 'mv%') + seq % {0}, 'youtube', "
        "'https://www.youtube.com/watch?v=bench', CONCAT('Soirée ', seq), ELT(1 + seq % 3, 'live', 'scheduled', "
        "'ended'), IF(seq % 3 = 1, NOW() + INTERVAL seq MINUTE, NULL), IF(seq % 3 <> 1, NOW() - INTERVAL seq MINUTE, "
        "NULL), IF(seq % 3 = 2, NOW(), NULL) FROM seq_0_to_{1}",
        kChannels, kParties - 1));
    run("ANALYZE TABLE users, video_channels, videos_published, watch_parties");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_video_tables(ctx);
        qzn::ensure_watch_party_tables(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM videos_published")->i64(0) == 0) seed(*conn);
        out.channel = conn->query_one("SELECT MIN(id) + 11 FROM video_channels")->i64(0);
        out.viewer = conn->query_one("SELECT MIN(id) + 5 FROM users WHERE username LIKE 'mv%'")->i32(0);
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
    std::function<std::string(const World&)>
        raw;                // the same rows, read by one plain statement with the same join order
    std::int64_t max_rows;  // the most rows one call may read of a table
};

std::string raw_videos(const std::string& where) {
    return fmt::format(
        "SELECT v.id, v.channel_id, v.title, v.duration_sec, v.video_url, v.thumbnail_url, v.views, v.likes, "
        "v.category, CAST(v.tags AS CHAR), v.published_at, c.name, c.avatar_url FROM videos_published v STRAIGHT_JOIN "
        "video_channels c ON c.id = v.channel_id {} ORDER BY v.published_at DESC, v.id DESC LIMIT 100",
        where);
}

std::string raw_parties(const std::string& where_and_order) {
    return fmt::format(
        "SELECT w.*, u.username, u.avatar_url, g.name, g.icon FROM watch_parties w STRAIGHT_JOIN users u ON u.id = "
        "w.host_id "
        "LEFT JOIN `groups` g ON g.id = w.group_id {} LIMIT 100",
        where_and_order);
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"discover_newest", "videos_list_published", 60.0,
         [](const World& w) {
             return json{{"token", w.token}};
         },
         [](const World&) { return raw_videos(""); }, 1000},
        {"category", "videos_list_published", 600.0,
         [](const World& w) {
             return json{{"token", w.token}, {"category", "moba"}};
         },
         [](const World&) { return raw_videos("WHERE v.category = 'moba'"); }, 1000},
        {"channel_videos", "videos_list_published", 60.0,
         [](const World& w) {
             return json{{"token", w.token}, {"channelId", w.channel}};
         },
         [](const World& w) { return raw_videos(fmt::format("WHERE v.channel_id = {}", w.channel)); }, 1000},
        {"channel_category", "videos_list_published", 600.0,
         [](const World& w) {
             return json{{"token", w.token}, {"channelId", w.channel}, {"category", "fps"}};
         },
         [](const World& w) {
             return raw_videos(fmt::format("WHERE v.channel_id = {} AND v.category = 'fps'", w.channel));
         },
         1000},
        {"channel_directory", "video_channels_list", 600.0,
         [](const World& w) {
             return json{{"token", w.token}};
         },
         [](const World&) {
             return std::string(
                 "SELECT c.*, u.username, u.avatar_url FROM video_channels c FORCE INDEX FOR ORDER BY "
                 "(idx_followers_created) STRAIGHT_JOIN users u ON u.id = c.owner_id ORDER BY c.followers_count DESC, "
                 "c.created_at DESC, c.id DESC LIMIT 100");
         },
         1000},
        {"parties_live", "watch_parties_list_live", 30.0,
         [](const World& w) {
             return json{{"token", w.token}};
         },
         [](const World&) { return raw_parties("WHERE w.status = 'live' ORDER BY w.started_at DESC, w.id DESC"); },
         1000},
        {"parties_scheduled", "watch_parties_list_scheduled", 30.0,
         [](const World& w) {
             return json{{"token", w.token}};
         },
         [](const World&) {
             return raw_parties(
                 "WHERE w.status = 'scheduled' AND (w.scheduled_at IS NULL OR w.scheduled_at >= NOW()) ORDER BY "
                 "w.scheduled_at ASC, w.id ASC");
         },
         1000},
    };
    return all;
}

void BM_MediaVideos(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    qzn::bench::time_against_raw(state, *w.backend, c.command, c.args(w), c.raw(w));
}
BENCHMARK(BM_MediaVideos)->DenseRange(0, 6)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Not a timing: one call of each command with the general log on; counts the
// statements per call and per second of one client with Discover and the
// watch-party cards open, and fails when a plan reads a whole table.
void BM_MediaVideosStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) {
        qzn::insert_session(sessions, w.token, w.viewer, "viewer");
    };
    qzn::bench::trace_polled_cases(state, *w.backend, sign_in, cases(), w);
}
BENCHMARK(BM_MediaVideosStatementsAndPlans)->Iterations(1);

}  // namespace media_videos_bench

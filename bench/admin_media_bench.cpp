// The staff media consoles at size: 20,000 users, 1,000,000 posts (one in
// five with a picture or a video), 100,000 queued media (a tenth flagged),
// 20,000 highlight clips and 20,000 stream recordings. Each command runs
// through the dispatcher and is compared with its raw statement (p50, p95,
// p99 and the ratio of the medians). The filtered calls are traced through
// the server's general log: their statements, and the plan of each, which
// must read no table whole. The catalogue's first page without a filter
// sorts the whole five-source union by nature and is timed, not traced.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include <functional>
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "staff/admin_media_scanner.hpp"

namespace admin_media_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kUsers = 20'000;
constexpr int kPosts = 1'000'000;
constexpr int kQueued = 100'000;
constexpr int kClips = 20'000;
constexpr int kRecordings = 20'000;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t first_user = 0;
    std::int32_t staff = 0;
    std::string token;
};

void seed(qzn::db::Connection& conn, std::int32_t first) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO posts (user_id, media_type, media_url, created_at) SELECT {0} + seq % {1}, CASE seq % 5 WHEN 0 "
        "THEN 'image' WHEN 1 THEN 'video' ELSE 'none' END, IF(seq % 5 < 2, CONCAT('https://media.test/q/post-media-"
        "img/', seq, '.png'), NULL), NOW() - INTERVAL seq SECOND FROM seq_0_to_{2}",
        first, kUsers, kPosts - 1));
    run(fmt::format(
        "INSERT INTO media_review_queue (media_url, media_type, source_type, source_ref, user_id, scan_status, "
        "created_at) SELECT CONCAT('https://media.test/q/post-media-img/', seq * 5, '.png'), 'image', 'post', seq, "
        "{0} + seq % {1}, IF(seq % 10 = 0, 'flagged', IF(seq % 3 = 0, 'clean', 'pending')), NOW() - INTERVAL seq "
        "MINUTE FROM seq_0_to_{2}",
        first, kUsers, kQueued - 1));
    run(fmt::format(
        "INSERT INTO highlights (player_id, kind, video_url, file_size, created_at) SELECT {0} + seq % {1}, 'ace', "
        "CONCAT('https://media.test/q/clips/', seq, '.mp4'), 1000 + seq, NOW() - INTERVAL seq MINUTE FROM "
        "seq_0_to_{2}",
        first, kUsers, kClips - 1));
    run(fmt::format(
        "INSERT INTO stream_recordings (user_id, pseudo, remote_path, size_bytes, created_at) SELECT {0} + seq % {1}, "
        "'streamer', CONCAT('r', seq, '.mp4'), 5000 + seq, NOW() - INTERVAL seq MINUTE FROM seq_0_to_{2}",
        first, kUsers, kRecordings - 1));
    run("ANALYZE TABLE users, posts, media_review_queue, highlights, stream_recordings, stream_clips");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 8);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_media_review_queue(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM users WHERE username LIKE 'am%'")->i64(0) == 0) {
            conn->exec_text(
                fmt::format("INSERT INTO users (username, email, password) SELECT CONCAT('am', seq), CONCAT('am', seq, "
                            "'@bench.test'), 'x' FROM seq_0_to_{}",
                            kUsers - 1));
        }
        out.first_user = conn->query_one("SELECT MIN(id) FROM users WHERE username LIKE 'am%'")->i32(0);
        out.staff = out.first_user;
        conn->exec("UPDATE users SET staff_role = 'moderation' WHERE id = ?", out.staff);
        if (conn->query_one("SELECT COUNT(*) FROM media_review_queue")->i64(0) == 0) seed(*conn, out.first_user);
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.staff, "staff");
        return out;
    }();
    return w;
}

struct Case {
    const char* label;
    const char* command;
    std::function<json(const World&)> args;
    std::function<std::string(const World&)> raw;  // the same rows, read by one plain statement
    bool traced = true;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"review_list", "admin_media_review_list",
         [](const World& w) {
             return json{{"token", w.token}};
         },
         [](const World&) {
             return std::string(
                 "SELECT m.*, u.username FROM media_review_queue m LEFT JOIN users u ON u.id = m.user_id ORDER BY "
                 "(m.scan_status = 'flagged') DESC, m.created_at DESC LIMIT 200");
         }},
        {"review_list_pending", "admin_media_review_list",
         [](const World& w) {
             return json{{"token", w.token}, {"status", "pending"}};
         },
         [](const World&) {
             return std::string(
                 "SELECT m.*, u.username FROM media_review_queue m LEFT JOIN users u ON u.id = m.user_id WHERE "
                 "m.scan_status = 'pending' ORDER BY m.created_at DESC LIMIT 200");
         }},
        {"totals", "admin_media_totals",
         [](const World& w) {
             return json{{"token", w.token}};
         },
         [](const World&) {
             return std::string("SELECT scan_status, COUNT(*) FROM media_review_queue GROUP BY scan_status");
         }},
        {"inventory", "admin_media_inventory",
         [](const World& w) {
             return json{{"token", w.token}};
         },
         [](const World&) {
             return std::string(
                 "SELECT p.id, p.media_url FROM posts p WHERE p.media_url IS NOT NULL AND p.media_url <> '' AND "
                 "p.created_at > NOW() - INTERVAL 30 DAY ORDER BY p.created_at DESC LIMIT 300");
         }},
        {"media_list_user", "admin_media_list",
         [](const World& w) {
             return json{{"token", w.token}, {"page", 1}, {"perPage", 50}, {"userId", w.first_user + 7}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT p.id, p.media_url FROM posts p WHERE p.user_id = {} AND p.media_type IN ('image','video') "
                 "ORDER BY p.created_at DESC LIMIT 50",
                 w.first_user + 7);
         }},
        {"media_list_all", "admin_media_list",
         [](const World& w) {
             return json{{"token", w.token}, {"page", 1}, {"perPage", 50}};
         },
         [](const World&) {
             return std::string(
                 "SELECT p.id, p.media_url FROM posts p WHERE p.media_type IN ('image','video') ORDER BY "
                 "p.created_at DESC LIMIT 50");
         },
         false},
    };
    return all;
}

void BM_AdminMedia(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    qzn::bench::time_against_raw(state, *w.backend, c.command, c.args(w), c.raw(w));
}
BENCHMARK(BM_AdminMedia)->DenseRange(0, 5)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Not a timing: one call of each filtered command with the general log on;
// counts the statements per call and fails when a plan reads a whole table.
void BM_AdminMediaStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    std::vector<Case> traced;
    for (const auto& c : cases()) {
        if (c.traced) traced.push_back(c);
    }
    const auto sign_in = [&](qzn::SessionState& sessions) { qzn::insert_session(sessions, w.token, w.staff, "staff"); };
    qzn::bench::trace_cases(state, *w.backend, sign_in, traced, w);
}
BENCHMARK(BM_AdminMediaStatementsAndPlans)->Iterations(1);

}  // namespace admin_media_bench

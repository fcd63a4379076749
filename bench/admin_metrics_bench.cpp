// The staff dashboard at size: 100k users (their last logins spread over a
// day), 20k groups, 1M posts, 5M activity events over 60 days and 500k
// banned-word violations over a year. The console polls the health banner
// every 3 s and the metrics every 15 s; the violations list opens on demand.
// Each command runs through the dispatcher and is compared with the raw
// statement of the same figures (p50, p95, p99). One call of each is traced
// through the server's general log: its statements, the statements per second
// of one open console, and the plan of each, which must read no table whole
// (a whole-table COUNT(*) reads the smallest index by nature; its plan type is
// "index", not "ALL"). Needs QZN_DB_URL (an empty or already seeded database
// of its own, on an account that may switch the general log).
#include <benchmark/benchmark.h>

#include <functional>
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "staff/content_policy.hpp"

namespace admin_metrics_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kUsers = 100'000;
constexpr int kGroups = 20'000;
constexpr int kPosts = 1'000'000;
constexpr int kEvents = 5'000'000;
constexpr int kViolations = 500'000;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t staff = 0;
    std::int32_t suspect = 0;  // a user with violations of his own
    std::string token;
};

void seed(qzn::db::Connection& conn, std::int32_t first) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO users (username, email, password, last_login_at) SELECT CONCAT('am', seq), CONCAT('am', seq, "
        "'@bench.test'), 'x', NOW() - INTERVAL (seq * 7919 % 86400) SECOND FROM seq_0_to_{}",
        kUsers - 1));
    run(fmt::format("INSERT INTO `groups` (id, name) SELECT CONCAT('AG', seq), CONCAT('Groupe ', seq) FROM seq_0_to_{}",
                    kGroups - 1));
    run(fmt::format(
        "INSERT INTO posts (user_id, content, created_at) SELECT {0} + seq % {1}, CONCAT('post ', seq), NOW() - "
        "INTERVAL seq * 3 SECOND FROM seq_0_to_{2}",
        first, kUsers, kPosts - 1));
    run("INSERT INTO streams (stream_id, streamer_user_id, status) SELECT CONCAT('st', seq), seq, IF(seq % 10 = 0, "
        "'live', 'ended') FROM seq_1_to_2000");
    // Events over the last 60 days; most users come back now and then.
    for (int chunk = 0; chunk < kEvents; chunk += 1'000'000) {
        run(fmt::format(
            "INSERT INTO activity_stats (user_id, tier, page, feature, created_at) SELECT {0} + (seq * 104729) % {1}, "
            "'normal', ELT(1 + seq % 4, 'feed', 'chat', 'groups', 'profile'), NULL, NOW() - INTERVAL (seq * 7 % "
            "5184000) SECOND FROM seq_{2}_to_{3}",
            first, kUsers, chunk, chunk + 999'999));
    }
    run(fmt::format(
        "INSERT INTO moderation_violations (user_id, source_type, source_ref, matched_word, content_excerpt, "
        "created_at) SELECT {0} + seq % {1}, ELT(1 + seq % 5, 'post_body', 'comment', 'dm', 'party_chat', "
        "'chat_live'), seq, ELT(1 + seq % 3, 'spam', 'arnaque', 'insulte'), 'extrait', NOW() - INTERVAL seq * 61 "
        "SECOND FROM seq_0_to_{2}",
        first, kUsers, kViolations - 1));
    run("ANALYZE TABLE users, posts, `groups`, streams, activity_stats, moderation_violations");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_content_policy_schema(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM users")->i64(0) < kUsers) {
            seed(*conn,
                 1 + static_cast<std::int32_t>(conn->query_one("SELECT COALESCE(MAX(id), 0) FROM users")->i64(0)));
        }
        const auto first = static_cast<std::int32_t>(conn->query_one("SELECT MIN(id) FROM users")->i64(0));
        out.staff = first;
        out.suspect = first + 4242;
        conn->exec("UPDATE users SET staff_role = 'moderation' WHERE id = ?", out.staff);
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.staff, "staff");
        return out;
    }();
    return w;
}

struct Case {
    const char* label;
    const char* command;
    double period_seconds;  // how often an open console calls it (the lists: at most once a minute)
    std::function<json(const World&)> args;
    std::function<std::string(const World&)> raw;  // the same figures or rows, read by one plain statement
    std::int64_t max_rows;                         // the most rows one call may read of a table
};

constexpr const char* kOnline = "(SELECT COUNT(*) FROM users WHERE last_login_at > NOW() - INTERVAL 150 SECOND)";
constexpr const char* kPostsTotal = "(SELECT COUNT(*) FROM posts)";
constexpr const char* kRawViolations =
    "SELECT v.id, v.user_id, u.username, v.source_type, v.source_ref, v.matched_word, v.matched_lang, "
    "v.content_excerpt, v.action_taken, DATE_FORMAT(v.created_at, '%Y-%m-%dT%H:%i:%sZ') FROM moderation_violations v "
    "LEFT JOIN users u ON u.id = v.user_id WHERE ";

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"metrics_snapshot", "admin_metrics_snapshot", 15.0,
         [](const World& w) {
             return json{{"token", w.token}};
         },
         [](const World&) {
             return fmt::format(
                 "SELECT {}, (SELECT COUNT(*) FROM users), {}, (SELECT COUNT(*) FROM `groups`), (SELECT COUNT(*) FROM "
                 "streams WHERE status = 'live'), (SELECT COUNT(DISTINCT user_id) FROM activity_stats WHERE "
                 "created_at > NOW() - INTERVAL 24 HOUR), (SELECT COUNT(DISTINCT user_id) FROM activity_stats WHERE "
                 "created_at > NOW() - INTERVAL 7 DAY), (SELECT COUNT(DISTINCT user_id) FROM activity_stats WHERE "
                 "created_at > NOW() - INTERVAL 30 DAY)",
                 kOnline, kPostsTotal);
         },
         1000},
        {"system_health", "admin_system_health", 3.0,
         [](const World& w) {
             return json{{"token", w.token}};
         },
         [](const World&) { return fmt::format("SELECT 1, {}, {}", kOnline, kPostsTotal); }, 1000},
        {"violations_recent", "admin_violations_list", 60.0,
         [](const World& w) {
             return json{{"token", w.token}};
         },
         [](const World&) {
             return std::string(kRawViolations) +
                    "v.created_at > NOW() - INTERVAL 90 DAY ORDER BY v.created_at DESC LIMIT 200";
         },
         // Read on demand, not polled.
         0},
        {"violations_of_user", "admin_violations_list", 60.0,
         [](const World& w) {
             return json{{"token", w.token}, {"userId", w.suspect}, {"sinceDays", 3650}};
         },
         [](const World& w) {
             return std::string(kRawViolations) +
                    fmt::format(
                        "v.created_at > NOW() - INTERVAL 3650 DAY AND v.user_id = {} ORDER BY v.created_at "
                        "DESC LIMIT 200",
                        w.suspect);
         },
         // Read on demand, not polled.
         0},
        {"violations_of_word", "admin_violations_list", 60.0,
         [](const World& w) {
             return json{{"token", w.token}, {"word", "Arnaque"}, {"limit", 2000}};
         },
         [](const World&) {
             return std::string(kRawViolations) +
                    "v.created_at > NOW() - INTERVAL 90 DAY AND v.matched_word = 'arnaque' ORDER BY v.created_at DESC "
                    "LIMIT 2000";
         },
         // Read on demand, not polled.
         0},
    };
    return all;
}

void BM_AdminDashboard(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    qzn::bench::time_against_raw(state, *w.backend, c.command, c.args(w), c.raw(w));
}
BENCHMARK(BM_AdminDashboard)->DenseRange(0, 4)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Not a timing: one call of each with the general log on; counts the
// statements per call and per minute of one open console (health every 3 s,
// metrics every 15 s, a list opened once a minute), and fails when a plan reads a whole table.
void BM_AdminMetricsStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) { qzn::insert_session(sessions, w.token, w.staff, "staff"); };
    qzn::bench::trace_polled_cases(state, *w.backend, sign_in, cases(), w);
    state.counters["console_statements_per_min"] = state.counters["client_statements_per_s"] * 60.0;
}
BENCHMARK(BM_AdminMetricsStatementsAndPlans)->Iterations(1);

}  // namespace admin_metrics_bench

// Profiles and discovery at size: 100k users in 1k cities, 1M posts, 10k
// groups. Each command runs through the dispatcher and is compared with the
// raw statement it needs on a pooled connection; the plans are checked for
// full scans. geocode_cities asks 200 names of a loopback geocoder that
// answers after 50 ms. Needs QZN_DB_URL (an empty or already seeded database).
// Logins are spread over 30 days, so few players count as present.
#include <benchmark/benchmark.h>

#include <chrono>
#include <future>
#include <iostream>

#include "app/startup.hpp"
#include "bench_support.hpp"
#include "core/session.hpp"
#include "schema/bringup.hpp"
#include "support/http_server.hpp"

namespace discovery_bench {

using qzn::json;
using qzn::bench::bench_url;
using qzn::bench::dispatch;

constexpr int kUsers = 100'000;
constexpr int kCities = 1'000;
constexpr int kPosts = 1'000'000;
constexpr int kGroups = 10'000;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::string token;
    std::int32_t user_id = 0;
};

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        if (conn->query_one("SELECT COUNT(*) FROM users")->i64(0) < kUsers) {
            std::cerr << "[bench] seeding (once)…\n";
            conn->exec_text("ALTER TABLE posts ADD COLUMN IF NOT EXISTS original_post_id INT NULL");
            conn->exec_text(fmt::format(
                "INSERT INTO users (username, email, password, last_city, last_country, last_country_code, "
                "last_login_at) SELECT CONCAT('u', seq), CONCAT('u', seq, '@bench.test'), 'x', CONCAT('Ville', seq % "
                "{}), 'France', 'FR', NOW() - INTERVAL (seq * 7919 % 2592000) SECOND FROM seq_1_to_{}",
                kCities, kUsers));
            conn->exec_text(
                "INSERT INTO user_profiles (user_id, bio, last_status) SELECT id, 'bio', 'online' FROM users");
            conn->exec_text(
                fmt::format("INSERT INTO posts (user_id, content, city, country) SELECT 1 + seq % {}, 'post', "
                            "CONCAT('Ville', seq % "
                            "{}), 'France' FROM seq_1_to_{}",
                            kUsers, kCities, kPosts));
            conn->exec_text(fmt::format(
                "INSERT INTO `groups` (id, name, created_by, privacy) SELECT CONCAT('G', seq), CONCAT('Groupe ', seq), "
                "1 + seq % {}, 'public' FROM seq_1_to_{}",
                kUsers, kGroups));
            conn->exec_text(
                fmt::format("INSERT IGNORE INTO group_members (group_id, user_id) SELECT CONCAT('G', seq % {}), seq "
                            "FROM seq_1_to_{}",
                            kGroups, kUsers));
            conn->exec_text(
                "CREATE TABLE IF NOT EXISTS friendships (user_a INT, user_b INT, status VARCHAR(16), KEY (user_a), KEY "
                "(user_b))");
            conn->exec_text(
                "CREATE TABLE IF NOT EXISTS user_follows (follower_id INT, followee_id INT, KEY (followee_id))");
        }
        // The late group columns, as the groups module declares them.
        conn->exec_text(
            "ALTER TABLE `groups` ADD COLUMN IF NOT EXISTS kind ENUM('game','community') NOT NULL DEFAULT "
            "'community', ADD COLUMN IF NOT EXISTS banner_url VARCHAR(500) NULL, ADD COLUMN IF NOT EXISTS theme_accent "
            "VARCHAR(16) NULL");
        conn->exec_text(
            "ALTER TABLE group_members ADD COLUMN IF NOT EXISTS group_trust_banned TINYINT(1) NOT NULL DEFAULT 0");
        out.user_id = static_cast<std::int32_t>(conn->query_one("SELECT MIN(id) FROM users")->i64(0));
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.user_id, "u1");
        // Warm-up: the late columns and indexes are made on first use.
        dispatch(*out.backend, "city_players", {{"city", "Ville1"}});
        dispatch(*out.backend, "city_groups", {{"city", "Ville1"}, {"country", "France"}});
        dispatch(*out.backend, "find_users_by_names", {{"names", json::array({"u1"})}});
        return out;
    }();
    return w;
}

struct Case {
    const char* command;
    json args;
    const char* raw;  // the statement the command needs, run directly
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"city_players",
         {{"city", "Ville7"}, {"limit", 50}},
         "SELECT u.id, u.username FROM users u LEFT JOIN user_profiles up ON up.id = (SELECT np.id FROM "
         "user_profiles np WHERE np.user_id = u.id ORDER BY np.updated_at DESC, np.id DESC LIMIT 1) WHERE "
         "u.last_city_key = 'Ville7' ORDER BY u.last_login_at DESC LIMIT 50"},
        {"country_players",
         {{"countryCode", "fr"}, {"limit", 500}},
         "SELECT u.id, u.username FROM users u LEFT JOIN user_profiles up ON up.id = (SELECT np.id FROM "
         "user_profiles np WHERE np.user_id = u.id ORDER BY np.updated_at DESC, np.id DESC LIMIT 1) WHERE "
         "u.last_country_code_key = 'FR' ORDER BY u.last_login_at DESC LIMIT 500"},
        {"city_groups",
         {{"city", "Ville7"}, {"country", "France"}, {"limit", 30}},
         "SELECT g.id, (SELECT COUNT(*) FROM group_members gm WHERE gm.group_id = g.id) AS n FROM `groups` g JOIN "
         "users u ON g.created_by = u.id WHERE g.privacy = 'public' AND u.last_city_key = 'Ville7' ORDER BY n DESC "
         "LIMIT 30"},
        {"profile_get",
         {{"targetUserId", 4242}},
         "SELECT u.id, u.username, up.bio FROM users u LEFT JOIN user_profiles up ON up.id = (SELECT np.id FROM "
         "user_profiles np WHERE np.user_id = u.id ORDER BY np.updated_at DESC, np.id DESC LIMIT 1) WHERE u.id = "
         "4242"},
        {"profile_stats",
         {{"targetUserId", 4242}},
         "SELECT (SELECT COUNT(*) FROM posts WHERE user_id = 4242 AND TRIM(content) != ''), (SELECT COUNT(*) FROM "
         "group_members WHERE user_id = 4242), (SELECT COUNT(*) FROM friendships WHERE status = 'accepted' AND "
         "(user_a = 4242 OR user_b = 4242)), (SELECT COUNT(*) FROM user_follows WHERE followee_id = 4242), (SELECT "
         "trust_score FROM users WHERE id = 4242)"},
    };
    return all;
}

void BM_Command(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.command);
    json args = c.args;
    args["token"] = w.token;
    for (auto _ : state) benchmark::DoNotOptimize(dispatch(*w.backend, c.command, args));
}
BENCHMARK(BM_Command)->DenseRange(0, 4)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_RawStatement(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.command);
    auto pool = w.backend->runtime.pool.get();
    for (auto _ : state) benchmark::DoNotOptimize(pool->acquire()->query_text(c.raw));
}
BENCHMARK(BM_RawStatement)->DenseRange(0, 4)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Not a timing: prints every plan row of the raw statements that reads a
// whole table, and fails when one does.
void BM_PlansUseIndexes(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    auto conn = w.backend->runtime.pool.get()->acquire();
    int scans = 0;
    for (auto _ : state) {
        for (const auto& c : cases()) {
            for (const auto& row : conn->query_text(std::string("EXPLAIN ") + c.raw)) {
                if (row.str("type") == "ALL") {
                    ++scans;
                    std::cerr << "[plan] full scan in " << c.command << " on " << row.str("table") << "\n";
                }
            }
        }
    }
    state.counters["full_scans"] = scans;
    if (scans) state.SkipWithError("a statement reads a whole table");
}
BENCHMARK(BM_PlansUseIndexes)->Iterations(1);

void BM_GlobeStats(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    for (auto _ : state) benchmark::DoNotOptimize(dispatch(*w.backend, "globe_stats", json::object()));
}
BENCHMARK(BM_GlobeStats)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// 200 names against a geocoder answering after 50 ms: about one round trip.
void BM_Geocode200(benchmark::State& state) {
    qzn::test::RouteHttpServer server([](const std::string&) {
        return qzn::test::HttpAnswer{200, R"({"results":[{"latitude":1,"longitude":2}]})",
                                     std::chrono::milliseconds(50)};
    });
    qzn::Settings settings = qzn::Settings::from_environment();
    settings.geocoding_url = server.url();
    qzn::Backend backend([] { return bench_url(); }, 2, settings);
    json names = json::array();
    for (int i = 0; i < 200; ++i) names.push_back("Ville" + std::to_string(i));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            dispatch(backend, "geocode_cities", {{"names", names}, {"countryCodes", json::array()}}));
    }
}
BENCHMARK(BM_Geocode200)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace discovery_bench

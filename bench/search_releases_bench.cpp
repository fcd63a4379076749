// Two releases on one database: a client made to use the previous layout of
// the posts' search index (QZN_SEARCH_POSTS_LAYOUT=1's setting) makes the
// index of 20,000 posts, then a current client starts beside it; both write
// a post every tick and search ten words of older posts and the posts of
// the last ticks (every post at the end), every 2 s, for 100 s at most. The previous client stops at
// 30 s (its window 10 s): the current one walks its posts again, gives the
// previous layout up and takes its rows out. Printed: what each client
// finds at each tick, and when the current one gave the layout up and was
// done with its rows. Fails when a search misses a post, or the layout is
// not given up and its rows taken out within the run. Needs QZN_DB_URL (a
// scratch database of its own: its search index is dropped and made again).
#include <benchmark/benchmark.h>

#include <iostream>

#include "bench_support.hpp"
#include "core/client_releases.hpp"
#include "core/db_steps.hpp"
#include "search/post_writes.hpp"
#include "search/walks.hpp"

namespace search_releases_bench {

using qzn::bench::bench_url;

constexpr std::int64_t kPosts = 20'000;
constexpr auto kTick = std::chrono::seconds(2);
constexpr auto kRun = std::chrono::seconds(100);
constexpr auto kPreviousStops = std::chrono::seconds(30);

const char* const kWords[] = {"albatros", "baleine", "cachalot", "dauphin", "espadon",
                              "flétan",   "goéland", "hareng",   "iguane",  "jaguar"};

std::unique_ptr<qzn::Backend> client(int layout) {
    auto settings = qzn::Settings::from_environment();
    settings.search_posts_layout = layout;
    settings.release_heartbeat = std::chrono::seconds(2);
    settings.release_window = std::chrono::seconds(10);
    auto backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4, std::move(settings));
    qzn::bench::prepare_database(backend->runtime);
    qzn::start_client_heartbeat(backend->runtime);
    return backend;
}

std::int64_t write(qzn::Backend& backend, std::int32_t author, const std::string& body) {
    qzn::Ctx ctx(backend.runtime, "bench");
    return qzn::db_transaction_step("post", [&] {
        auto tx = ctx.db().begin();
        const auto id = static_cast<std::int64_t>(
            tx->exec("INSERT INTO posts (user_id, username, content, visibility) VALUES (?, 'x', ?, 'public')", author,
                     body)
                .last_insert_id);
        qzn::index_post_for_search(ctx, *tx, id);
        tx.commit();
        return id;
    });
}

// Whether the client's search of `word` finds `id`.
bool finds(qzn::Backend& backend, const std::string& word, std::int64_t id) {
    const auto found = qzn::bench::dispatch(backend, "search_global", {{"query", word}, {"limit", 20}});
    for (const auto& p : found["posts"]) {
        const auto text = p["id"].is_string() ? p["id"].get<std::string>() : p["id"].dump();
        if (text == std::to_string(id)) return true;
    }
    return false;
}

// Runs the client's fill passes until stopped.
std::jthread filling(qzn::Backend& backend) {
    return std::jthread([&backend](std::stop_token stop) {
        while (!stop.stop_requested()) {
            qzn::Ctx ctx(backend.runtime, "bench fill");
            qzn::best_effort(qzn::Logger{"bench"}, "fill", [&] { qzn::fill_search_index(ctx); });
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
}

void BM_TwoReleasesFindEveryPost(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    std::string failure;
    for (auto _ : state) {
        {
            qzn::db::Connection conn(qzn::db::parse_db_url(bench_url()),
                                     std::chrono::steady_clock::now() + std::chrono::seconds(10));
            if (!qzn::bench::has_base_tables(conn)) qzn::bench::run_schema_file(conn);
            for (const auto& row : conn.query("SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE "
                                              "TRIGGER_SCHEMA = DATABASE() AND TRIGGER_NAME LIKE 'search\\_%'"))
                conn.exec_text("DROP TRIGGER `" + row.str(0) + "`");
            conn.exec_text(
                "DROP TABLE IF EXISTS search_grams, search_post_grams, search_places, search_posts, "
                "search_index_fill, search_index_pending, search_post_layout, client_releases, layout_contractions");
            conn.exec_text("DELETE FROM posts WHERE username = 'rel'");
        }
        auto previous = client(1);
        auto conn = previous->runtime.pool.get()->acquire();
        const auto count = [&](const std::string& sql) { return conn->query_one(sql)->i64(0); };
        conn->exec_text(
            "INSERT IGNORE INTO users (username, email, password) VALUES ('rel_author', 'rel@bench.test', 'x')");
        const auto author = static_cast<std::int32_t>(count("SELECT id FROM users WHERE username = 'rel_author'"));
        conn->exec(fmt::format("INSERT INTO posts (user_id, username, content, visibility, created_at) SELECT ?, "
                               "'rel', CONCAT('ancien message ', seq), 'public', NOW() - INTERVAL seq MINUTE FROM "
                               "seq_1_to_{}",
                               kPosts),
                   author);
        std::vector<std::pair<std::string, std::int64_t>> expected;
        for (const auto* word : kWords)
            expected.emplace_back(word, write(*previous, author, std::string("rel ") + word));
        {
            qzn::Ctx ctx(previous->runtime, "bench");
            const auto start = qzn::bench::Clock::now();
            while (count("SELECT COALESCE(MAX(done), 0) FROM search_index_fill WHERE domain = 1") == 0)
                qzn::fill_search_index(ctx);
            std::cerr << fmt::format("[releases] the previous layout's fill of {} posts: {:.1f} s\n", kPosts + 10,
                                     qzn::bench::micros_since(start) / 1e6);
        }
        auto current = client(2);
        auto previous_fill = filling(*previous);
        auto current_fill = filling(*current);
        const auto start = qzn::bench::Clock::now();
        std::optional<double> contracted, removed;
        std::int64_t misses = 0;
        for (int tick = 0; qzn::bench::Clock::now() - start < kRun; ++tick) {
            const auto at = qzn::bench::micros_since(start) / 1e6;
            if (previous && qzn::bench::Clock::now() - start >= kPreviousStops) {
                previous_fill = {};
                previous.reset();
                std::cerr << fmt::format("[releases] {:5.1f} s the previous client stops\n", at);
            }
            const auto word = fmt::format("rel{:04d}x", tick);
            expected.emplace_back(word + "c", write(*current, author, "rel " + word + "c"));
            if (previous) expected.emplace_back(word + "p", write(*previous, author, "rel " + word + "p"));
            // The ten older posts and the last ticks' (every post at the end).
            std::int64_t by_current = 0, by_previous = 0, all = 0;
            const bool last = qzn::bench::Clock::now() - start + kTick >= kRun;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                if (i >= std::size(kWords) && i + 10 < expected.size() && !last) continue;
                const auto& [w, id] = expected[i];
                ++all;
                by_current += finds(*current, w, id);
                if (previous) by_previous += finds(*previous, w, id);
            }
            misses += (all - by_current) + (previous ? all - by_previous : 0);
            if (!contracted && count("SELECT contracted FROM search_post_layout") == 1) contracted = at;
            if (contracted && !removed && count("SELECT COUNT(*) FROM search_grams WHERE domain = 1") == 0)
                removed = at;
            std::cerr << fmt::format(
                "[releases] {:5.1f} s current {}/{}, previous {}{}\n", at, by_current, all,
                previous ? fmt::format("{}/{}", by_previous, all) : std::string("stopped"),
                contracted ? (removed ? ", previous layout's rows gone" : ", layout given up") : "");
            std::this_thread::sleep_until(start + (tick + 1) * kTick);
        }
        current_fill = {};
        if (contracted) std::cerr << fmt::format("[releases] the previous layout given up at {:.1f} s\n", *contracted);
        if (removed) std::cerr << fmt::format("[releases] its rows gone at {:.1f} s\n", *removed);
        if (misses > 0)
            failure = fmt::format("{} searches missed their post", misses);
        else if (!removed)
            failure = "the previous layout was not given up and taken out within the run";
    }
    qzn::bench::end_run(state, "BM_TwoReleasesFindEveryPost", failure);
}
BENCHMARK(BM_TwoReleasesFindEveryPost)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace search_releases_bench

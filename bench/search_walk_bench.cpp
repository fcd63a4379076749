// The global search while the index walks a platform's existing rows, and
// the short texts that no post holds once it has. BM_SearchDuringTheWalk,
// on a database of its own (QZN_DB_URL): QZN_SEARCH_WALK_POSTS posts of
// ordinary prose (1,000,000 by default) and QZN_SEARCH_WALK_ACCOUNTS
// accounts of ordinary names (1,500,000), written by plain SQL before the
// client indexes anything (the first run seeds them once; later runs keep
// them). Each run empties the index and starts its walk as a first start
// does, then calls `search_global` as the pages do while the walk runs for
// QZN_SEARCH_WALK_SECONDS (480 by default; 0: until it ends): the palette's
// one letter, the Discover hub's empty search and each keystroke of a word.
// Every call is timed beside the walk; between two passes of the walk one
// call of each kind has its rows counted (the server's handler reads for the
// bench's account, every table together) and its posts and users checked against the plain scan
// (equal, or, where the answer says a list was cut, the scan's first rows).
// Once the walk has ended, the texts of one to five characters that no post
// holds are timed and checked to answer none. Fails past a 90th percentile
// of 0.5 s, past 200,000 rows a call, on a list that is not exact, or past
// 0.1 s for a short text that no post holds.
#include <iostream>
#include <mutex>
#include <random>
#include <thread>

#include <fmt/ranges.h>

#include "bench_support.hpp"
#include "search/queue.hpp"
#include "search/tables.hpp"
#include "search/walks.hpp"
#include "core/utf8.hpp"

// What the search's own bench seeds and scans with (bench/search_bench.cpp).
namespace search_bench {
void seed_prose(qzn::db::Connection& conn, std::int64_t posts);
void seed_names(qzn::db::Connection& conn, std::int64_t accounts);
std::vector<std::string> scanned_users(qzn::db::Connection& conn, const std::string& term, std::int64_t limit);
std::vector<std::string> scanned_posts(qzn::db::Connection& conn, const std::string& pattern, std::int64_t limit);
std::vector<std::string> texts(const qzn::json& hits, std::initializer_list<const char*> keys);
}  // namespace search_bench

namespace search_walk_bench {

using qzn::json;
using qzn::bench::bench_url;

std::int64_t setting(const char* name, std::int64_t fallback) {
    const char* text = std::getenv(name);
    return text ? std::max<std::int64_t>(0, std::atoll(text)) : fallback;
}

constexpr std::int64_t kLimit = 8;
constexpr double kMostP90Ms = 500;
constexpr std::int64_t kMostCallRows = 200'000;
constexpr double kMostNoneMs = 100;

// What the pages send while someone types: the palette's one letter, the
// Discover hub's empty search, and a word typed a letter at a time.
const std::vector<std::string>& walk_queries() {
    static const std::vector<std::string> all = {"p", "", "s", "su", "sur", "surv", "survi", "survie"};
    return all;
}

// Texts of one to five characters that no post of the prose holds (nor any
// account's name): a letter of another script, two letters, and letters
// around a space, which the posts' pieces of three characters cannot narrow.
const std::vector<std::string>& absent_queries() {
    static const std::vector<std::string> all = {"ж", "xq", "x q", "qzxw", "x qz", "zq xw"};
    return all;
}

// The rows the server has read for the bench's account so far, every table
// together (its handler reads, as the server's statistics of each account
// count them: two benches on one server count apart).
std::int64_t rows_read(qzn::db::Connection& conn) {
    const auto row = conn.query_one(
        "SELECT CAST(ROWS_READ AS SIGNED) FROM information_schema.USER_STATISTICS WHERE USER = "
        "SUBSTRING_INDEX(CURRENT_USER(), '@', 1)");
    return row ? row->i64(0) : 0;
}

// Whether the answer says that `list` was cut short.
bool said_cut(const json& found, const char* list) {
    if (!found.contains("incomplete")) return false;
    for (const auto& name : found["incomplete"]) {
        if (name == list) return true;
    }
    return false;
}

// Empty when the list equals the scan's, or is its first rows when said cut.
std::string exactness(const char* list, const std::vector<std::string>& got, const std::vector<std::string>& expected,
                      bool cut) {
    if (got == expected) return {};
    if (cut && got.size() <= expected.size() && std::equal(got.begin(), got.end(), expected.begin())) return {};
    return fmt::format(" {}{}: got [{}], expected [{}];", list, cut ? " (cut)" : "", fmt::join(got, ", "),
                       fmt::join(expected, ", "));
}

std::string differences(qzn::db::Connection& conn, const std::string& query, const json& found) {
    const auto pattern = query.empty() ? std::string() : "%" + query + "%";
    return exactness("posts", search_bench::texts(found["posts"], {"id"}),
                     search_bench::scanned_posts(conn, pattern, kLimit), said_cut(found, "posts")) +
           exactness("users", search_bench::texts(found["users"], {"username", "friend_count", "follower_count"}),
                     search_bench::scanned_users(conn, query, kLimit), said_cut(found, "users"));
}

json args_of(const std::string& query) {
    return json{{"query", query}, {"limit", kLimit}};
}

// Where the walk stands: the accounts passed (by name), the posts' rows
// passed (by id).
std::string walk_progress(qzn::db::Connection& conn) {
    const auto row = conn.query_one(
        "SELECT (SELECT done FROM search_index_fill WHERE domain = 2), (SELECT name_after FROM search_name_walk WHERE "
        "id = 1), (SELECT done FROM search_post_layout WHERE id = 1), (SELECT CONV(HEX(next_after), 16, 10) FROM "
        "search_post_layout WHERE id = 1)");
    const auto part = [&](std::size_t done, std::size_t after, std::string_view past) {
        if (row->i64(done) != 0) return std::string("done");
        return row->is_null(after) ? std::string("at the start") : fmt::format("past {} {}", past, row->str(after));
    };
    return fmt::format("names {}, posts {}", part(0, 1, "name"), part(2, 3, "id"));
}

// Whether every walk has ended, the counts of the posts' short pieces
// included.
bool walk_ended(qzn::db::Connection& conn) {
    return conn.query_one(
                   "SELECT (SELECT COUNT(*) FROM search_index_fill WHERE done = 0 AND domain <> 1) + (SELECT COUNT(*) "
                   "FROM search_post_layout WHERE done = 0) + (SELECT COUNT(*) FROM search_short_fill WHERE done = 0)")
               ->i64(0) == 0;
}

void BM_SearchDuringTheWalk(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    qzn::Backend backend([] { return bench_url(); }, 8);
    qzn::bench::prepare_database(backend.runtime);
    qzn::Ctx ctx(backend.runtime, "bench");
    auto conn = backend.runtime.pool.get()->acquire();
    qzn::ensure_search_index(ctx);
    qzn::ensure_search_index_triggers(ctx);
    const auto posts = setting("QZN_SEARCH_WALK_POSTS", 1'000'000);
    const auto accounts = setting("QZN_SEARCH_WALK_ACCOUNTS", 1'500'000);
    const auto seconds = setting("QZN_SEARCH_WALK_SECONDS", 480);
    if (conn->query_one("SELECT COUNT(*) FROM posts")->i64(0) < posts) search_bench::seed_prose(*conn, posts);
    const auto named = conn->query_one("SELECT COUNT(*) FROM users WHERE email LIKE 'n%@bench.test'")->i64(0);
    if (named < accounts) search_bench::seed_names(*conn, accounts - named);
    const auto pool = conn->query_one("SELECT @@innodb_buffer_pool_size >> 20")->i64(0);
    conn->exec_text("SET GLOBAL userstat = 1");
    std::string failure;
    for (auto _ : state) {
        // The database as a platform's first start finds it: every row
        // written before the index (QZN_SEARCH_WALK_KEEP=1 keeps the index
        // as an earlier run left it, for the short texts once it has ended).
        if (setting("QZN_SEARCH_WALK_KEEP", 0) == 0) {
            qzn::db::LongStatements long_statements;
            for (const auto* table : {"search_post_grams", "search_posts", "search_places", "search_grams"})
                conn->exec_text(std::string("TRUNCATE TABLE ") + table);
            conn->exec_text("DELETE FROM search_index_pending");
            qzn::restart_search_index_fill(ctx);
        }
        std::mutex pass;
        std::atomic<bool> stop{false};
        // A pass at a time, the lock let go between two passes long enough
        // for a measured call to take it (a mutex is not fair).
        std::thread walker([&] {
            while (!stop.load()) {
                {
                    std::lock_guard lock(pass);
                    qzn::fill_search_index(ctx);
                    qzn::fill_search_short_pieces(ctx);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        std::map<std::string, std::vector<double>> times;
        std::vector<double> all_times;
        std::int64_t most_rows = 0, cut_calls = 0, calls = 0;
        const auto start = qzn::bench::Clock::now();
        const auto until = start + std::chrono::seconds(seconds == 0 ? 86'400 : seconds);
        for (int round = 0; qzn::bench::Clock::now() < until; ++round) {
            if (seconds == 0 && walk_ended(*conn)) break;
            for (const auto& query : walk_queries()) {
                const auto call_start = qzn::bench::Clock::now();
                const auto found = qzn::bench::dispatch(backend, "search_global", args_of(query));
                const auto ms = qzn::bench::micros_since(call_start) / 1000;
                times[query].push_back(ms);
                all_times.push_back(ms);
                ++calls;
                if (found.contains("incomplete") && !found["incomplete"].empty()) ++cut_calls;
            }
            if (round % 5 != 0) continue;
            // Between two passes of the walk: one call of each kind alone,
            // its rows counted and its lists checked.
            std::lock_guard lock(pass);
            const auto at = walk_progress(*conn);
            for (const auto& query : walk_queries()) {
                const auto idle = rows_read(*conn);
                const auto overhead = rows_read(*conn) - idle;
                const auto before = rows_read(*conn);
                const auto found = qzn::bench::dispatch(backend, "search_global", args_of(query));
                const auto rows = rows_read(*conn) - before - overhead;
                most_rows = std::max(most_rows, rows);
                const auto diff = differences(*conn, query, found);
                std::cerr << fmt::format("[walk] {:.0f} s, {}: \"{}\" read {} rows{}{}\n",
                                         qzn::bench::micros_since(start) / 1e6, at, query, rows,
                                         found.contains("incomplete") && !found["incomplete"].empty()
                                             ? fmt::format(", cut: {}", found["incomplete"].dump())
                                             : "",
                                         diff.empty() ? "" : ", differs:" + diff);
                if (rows > kMostCallRows) failure += fmt::format(" \"{}\" read {} rows during the walk;", query, rows);
                if (!diff.empty()) failure += fmt::format(" \"{}\" differs from the plain scan;", query);
            }
        }
        stop = true;
        walker.join();
        const auto p90 = qzn::bench::percentile(all_times, 0.9);
        std::cerr << fmt::format(
            "[walk] pool {} MiB, {} posts, {} accounts: {} calls in {:.0f} s ({} said cut), p50 {:.0f} ms, p90 {:.0f} "
            "ms, longest {:.0f} ms, most rows a call {}; {}\n",
            pool, posts, accounts, calls, qzn::bench::micros_since(start) / 1e6, cut_calls,
            qzn::bench::percentile(all_times, 0.5), p90, qzn::bench::percentile(all_times, 1.0), most_rows,
            walk_progress(*conn));
        for (const auto& [query, list] : times)
            std::cerr << fmt::format("[walk]   \"{}\": p50 {:.0f} ms, p90 {:.0f} ms over {} calls\n", query,
                                     qzn::bench::percentile(list, 0.5), qzn::bench::percentile(list, 0.9), list.size());
        state.counters["walk_p90_ms"] = p90;
        state.counters["walk_most_rows"] = static_cast<double>(most_rows);
        if (p90 > kMostP90Ms) failure += fmt::format(" the 90th percentile during the walk is {:.0f} ms;", p90);

        // Once the walk has ended: the short texts that no post holds.
        if (!walk_ended(*conn)) {
            std::cerr << "[walk] the walk has not ended: the short texts are not measured\n";
            continue;
        }
        for (const auto& query : absent_queries()) {
            json found = qzn::bench::dispatch(backend, "search_global", args_of(query));
            std::vector<double> list;
            for (int i = 0; i < 5; ++i) {
                const auto call_start = qzn::bench::Clock::now();
                found = qzn::bench::dispatch(backend, "search_global", args_of(query));
                list.push_back(qzn::bench::micros_since(call_start) / 1000);
            }
            const auto before = rows_read(*conn);
            qzn::bench::dispatch(backend, "search_global", args_of(query));
            const auto rows = rows_read(*conn) - before;
            const auto median = qzn::bench::percentile(list, 0.5);
            const bool none = found["posts"].empty() && !said_cut(found, "posts");
            std::cerr << fmt::format("[none] \"{}\": {:.1f} ms, {} rows, {}\n", query, median, rows,
                                     none ? "none" : "not answered none: " + found["posts"].dump());
            state.counters[fmt::format("none_{}_ms", qzn::utf8_characters(query).size())] = median;
            if (median > kMostNoneMs) failure += fmt::format(" \"{}\" took {:.1f} ms;", query, median);
            if (!none) failure += fmt::format(" \"{}\" was not answered none;", query);
        }
    }
    qzn::bench::end_run(state, "BM_SearchDuringTheWalk", failure);
}
BENCHMARK(BM_SearchDuringTheWalk)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace search_walk_bench

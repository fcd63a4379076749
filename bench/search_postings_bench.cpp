// The search index's walks and writes at a platform's size, on a data set
// built once and kept (QZN_DB_URL, a database of its own): 1,000,000 posts
// of prose (about 170 characters) by 100,000 authors and 200,000 accounts of
// two-word names (the authors among them), all written by plain SQL before
// the index's first walk, as on a database from before it.
// QZN_POSTINGS_POSTS and QZN_POSTINGS_ACCOUNTS set other sizes;
// QZN_POSTINGS_WALK_SECONDS bounds each walk measured (0, the default,
// walks to the end) and QZN_POSTINGS_FOLD_SECONDS the names' fold (two
// hours by default; QZN_POSTINGS_FOLD_BATCH its rows a transaction,
// QZN_POSTINGS_FOLD_ONLY=1 goes on from the tail an ended walk left). The server's buffer pool is the operator's: each
// line prints it (set it with SET GLOBAL innodb_buffer_pool_size between runs).
//
// BM_PostingsNamesWalk: the names' walk from its start into the rows of
// `search_grams`, as before the table layout is given up (names a second),
// and the names' pieces beside the accounts' table (both over the accounts
// walked, when the walk is bounded).
// BM_PostingsPostsWalk: the posts' walk from its start (posts a second,
// printed each minute as the index grows past the pool) and the posts'
// index beside the posts' table.
// BM_PostingsNamesFold: the names' walk from its start, then, the table
// layout given up, the fold of the names' lists into their blocks to its
// end (how long), the blocks and the tail left beside the accounts' table,
// and the median read of a names' search (its first 20 candidates) on the
// tail and on the blocks.
// BM_PostingsNamesWalkBesideTheFold: the same walk once the table layout
// was given up, the fold's loop beside it, and the index (the tail and the
// blocks) beside the accounts' table after it.
// BM_PostingsPostsFold: the fold of the tail the posts' walk left into
// blocks (rows and posts a second) and the index beside the posts' table
// after it (walking first when the tail is empty).
// BM_PostingsWrites: on the index as the walk (and the fold) left it, a post of 500
// characters beside a one-word post (median of 30 writes each, the write
// and its index in one transaction), and 20,000 posts written by plain SQL
// until the loop has indexed every one of them.
// BM_PostingsPlainPostsBesideTheLoops: the same 20,000 posts beside the
// client's background loops, as a user meets them (wall time until each
// is in the index).
//
// BM_FirstStartAsUsersMeetIt: a platform's first start from the base
// tables (every table of the database dropped, the data set written again
// by plain SQL), timed from the client's ready line (see there).
//
// Each fails past its target (names and posts walked >= 1,000 a second; the
// names' pieces <= 10 times the accounts, the posts' index <= 5 times the
// posts; 20,000 plain posts indexed within 30 s; a 500-character post
// <= 2 ms beyond a one-word post).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <limits>
#include <optional>
#include <random>
#include <thread>

#include <fmt/ranges.h>

#include "app/tasks.hpp"
#include "bench_support.hpp"
#include "core/client_releases.hpp"
#include "core/db_steps.hpp"
#include "core/leases.hpp"
#include "search/layouts.hpp"
#include "search/name_fold.hpp"
#include "search/post_blocks.hpp"
#include "search/post_writes.hpp"
#include "search/reader.hpp"
#include "search/queue.hpp"
#include "search/tables.hpp"
#include "search/walks.hpp"
#include "prose.hpp"

namespace search_postings_bench {

using qzn::bench::bench_url;
using qzn::bench::Clock;
using qzn::bench::micros_since;

std::int64_t env_size(const char* name, std::int64_t fallback, std::int64_t least) {
    const char* text = std::getenv(name);
    return text ? std::max<std::int64_t>(least, std::atoll(text)) : fallback;
}

std::int64_t posts_wanted() {
    return env_size("QZN_POSTINGS_POSTS", 1'000'000, 10'000);
}
std::int64_t accounts_wanted() {
    return env_size("QZN_POSTINGS_ACCOUNTS", 200'000, 10'000);
}
std::chrono::seconds walk_bound() {
    return std::chrono::seconds(env_size("QZN_POSTINGS_WALK_SECONDS", 0, 0));
}
// How long the names' fold runs at most (two hours by default).
std::chrono::seconds fold_bound() {
    return std::chrono::seconds(env_size("QZN_POSTINGS_FOLD_SECONDS", 7'200, 1));
}
constexpr std::int64_t kAuthors = 100'000;
constexpr std::int64_t kPlainPosts = 20'000;
constexpr std::int64_t kRowsPerInsert = 1'000;
constexpr std::int64_t kAccountsPerInsert = 100'000;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int64_t first_author = 0;
};

std::string pool_text(qzn::db::Connection& conn) {
    const auto bytes = conn.query_one("SELECT @@innodb_buffer_pool_size")->i64(0);
    return bytes >= (std::int64_t{1} << 30) ? fmt::format("pool {} GiB", bytes >> 30)
                                            : fmt::format("pool {} MiB", bytes >> 20);
}

// Multi-row inserts of prose posts, as plain SQL: `count` posts from the
// seeded random `random`, the newest `newest_seconds_ago` old.
void insert_prose(qzn::db::Connection& conn, std::mt19937_64& random, std::int64_t first_author, std::int64_t count,
                  std::int64_t newest_seconds_ago) {
    for (std::int64_t at = 0; at < count; at += kRowsPerInsert) {
        const auto end = std::min(count, at + kRowsPerInsert);
        std::string sql = "INSERT INTO posts (user_id, username, content, visibility, created_at) VALUES ";
        std::vector<qzn::db::Value> values;
        for (auto i = at; i < end; ++i) {
            sql += i == at ? "(?,?,?,'public',UTC_TIMESTAMP() - INTERVAL ? SECOND)"
                           : ",(?,?,?,'public',UTC_TIMESTAMP() - INTERVAL ? SECOND)";
            const auto author = i % kAuthors;
            values.emplace_back(first_author + author);
            values.emplace_back(fmt::format("pl{}", author));
            values.emplace_back(qzn::bench::prose(random));
            values.emplace_back(newest_seconds_ago + (count - i) / 2);
        }
        conn.exec(sql, std::span<const qzn::db::Value>(values));
    }
}

// The accounts numbered `from` to `to` (excluded) by plain SQL: two words
// of the prose and the number for the user name.
void insert_named_accounts(qzn::db::Connection& conn, std::int64_t from, std::int64_t to) {
    std::vector<std::string> words;
    for (const auto* w : qzn::bench::kWords) {
        const std::string_view word(w);
        if (word.size() >= 3 && word.find('\'') == std::string_view::npos) words.push_back(fmt::format("'{}'", w));
    }
    const auto list = fmt::format("{}", fmt::join(words, ","));
    for (auto at = from; at < to; at += kAccountsPerInsert) {
        conn.exec_text(fmt::format(
            "INSERT INTO users (username, email, password) SELECT CONCAT(ELT(1 + seq * 7919 % {0}, {1}), '_', "
            "ELT(1 + seq * 104729 % {0}, {1}), seq), CONCAT('pl', seq, '@bench.test'), 'x' FROM seq_{2}_to_{3}",
            words.size(), list, at, std::min(to, at + kAccountsPerInsert) - 1));
    }
}

// The accounts (two words and a number), then the posts, each once.
void seed(qzn::db::Connection& conn, std::int64_t accounts, std::int64_t posts) {
    qzn::db::LongStatements long_statements;
    const auto count = [&](std::string_view sql) { return conn.query_one(sql)->i64(0); };
    const auto start = Clock::now();
    const auto had = count("SELECT COUNT(*) FROM users WHERE email LIKE 'pl%@bench.test'");
    if (had < accounts) {
        std::cerr << fmt::format("[postings] seeding {} accounts (once)…\n", accounts - had);
        insert_named_accounts(conn, had, accounts);
    }
    const auto first_author = count("SELECT MIN(id) FROM users WHERE email LIKE 'pl%@bench.test'");
    const auto had_posts = count("SELECT COUNT(*) FROM posts WHERE username LIKE 'pl%'");
    if (had_posts < posts) {
        std::cerr << fmt::format("[postings] seeding {} posts of prose (once)…\n", posts - had_posts);
        std::mt19937_64 random(20270102 + static_cast<std::uint64_t>(had_posts));
        // Older than any post the benches write later.
        insert_prose(conn, random, first_author, posts - had_posts, 3600);
    }
    // A database from before the index: nothing was queued for it.
    conn.exec_text("DELETE FROM search_index_pending");
    if (had < accounts || had_posts < posts) {
        conn.exec_text("ANALYZE TABLE users, posts");
        std::cerr << fmt::format("[postings] seeded in {:.1f} s\n", micros_since(start) / 1e6);
    }
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_search_index(ctx);
        qzn::ensure_search_index_triggers(ctx);
        auto conn = out.backend->runtime.pool.get()->acquire();
        seed(*conn, accounts_wanted(), posts_wanted());
        out.first_author = conn->query_one("SELECT MIN(id) FROM users WHERE email LIKE 'pl%@bench.test'")->i64(0);
        return out;
    }();
    return w;
}

// How far the accounts' walk went: every account once it is done; walked
// by name, those up to its place in the names' order; else those up to the
// id its state names.
constexpr std::string_view kNamesWalked =
    "SELECT IF(f.done = 1, (SELECT COUNT(*) FROM users), IF(w.fill_seen IS NULL, (SELECT COUNT(*) FROM users WHERE "
    "id <= COALESCE(CAST(CONV(HEX(f.next_after), 16, 10) AS UNSIGNED), 0)), (SELECT COUNT(*) FROM users u WHERE "
    "(LEFT(WEIGHT_STRING(u.username), 512), u.id) <= (w.weight_after, w.id_after)))) FROM search_index_fill f JOIN "
    "search_name_walk w ON w.id = 1 WHERE f.domain = 2";

// How far a walk went: the rows of `table` up to the id its state names
// (the accounts as above). Bound: the state's key.
std::int64_t walked(qzn::db::Connection& conn, const std::string& table, std::string_view state_sql) {
    if (table == "users") return conn.query_one(kNamesWalked)->i64(0);
    return conn
        .query_one(fmt::format("SELECT COUNT(*) FROM {} WHERE id <= (SELECT COALESCE(CAST(CONV(HEX(next_after), 16, "
                               "10) AS UNSIGNED), 0) FROM {})",
                               table, state_sql))
        ->i64(0);
}

// Runs the loop's passes back to back until `done` answers true or the
// bound passes (none: to the end); prints how far `progress` went each
// minute. Answers the seconds taken.
template <typename Done, typename Progress>
double walk(qzn::Ctx& ctx, const std::string& label, Done&& done, Progress&& progress) {
    const auto start = Clock::now();
    auto printed = start;
    std::int64_t last = 0;
    const auto bound = walk_bound();
    while (!done()) {
        if (bound.count() > 0 && Clock::now() - start >= bound) break;
        qzn::fill_search_index(ctx);
        if (Clock::now() - printed >= std::chrono::minutes(1)) {
            const auto now = progress();
            std::cerr << fmt::format("[postings] {} {:6.0f} s: {} walked, {:.0f} a second this minute\n", label,
                                     micros_since(start) / 1e6, now,
                                     static_cast<double>(now - last) / (micros_since(printed) / 1e6));
            last = now;
            printed = Clock::now();
        }
    }
    return micros_since(start) / 1e6;
}

// One walk from its start, measured: the rows of `table` walked (by the
// state `state_sql` names), how long, and the bytes of `index_tables`
// beside the walked rows' share of `table`.
struct Walked {
    std::int64_t rows = 0;
    std::int64_t total = 0;
    double seconds = 0;
    double index = 0;
    double own = 0;
    double rate() const { return static_cast<double>(rows) / seconds; }
    double ratio() const { return index / own; }
};

// How far the walk `state_sql` names stands, measured as above (no time).
Walked walk_as_it_stands(qzn::db::Connection& conn, const std::string& table, const std::string& state_sql,
                         std::initializer_list<const char*> index_tables) {
    Walked out;
    out.rows = walked(conn, table, state_sql);
    out.total = conn.query_one("SELECT COUNT(*) FROM " + table)->i64(0);
    qzn::db::LongStatements long_statements;
    for (const auto* index_table : index_tables)
        out.index += static_cast<double>(qzn::bench::table_bytes(conn, index_table));
    out.own = static_cast<double>(qzn::bench::table_bytes(conn, table)) * static_cast<double>(out.rows) /
              static_cast<double>(std::max<std::int64_t>(1, out.total));
    return out;
}

Walked measure_walk(qzn::Ctx& ctx, qzn::db::Connection& conn, const std::string& label, const std::string& table,
                    const std::string& state_sql, std::initializer_list<const char*> index_tables) {
    const auto seconds = walk(
        ctx, label, [&] { return conn.query_one("SELECT done FROM " + state_sql)->i64(0) != 0; },
        [&] { return walked(conn, table, state_sql); });
    auto out = walk_as_it_stands(conn, table, state_sql, index_tables);
    out.seconds = seconds;
    return out;
}

// Prints the walk, sets its counters and answers what misses its targets:
// >= 1,000 rows a second, an index at most `most_ratio` times the rows.
std::string report_walk(benchmark::State& state, qzn::db::Connection& conn, const Walked& w, const std::string& label,
                        const std::string& noun, double most_ratio) {
    std::cerr << fmt::format(
        "[postings] {}, {}: {} of {} walked in {:.1f} s ({:.0f} {} a second); the index {:.0f} MiB, {:.2f} times the "
        "walked rows' share of their table ({:.0f} MiB)\n",
        label, pool_text(conn), w.rows, w.total, w.seconds, w.rate(), noun, w.index / (1 << 20), w.ratio(),
        w.own / (1 << 20));
    state.counters[label + "_per_s"] = w.rate();
    state.counters[label + "_index_ratio"] = w.ratio();
    std::string failure;
    if (w.rate() < 1000) failure += fmt::format(" the {} walk ran at {:.0f} a second;", label, w.rate());
    if (w.ratio() > most_ratio) failure += fmt::format(" the {} index is {:.2f} times its rows;", label, w.ratio());
    return failure;
}

// Runs `run` once a repetition on the data set (its failures summed up).
template <typename Run>
void run_on_world(benchmark::State& state, const std::string& name, Run&& run) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    qzn::Ctx ctx(w.backend->runtime, "bench");
    auto conn = w.backend->runtime.pool.get()->acquire();
    std::string failure;
    for (auto _ : state) failure += run(w, ctx, *conn);
    qzn::bench::end_run(state, name, failure);
}

// The names' walk from where its state stands, into the tail.
Walked walk_names_into_the_tail(qzn::Ctx& ctx, qzn::db::Connection& conn) {
    return measure_walk(
        ctx, conn, "names", "users",
        fmt::format("search_index_fill WHERE domain = {}", static_cast<std::int64_t>(qzn::SearchDomain::UserName)),
        {"search_grams"});
}

void BM_PostingsNamesWalk(benchmark::State& state) {
    run_on_world(state, "BM_PostingsNamesWalk", [&](World&, qzn::Ctx& ctx, qzn::db::Connection& conn) {
        const auto domain = static_cast<std::int64_t>(qzn::SearchDomain::UserName);
        {
            qzn::db::LongStatements long_statements;
            conn.exec_text("TRUNCATE TABLE search_grams");
            conn.exec("UPDATE search_index_fill SET next_after = '', done = 0 WHERE domain = ?", domain);
        }
        return report_walk(state, conn, walk_names_into_the_tail(ctx, conn), "names", "names", 10);
    });
}
BENCHMARK(BM_PostingsNamesWalk)->Iterations(1)->Unit(benchmark::kSecond);

// The median time of reading the first 20 candidates of a search of
// `domain` for each text, in ms, over 15 reads each, from its lists as they
// stand (for the posts, the tail and the blocks).
std::vector<double> median_reads(qzn::Ctx& ctx, qzn::db::Connection& conn, qzn::SearchDomain domain,
                                 const std::vector<std::string>& texts) {
    std::vector<double> out;
    for (const auto& text : texts) {
        const auto grams = qzn::walked_pattern_grams(ctx, "%" + text + "%", domain);
        std::vector<double> times;
        for (int i = 0; i < 15; ++i) {
            const auto start = Clock::now();
            qzn::SearchWalk walk(conn, domain, grams);
            benchmark::DoNotOptimize(walk.next(20));
            times.push_back(micros_since(start) / 1e3);
        }
        std::sort(times.begin(), times.end());
        out.push_back(times[times.size() / 2]);
    }
    return out;
}

std::vector<double> names_reads(qzn::Ctx& ctx, qzn::db::Connection& conn, const std::vector<std::string>& texts) {
    return median_reads(ctx, conn, qzn::SearchDomain::UserName, texts);
}

// The names' index emptied and its walk set back to the start.
void restart_names(qzn::db::Connection& conn) {
    qzn::db::LongStatements long_statements;
    conn.exec_text("TRUNCATE TABLE search_grams");
    conn.exec_text("TRUNCATE TABLE search_name_blocks");
    conn.exec("UPDATE search_index_fill SET next_after = '', done = 0 WHERE domain = ?",
              static_cast<std::int64_t>(qzn::SearchDomain::UserName));
}

// The table layout given up an hour ago, read so by this client.
void give_up_table_layout(qzn::Ctx& ctx, qzn::db::Connection& conn) {
    qzn::record_layout_contraction(conn, qzn::kPostsSearchArea, qzn::kPostsSearchLayout);
    conn.exec_text(
        "UPDATE layout_contractions SET contracted_at = LEAST(contracted_at, UTC_TIMESTAMP(3) - INTERVAL 1 HOUR) "
        "WHERE area = 'search_posts'");
    for (const auto until = Clock::now() + std::chrono::seconds(90);
         !qzn::search_lists_fold_due(ctx) && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// One pass of the names' fold: the loop's own, or with
// QZN_POSTINGS_FOLD_BATCH set, the loop's work in batches of that many rows
// (a few seconds of each domain).
void fold_names_pass(qzn::Ctx& ctx) {
    const auto batch = env_size("QZN_POSTINGS_FOLD_BATCH", 0, 0);
    if (batch == 0) return qzn::fold_search_names(ctx);
    for (const auto domain :
         {qzn::SearchDomain::UserName, qzn::SearchDomain::UserNickname, qzn::SearchDomain::UserCity}) {
        const auto until = Clock::now() + std::chrono::seconds(4);
        while (Clock::now() < until && qzn::fold_name_batch(ctx, domain, batch) == batch) {
        }
    }
}

void BM_PostingsNamesFold(benchmark::State& state) {
    run_on_world(state, "BM_PostingsNamesFold", [&](World&, qzn::Ctx& ctx, qzn::db::Connection& conn) {
        const auto domain = static_cast<std::int64_t>(qzn::SearchDomain::UserName);
        const auto state_sql = fmt::format("search_index_fill WHERE domain = {}", domain);
        // QZN_POSTINGS_FOLD_ONLY=1 folds what an ended walk left in the tail
        // (a fold bounded before, say at another pool) without walking again.
        const bool fold_only = std::getenv("QZN_POSTINGS_FOLD_ONLY") != nullptr &&
                               conn.query_one("SELECT done FROM " + state_sql)->i64(0) != 0;
        std::string failure;
        Walked walked;
        if (fold_only) {
            walked = walk_as_it_stands(conn, "users", state_sql, {"search_grams"});
        } else {
            restart_names(conn);
            walked = walk_names_into_the_tail(ctx, conn);
            // The tail's size is the table layout's (BM_PostingsNamesWalk's
            // target); the blocks' is measured below.
            failure = report_walk(state, conn, walked, "names", "names", 1e9);
        }
        const std::vector<std::string> texts{"ab", "abl", "ability", "_ab", "zq"};
        const auto on_tail = names_reads(ctx, conn, texts);

        give_up_table_layout(ctx, conn);
        const auto tail_left = [&] {
            return conn.query_one(
                           "SELECT COUNT(*) FROM (SELECT 1 FROM search_grams WHERE domain BETWEEN 2 AND 4 LIMIT "
                           "1) q")
                       ->i64(0) != 0;
        };
        const auto folded = [&] {
            qzn::db::LongStatements long_statements;
            return conn.query_one("SELECT COALESCE(SUM(entry_count), 0), COUNT(*) FROM search_name_blocks");
        };
        const auto tail_rows = [&] {
            qzn::db::LongStatements long_statements;
            return conn.query_one("SELECT COUNT(*) FROM search_grams WHERE domain BETWEEN 2 AND 4")->i64(0);
        };
        // The tail's entries at the start, and those already in blocks.
        const auto to_fold = tail_rows();
        const auto before = folded()->i64(0);
        const auto bound = fold_bound();
        const auto start = Clock::now();
        auto printed = start;
        auto last = before;
        while (tail_left() && Clock::now() - start < bound) {
            fold_names_pass(ctx);
            if (Clock::now() - printed < std::chrono::minutes(1)) continue;
            const auto now = folded();
            std::cerr << fmt::format(
                "[postings] names' fold {:6.0f} s: {} of {} entries moved, {} blocks, {:.0f} entries a second "
                "this minute\n",
                micros_since(start) / 1e6, now->i64(0) - before, to_fold, now->i64(1),
                static_cast<double>(now->i64(0) - last) / (micros_since(printed) / 1e6));
            last = now->i64(0);
            printed = Clock::now();
        }
        const auto seconds = micros_since(start) / 1e6;
        const auto on_blocks = names_reads(ctx, conn, texts);

        qzn::db::LongStatements long_statements;
        const auto blocks = static_cast<double>(qzn::bench::table_bytes(conn, "search_name_blocks"));
        const auto tail = static_cast<double>(qzn::bench::table_bytes(conn, "search_grams"));
        const auto entries = folded();
        const auto ratio = (blocks + tail) / walked.own;
        std::cerr << fmt::format(
            "[postings] names' fold, {}: {} of {} entries moved in {:.1f} s ({:.0f} a second), {} blocks; the blocks "
            "{:.1f} MiB ({:.1f} bytes an entry) and the tail's table {:.1f} MiB, {:.2f} times the accounts' table "
            "({:.2f} the blocks alone)\n",
            pool_text(conn), entries->i64(0) - before, to_fold, seconds,
            static_cast<double>(entries->i64(0) - before) / seconds, entries->i64(1), blocks / (1 << 20),
            blocks / static_cast<double>(std::max<std::int64_t>(1, entries->i64(0))), tail / (1 << 20), ratio,
            blocks / walked.own);
        for (std::size_t i = 0; i < texts.size(); ++i)
            std::cerr << fmt::format(
                "[postings] names' search \"{}\": {:.2f} ms on the tail, {:.2f} ms on the blocks\n", texts[i],
                on_tail[i], on_blocks[i]);
        state.counters["names_fold_s"] = seconds;
        state.counters["names_blocks_ratio"] = ratio;
        if (ratio > 10) failure += fmt::format(" the names' blocks are {:.2f} times the accounts;", ratio);
        return failure;
    });
}
BENCHMARK(BM_PostingsNamesFold)->Iterations(1)->Unit(benchmark::kSecond);

// A fold's loop (`pass`) run on a thread of its own beside a walk, as in
// a client, until stopped.
class FoldBeside {
public:
    FoldBeside(World& w, void (*pass)(qzn::Ctx&))
        : thread_([this, &w, pass] {
              qzn::Ctx fold_ctx(w.backend->runtime, "bench fold");
              while (running_.load()) {
                  pass(fold_ctx);
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              }
          }) {}
    ~FoldBeside() { stop(); }
    FoldBeside(const FoldBeside&) = delete;
    FoldBeside& operator=(const FoldBeside&) = delete;
    void stop() {
        running_.store(false);
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> running_{true};
    std::thread thread_;
};

// The names' walk on a database whose lists are folded: the table layout
// given up before it starts, the fold's loop running beside the walk as
// it does in a client, so the walk writes into a tail the fold keeps
// small. Then the index (tail and blocks) beside the accounts' table.
void BM_PostingsNamesWalkBesideTheFold(benchmark::State& state) {
    run_on_world(state, "BM_PostingsNamesWalkBesideTheFold", [&](World& w, qzn::Ctx& ctx, qzn::db::Connection& conn) {
        const auto domain = static_cast<std::int64_t>(qzn::SearchDomain::UserName);
        restart_names(conn);
        give_up_table_layout(ctx, conn);
        FoldBeside folding(w, qzn::fold_search_names);
        auto walked =
            measure_walk(ctx, conn, "names", "users", fmt::format("search_index_fill WHERE domain = {}", domain),
                         {"search_grams", "search_name_blocks"});
        folding.stop();
        return report_walk(state, conn, walked, "names beside the fold", "names", 10);
    });
}
BENCHMARK(BM_PostingsNamesWalkBesideTheFold)->Iterations(1)->Unit(benchmark::kSecond);

// The posts' index emptied, its walk set back to the start.
void restart_posts_walk(qzn::db::Connection& conn) {
    qzn::db::LongStatements long_statements;
    for (const auto* table :
         {"search_post_grams", "search_posts", "search_places", "search_post_blocks", "search_post_unfolds"})
        conn.exec_text(std::string("TRUNCATE TABLE ") + table);
    conn.exec_text("UPDATE search_post_layout SET next_after = '', done = 0, walk_from = UTC_TIMESTAMP(3)");
}

void BM_PostingsPostsWalk(benchmark::State& state) {
    run_on_world(state, "BM_PostingsPostsWalk", [&](World&, qzn::Ctx& ctx, qzn::db::Connection& conn) {
        restart_posts_walk(conn);
        const auto walked =
            measure_walk(ctx, conn, "posts", "posts", "search_post_layout", {"search_post_grams", "search_posts"});
        return report_walk(state, conn, walked, "posts", "posts", 5);
    });
}
BENCHMARK(BM_PostingsPostsWalk)->Iterations(1)->Unit(benchmark::kSecond);

std::vector<double> posts_reads(qzn::Ctx& ctx, qzn::db::Connection& conn, const std::vector<std::string>& texts) {
    return median_reads(ctx, conn, qzn::SearchDomain::PostBody, texts);
}

// Texts of the prose, common to rare, and one no post holds.
const std::vector<std::string> kPostTexts{"pour", "depuis", "pendant", "dans la", "xq"};

// The posts' walk once the table layout was given up, as on a first start
// (the contraction recorded at the ready line): the walk writes its
// entries into the blocks itself, the fold's loop beside it; then the
// fold's backlog (the tail left), the blocks and the reads of a few
// searches on them. Fails under 5,000 posts a second with a pool of 2 GiB
// or more, under 2,000 with a smaller one.
void BM_PostingsPostsWalkIntoBlocks(benchmark::State& state) {
    run_on_world(state, "BM_PostingsPostsWalkIntoBlocks", [&](World& w, qzn::Ctx& ctx, qzn::db::Connection& conn) {
        restart_posts_walk(conn);
        give_up_table_layout(ctx, conn);
        FoldBeside folding(w, qzn::fold_search_post_lists);
        const auto walked = measure_walk(ctx, conn, "posts", "posts", "search_post_layout",
                                         {"search_post_grams", "search_posts", "search_post_blocks"});
        folding.stop();
        auto failure = report_walk(state, conn, walked, "posts into blocks", "posts", 5);
        // The target is the pool's: 5,000 a second from 2 GiB, 2,000 below.
        const bool large_pool = conn.query_one("SELECT @@innodb_buffer_pool_size")->i64(0) >= (std::int64_t{2} << 30);
        const double least = large_pool ? 5000 : 2000;
        if (walked.rate() < least)
            failure +=
                fmt::format(" the walk into blocks ran at {:.0f} a second (target {:.0f});", walked.rate(), least);
        qzn::db::LongStatements long_statements;
        const auto tail = conn.query_one("SELECT COUNT(*) FROM search_post_grams")->i64(0);
        const auto blocks = conn.query_one("SELECT COUNT(*), COALESCE(SUM(entries), 0) FROM search_post_blocks");
        std::cerr << fmt::format(
            "[postings] after the walk into blocks: the tail {} rows, {} blocks of {} entries ({:.0f} a block, {:.1f} "
            "a post)\n",
            tail, blocks->i64(0), blocks->i64(1),
            static_cast<double>(blocks->i64(1)) / static_cast<double>(std::max<std::int64_t>(1, blocks->i64(0))),
            static_cast<double>(blocks->i64(1)) / static_cast<double>(std::max<std::int64_t>(1, walked.rows)));
        const auto reads = posts_reads(ctx, conn, kPostTexts);
        for (std::size_t i = 0; i < kPostTexts.size(); ++i)
            std::cerr << fmt::format("[postings] posts' search \"{}\" on the walk's blocks: {:.2f} ms\n", kPostTexts[i],
                                     reads[i]);
        state.counters["walk_blocks_posts_per_s"] = walked.rate();
        state.counters["walk_blocks_tail_left"] = static_cast<double>(tail);
        return failure;
    });
}
BENCHMARK(BM_PostingsPostsWalkIntoBlocks)->Iterations(1)->Unit(benchmark::kSecond);

// The fold's conversion: the tail the posts' walk left (every entry, a row
// a piece and post) moved into blocks, batch by batch as the loop does,
// then the index beside the posts' table.
void BM_PostingsPostsFold(benchmark::State& state) {
    run_on_world(state, "BM_PostingsPostsFold", [&](World&, qzn::Ctx& ctx, qzn::db::Connection& conn) {
        const auto rows_of = [&](const char* table) {
            qzn::db::LongStatements long_statements;
            return conn.query_one(fmt::format("SELECT COUNT(*) FROM {}", table))->i64(0);
        };
        if (conn.query_one("SELECT done FROM search_post_layout")->i64(0) == 0 ||
            conn.query_one("SELECT COUNT(*) FROM (SELECT 1 FROM search_post_grams LIMIT 1) t")->i64(0) == 0) {
            // A walk of its own first, unmeasured: the fold needs the whole
            // index in the tail.
            restart_posts_walk(conn);
            walk(
                ctx, "posts (for the fold)",
                [&] { return conn.query_one("SELECT done FROM search_post_layout")->i64(0) != 0; },
                [&] { return walked(conn, "posts", "search_post_layout"); });
        }
        qzn::ensure_post_unfold_triggers(ctx);
        const auto tail = rows_of("search_post_grams");
        const auto posts = rows_of("search_posts");
        const auto start = Clock::now();
        auto printed = start;
        std::int64_t moved = 0, last = 0;
        auto from = std::numeric_limits<std::int32_t>::min();
        for (bool restarted = false;;) {
            const auto batch = qzn::fold_post_lists_batch(ctx, from, 4000, 200);
            moved += batch.rows;
            if (batch.rows < 4000) {
                if (restarted && batch.rows == 0) break;
                restarted = true;
                from = std::numeric_limits<std::int32_t>::min();
            } else {
                restarted = false;
                from = batch.next_gram;
            }
            if (Clock::now() - printed >= std::chrono::minutes(1)) {
                std::cerr << fmt::format(
                    "[postings] fold {:6.0f} s: {} of {} rows moved, {:.0f} a second this minute\n",
                    micros_since(start) / 1e6, moved, tail,
                    static_cast<double>(moved - last) / (micros_since(printed) / 1e6));
                last = moved;
                printed = Clock::now();
            }
        }
        const auto seconds = micros_since(start) / 1e6;
        const auto blocks = rows_of("search_post_blocks");
        qzn::db::LongStatements long_statements;
        const auto index = static_cast<double>(qzn::bench::table_bytes(conn, "search_post_blocks") +
                                               qzn::bench::table_bytes(conn, "search_post_grams") +
                                               qzn::bench::table_bytes(conn, "search_posts"));
        const auto own = static_cast<double>(qzn::bench::table_bytes(conn, "posts"));
        const auto posts_per_s = static_cast<double>(posts) / seconds;
        std::cerr << fmt::format(
            "[postings] fold, {}: {} rows of {} posts into {} blocks in {:.1f} s ({:.0f} rows, {:.0f} posts a "
            "second); the index {:.0f} MiB, {:.2f} times the posts' {:.0f} MiB\n",
            pool_text(conn), moved, posts, blocks, seconds, static_cast<double>(moved) / seconds, posts_per_s,
            index / (1 << 20), index / own, own / (1 << 20));
        const auto reads = posts_reads(ctx, conn, kPostTexts);
        for (std::size_t i = 0; i < kPostTexts.size(); ++i)
            std::cerr << fmt::format("[postings] posts' search \"{}\" on the folded blocks: {:.2f} ms\n", kPostTexts[i],
                                     reads[i]);
        state.counters["fold_posts_per_s"] = posts_per_s;
        state.counters["folded_index_ratio"] = index / own;
        std::string failure;
        if (moved < tail) failure += fmt::format(" the fold moved {} of {} rows;", moved, tail);
        if (index / own > 5) failure += fmt::format(" the folded index is {:.2f} times the posts;", index / own);
        return failure;
    });
}
BENCHMARK(BM_PostingsPostsFold)->Iterations(1)->Unit(benchmark::kSecond);

// The posts written after `before` go, with their index: the data set the
// walks measure stays as it was seeded.
void remove_posts_after(World& w, std::int64_t before) {
    qzn::db::LongStatements long_statements;
    for (std::int64_t gone = 1; gone > 0;) {
        qzn::Ctx tx_ctx(w.backend->runtime, "bench");
        gone = qzn::db_transaction_step("bench", [&] {
            auto tx = tx_ctx.db().begin();
            const auto rows = tx->query("SELECT id FROM posts WHERE id > ? ORDER BY id LIMIT 500", before);
            for (const auto& row : rows) {
                tx->exec("DELETE FROM posts WHERE id = ?", row.i64(0));
                qzn::forget_post_for_search(tx_ctx, *tx, row.i64(0));
            }
            tx.commit();
            return static_cast<std::int64_t>(rows.size());
        });
    }
}

void BM_PostingsWrites(benchmark::State& state) {
    run_on_world(state, "BM_PostingsWrites", [&](World& w, qzn::Ctx& ctx, qzn::db::Connection& conn) {
        std::string failure;
        const auto posts = walked(conn, "posts", "search_post_layout");
        const auto total = conn.query_one("SELECT COUNT(*) FROM posts")->i64(0);
        const bool filled = conn.query_one("SELECT done FROM search_post_layout")->i64(0) != 0;
        const auto where = filled ? fmt::format("the filled index of {} posts", total)
                                  : fmt::format("an index walked {} of {} posts", posts, total);
        // The counts of the short pieces filled as the loop leaves them, so
        // that a post's write lists only the pieces still held by few posts.
        const auto short_start = Clock::now();
        const auto short_left = [&] {
            return conn.query_one(
                           "SELECT (SELECT done FROM search_short_fill WHERE id = 1) = 0 OR EXISTS (SELECT 1 "
                           "FROM search_short_pending)")
                       ->i64(0) != 0;
        };
        while (short_left() && Clock::now() - short_start < std::chrono::minutes(20))
            qzn::fill_search_short_pieces(ctx);
        std::cerr << fmt::format("[postings] the short pieces filled in {:.1f} s{}\n", micros_since(short_start) / 1e6,
                                 short_left() ? " (not to their end)" : "");
        const auto before = conn.query_one("SELECT COALESCE(MAX(id), 0) FROM posts")->i64(0);
        std::mt19937_64 random(7);
        qzn::bench::write_ms(ctx, w.first_author, "salut", 5);
        const auto one_word = qzn::bench::write_ms(ctx, w.first_author, "salut", 30);
        const auto long_post = qzn::bench::write_ms(ctx, w.first_author, qzn::bench::text_of_length(random, 500), 30);
        std::cerr << fmt::format(
            "[postings] writes, {}, on {}: one word {:.2f} ms, 500 characters {:.2f} ms ({:+.2f} ms)\n",
            pool_text(conn), where, one_word, long_post, long_post - one_word);
        state.counters["write_500_beyond_one_word_ms"] = long_post - one_word;
        if (long_post - one_word > 2.0)
            failure +=
                fmt::format(" a post of 500 characters takes {:.2f} ms more than one word;", long_post - one_word);

        // Plain SQL: the triggers queue each post, the loop indexes them.
        const auto plain_from = conn.query_one("SELECT COALESCE(MAX(id), 0) FROM posts")->i64(0);
        insert_prose(conn, random, w.first_author, kPlainPosts, 0);
        const auto start = Clock::now();
        const auto queued = [&] {
            return conn.query_one("SELECT COUNT(*) FROM (SELECT 1 FROM search_index_pending WHERE kind = 1 LIMIT 1) q")
                       ->i64(0) != 0;
        };
        while (queued() && Clock::now() - start < std::chrono::minutes(10)) qzn::fill_search_index(ctx);
        const auto seconds = micros_since(start) / 1e6;
        const auto indexed = conn.query_one("SELECT COUNT(*) FROM search_posts WHERE post_id > ?", plain_from)->i64(0);
        std::cerr << fmt::format(
            "[postings] {} posts written by plain SQL, {}, on {}: {} indexed in {:.1f} s ({:.0f} a second)\n",
            kPlainPosts, pool_text(conn), where, indexed, seconds, static_cast<double>(indexed) / seconds);
        state.counters["plain_posts_indexed_s"] = seconds;
        if (seconds > 30 || indexed < kPlainPosts)
            failure += fmt::format(" {} of {} plain posts indexed in {:.1f} s;", indexed, kPlainPosts, seconds);
        remove_posts_after(w, before);
        return failure;
    });
}
BENCHMARK(BM_PostingsWrites)->Iterations(1)->Unit(benchmark::kSecond);

// 20,000 posts written by plain SQL (seeded by `seed`) and the index read
// every 200 ms until each of them is in it (10 minutes at most): the wall
// time from the first insert and from the last.
struct PlainPosts {
    std::int64_t before = 0;  // the newest post before them
    std::int64_t indexed = 0;
    double writing = 0;
    double from_first = 0;
    double from_last = 0;
};

PlainPosts plain_posts_until_indexed(qzn::db::Connection& conn, std::int64_t first_author, std::uint64_t seed) {
    PlainPosts out;
    out.before = conn.query_one("SELECT COALESCE(MAX(id), 0) FROM posts")->i64(0);
    std::mt19937_64 random(seed);
    const auto first = Clock::now();
    insert_prose(conn, random, first_author, kPlainPosts, 0);
    const auto last = Clock::now();
    const auto indexed = [&] {
        return conn.query_one("SELECT COUNT(*) FROM search_posts WHERE post_id > ?", out.before)->i64(0);
    };
    while ((out.indexed = indexed()) < kPlainPosts && Clock::now() - last < std::chrono::minutes(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    out.from_last = micros_since(last) / 1e6;
    out.from_first = micros_since(first) / 1e6;
    out.writing = out.from_first - out.from_last;
    return out;
}

// The same 20,000 posts by plain SQL as a user meets them: every background
// loop of the client running (started as the headless client starts them,
// then a minute for their first passes), the posts written, and the wall
// time from the first insert and from the last until each of them is in
// the index (read every 200 ms). Fails past 30 s from the last insert.
void BM_PostingsPlainPostsBesideTheLoops(benchmark::State& state) {
    run_on_world(state, "BM_PostingsPlainPostsBesideTheLoops", [&](World& w, qzn::Ctx&, qzn::db::Connection& conn) {
        std::string failure;
        qzn::BackgroundTasks tasks(w.backend->runtime, w.backend->wiring.loops, w.backend->wiring.loop_work);
        tasks.start();
        tasks.wait_for_bring_up();
        std::this_thread::sleep_for(std::chrono::minutes(1));
        const auto plain = plain_posts_until_indexed(conn, w.first_author, 11);
        tasks.request_stop();
        tasks.stop();
        std::cerr << fmt::format(
            "[postings] {} posts written by plain SQL in {:.1f} s beside the client's loops, {}: {} indexed {:.1f} s "
            "after the last insert ({:.1f} s after the first)\n",
            kPlainPosts, plain.writing, pool_text(conn), plain.indexed, plain.from_last, plain.from_first);
        state.counters["plain_posts_beside_loops_s"] = plain.from_last;
        if (plain.from_last > 30 || plain.indexed < kPlainPosts)
            failure += fmt::format(" {} of {} plain posts indexed in {:.1f} s beside the loops;", plain.indexed,
                                   kPlainPosts, plain.from_last);
        remove_posts_after(w, plain.before);
        return failure;
    });
}
BENCHMARK(BM_PostingsPlainPostsBesideTheLoops)->Iterations(1)->Unit(benchmark::kSecond);

// A first start's database: the base tables only, then by plain SQL the
// accounts (a nickname, a column the platform's table already had, on one
// in three; NULL on the others, as the first start's fill looks for) and
// the posts of prose. Answers the first author's id.
std::int64_t seed_platform(qzn::db::Connection& conn, std::int64_t accounts, std::int64_t posts) {
    qzn::bench::base_tables_only(conn);
    qzn::db::LongStatements long_statements;
    conn.exec_text("ALTER TABLE users ADD COLUMN nickname VARCHAR(64) NULL");
    insert_named_accounts(conn, 0, accounts);
    conn.exec_text("UPDATE users SET nickname = CONCAT('Joueur ', id) WHERE id MOD 3 = 0");
    const auto first_author = conn.query_one("SELECT MIN(id) FROM users")->i64(0);
    std::mt19937_64 random(20270102);
    insert_prose(conn, random, first_author, posts, 3600);
    conn.exec_text("ANALYZE TABLE users, posts");
    return first_author;
}

// One row of a table the client's bring-up makes, or nothing while it does
// not exist yet.
std::optional<qzn::db::Row> row_if_made(qzn::db::Connection& conn, std::string_view sql) {
    try {
        return conn.query_one(sql);
    } catch (const qzn::db::DbError&) {
        return std::nullopt;
    }
}

// Whether the reply's `users` holds the account `id`.
bool lists_account(const qzn::json& reply, std::int64_t id) {
    for (const auto& user : reply.at("users"))
        if (user.at("user_id").get<std::int64_t>() == id) return true;
    return false;
}

// An account's exact name searched as the pages send it, timed: the top
// bar's search (`search_global`, 8 a list) and the palette's
// (`universal_search`, 5).
struct NameSearches {
    int sent = 0;
    int missed = 0;
    double slowest = 0;
    double slowest_at = 0;  // seconds from the ready line
    std::vector<double> times;
    std::string first_miss;
    // The median and the 90th of the answers' times.
    std::pair<double, double> spread() const {
        if (times.empty()) return {0, 0};
        auto sorted = times;
        std::sort(sorted.begin(), sorted.end());
        return {sorted[sorted.size() / 2], sorted[sorted.size() * 9 / 10]};
    }
    void search(qzn::Backend& backend, std::int64_t id, const std::string& name, double at) {
        for (const auto& [command, limit] : {std::pair{"search_global", 8}, std::pair{"universal_search", 5}}) {
            bool found = false;
            const auto one = qzn::bench::timed([&] {
                found = lists_account(qzn::bench::dispatch(backend, command, {{"query", name}, {"limit", limit}}), id);
            });
            ++sent;
            times.push_back(one.seconds);
            if (one.seconds > slowest) slowest_at = at;
            slowest = std::max(slowest, one.seconds);
            if (found) continue;
            ++missed;
            if (first_miss.empty())
                first_miss =
                    fmt::format("{} \"{}\": {}", command, name, one.failure.empty() ? "not listed" : one.failure);
        }
    }
};

// The first start of a platform as its users meet it: `seed_platform`'s
// 200,000 accounts and 1,000,000 posts, then the client started as the
// headless client starts it (every background loop, then the ready line).
// From the ready line: a registration sent there; an account's exact name
// searched every second while the names are walked (found each time? the
// slowest answer); the posts' walk's start and end (read every second) and
// its posts a second from the ready line to its end; the fold's backlog
// (the tail's rows) at its end; then 20,000 posts by plain SQL, the wall
// time until every one is in the index; then the names' walk's end.
// Fails past its targets: the walk begun within 60 s of the ready line,
// >= 5,000 posts a second from a pool of 2 GiB (2,000 below), the tail at
// most 1,000,000 rows (about the entries of 10,000 posts), every exact name
// found, the registration within 3 s, the plain posts within 30 s.
void BM_FirstStartAsUsersMeetIt(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    std::string failure;
    for (auto _ : state) {
        qzn::db::Connection conn(qzn::db::parse_db_url(bench_url()), Clock::now() + std::chrono::seconds(10));
        const auto seeding = Clock::now();
        const auto first_author = seed_platform(conn, accounts_wanted(), posts_wanted());
        const auto last_account = conn.query_one("SELECT MAX(id) FROM users")->i64(0);
        std::cerr << fmt::format("[first start] {} accounts and {} posts seeded in {:.1f} s, {}\n", accounts_wanted(),
                                 posts_wanted(), micros_since(seeding) / 1e6, pool_text(conn));
        auto backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 8);
        const auto start = Clock::now();
        qzn::BackgroundTasks tasks(backend->runtime, backend->wiring.loops, backend->wiring.loop_work);
        tasks.start();
        tasks.wait_for_bring_up();
        const auto ready = Clock::now();
        const auto since_ready = [&] { return micros_since(ready) / 1e6; };
        std::cerr << fmt::format("[first start] the ready line {:.1f} s after the start\n", micros_since(start) / 1e6);
        qzn::bench::Timed registration;
        std::thread registering(
            [&] { registration = qzn::bench::register_account(*backend, "ready@example.com", "ready"); });

        std::mt19937_64 draw(5);
        NameSearches names;
        std::optional<double> names_end, walk_start, walk_end;
        std::int64_t tail = -1, queued = -1;
        auto printed = Clock::now();
        const auto bound = ready + std::chrono::minutes(45);
        while (!walk_end && Clock::now() < bound) {
            const auto tick = Clock::now();
            if (!names_end) {
                const auto done = row_if_made(conn, "SELECT done FROM search_index_fill WHERE domain = 2");
                if (done && done->i64(0) != 0) {
                    names_end = since_ready();
                } else {
                    // The ids have gaps (the inserts' blocks of them): the
                    // first account from a drawn id on.
                    const auto drawn =
                        first_author +
                        static_cast<std::int64_t>(draw() % static_cast<std::uint64_t>(last_account - first_author + 1));
                    const auto account =
                        conn.query_one("SELECT id, username FROM users WHERE id >= ? ORDER BY id LIMIT 1", drawn);
                    names.search(*backend, account->i64(0), account->str(1), since_ready());
                }
            }
            const auto posts = row_if_made(
                conn, "SELECT LENGTH(next_after) > 0 OR done = 1, done FROM search_post_layout WHERE id = 1");
            if (posts && posts->i64(0) != 0 && !walk_start) walk_start = since_ready();
            if (posts && posts->i64(1) != 0) {
                walk_end = since_ready();
                qzn::db::LongStatements long_statements;
                tail = conn.query_one("SELECT COUNT(*) FROM search_post_grams")->i64(0);
                queued = conn.query_one("SELECT COUNT(*) FROM search_index_pending")->i64(0);
            }
            if (Clock::now() - printed >= std::chrono::minutes(1)) {
                const auto pending = row_if_made(conn, "SELECT COUNT(*) FROM search_index_pending");
                std::cerr << fmt::format(
                    "[first start] {:5.0f} s from the ready line: names {}, {} posts walked, {} rows queued\n",
                    since_ready(), names_end ? "walked" : "walking",
                    walk_start ? walked(conn, "posts", "search_post_layout") : 0, pending ? pending->i64(0) : -1);
                printed = Clock::now();
            }
            std::this_thread::sleep_until(tick + std::chrono::seconds(1));
        }
        registering.join();
        const auto walked_posts = conn.query_one("SELECT COUNT(*) FROM posts")->i64(0);
        // As users meet it: from the ready line to the walk's end (and over
        // the walk's own span).
        const double rate = walk_end && *walk_end > 0 ? static_cast<double>(walked_posts) / *walk_end : 0;
        const double span_rate = walk_end && walk_start && *walk_end > *walk_start
                                     ? static_cast<double>(walked_posts) / (*walk_end - *walk_start)
                                     : 0;
        const auto plain = walk_end ? plain_posts_until_indexed(conn, first_author, 13) : PlainPosts{};
        // Then the names' walk to its end, which had a small share of the
        // passes while the posts were walked.
        while (walk_end && !names_end && Clock::now() < bound) {
            const auto tick = Clock::now();
            const auto done = row_if_made(conn, "SELECT done FROM search_index_fill WHERE domain = 2");
            if (done && done->i64(0) != 0) names_end = since_ready();
            std::this_thread::sleep_until(tick + std::chrono::seconds(1));
        }
        tasks.request_stop();
        tasks.stop();

        const auto at = [](const std::optional<double>& s) {
            return s ? fmt::format("{:.1f} s", *s) : std::string("never");
        };
        std::cerr << fmt::format(
            "[first start] {}: the registration at the ready line {:.2f} s; the names walked at {}, {} exact-name "
            "searches meanwhile, {} missed, the median {:.0f} ms, the 90th {:.0f} ms, the slowest {:.0f} ms (at {:.0f} "
            "s); the posts' walk from {} to {} ({} posts, {:.0f} "
            "a second from the ready line, {:.0f} over the walk), the tail {} rows and {} rows queued at its end; {} "
            "plain posts written in {:.1f} s, {} "
            "indexed {:.1f} s after the last insert ({:.1f} s after the first)\n",
            pool_text(conn), registration.seconds, at(names_end), names.sent, names.missed, names.spread().first * 1000,
            names.spread().second * 1000, names.slowest * 1000, names.slowest_at, at(walk_start), at(walk_end),
            walked_posts, rate, span_rate, tail, queued, kPlainPosts, plain.writing, plain.indexed, plain.from_last,
            plain.from_first);
        state.counters["register_ready_ms"] = registration.seconds * 1000;
        state.counters["names_walk_end_s"] = names_end.value_or(-1);
        state.counters["exact_name_searches"] = names.sent;
        state.counters["exact_name_missed"] = names.missed;
        state.counters["exact_name_max_ms"] = names.slowest * 1000;
        state.counters["exact_name_p90_ms"] = names.spread().second * 1000;
        state.counters["walk_start_s"] = walk_start.value_or(-1);
        state.counters["walk_end_s"] = walk_end.value_or(-1);
        state.counters["walk_posts_per_s"] = rate;
        state.counters["walk_span_posts_per_s"] = span_rate;
        state.counters["walk_tail_left"] = static_cast<double>(tail);
        state.counters["plain_posts_s"] = plain.from_last;

        const bool large_pool = conn.query_one("SELECT @@innodb_buffer_pool_size")->i64(0) >= (std::int64_t{2} << 30);
        const double least = large_pool ? 5000 : 2000;
        if (!registration.failure.empty())
            failure += fmt::format(" the registration failed: {};", registration.failure);
        if (registration.seconds > 3)
            failure += fmt::format(" the registration waited {:.1f} s;", registration.seconds);
        if (names.missed != 0)
            failure += fmt::format(" {} of {} exact-name searches missed, the first {};", names.missed, names.sent,
                                   names.first_miss);
        if (!walk_start || *walk_start > 60) failure += fmt::format(" the posts' walk began at {};", at(walk_start));
        if (!walk_end) {
            failure += " the posts' walk did not end within 45 minutes;";
        } else {
            if (rate < least)
                failure += fmt::format(" the walk ran at {:.0f} posts a second (target {:.0f});", rate, least);
            if (tail > 1'000'000) failure += fmt::format(" the tail held {} rows at the walk's end;", tail);
            if (plain.indexed < kPlainPosts || plain.from_last > 30)
                failure += fmt::format(" {} of {} plain posts indexed in {:.1f} s;", plain.indexed, kPlainPosts,
                                       plain.from_last);
        }
    }
    qzn::bench::end_run(state, "BM_FirstStartAsUsersMeetIt", failure);
}
BENCHMARK(BM_FirstStartAsUsersMeetIt)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace search_postings_bench

// The first start of a client on a platform's database: db/schema.sql
// loaded, then the posts written by the platform (the argument, 1,000,000
// for the figure in docs/figures.md) before any client ran. The client's
// bring-up starts; while it runs, a registration and a post go through the
// dispatcher, and another connection writes a post of its own every 50 ms,
// as a client of the previous release would: each is timed, and none may
// wait more than 3 s. Then the background fill gives the older rows their
// look-up columns (timed). Needs QZN_DB_URL (a scratch database of its own:
// every table in it is dropped first, and the posts are kept for the next
// run only as long as nothing else ran there). The posting account shares
// a group with 500 authors, so that the first following page reads a
// circle; once the
// start is over the loops' fills run side by side (the place keys, the
// search's walk, the feed heads with the relations' flags, the posts'
// numbers), a following page read every 2 s meanwhile, and the server's
// deadlocks counted (the server runs nothing else meanwhile).
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "app/tasks.hpp"
#include "bench_support.hpp"
#include "core/db_steps.hpp"
#include "core/derived_columns.hpp"
#include "feed_heads/module.hpp"
#include "search/walks.hpp"
#include "core/session.hpp"

namespace first_start_bench {

using qzn::json;
using qzn::bench::base_tables_only;
using qzn::bench::bench_url;
using qzn::bench::Clock;
using qzn::bench::micros_since;
using qzn::bench::Timed;
using qzn::bench::timed;

constexpr double kCallBoundSeconds = 3.0;
constexpr std::int64_t kAuthors = 10'000;

// The accounts a platform wrote before any client ran: `prefix` and a
// number for the user name and the address, no nickname, no identity key.
void seed_accounts(qzn::db::Connection& conn, std::string_view prefix, std::int64_t accounts) {
    qzn::db::LongStatements long_statements;
    conn.exec(
        "INSERT INTO users (username, email, password, last_login_at) SELECT CONCAT(?, seq), CONCAT(?, seq, "
        "'@bench.test'), 'x', NOW() - INTERVAL seq MINUTE FROM seq_1_to_1000000 WHERE seq <= ?",
        prefix, prefix, accounts);
}

void seed(qzn::db::Connection& conn, std::int64_t posts) {
    qzn::db::LongStatements long_statements;
    seed_accounts(conn, "fs", kAuthors);
    constexpr std::int64_t kSlice = 250'000;
    for (std::int64_t from = 0; from < posts; from += kSlice)
        conn.exec(
            "INSERT INTO posts (user_id, username, content, city, department, country, created_at) SELECT 1 + seq "
            "MOD ?, CONCAT('fs', 1 + seq MOD ?), CONCAT('Un message de la plateforme, le numéro ', seq, ', sur la "
            "partie de ce soir et les suivantes'), ELT(1 + seq MOD 4, 'Paris', ' Lyon', 'Lille', 'Nantes'), "
            "ELT(1 + seq MOD 3, 'Rhône', 'Nord', 'Paris'), 'France', NOW() - INTERVAL (? - seq) SECOND FROM "
            "seq_1_to_1000000 WHERE seq <= ?",
            kAuthors, kAuthors, posts, std::min(kSlice, posts - from));
    conn.exec("INSERT INTO group_members (group_id, user_id) SELECT 'FSCIRCLE', seq FROM seq_2_to_502");
}

std::int64_t server_deadlocks(qzn::db::Connection& conn) {
    return conn
        .query_one(
            "SELECT CAST(VARIABLE_VALUE AS SIGNED) FROM information_schema.GLOBAL_STATUS WHERE "
            "VARIABLE_NAME = 'INNODB_DEADLOCKS'")
        ->i64(0);
}

void BM_FirstStartOnAPlatformDatabase(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    const auto posts = state.range(0);
    std::string failure;
    for (auto _ : state) {
        qzn::db::Connection conn(qzn::db::parse_db_url(bench_url()), Clock::now() + std::chrono::seconds(10));
        auto start = Clock::now();
        base_tables_only(conn);
        seed(conn, posts);
        std::cerr << "[bench] " << posts << " posts seeded in " << micros_since(start) / 1e6 << " s\n";
        auto backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        // The client's start: its bring-up, on its own thread.
        std::atomic<bool> brought_up{false};
        Timed bringup;
        std::thread starter([&] {
            bringup = timed([&] {
                qzn::Ctx ctx(backend->runtime, "bench_start");
                qzn::ensure_schema_all(ctx);
            });
            brought_up.store(true);
        });
        // A client of the previous release writing all along, on its own
        // connection.
        std::vector<double> writes;
        std::string write_failure;
        int write_failures = 0;
        std::thread writer([&] {
            // Its writes run again on a fresh session, as the clients' do,
            // when the server answers that their session's view is stale.
            std::unique_ptr<qzn::db::Connection> other;
            const auto until = Clock::now() + std::chrono::seconds(600);
            while (!brought_up.load() && Clock::now() < until) {
                const auto one = timed([&] {
                    qzn::db_transaction_step("another client's post", [&] {
                        if (!other)
                            other = std::make_unique<qzn::db::Connection>(qzn::db::parse_db_url(bench_url()),
                                                                          Clock::now() + std::chrono::seconds(10));
                        try {
                            other->exec(
                                "INSERT INTO posts (user_id, username, content, city, country) VALUES (1, 'fs1', "
                                "'ailleurs', 'Paris', 'France')");
                        } catch (const qzn::db::DbError& e) {
                            if (e.is_stale_session()) other.reset();
                            throw;
                        }
                    });
                });
                if (!one.failure.empty()) {
                    write_failure = one.failure;
                    ++write_failures;
                }
                writes.push_back(one.seconds);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // A post by an account of the platform, and a registration, at once.
        const auto author_token = qzn::generate_session_token();
        qzn::insert_session(*backend->runtime.states.find<qzn::SessionState>(), author_token, 2, "fs2");
        Timed post;
        std::thread poster([&] {
            post = timed([&] {
                qzn::bench::dispatch(
                    *backend, "posts_create",
                    {{"token", author_token}, {"content", "pendant la mise à jour"}, {"scope", "world"}});
            });
        });
        const std::string suffix = qzn::hex_encode(qzn::secure_random_bytes(4));
        const auto registration =
            qzn::bench::register_account(*backend, "first-" + suffix + "@example.com", "first" + suffix);
        const auto signin = timed([&] {
            qzn::bench::dispatch(*backend, "auth_login",
                                 qzn::bench::challenge_args(
                                     {{"email", "first-" + suffix + "@example.com"}, {"password", "correct horse"}}));
        });
        poster.join();
        // The first page of a feed: the heads of the platform's posts are
        // filled by the first one that needs them.
        const auto page = timed([&] {
            qzn::bench::dispatch(*backend, "posts_feed_following", {{"token", author_token}, {"limit", 20}});
        });
        starter.join();
        writer.join();
        const auto slowest_write = writes.empty() ? 0.0 : *std::max_element(writes.begin(), writes.end());
        std::cerr << "[bench] bring-up " << bringup.seconds << " s; registration " << registration.seconds
                  << " s; post " << post.seconds << " s; first feed page " << page.seconds << " s; " << writes.size()
                  << " writes of another client, the "
                  << "slowest " << slowest_write * 1000 << " ms\n";
        // The loops' fills side by side, each on its own thread as the
        // clients' loops run them, until each is over; a following page
        // every 2 s meanwhile.
        const auto deadlocks_before = server_deadlocks(conn);
        std::atomic<int> running{4};
        const auto fill_until = [&](const char* what, std::string_view work, auto&& pass) {
            return std::thread([&, what, work, pass] {
                qzn::Ctx ctx(backend->runtime, what);
                qzn::db::LongStatements long_statements;
                qzn::db::Connection reader(qzn::db::parse_db_url(bench_url()), Clock::now() + std::chrono::seconds(10));
                const auto until = Clock::now() + std::chrono::seconds(1200);
                try {
                    while (Clock::now() < until && reader.query_one("SELECT " + std::string(work))->i64(0) != 0)
                        pass(ctx);
                } catch (const std::exception& e) {
                    std::cerr << "[bench] " << what << " failed: " << e.what() << "\n";
                }
                --running;
            });
        };
        const auto started_fills = Clock::now();
        std::map<std::string, double> fill_seconds;
        std::mutex fill_times;
        const auto timed_fill = [&](const char* what, std::string_view work, auto pass) {
            return fill_until(what, work, [&, what, pass](qzn::Ctx& ctx) {
                pass(ctx);
                std::lock_guard lock(fill_times);
                fill_seconds[what] = micros_since(started_fills) / 1e6;
            });
        };
        std::vector<std::thread> fills;
        fills.push_back(timed_fill("place keys", "EXISTS (SELECT 1 FROM derived_column_fills WHERE done = 0)",
                                   [](qzn::Ctx& ctx) { qzn::fill_derived_columns(ctx); }));
        fills.push_back(
            timed_fill("search walk", qzn::kSearchFillWork, [](qzn::Ctx& ctx) { qzn::fill_search_index(ctx); }));
        fills.push_back(timed_fill("feed heads and relations", qzn::kFeedRelationsFillWork,
                                   [](qzn::Ctx& ctx) { qzn::fill_feed_relations(ctx); }));
        fills.push_back(
            timed_fill("posts' numbers", qzn::kFeedOrderFillWork, [](qzn::Ctx& ctx) { qzn::fill_feed_order(ctx); }));
        double slowest_page = 0;
        int pages = 0;
        std::string page_failure;
        while (running.load() > 0) {
            const auto one = timed([&] {
                qzn::bench::dispatch(*backend, "posts_feed_following", {{"token", author_token}, {"limit", 20}});
            });
            if (!one.failure.empty()) page_failure = one.failure;
            slowest_page = std::max(slowest_page, one.seconds);
            ++pages;
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
        for (auto& fill : fills) fill.join();
        const auto deadlocks = server_deadlocks(conn) - deadlocks_before;
        const Timed fill{fill_seconds["place keys"], {}};
        std::cerr << "[bench] fills side by side: place keys " << fill_seconds["place keys"] << " s, search walk "
                  << fill_seconds["search walk"] << " s, feed heads and relations "
                  << fill_seconds["feed heads and relations"] << " s, posts' numbers " << fill_seconds["posts' numbers"]
                  << " s; " << deadlocks << " deadlocks; " << pages << " following pages meanwhile, the slowest "
                  << slowest_page * 1000 << " ms; sign-in " << signin.seconds << " s\n";
        state.counters["signin_ms"] = signin.seconds * 1000;
        state.counters["deadlocks"] = static_cast<double>(deadlocks);
        state.counters["feed_during_fills_max_ms"] = slowest_page * 1000;
        state.counters["search_walk_s"] = fill_seconds["search walk"];
        state.counters["heads_fill_s"] = fill_seconds["feed heads and relations"];
        state.counters["order_fill_s"] = fill_seconds["posts' numbers"];
        if (deadlocks != 0) failure += fmt::format("{} deadlocks between the fills; ", deadlocks);
        if (!page_failure.empty()) failure += fmt::format("a following page failed: {}; ", page_failure);
        const auto unfilled =
            conn.query_one("SELECT COUNT(*) FROM posts WHERE city IS NOT NULL AND city_key IS NULL")->i64(0);
        std::cerr << "[bench] older rows filled in " << fill.seconds << " s, " << unfilled << " posts left\n";
        state.counters["bringup_s"] = bringup.seconds;
        state.counters["register_ms"] = registration.seconds * 1000;
        state.counters["post_ms"] = post.seconds * 1000;
        state.counters["feed_ms"] = page.seconds * 1000;
        state.counters["other_write_max_ms"] = slowest_write * 1000;
        state.counters["fill_s"] = fill.seconds;
        const std::pair<const char*, const Timed*> steps[] = {
            {"the bring-up", &bringup}, {"the registration", &registration},
            {"the post", &post},        {"the sign-in", &signin},
            {"the feed", &page},        {"the fill", &fill}};
        for (const auto& [what, one] : steps)
            if (!one->failure.empty()) failure += fmt::format("{} failed: {}; ", what, one->failure);
        state.counters["other_write_failures"] = static_cast<double>(write_failures);
        if (!write_failure.empty())
            failure += fmt::format("{} writes of another client failed, the last: {}; ", write_failures, write_failure);
        for (const auto& [what, seconds] :
             {std::pair{"the registration", registration.seconds}, std::pair{"the post", post.seconds},
              std::pair{"the first feed page", page.seconds}, std::pair{"another client's write", slowest_write},
              std::pair{"the sign-in", signin.seconds}, std::pair{"a following page during the fills", slowest_page}})
            if (seconds > kCallBoundSeconds) failure += fmt::format("{} waited {:.1f} s; ", what, seconds);
        if (unfilled != 0) failure += fmt::format("{} posts without their place key; ", unfilled);
    }
    qzn::bench::end_run(state, "BM_FirstStartOnAPlatformDatabase", failure);
}
BENCHMARK(BM_FirstStartOnAPlatformDatabase)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The first start beside a platform's accounts (the argument, 1,000,000 for
// the figure in docs/figures.md), written before any client ran: the first
// migration gives those without a nickname their user name, a slice of
// accounts a statement, in the background loop. Another connection signs
// an account in every 20 ms all along (its write of the account's row):
// each is timed, through the bring-up, the nickname fill's slices (each
// timed too) and the other fills of the loop's passes.
void BM_FirstStartBesideAPlatformsAccounts(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    const auto accounts = state.range(0);
    std::string failure;
    for (auto _ : state) {
        qzn::db::Connection conn(qzn::db::parse_db_url(bench_url()), Clock::now() + std::chrono::seconds(10));
        base_tables_only(conn);
        seed_accounts(conn, "fa", accounts);
        auto backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::Ctx ctx(backend->runtime, "bench_accounts");
        // The sign-ins' waits, by phase: 0 the bring-up, 1 the nickname
        // fill, 2 the loop's other passes.
        std::atomic<int> phase{0};
        std::atomic<bool> stop{false};
        std::array<double, 3> slowest{};
        std::array<int, 3> count{};
        std::string write_failure;
        std::thread writer([&] {
            qzn::db::Connection other(qzn::db::parse_db_url(bench_url()), Clock::now() + std::chrono::seconds(10));
            std::minstd_rand draw(7);
            const auto until = Clock::now() + std::chrono::seconds(600);
            while (!stop.load() && Clock::now() < until) {
                const auto at = phase.load();
                const auto one = timed([&] {
                    other.exec("UPDATE users SET last_login_at = NOW() WHERE id = ?",
                               static_cast<std::int64_t>(1 + draw() % accounts));
                });
                if (!one.failure.empty()) write_failure = one.failure;
                slowest[at] = std::max(slowest[at], one.seconds);
                ++count[at];
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        const auto bringup = timed([&] { qzn::ensure_schema_all(ctx); });
        phase.store(1);
        std::vector<double> slices;
        const auto fill = timed([&] {
            qzn::db::LongStatements long_statements;
            for (bool more = true; more && slices.size() < 10'000;) {
                const auto one = Clock::now();
                more = qzn::fill_derived_columns_slice(ctx, "users_nickname");
                slices.push_back(micros_since(one) / 1e3);
            }
        });
        phase.store(2);
        const auto others = timed([&] {
            qzn::db::LongStatements long_statements;
            for (int pass = 0; pass < 200; ++pass) {
                qzn::fill_derived_columns(ctx);
                if (conn.query_one("SELECT COUNT(*) FROM derived_column_fills WHERE done = 0")->i64(0) == 0) break;
            }
        });
        stop.store(true);
        writer.join();
        std::sort(slices.begin(), slices.end());
        const auto at = [&](double q) {
            return slices.empty() ? 0.0 : slices[static_cast<std::size_t>(q * (slices.size() - 1))];
        };
        const auto unfilled = conn.query_one("SELECT COUNT(*) FROM users WHERE nickname IS NULL")->i64(0);
        std::cerr << "[bench] " << accounts << " accounts: bring-up " << bringup.seconds << " s; nickname fill "
                  << fill.seconds << " s in " << slices.size() << " slices, median " << at(0.5) << " ms, 99th "
                  << at(0.99) << " ms, longest " << at(1.0) << " ms; the other fills " << others.seconds
                  << " s; sign-ins' longest wait " << slowest[0] * 1000 << " ms (bring-up, " << count[0] << "), "
                  << slowest[1] * 1000 << " ms (nickname fill, " << count[1] << "), " << slowest[2] * 1000
                  << " ms (other fills, " << count[2] << "); " << unfilled << " accounts without a nickname\n";
        state.counters["bringup_s"] = bringup.seconds;
        state.counters["nickname_fill_s"] = fill.seconds;
        state.counters["slice_median_ms"] = at(0.5);
        state.counters["slice_max_ms"] = at(1.0);
        state.counters["signin_max_ms_fill"] = slowest[1] * 1000;
        for (const auto& [what, one] : {std::pair{"the bring-up", &bringup}, std::pair{"the nickname fill", &fill},
                                        std::pair{"the other fills", &others}})
            if (!one->failure.empty()) failure += fmt::format("{} failed: {}; ", what, one->failure);
        if (!write_failure.empty()) failure += fmt::format("a sign-in failed: {}; ", write_failure);
        if (unfilled != 0) failure += fmt::format("{} accounts without a nickname; ", unfilled);
        if (*std::max_element(slowest.begin(), slowest.end()) > kCallBoundSeconds)
            failure += "a sign-in waited more than 3 s; ";
    }
    qzn::bench::end_run(state, "BM_FirstStartBesideAPlatformsAccounts", failure);
}
BENCHMARK(BM_FirstStartBesideAPlatformsAccounts)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The identity keys at a platform's first start: 1,000,000 accounts written
// before any client ran (no key, no claim). While the client's bring-up
// runs, a registration and then 50 pairs of registrations of one name each
// (the same spelling, capitals against small letters, composed against
// decomposed) are sent, every pair at once; then the bring-up's end (the
// ready line) and a registration there; then the background fill keys the
// accounts (timed). Each name must have one account, and no registration
// after the bring-up may wait more than 3 s.
void BM_IdentityKeysAtAPlatformsFirstStart(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    const auto accounts = state.range(0);
    constexpr int kPairs = 50;
    std::string failure;
    for (auto _ : state) {
        qzn::db::Connection conn(qzn::db::parse_db_url(bench_url()), Clock::now() + std::chrono::seconds(10));
        base_tables_only(conn);
        seed_accounts(conn, "ik", accounts);
        auto backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 8);
        qzn::Ctx ctx(backend->runtime, "bench_identity");
        Timed bringup;
        std::thread starter([&] { bringup = timed([&] { qzn::ensure_schema_all(ctx); }); });
        const auto register_as = [&](const std::string& email, const std::string& name) {
            return qzn::bench::register_account(*backend, email, name);
        };
        // It waits for the bring-up (the first migration's resets of every
        // account); the pairs are sent as it returns, before any fill.
        const auto first = register_as("first@example.com", "first");
        double slowest = 0;
        int both = 0;
        int none = 0;
        const std::pair<std::string, std::string> spellings[] = {
            {"\u00cfris", "\u00cfris"}, {"\u00cfris", "\u00cfRIS"}, {"\u00cfris", "I\u0308ris"}};
        for (int pair = 0; pair < kPairs; ++pair) {
            const auto& [one_name, other_name] = spellings[pair % 3];
            const auto n = std::to_string(pair);
            Timed one;
            std::thread other([&] { one = register_as("a" + n + "@example.com", one_name + n); });
            const auto two = register_as("b" + n + "@example.com", other_name + n);
            other.join();
            slowest = std::max({slowest, one.seconds, two.seconds});
            const int passed = (one.failure.empty() ? 1 : 0) + (two.failure.empty() ? 1 : 0);
            both += passed == 2 ? 1 : 0;
            none += passed == 0 ? 1 : 0;
            if (passed == 0) failure += fmt::format("pair {}: {} / {}; ", pair, one.failure, two.failure);
        }
        starter.join();
        const auto ready = register_as("ready@example.com", "ready");
        slowest = std::max(slowest, ready.seconds);
        // The keys' fill alone, slice by slice, then the loop's passes until
        // every other build and fill is over.
        std::vector<double> slices;
        const auto keys = timed([&] {
            for (bool more = true; more && slices.size() < 10'000;) {
                const auto one = Clock::now();
                more = qzn::fill_derived_columns_slice(ctx, "users_identity_keys");
                slices.push_back(micros_since(one) / 1e3);
            }
        });
        int passes = 0;
        const auto fill = timed([&] {
            qzn::db::LongStatements long_statements;
            for (; passes < 2000; ++passes) {
                qzn::fill_derived_columns(ctx);
                if (conn.query_one("SELECT COUNT(*) FROM derived_column_fills WHERE done = 0")->i64(0) == 0) break;
            }
        });
        const auto unkeyed =
            conn.query_one("SELECT COUNT(*) FROM users WHERE email_key IS NULL OR username_key IS NULL")->i64(0);
        const auto twins = conn.query_one("SELECT COUNT(*) FROM identity_key_twins")->i64(0);
        const auto made = conn.query_one(
                                  "SELECT COUNT(*) FROM users WHERE email LIKE 'a%@example.com' OR email LIKE "
                                  "'b%@example.com'")
                              ->i64(0);
        std::cerr << "[bench] " << accounts << " accounts: bring-up " << bringup.seconds
                  << " s; a registration during it " << first.seconds << " s, at the ready line " << ready.seconds
                  << " s; " << kPairs << " pairs: " << both << " made two accounts, " << none << " none, " << made
                  << " accounts in all; the slowest registration after the bring-up " << slowest
                  << " s; the keys' fill " << keys.seconds << " s in " << slices.size() << " slices, median "
                  << qzn::bench::percentile(slices, 0.5) << " ms, longest " << qzn::bench::percentile(slices, 1.0)
                  << " ms; the other builds and fills " << fill.seconds << " s in " << passes + 1 << " passes; "
                  << unkeyed << " accounts without keys, " << twins << " twins\n";
        state.counters["bringup_s"] = bringup.seconds;
        state.counters["register_ready_s"] = ready.seconds;
        state.counters["register_max_s"] = slowest;
        state.counters["keys_fill_s"] = keys.seconds;
        state.counters["fill_s"] = fill.seconds;
        const std::pair<const char*, const Timed*> steps[] = {{"the bring-up", &bringup},
                                                              {"the first registration", &first},
                                                              {"the registration at the ready line", &ready},
                                                              {"the keys' fill", &keys},
                                                              {"the other fills", &fill}};
        for (const auto& [what, one] : steps)
            if (!one->failure.empty()) failure += fmt::format("{} failed: {}; ", what, one->failure);
        if (both != 0) failure += fmt::format("{} pairs made two accounts; ", both);
        if (unkeyed != 0 || twins != 0) failure += fmt::format("{} unkeyed, {} twins; ", unkeyed, twins);
        if (slowest > kCallBoundSeconds) failure += "a registration waited more than 3 s; ";
    }
    qzn::bench::end_run(state, "BM_IdentityKeysAtAPlatformsFirstStart", failure);
}
BENCHMARK(BM_IdentityKeysAtAPlatformsFirstStart)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The registration at the ready line as a user meets it: 1,000,000 accounts
// written before any client ran (the base tables: no nickname on any); the
// client's start as the headless client runs it (every background loop
// started, then the ready line once the schema's bring-up is over); a
// registration sent at that line, timed, with the loops' first fills
// running beside it. Fails past 3 s.
void BM_RegistrationAtTheReadyLine(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    const auto accounts = state.range(0);
    std::string failure;
    for (auto _ : state) {
        qzn::db::Connection conn(qzn::db::parse_db_url(bench_url()), Clock::now() + std::chrono::seconds(10));
        base_tables_only(conn);
        seed_accounts(conn, "ry", accounts);
        auto backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 8);
        const auto start = Clock::now();
        qzn::BackgroundTasks tasks(backend->runtime, backend->wiring.loops, backend->wiring.loop_work);
        tasks.start();
        tasks.wait_for_bring_up();
        const auto ready_after = micros_since(start) / 1e6;
        const auto ready = qzn::bench::register_account(*backend, "ready@example.com", "ready");
        tasks.request_stop();
        tasks.stop();
        std::cerr << "[bench] " << accounts << " accounts: the ready line " << ready_after
                  << " s after the start; a registration sent there " << ready.seconds << " s\n";
        state.counters["ready_line_s"] = ready_after;
        state.counters["register_ready_s"] = ready.seconds;
        if (!ready.failure.empty()) failure += fmt::format("the registration failed: {}; ", ready.failure);
        if (ready.seconds > kCallBoundSeconds) failure += "the registration at the ready line waited more than 3 s; ";
    }
    qzn::bench::end_run(state, "BM_RegistrationAtTheReadyLine", failure);
}
BENCHMARK(BM_RegistrationAtTheReadyLine)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace first_start_bench

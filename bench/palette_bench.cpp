// The search palette at size: 1M accounts, 1M public posts and 100,000
// ended public parties kept for their brackets, with 200 open ones. The
// palette sends `universal_search` (limit 5) as the user types; each call
// below is measured for the rows it reads in all (the server's handler
// reads, every table together), on a second call, under each statistics
// the server may plan with, once through the character index and once as
// before the index is filled (the plain scans), and timed. Through the
// index, a text of three characters or more reads at most 10,000 rows of
// the accounts, the posts and the index together, matched or not. The
// parties are counted apart: the open ones are read by their statement (the
// live ones are few), the others through the titles' index, so a text reads
// at most 1,000 of their rows, one that no title holds too (before the
// index, every public party). Needs QZN_DB_URL (an empty or
// already seeded database of its own, on an account that may switch the
// server's table statistics).
#include <iostream>
#include <map>

#include "bench_support.hpp"
#include "search/reader.hpp"
#include "search/walks.hpp"

namespace palette_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kUsers = 1'000'000;
constexpr int kPosts = 1'000'000;
constexpr int kEndedParties = 100'000;
constexpr int kOpenParties = 200;
constexpr const char* kGroup = "PALETTE00001";
// A text of three characters or more reads at most this many rows in all,
// the parties apart.
constexpr std::int64_t kCallRows = 10'000;
// The parties' rows of one such call through the index.
constexpr std::int64_t kPartyRows = 1'000;
// A text of one or two characters answers within this long.
constexpr double kShortTextMicros = 1'000'000;

struct World {
    std::unique_ptr<qzn::Backend> backend;
};

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    qzn::db::LongStatements long_statements;
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO users (username, email, password) SELECT CONCAT('u', seq), CONCAT('u', seq, '@bench.test'), 'x' "
        "FROM seq_0_to_{}",
        kUsers - 1));
    const auto first = conn.query_one("SELECT MIN(id) FROM users")->i64(0);
    // The newest posts are the most numerous: the ones a match lies behind.
    run(fmt::format(
        "INSERT INTO posts (user_id, username, content, visibility, created_at) SELECT {0} + seq % {1}, CONCAT('u', "
        "seq % {1}), CONCAT('post ', seq, IF(seq % 100 = 0, ' #raid', '')), 'public', NOW() - INTERVAL ({2} - seq) * "
        "3 SECOND FROM seq_0_to_{3}",
        first, kUsers, kPosts, kPosts - 1));
    run(fmt::format("INSERT INTO `groups` (id, name, privacy) VALUES ('{}', 'Palette', 'public')", kGroup));
    run(fmt::format(
        "INSERT INTO group_parties (group_id, party_type, host_user_id, title, status, visibility, created_at) SELECT "
        "'{0}', 'tournament', {1}, CONCAT('Tournoi fini ', seq), 'ended', 'public', NOW() - INTERVAL seq SECOND FROM "
        "seq_1_to_{2}",
        kGroup, first, kEndedParties));
    run(fmt::format(
        "INSERT INTO group_parties (group_id, host_user_id, title, status, visibility, created_at) SELECT '{0}', {1}, "
        "CONCAT('Partie ', seq), 'open', 'public', NOW() - INTERVAL seq * 7 SECOND FROM seq_1_to_{2}",
        kGroup, first, kOpenParties));
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        const bool seeding = conn->query_one("SELECT COUNT(*) FROM users")->i64(0) < kUsers;
        if (seeding) seed(*conn);
        // The rows were written around the writers: the index is filled as
        // for an existing database, in its batches.
        qzn::ensure_search_index(ctx);
        if (seeding) qzn::restart_search_index_fill(ctx);
        const auto ready = [&] {
            return qzn::search_domain_ready(ctx, qzn::SearchDomain::PostBody) &&
                   qzn::search_domain_ready(ctx, qzn::SearchDomain::UserName) &&
                   qzn::search_domain_ready(ctx, qzn::SearchDomain::GroupName) &&
                   qzn::search_domain_ready(ctx, qzn::SearchDomain::PartyTitle);
        };
        if (!ready()) std::cerr << "[bench] filling the search index (once)…\n";
        while (!ready()) qzn::fill_search_index(ctx);
        conn->exec_text("ANALYZE TABLE users, posts, group_parties, search_grams");
        return out;
    }();
    return w;
}

struct Case {
    const char* label;
    const char* query;
    bool short_text;  // one or two characters: timed, not bound on rows
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"user_names", "u4242", false},           // inside the names u4242, u42420 ...
        {"post_bodies", "st 4242", false},        // across a space, in old and new posts
        {"no_match", "zzqxv", false},             // held by nothing
        {"party_titles", "tournoi fini", false},  // every ended party, newest first
        {"one_char", "u", true},
        {"two_chars", "u4", true},
    };
    return all;
}

json args_of(const Case& c) {
    return json{{"query", c.query}, {"limit", 5}};
}

// Whether the palette's indexed domains answer through the index (else
// the search scans, as before the fill ends).
void set_indexed(qzn::db::Connection& conn, bool indexed) {
    conn.exec("UPDATE search_index_fill SET done = ? WHERE domain IN (1, 2, 9)", indexed ? 1 : 0);
    conn.exec("UPDATE search_post_layout SET done = ?", indexed ? 1 : 0);
}

// The rows one call reads, the parties apart.
struct CallRows {
    std::int64_t bounded = 0;
    std::int64_t parties = 0;
};

CallRows call_rows(qzn::db::Connection& conn, qzn::Backend& backend, const Case& c) {
    CallRows out;
    for (const auto& [table, rows] :
         qzn::bench::detail::rows_one_call_reads(conn, backend, "universal_search", args_of(c)))
        (table == "group_parties" ? out.parties : out.bounded) += rows;
    return out;
}

double median_call_micros(qzn::Backend& backend, const Case& c) {
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        const auto start = qzn::bench::Clock::now();
        qzn::bench::dispatch(backend, "universal_search", args_of(c));
        times.push_back(qzn::bench::micros_since(start));
    }
    return qzn::bench::percentile(times, 0.5);
}

// Not a timing of its own: the rows each call reads, before the index and
// through it, under every statistics, and the short texts' times. Fails
// when a text of three characters or more reads more than its bound
// through the index, or a short one answers slower than its bound.
void BM_PaletteRows(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    qzn::db::Connection conn(qzn::db::parse_db_url(bench_url()),
                             std::chrono::steady_clock::now() + std::chrono::seconds(10));
    conn.exec_text("SET GLOBAL userstat = 1");
    std::string failure;
    for (auto _ : state) {
        for (const auto& c : cases()) {
            conn.exec_text("FLUSH TABLES");
            set_indexed(conn, false);
            const auto scanned = call_rows(conn, *w.backend, c);
            const auto scanned_time = median_call_micros(*w.backend, c);
            set_indexed(conn, true);
            std::int64_t most = 0, parties = 0;
            const auto measure = [&](const std::string& statistics) {
                const auto read = call_rows(conn, *w.backend, c);
                std::cerr << "[rows] " << c.label << " (" << statistics << "): " << read.bounded << " rows, parties "
                          << read.parties << "\n";
                most = std::max(most, read.bounded);
                parties = std::max(parties, read.parties);
            };
            measure("tables reopened");
            const std::vector<std::string> tables{"users",         "posts",         "user_privacy",
                                                  "user_profiles", "group_parties", "search_grams"};
            qzn::bench::under_other_statistics(conn, tables, measure);
            const auto time = median_call_micros(*w.backend, c);
            std::cerr << "[palette] " << c.label << " '" << c.query << "': rows " << scanned.bounded << " -> " << most
                      << " (parties " << scanned.parties << " -> " << parties << "), median "
                      << static_cast<std::int64_t>(scanned_time / 1000) << " ms -> "
                      << static_cast<std::int64_t>(time / 1000) << " ms\n";
            state.counters[std::string(c.label) + "_rows_before"] = static_cast<double>(scanned.bounded);
            state.counters[std::string(c.label) + "_rows"] = static_cast<double>(most);
            state.counters[std::string(c.label) + "_ms"] = time / 1000;
            if (!c.short_text && most > kCallRows)
                failure += fmt::format("{} reads {} rows (bound {}); ", c.label, most, kCallRows);
            if (!c.short_text && parties > kPartyRows)
                failure += fmt::format("{} reads {} parties (bound {}); ", c.label, parties, kPartyRows);
            if (c.short_text && time > kShortTextMicros)
                failure +=
                    fmt::format("{} answers in {} ms (bound {}); ", c.label, time / 1000, kShortTextMicros / 1000);
        }
    }
    qzn::bench::end_run(state, "BM_PaletteRows", failure);
}
BENCHMARK(BM_PaletteRows)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace palette_bench

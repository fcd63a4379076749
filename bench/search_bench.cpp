// The global search and the public browse's text filter at a million
// accounts and a million posts (QZN_SEARCH_BENCH_ROWS sets another size):
// every list each call answers is compared with the plain scan of the
// tables, and each call's rows (the server's handler reads, every table
// together) are counted under every statistics the server may plan with
// (the tables reopened, after ANALYZE TABLE, a fresh table's, one row per
// key). A text of three characters or more may read at most 10,000 rows in
// all; the empty search and the texts of one or two characters are printed
// with their time (the goal: under a second). Needs QZN_DB_URL (an empty or
// already seeded database of its own, on an account that may switch the
// server's statistics); the first run seeds it in batches and fills the
// search index as for an existing database.
#include <iostream>
#include <limits>
#include <map>
#include <random>
#include <set>

#include <fmt/ranges.h>

#include "bench_support.hpp"
#include "prose.hpp"
#include "core/session.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "groups/global_search.hpp"
#include "search/post_writes.hpp"
#include "search/queue.hpp"
#include "search/reader.hpp"
#include "search/walks.hpp"

namespace search_bench {

using qzn::json;
using qzn::bench::bench_url;
using qzn::bench::kWords;
using qzn::bench::prose;
using qzn::bench::table_bytes;
using qzn::bench::write_ms;

// The rows seeded of `users` and of `posts`.
std::int64_t rows_seeded() {
    const char* text = std::getenv("QZN_SEARCH_BENCH_ROWS");
    return text ? std::max<std::int64_t>(10'000, std::atoll(text)) : 1'000'000;
}
constexpr std::int64_t kGroups = 2'000;
// Rows written by one seeding statement.
constexpr std::int64_t kSeedBatch = 100'000;
// A search of three characters or more reads at most this many rows in
// all, every table together.
constexpr std::int64_t kCallRows = 10'000;
constexpr std::int64_t kPrintedOnly = std::numeric_limits<std::int64_t>::max();

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t viewer = 0;
    std::string token;
};

// Runs `statement` (with {0} the batch's first and {1} its last number) over
// 0 .. count - 1, a batch at a time.
void in_batches(qzn::db::Connection& conn, std::int64_t count, const std::string& statement) {
    for (std::int64_t at = 0; at < count; at += kSeedBatch)
        conn.exec_text(fmt::format(fmt::runtime(statement), at, std::min(count, at + kSeedBatch) - 1));
}

void seed(qzn::db::Connection& conn, std::int64_t rows) {
    std::cerr << "[bench] seeding " << rows << " accounts and posts (once)…\n";
    const auto start = qzn::bench::Clock::now();
    qzn::db::LongStatements long_statements;
    const auto first = 1 + conn.query_one("SELECT COALESCE(MAX(id), 0) FROM users")->i64(0);
    // Logins over a day (about 1,100 a present window at a million), one
    // account in ten with a city, one in five with a profile status.
    in_batches(conn, rows,
               "INSERT INTO users (username, email, password, last_login_at, last_city) SELECT CONCAT('u', seq), "
               "CONCAT('u', seq, '@bench.test'), 'x', NOW() - INTERVAL (seq * 7919 % 86400) SECOND, IF(seq % 10 = 0, "
               "CONCAT('Ville', seq % 1000), NULL) FROM seq_{0}_to_{1}");
    conn.exec_text(
        "INSERT INTO user_profiles (user_id, bio, avatar, last_status) SELECT id, 'bio', CONCAT('https://a.test/', "
        "id), ELT(1 + id % 3, 'online', 'invisible', 'offline') FROM users WHERE id % 5 = 0");
    in_batches(conn, rows / 2,
               fmt::format("INSERT IGNORE INTO friendships (user_a, user_b, status, initiator) SELECT {0} + seq * 2, "
                           "{0} + seq * 2 + 1, IF(seq % 4 = 0, 'pending', 'accepted'), {0} + seq * 2 FROM "
                           "seq_{{0}}_to_{{1}}",
                           first));
    in_batches(conn, rows / 2,
               fmt::format("INSERT IGNORE INTO user_follows (follower_id, followee_id) SELECT {0} + seq * 2, {0} + "
                           "(seq * 2 + 7) % {1} FROM seq_{{0}}_to_{{1}}",
                           first, rows));
    // Two posts a second, one in ten for friends only, one in a hundred
    // with a hashtag, one in three with a city.
    in_batches(conn, rows,
               fmt::format("INSERT INTO posts (user_id, username, content, city, country, visibility, created_at) "
                           "SELECT {0} + seq % {1}, CONCAT('u', seq % {1}), CONCAT('post ', seq, IF(seq % 100 = 1, ' "
                           "#raid', '')), IF(seq % 3 = 0, CONCAT('Ville', seq % 1000), NULL), 'France', IF(seq % 10 "
                           "= 0, 'friends', 'public'), NOW() - INTERVAL ({1} - seq) DIV 2 SECOND FROM "
                           "seq_{{0}}_to_{{1}}",
                           first, rows));
    conn.exec_text(fmt::format(
        "INSERT INTO `groups` (id, name, description, created_by, privacy) SELECT CONCAT('G', LPAD(seq, 9, '0')), "
        "CONCAT('Groupe ', seq), CONCAT('Une communauté de joueurs numéro ', seq), {0}, IF(seq % 5 = 0, 'private', "
        "'public') FROM seq_0_to_{1}",
        first, kGroups - 1));
    conn.exec_text(
        fmt::format("INSERT IGNORE INTO group_members (group_id, user_id, role) SELECT CONCAT('G', LPAD(seq % {0}, 9, "
                    "'0')), {1} + seq * 13 % {2}, 'member' FROM seq_0_to_{3}",
                    kGroups, first, rows, kGroups * 5));
    std::cerr << "[bench] seeded in " << qzn::bench::micros_since(start) / 1e6 << " s\n";
}

void fill_index(qzn::Ctx& ctx, qzn::db::Connection& conn, bool again) {
    qzn::ensure_search_index(ctx);
    if (again) qzn::restart_search_index_fill(ctx);
    // The seed's rows were queued by the index's triggers too: the fill takes
    // most of them out as it indexes them, the loop's drain the rest.
    const auto left = [&] {
        return conn
            .query_one(
                "SELECT (SELECT COUNT(*) FROM search_index_fill WHERE done = 0 AND domain <> 1) + (SELECT COUNT(*) "
                "FROM search_post_layout WHERE done = 0) + (SELECT COUNT(*) FROM "
                "(SELECT 1 FROM search_index_pending LIMIT 1) q)")
            ->i64(0);
    };
    if (left() == 0) return;
    std::cerr << "[bench] filling the search index (once)…\n";
    const auto start = qzn::bench::Clock::now();
    while (left() > 0) qzn::fill_search_index(ctx);
    std::cerr << "[bench] filled in " << qzn::bench::micros_since(start) / 1e6 << " s\n";
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        const bool seeding = conn->query_one("SELECT COUNT(*) FROM users")->i64(0) < rows_seeded();
        if (seeding) seed(*conn, rows_seeded());
        fill_index(ctx, *conn, seeding);
        if (seeding) {
            qzn::db::LongStatements long_statements;
            conn->exec_text(
                "ANALYZE TABLE users, user_profiles, friendships, user_follows, posts, `groups`, group_members, "
                "search_grams, search_places");
        }
        out.viewer = static_cast<std::int32_t>(conn->query_one("SELECT MIN(id) FROM users")->i64(0));
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.viewer, "viewer");
        return out;
    }();
    return w;
}

// --- The plain scans --------------------------------------------------------

std::vector<std::string> first_column(qzn::db::Connection& conn, const std::string& sql,
                                      const std::vector<qzn::db::Value>& values) {
    qzn::db::LongStatements long_statements;
    std::vector<std::string> out;
    for (const auto& row : conn.query(sql, std::span<const qzn::db::Value>(values))) out.push_back(row.str(0));
    return out;
}

constexpr std::string_view kSearchable =
    "u.trust_banned = 0 AND u.trust_permanent_ban = 0 AND u.deletion_scheduled_at IS NULL AND u.email NOT LIKE "
    "'%@%.seed.%' AND (sp.user_id IS NULL OR sp.searchable_in_discover IS NULL OR sp.searchable_in_discover = 1)";
constexpr std::string_view kCounts =
    "CONCAT(x.username, ' ', (SELECT COUNT(*) FROM friendships f WHERE f.status = 'accepted' AND (f.user_a = x.id OR "
    "f.user_b = x.id)), ' ', (SELECT COUNT(*) FROM user_follows uf WHERE uf.followee_id = x.id))";

// Each user found as "name friends followers".
std::vector<std::string> scanned_users(qzn::db::Connection& conn, const std::string& term, std::int64_t limit) {
    if (term.empty())
        return first_column(
            conn,
            fmt::format("SELECT {} FROM (SELECT u.id, u.username, u.last_login_at, COALESCE(u.last_login_at BETWEEN "
                        "NOW() - INTERVAL 330 SECOND AND NOW() AND COALESCE(up.last_status, 'offline') <> "
                        "'invisible', 0) AS present FROM users u LEFT JOIN user_profiles up ON up.user_id = u.id LEFT "
                        "JOIN user_privacy sp ON sp.user_id = u.id WHERE {} ORDER BY present DESC, u.last_login_at "
                        "DESC, u.id DESC LIMIT ?) x ORDER BY x.present DESC, x.last_login_at DESC, x.id DESC",
                        kCounts, kSearchable),
            {limit});
    const auto pattern = "%" + term + "%";
    return first_column(
        conn,
        fmt::format("SELECT {} FROM (SELECT u.id, u.username FROM users u LEFT JOIN user_privacy sp ON "
                    "sp.user_id = u.id WHERE {} AND (LOWER(u.username) LIKE ? OR "
                    "LOWER(COALESCE(u.nickname, '')) LIKE ? OR LOWER(COALESCE(u.last_city, '')) LIKE ?) "
                    "ORDER BY u.username LIMIT ?) x ORDER BY x.username",
                    kCounts, kSearchable),
        {pattern, pattern, pattern, limit});
}

std::vector<std::string> scanned_posts(qzn::db::Connection& conn, const std::string& pattern, std::int64_t limit) {
    return first_column(
        conn,
        std::string("SELECT p.id FROM posts p JOIN users u ON u.id = p.user_id WHERE p.visibility = "
                    "'public' AND p.qu3nzo_seed_key IS NULL AND p.channel_id IS NULL AND "
                    "u.trust_banned = 0") +
            (pattern.empty() ? "" : " AND LOWER(p.content) LIKE ?") + " ORDER BY p.created_at DESC, p.id DESC LIMIT ?",
        pattern.empty() ? std::vector<qzn::db::Value>{limit} : std::vector<qzn::db::Value>{pattern, limit});
}

// The places' counts, most posted first (names apart: equal counts come in
// no defined order).
std::vector<std::string> scanned_place_counts(qzn::db::Connection& conn, const char* column, bool with_country,
                                              const std::string& term, std::int64_t limit) {
    return first_column(
        conn,
        fmt::format(
            "SELECT COUNT(*) AS n FROM posts p WHERE p.visibility = 'public' AND p.qu3nzo_seed_key IS NULL AND "
            "p.channel_id IS NULL AND p.{0} IS NOT NULL AND TRIM(p.{0}) <> ''{1} GROUP BY LOWER(TRIM(p.{0})){2} "
            "ORDER BY n DESC LIMIT ?",
            column, term.empty() ? "" : " AND LOWER(TRIM(p." + std::string(column) + ")) LIKE ?",
            with_country ? ", p.country" : ""),
        term.empty() ? std::vector<qzn::db::Value>{limit} : std::vector<qzn::db::Value>{"%" + term + "%", limit});
}

// The groups' order keys: an exact name first, then the member count.
std::vector<std::string> scanned_group_keys(qzn::db::Connection& conn, const std::string& term, std::int64_t limit) {
    return first_column(
        conn,
        std::string("SELECT CONCAT(x.exact, ' ', x.n) FROM (SELECT g.id, ") +
            (term.empty() ? "0" : "LOWER(g.name) = ?") +
            " AS exact, (SELECT COUNT(*) FROM group_members mc WHERE mc.group_id = g.id AND mc.group_trust_banned = "
            "0) AS n FROM `groups` g WHERE g.privacy = 'public' AND g.id <> 'QU3NZO000000'" +
            (term.empty() ? "" : " AND LOWER(g.name) LIKE ?") + ") x ORDER BY x.exact DESC, x.n DESC LIMIT ?",
        term.empty() ? std::vector<qzn::db::Value>{limit} : std::vector<qzn::db::Value>{term, "%" + term + "%", limit});
}

std::vector<std::string> scanned_tags(qzn::db::Connection& conn, const std::string& term, std::int64_t limit) {
    const auto texts = first_column(
        conn,
        "SELECT SUBSTRING(p.content, 1, 500) FROM posts p JOIN users u ON u.id = p.user_id WHERE p.visibility = "
        "'public' AND p.qu3nzo_seed_key IS NULL AND p.channel_id IS NULL AND u.trust_banned = 0 AND p.content LIKE "
        "'%#%' ORDER BY p.created_at DESC, p.id DESC LIMIT 600",
        {});
    std::vector<std::string> out;
    for (const auto& tag : qzn::count_hashtags(texts, term, limit))
        out.push_back(tag.tag + " " + std::to_string(tag.count));
    return out;
}

std::vector<std::string> scanned_browse(qzn::db::Connection& conn, std::int32_t viewer, const std::string& text) {
    const auto pattern = "%" + text + "%";
    return first_column(conn,
                        "SELECT g.id FROM `groups` g WHERE g.privacy = 'public' AND g.id <> 'QU3NZO000000' AND NOT "
                        "EXISTS (SELECT 1 FROM group_members me WHERE me.group_id = g.id AND me.user_id = ?) AND "
                        "(g.name LIKE ? OR COALESCE(g.description, '') LIKE ?) ORDER BY (SELECT COUNT(*) FROM "
                        "group_members mc WHERE mc.group_id = g.id AND mc.group_trust_banned = 0) DESC, g.name ASC "
                        "LIMIT 50",
                        {std::int64_t{viewer}, pattern, pattern});
}

// --- The answers --------------------------------------------------------------

std::vector<std::string> texts(const json& hits, std::initializer_list<const char*> keys) {
    std::vector<std::string> out;
    for (const auto& hit : hits) {
        std::string line;
        for (const auto* key : keys) {
            if (!line.empty()) line += " ";
            line += hit[key].is_string() ? hit[key].get<std::string>() : hit[key].dump();
        }
        out.push_back(line);
    }
    return out;
}

// The differences of one call's answer with the plain scans, as text
// (empty when every list equals its scan).
std::string differences(qzn::db::Connection& conn, const std::string& query, std::int64_t limit, const json& found) {
    auto q = qzn::to_lower_unicode(query);
    const bool tag = !q.empty() && q.front() == '#';
    while (!q.empty() && (q.front() == '@' || q.front() == '#')) q.erase(0, 1);
    std::string out;
    const auto compare = [&](const char* list, const std::vector<std::string>& got,
                             const std::vector<std::string>& expected) {
        if (got == expected) return;
        out += fmt::format(" {}: got [{}], expected [{}];", list, fmt::join(got, ", "), fmt::join(expected, ", "));
    };
    compare("users", texts(found["users"], {"username", "friend_count", "follower_count"}),
            scanned_users(conn, q, limit));
    compare("posts", texts(found["posts"], {"id"}),
            scanned_posts(conn, q.empty() ? "" : (tag ? "%#" + q + "%" : "%" + q + "%"), limit));
    compare("cities", texts(found["cities"], {"post_count"}), scanned_place_counts(conn, "city", true, q, limit));
    compare("countries", texts(found["countries"], {"post_count"}),
            scanned_place_counts(conn, "country", false, q, limit));
    std::vector<std::string> group_keys;
    for (const auto& g : found["groups"])
        group_keys.push_back(fmt::format("{} {}",
                                         !q.empty() && qzn::to_lower_unicode(g["name"].get<std::string>()) == q,
                                         g["member_count"].get<std::int64_t>()));
    for (auto& key : group_keys) key = (key.starts_with("true") ? "1" : "0") + key.substr(key.find(' '));
    compare("groups", group_keys, scanned_group_keys(conn, q, limit));
    compare("tags", texts(found["tags"], {"tag", "post_count"}), scanned_tags(conn, q, limit));
    return out;
}

// --- The calls --------------------------------------------------------------

struct Case {
    const char* label;
    std::string query;
    std::int64_t limit;
    std::int64_t max_call_rows;  // kPrintedOnly: printed with its time
    bool browse = false;         // group_browse_public, else search_global
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"user_names", "u4242", 8, kCallRows},     // 111 accounts, no post
        {"post_bodies", "st 4242", 8, kCallRows},  // 111 posts, old and new
        {"no_match", "zzqxv", 8, kCallRows},       // nothing anywhere
        // Every piece common, the text in no row: the index has no positions,
        // but keeps how often a piece comes, so only the rows holding "424"
        // three times are checked (about 1,850 rows at a million, where every
        // row holding "424" and "242" was read before).
        {"common_pieces", "4242424", 8, kCallRows},
        {"tag", "#raid", 8, kCallRows},                              // one post in a hundred
        {"city", "ville42", 8, kCallRows},                           // places and accounts' cities
        {"empty_8", "", 8, kPrintedOnly},                            // the Discover hub
        {"empty_24", "", 24, kPrintedOnly},                          // (the limit stops at 20)
        {"one_char", "p", 8, kPrintedOnly},                          // every post
        {"one_char_digit", "7", 8, kPrintedOnly},                    // every post and account
        {"two_chars", "u4", 8, kPrintedOnly},                        // accounts
        {"two_chars_posts", "42", 8, kPrintedOnly},                  // posts and accounts
        {"browse_description", "numéro 1234", 50, kCallRows, true},  // descriptions only
        {"browse_names", "Groupe 12", 50, kCallRows, true},          // a few names
        {"browse_common", "communauté", 50, kPrintedOnly, true},     // every description
        {"browse_absent", "zzqxv", 50, kCallRows, true},
    };
    return all;
}

json args_of(const Case& c, const World& w) {
    if (c.browse) return json{{"token", w.token}, {"query", c.query}, {"limit", c.limit}};
    return json{{"query", c.query}, {"limit", c.limit}};
}

const char* command_of(const Case& c) {
    return c.browse ? "group_browse_public" : "search_global";
}

// The rows one call reads in all, under each statistics state; 1 when one
// passes the case's bound or the call fails.
int check_call_rows(qzn::db::Connection& conn, qzn::Backend& traced, benchmark::State& state, const Case& c,
                    const World& w) {
    conn.exec_text("SET GLOBAL userstat = 1");
    conn.exec_text("FLUSH TABLES");
    std::int64_t most = 0;
    bool failed = false;
    const auto measure = [&](const std::string& statistics) {
        std::map<std::string, std::int64_t> reads;
        try {
            reads = qzn::bench::detail::rows_one_call_reads(conn, traced, command_of(c), args_of(c, w));
        } catch (const std::exception& e) {
            std::cerr << "[rows] " << c.label << " (" << statistics << "): the call failed: " << e.what() << "\n";
            failed = true;
            return std::vector<std::string>{};
        }
        std::int64_t read = 0;
        std::vector<std::string> tables;
        std::string widest;
        for (const auto& [table, rows] : reads) {
            read += rows;
            tables.push_back(table);
            widest += fmt::format(" {}={}", table, rows);
        }
        std::cerr << "[rows] " << c.label << " (" << statistics << "): " << read << " rows in all ("
                  << (c.max_call_rows == kPrintedOnly ? std::string("no bound")
                                                      : "bound " + std::to_string(c.max_call_rows))
                  << "):" << widest << "\n";
        most = std::max(most, read);
        return tables;
    };
    auto tables = measure("tables reopened");
    qzn::bench::under_other_statistics(conn, tables, measure);
    state.counters[std::string(c.label) + "_rows"] = static_cast<double>(most);
    return failed || most > c.max_call_rows ? 1 : 0;
}

// Not a timing of the library's: each case's answer against the plain
// scans, its time (the median of five calls) and its rows under every
// statistics state. A list that differs, or a bounded call past its rows,
// fails the run.
void BM_GlobalSearchAtSize(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    auto conn = w.backend->runtime.pool.get()->acquire();
    int faults = 0;
    for (auto _ : state) {
        for (const auto& c : cases()) {
            const auto args = args_of(c, w);
            json found;
            std::vector<double> times;
            try {
                qzn::bench::dispatch(*w.backend, command_of(c), args);
                for (int i = 0; i < 5; ++i) {
                    const auto start = qzn::bench::Clock::now();
                    found = qzn::bench::dispatch(*w.backend, command_of(c), args);
                    times.push_back(qzn::bench::micros_since(start));
                }
            } catch (const std::exception& e) {
                std::cerr << "[search] " << c.label << ": the call failed: " << e.what() << "\n";
                ++faults;
                continue;
            }
            const auto median_ms = qzn::bench::percentile(times, 0.5) / 1000;
            state.counters[std::string(c.label) + "_ms"] = median_ms;
            std::string diff;
            if (c.browse) {
                std::vector<std::string> ids;
                for (const auto& g : found) ids.push_back(g["id"].get<std::string>());
                const auto expected = scanned_browse(*conn, w.viewer, c.query);
                if (ids != expected)
                    diff = fmt::format(" groups: got [{}], expected [{}]", fmt::join(ids, ", "),
                                       fmt::join(expected, ", "));
            } else {
                diff = differences(*conn, c.query, std::min<std::int64_t>(c.limit, 20), found);
            }
            std::cerr << "[search] " << c.label << " \"" << c.query << "\": " << median_ms << " ms"
                      << (!c.browse && qzn::utf8_characters(c.query).size() < 3
                              ? (median_ms < 1000 ? " (goal 1 s: met)" : " (goal 1 s: missed)")
                              : "")
                      << (diff.empty() ? ", every list equals the plain scan" : ", differs:" + diff) << "\n";
            if (!diff.empty()) ++faults;
        }
        for (const auto& c : cases()) faults += check_call_rows(*conn, *w.backend, state, c, w);
    }
    state.counters["faults"] = faults;
    qzn::bench::end_run(state, "BM_GlobalSearchAtSize",
                        faults ? "a list differs from the plain scan, or a call reads past its bound" : "");
}
BENCHMARK(BM_GlobalSearchAtSize)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- The index on ordinary prose ----------------------------------------------
//
// BM_SearchIndexOnProse, on a database of its own (QZN_DB_URL): posts of
// ordinary prose (about 170 characters, words drawn with a seeded random
// from a list of common French and English words, with names, numbers and
// punctuation), QZN_SEARCH_PROSE_POSTS of them (1,000,000 by default).
// Measures the fill of the posts as on an existing database (posts a
// second), the index's bytes per post against the posts' own, and the
// write of one post with its index at 20, 500 and 16,000 characters beside
// a one-word post; checks the lists found against the plain scan. Fails past
// ten times the posts' bytes (or 6 GiB a million posts), under 1,000 posts
// a second filled, or past 2 ms more for 500 characters than for one word.

std::int64_t prose_posts() {
    const char* text = std::getenv("QZN_SEARCH_PROSE_POSTS");
    return text ? std::max<std::int64_t>(10'000, std::atoll(text)) : 1'000'000;
}
constexpr std::int64_t kProseAuthors = 2'000;
constexpr std::int64_t kProseRowsPerInsert = 1'000;

void seed_prose(qzn::db::Connection& conn, std::int64_t posts) {
    std::cerr << "[prose] seeding " << posts << " posts of prose (once)…\n";
    const auto start = qzn::bench::Clock::now();
    qzn::db::LongStatements long_statements;
    in_batches(conn, kProseAuthors,
               "INSERT INTO users (username, email, password) SELECT CONCAT('prose', seq), CONCAT('prose', seq, "
               "'@bench.test'), 'x' FROM seq_{0}_to_{1}");
    const auto first = conn.query_one("SELECT MIN(id) FROM users WHERE username LIKE 'prose%'")->i64(0);
    std::mt19937_64 random(20270101);
    for (std::int64_t at = 0; at < posts; at += kProseRowsPerInsert) {
        const auto end = std::min(posts, at + kProseRowsPerInsert);
        std::string sql = "INSERT INTO posts (user_id, username, content, visibility, created_at) VALUES ";
        std::vector<qzn::db::Value> values;
        for (auto i = at; i < end; ++i) {
            sql +=
                i == at ? "(?,?,?,'public',NOW() - INTERVAL ? SECOND)" : ",(?,?,?,'public',NOW() - INTERVAL ? SECOND)";
            const auto author = i % kProseAuthors;
            values.emplace_back(first + author);
            values.emplace_back(fmt::format("prose{}", author));
            values.emplace_back(prose(random));
            values.emplace_back((posts - i) / 2);
        }
        conn.exec(sql, std::span<const qzn::db::Value>(values));
    }
    // An existing database: nothing was queued for the index.
    conn.exec_text("DELETE FROM search_index_pending");
    std::cerr << "[prose] seeded in " << qzn::bench::micros_since(start) / 1e6 << " s\n";
}

void BM_SearchIndexOnProse(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    qzn::Backend backend([] { return bench_url(); }, 4);
    qzn::bench::prepare_database(backend.runtime);
    qzn::Ctx ctx(backend.runtime, "bench");
    auto conn = backend.runtime.pool.get()->acquire();
    qzn::ensure_search_index(ctx);
    qzn::ensure_search_index_triggers(ctx);
    const auto posts = prose_posts();
    if (conn->query_one("SELECT COUNT(*) FROM posts")->i64(0) < posts) seed_prose(*conn, posts);
    std::string failure;
    for (auto _ : state) {
        // The fill, as on a database whose posts were written before it.
        {
            qzn::db::LongStatements long_statements;
            for (const auto* table : {"search_post_grams", "search_posts", "search_places"})
                conn->exec_text(std::string("TRUNCATE TABLE ") + table);
        }
        qzn::restart_search_index_fill(ctx);
        const auto start = qzn::bench::Clock::now();
        while (!qzn::search_domain_ready(ctx, qzn::SearchDomain::PostBody)) qzn::fill_search_index(ctx);
        const auto seconds = qzn::bench::micros_since(start) / 1e6;
        const auto rate = static_cast<double>(posts) / seconds;
        // The walk that adds the phrase windows to posts indexed before
        // them, run again by the restart: here it finds them all written.
        const auto phrases_start = qzn::bench::Clock::now();
        while (conn->query_one("SELECT done FROM search_index_fill WHERE domain = ?",
                               static_cast<std::int64_t>(qzn::SearchDomain::PostPhrases))
                   ->i64(0) == 0)
            qzn::fill_search_index(ctx);
        std::cerr << fmt::format("[prose] the phrase windows' walk after it: {:.1f} s\n",
                                 qzn::bench::micros_since(phrases_start) / 1e6);
        qzn::db::LongStatements long_statements;
        const auto index = table_bytes(*conn, "search_post_grams") + table_bytes(*conn, "search_posts");
        const auto own = table_bytes(*conn, "posts");
        const auto rows = conn->query_one("SELECT COUNT(*) FROM search_post_grams")->i64(0);
        const auto per_post = static_cast<double>(index) / static_cast<double>(posts);
        const auto average = static_cast<double>(
            conn->query_one("SELECT ROUND(AVG(CHAR_LENGTH(content))) FROM posts WHERE username LIKE 'prose%'")->i64(0));
        std::cerr << fmt::format(
            "[prose] {} posts of {:.0f} characters on average: filled in {:.1f} s ({:.0f} posts a second); index {} "
            "rows ({:.1f} a post), {:.0f} bytes a post ({:.0f} MiB, {:.2f} times the posts' {:.0f} MiB; {:.2f} GiB a "
            "million posts)\n",
            posts, average, seconds, rate, rows, static_cast<double>(rows) / static_cast<double>(posts), per_post,
            static_cast<double>(index) / (1 << 20), static_cast<double>(index) / static_cast<double>(own),
            static_cast<double>(own) / (1 << 20), per_post * 1e6 / (1 << 30));
        state.counters["fill_posts_per_s"] = rate;
        state.counters["index_bytes_per_post"] = per_post;
        state.counters["index_over_posts"] = static_cast<double>(index) / static_cast<double>(own);
        if (rate < 1000) failure += fmt::format(" the fill ran at {:.0f} posts a second;", rate);
        if (index > 10 * own || per_post * 1e6 > 6.0 * (1 << 30))
            failure += fmt::format(" the index is {:.2f} times the posts;", static_cast<double>(index) / own);

        // The write of one post, by its length.
        std::mt19937_64 random(7);
        const auto author = conn->query_one("SELECT MIN(id) FROM users WHERE username LIKE 'prose%'")->i64(0);
        write_ms(ctx, author, "salut", 5);
        const auto one_word = write_ms(ctx, author, "salut", 30);
        std::map<std::size_t, double> by_length;
        for (const std::size_t length : {20, 500, 16'000}) {
            by_length[length] =
                write_ms(ctx, author, qzn::bench::text_of_length(random, length), length > 1000 ? 15 : 30);
            std::cerr << fmt::format("[prose] a post of {} characters: {:.2f} ms ({:+.2f} ms beside one word)\n",
                                     length, by_length[length], by_length[length] - one_word);
            state.counters[fmt::format("write_{}_ms", length)] = by_length[length];
        }
        std::cerr << fmt::format("[prose] a post of one word: {:.2f} ms\n", one_word);
        if (by_length[500] - one_word > 2.0)
            failure +=
                fmt::format(" a post of 500 characters takes {:.2f} ms more than one word;", by_length[500] - one_word);

        // The lists found, against the plain scan.
        for (const std::string term : {"e", "z", "4", "qu", "42", "de la", "jouer", "équipe", "Zelda ce soir", "ent",
                                       "zzqxv", "mission. ", "gagné"}) {
            const auto found = qzn::bench::dispatch(backend, "search_global", json{{"query", term}, {"limit", 20}});
            const auto start_call = qzn::bench::Clock::now();
            qzn::bench::dispatch(backend, "search_global", json{{"query", term}, {"limit", 20}});
            const auto ms = qzn::bench::micros_since(start_call) / 1000;
            const auto got = texts(found["posts"], {"id"});
            const auto expected = scanned_posts(*conn, "%" + qzn::to_lower_unicode(term) + "%", 20);
            // The posts' walk for its first page of candidates: rows read,
            // and how many of them hold the text.
            const auto pattern = "%" + qzn::to_lower_unicode(term) + "%";
            const auto grams = qzn::pattern_grams(ctx, pattern, qzn::SearchDomain::PostBody);
            std::int64_t walked = 0, held = 0, candidates = 0;
            if (!grams.empty()) {
                qzn::SearchWalk walk(*conn, qzn::SearchDomain::PostBody, grams);
                for (const auto& entry : walk.next(20)) {
                    ++candidates;
                    held += conn->query_one("SELECT COUNT(*) FROM posts WHERE id = ? AND content LIKE ?",
                                            qzn::search_post_id(entry.ref), pattern)
                                ->i64(0);
                }
                walked = walk.rows_read();
            }
            std::cerr << fmt::format(
                "[prose] \"{}\": {:.1f} ms, {}; {} pieces, {} index rows read for {} candidates ({} hold it)\n", term,
                ms, got == expected ? "the posts equal the plain scan" : "the posts differ", grams.size(), walked,
                candidates, held);
            if (got != expected) failure += fmt::format(" \"{}\" differs from the plain scan;", term);
        }
    }
    qzn::bench::end_run(state, "BM_SearchIndexOnProse", failure);
}
BENCHMARK(BM_SearchIndexOnProse)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- The names' index at a platform's size ----------------------------------
//
// BM_SearchIndexOnNames, on a database of its own (QZN_DB_URL):
// QZN_SEARCH_NAMES_ACCOUNTS accounts (1,500,000 by default) of ordinary
// names (a first name or a word, a second word or none, and a number: about
// 13 characters), one in ten with a city, written before the client. Measures
// the fill of the accounts (names a second) and the names' index's bytes
// against the accounts' table, both after ANALYZE TABLE. Fails past ten
// times the accounts' bytes or under 1,000 names a second.

std::int64_t names_accounts() {
    const char* text = std::getenv("QZN_SEARCH_NAMES_ACCOUNTS");
    return text ? std::max<std::int64_t>(10'000, std::atoll(text)) : 1'500'000;
}

void seed_names(qzn::db::Connection& conn, std::int64_t accounts) {
    std::cerr << "[names] seeding " << accounts << " accounts (once)…\n";
    const auto start = qzn::bench::Clock::now();
    qzn::db::LongStatements long_statements;
    // The words of the prose, and the separators and numbers people add.
    std::vector<std::string> words;
    for (const auto* w : kWords) {
        if (std::string_view(w).size() >= 3 && std::string_view(w).find('\'') == std::string_view::npos)
            words.push_back(fmt::format("'{}'", w));
    }
    const auto list = fmt::format("{}", fmt::join(words, ","));
    const auto count = words.size();
    in_batches(conn, accounts,
               fmt::format("INSERT INTO users (username, email, password, last_city) SELECT CONCAT(ELT(1 + seq * 7919 "
                           "% {0}, {1}), ELT(1 + seq % 4, '', '_', '', 'x'), IF(seq % 3 = 0, '', ELT(1 + seq * 104729 "
                           "% {0}, {1})), seq), CONCAT('n', seq, '@bench.test'), 'x', IF(seq % 10 = 0, ELT(1 + seq % "
                           "5, 'Paris', 'Lyon', 'Marseille', 'Toulouse', 'Lille'), NULL) FROM seq_{{0}}_to_{{1}}",
                           count, list));
    // An existing database: nothing was queued for the index.
    conn.exec_text("DELETE FROM search_index_pending");
    std::cerr << "[names] seeded in " << qzn::bench::micros_since(start) / 1e6 << " s\n";
}

void BM_SearchIndexOnNames(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    qzn::Backend backend([] { return bench_url(); }, 4);
    qzn::bench::prepare_database(backend.runtime);
    qzn::Ctx ctx(backend.runtime, "bench");
    auto conn = backend.runtime.pool.get()->acquire();
    qzn::ensure_search_index(ctx);
    qzn::ensure_search_index_triggers(ctx);
    const auto accounts = names_accounts();
    if (conn->query_one("SELECT COUNT(*) FROM users")->i64(0) < accounts) seed_names(*conn, accounts);
    std::string failure;
    for (auto _ : state) {
        {
            qzn::db::LongStatements long_statements;
            conn->exec_text("TRUNCATE TABLE search_grams");
        }
        qzn::restart_search_index_fill(ctx);
        const auto start = qzn::bench::Clock::now();
        while (!qzn::search_domain_ready(ctx, qzn::SearchDomain::UserName)) qzn::fill_search_index(ctx);
        const auto seconds = qzn::bench::micros_since(start) / 1e6;
        const auto rate = static_cast<double>(accounts) / seconds;
        qzn::db::LongStatements long_statements;
        const auto index = table_bytes(*conn, "search_grams");
        const auto own = table_bytes(*conn, "users");
        const auto rows = conn->query_one("SELECT COUNT(*) FROM search_grams")->i64(0);
        const auto average =
            conn->query_one("SELECT AVG(CHAR_LENGTH(username)) FROM users WHERE email LIKE 'n%@bench.test'")->f64(0);
        std::cerr << fmt::format(
            "[names] {} accounts of {:.1f} characters a name on average: filled in {:.1f} s ({:.0f} names a second); "
            "index {} rows ({:.1f} an account), {:.0f} bytes an account ({:.0f} MiB, {:.2f} times the accounts' {:.0f} "
            "MiB)\n",
            accounts, average, seconds, rate, rows, static_cast<double>(rows) / static_cast<double>(accounts),
            static_cast<double>(index) / static_cast<double>(accounts), static_cast<double>(index) / (1 << 20),
            static_cast<double>(index) / static_cast<double>(own), static_cast<double>(own) / (1 << 20));
        state.counters["fill_names_per_s"] = rate;
        state.counters["index_over_accounts"] = static_cast<double>(index) / static_cast<double>(own);
        if (rate < 1000) failure += fmt::format(" the fill ran at {:.0f} names a second;", rate);
        if (index > 10 * own)
            failure += fmt::format(" the index is {:.2f} times the accounts;", static_cast<double>(index) / own);
    }
    qzn::bench::end_run(state, "BM_SearchIndexOnNames", failure);
}
BENCHMARK(BM_SearchIndexOnNames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace search_bench

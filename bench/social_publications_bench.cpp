// Articles, journals, QR links and comment reactions at size: 20,000 users,
// 100,000 articles (three in four published, five categories, one empty),
// 100,000 journals with 500,000 chapters (5 each), 1,000,000 entity QR links,
// 100,000 journal QR links and 1,000,000 comment reactions (10 on each of
// 100,000 comments). The "Publier" screens read the newest articles and
// journals every 60 s and a category when one is picked; a reader opens a
// journal's chapters once per visit; the reaction list and the QR scans are
// one call per tap. Each command runs through the dispatcher and is compared
// with the raw statement of the same read (p50, p95, p99); one call of each
// is traced through the server's general log: its statements, and the plan
// of each, which must read no table whole.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include <functional>
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "social/comment_reactions.hpp"
#include "social/journal_qr.hpp"
#include "social/qr_links.hpp"

namespace social_publications_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kUsers = 20'000;
constexpr int kArticles = 100'000;
constexpr int kJournals = 100'000;
constexpr int kChaptersPerJournal = 5;
constexpr int kEntityLinks = 1'000'000;
constexpr int kJournalLinks = 100'000;
constexpr int kReactions = 1'000'000;
constexpr int kReactionsPerComment = 10;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t reader = 0;
    std::string token;
    std::int64_t journal = 0;  // a published journal of 5 chapters
    std::int64_t comment = 0;  // a comment with 10 reactions
    std::string entity_qr;
    std::string journal_qr;
};

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO users (username, email, password) SELECT CONCAT('sp', seq), CONCAT('sp', seq, '@bench.test'), "
        "'x' FROM seq_0_to_{}",
        kUsers - 1));
    const std::string first_user = "(SELECT MIN(id) FROM users WHERE username LIKE 'sp%')";
    run("INSERT INTO user_profiles (user_id, avatar) SELECT id, CONCAT('https://media.bench.test/a/', id, '.jpg') "
        "FROM users WHERE username LIKE 'sp%'");
    // Article n: written by user n % 20,000, published n minutes ago unless
    // it is a draft or archived.
    run(fmt::format(
        "INSERT INTO articles (author_id, title, slug, excerpt, content_md, tags, category, status, published_at) "
        "SELECT {0} + seq % {1}, CONCAT('Article ', seq), CONCAT('article-', seq), 'Résumé', 'Corps', '[\"bench\"]', "
        "ELT(1 + seq % 5, 'guides', 'news', 'esport', 'tests', NULL), ELT(1 + seq % 4, 'published', 'published', "
        "'published', IF(seq % 8 = 3, 'draft', 'archived')), IF(seq % 4 = 3, NULL, NOW() - INTERVAL seq MINUTE) "
        "FROM seq_0_to_{2}",
        first_user, kUsers, kArticles - 1));
    run(fmt::format(
        "INSERT INTO journals (author_id, title, description, status, tags, updated_at) SELECT {0} + seq % {1}, "
        "CONCAT('Journal ', seq), 'Carnet', ELT(1 + seq % 4, 'published', 'published', 'published', 'draft'), "
        "'[\"bench\"]', NOW() - INTERVAL seq MINUTE FROM seq_0_to_{2}",
        first_user, kUsers, kJournals - 1));
    run(fmt::format(
        "INSERT INTO journal_chapters (journal_id, position, title, content_md, video_ids) SELECT (SELECT MIN(id) FROM "
        "journals) + seq DIV {0}, seq % {0}, CONCAT('Chapitre ', seq % {0}), 'Texte du chapitre', '[]' FROM "
        "seq_0_to_{1}",
        kChaptersPerJournal, kJournals * kChaptersPerJournal - 1));
    run(fmt::format(
        "INSERT INTO qu3nzo_qr_links (token, owner_id, entity_type, entity_id, label, scan_count) SELECT "
        "LOWER(LPAD(HEX(seq), 16, '0')), {0} + seq % {1}, ELT(1 + seq % 8, 'profile', 'group', 'video', 'event', "
        "'stream', 'journal', 'tv_channel', 'tournament'), CONCAT('e', seq), NULL, seq % 50 FROM seq_0_to_{2}",
        first_user, kUsers, kEntityLinks - 1));
    run(fmt::format(
        "INSERT INTO journal_qr_links (token, owner_id, journal_slug, journal_title, cover_url) SELECT "
        "LOWER(LPAD(HEX(seq + 1000000000), 16, '0')), {0} + seq % {1}, CONCAT('journal-', seq), CONCAT('Journal ', "
        "seq), NULL FROM seq_0_to_{2}",
        first_user, kUsers, kJournalLinks - 1));
    // Comment c carries reactions of ten different users, one kind each.
    run(fmt::format(
        "INSERT INTO comment_reactions (comment_id, user_id, kind, created_at) SELECT 1 + seq DIV {0}, {1} + seq % "
        "{2}, ELT(1 + seq % 10, 'like', 'love', 'laugh', 'wow', 'sad', 'angry', 'approve', 'reject', 'cold', 'fire'), "
        "NOW() - INTERVAL seq SECOND FROM seq_0_to_{3}",
        kReactionsPerComment, first_user, kUsers, kReactions - 1));
    run("ANALYZE TABLE users, user_profiles, articles, journals, journal_chapters, qu3nzo_qr_links, journal_qr_links, "
        "comment_reactions");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_qr_links_table(ctx);
        qzn::ensure_journal_qr_table(ctx);
        qzn::ensure_comment_reactions_table(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM articles")->i64(0) == 0) seed(*conn);
        out.reader = conn->query_one("SELECT MIN(id) + 7 FROM users WHERE username LIKE 'sp%'")->i32(0);
        // Journal 400 of the seed is published (n % 4 = 0).
        out.journal = conn->query_one("SELECT MIN(id) + 400 FROM journals")->i64(0);
        out.comment = kReactions / kReactionsPerComment / 2;
        out.entity_qr = conn->query_one("SELECT token FROM qu3nzo_qr_links ORDER BY token LIMIT 1 OFFSET 4321")->str(0);
        out.journal_qr =
            conn->query_one("SELECT token FROM journal_qr_links ORDER BY token LIMIT 1 OFFSET 321")->str(0);
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.reader, "reader");
        return out;
    }();
    return w;
}

struct Case {
    const char* label;
    const char* command;
    double period_seconds;  // how often a screen calls it
    std::function<json(const World&)> args;
    std::function<std::string(const World&)> raw;  // the same rows (or write), by one plain statement
    std::int64_t max_rows;                         // the most rows one call may read of a table
};

std::string raw_articles(const std::string& condition) {
    return fmt::format(
        "SELECT a.id, a.author_id, a.title, a.slug, a.excerpt, a.cover_url, CAST(a.tags AS CHAR) AS tags, a.category, "
        "a.status, a.views, DATE_FORMAT(a.published_at, '%Y-%m-%dT%H:%i:%sZ') AS published_at, "
        "DATE_FORMAT(a.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at, DATE_FORMAT(a.updated_at, "
        "'%Y-%m-%dT%H:%i:%sZ') AS updated_at, u.username AS author_username, u.avatar_url FROM articles a "
        "STRAIGHT_JOIN users u ON u.id = a.author_id WHERE a.status = 'published'{} ORDER BY a.published_at DESC, "
        "a.id DESC LIMIT 100",
        condition);
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"articles_newest", "articles_list_published", 60.0,
         [](const World& w) {
             return json{{"token", w.token}};
         },
         [](const World&) { return raw_articles(""); }, 1000},
        {"articles_category", "articles_list_published", 300.0,
         [](const World& w) {
             return json{{"token", w.token}, {"category", "esport"}};
         },
         [](const World&) { return raw_articles(" AND a.category = 'esport'"); }, 0},
        {"journals_newest", "journals_list_published", 60.0,
         [](const World& w) {
             return json{{"token", w.token}};
         },
         [](const World&) {
             return std::string(
                 "SELECT j.id, j.author_id, j.title, j.description, j.cover_url, j.status, CAST(j.tags AS CHAR), "
                 "j.group_id, j.created_at, j.updated_at, u.username, u.avatar_url FROM journals j STRAIGHT_JOIN "
                 "users u ON u.id = j.author_id WHERE j.status = 'published' ORDER BY j.updated_at DESC LIMIT 100");
         },
         1000},
        {"journal_chapters", "journal_chapters_get", 300.0,
         [](const World& w) {
             return json{{"token", w.token}, {"journalId", w.journal}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT id, journal_id, position, title, content_md, CAST(video_ids AS CHAR), created_at, "
                 "updated_at FROM journal_chapters WHERE journal_id = {} ORDER BY position ASC",
                 w.journal);
         },
         0},
        {"reaction_users", "comments_reaction_users", 600.0,
         [](const World& w) {
             return json{{"token", w.token}, {"commentId", w.comment}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT r.user_id, r.kind, u.username, COALESCE(NULLIF(TRIM(u.avatar_url), ''), upc.avatar) FROM "
                 "comment_reactions r LEFT JOIN users u ON u.id = r.user_id LEFT JOIN user_profiles upc ON upc.id = "
                 "(SELECT np.id FROM user_profiles np WHERE np.user_id = r.user_id ORDER BY np.updated_at DESC, "
                 "np.id DESC LIMIT 1) WHERE r.comment_id = {} ORDER BY r.kind ASC, r.created_at ASC LIMIT 500",
                 w.comment);
         },
         0},
        {"reaction_users_kind", "comments_reaction_users", 600.0,
         [](const World& w) {
             return json{{"token", w.token}, {"commentId", w.comment}, {"kind", "like"}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT r.user_id, r.kind, u.username FROM comment_reactions r LEFT JOIN users u ON u.id = "
                 "r.user_id WHERE r.comment_id = {} AND r.kind = 'like' ORDER BY r.created_at ASC LIMIT 200",
                 w.comment);
         },
         0},
        {"entity_qr_scan", "qu3nzo_qr_lookup", 600.0,
         [](const World& w) {
             return json{{"token", w.entity_qr}};
         },
         [](const World& w) {
             return fmt::format("UPDATE qu3nzo_qr_links SET scan_count = scan_count + 1 WHERE token = '{}'",
                                w.entity_qr);
         },
         0},
        {"journal_qr_scan", "journal_qr_lookup", 600.0,
         [](const World& w) {
             return json{{"token", w.journal_qr}};
         },
         [](const World& w) {
             return fmt::format("UPDATE journal_qr_links SET scan_count = scan_count + 1 WHERE token = '{}'",
                                w.journal_qr);
         },
         0},
    };
    return all;
}

void BM_SocialPublications(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    qzn::bench::time_against_raw(state, *w.backend, c.command, c.args(w), c.raw(w));
}
BENCHMARK(BM_SocialPublications)->DenseRange(0, 7)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Not a timing: one call of each command with the general log on; counts the
// statements per call and per second of one client with the lists open, and
// fails when a plan reads a whole table.
void BM_SocialPublicationsStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) {
        qzn::insert_session(sessions, w.token, w.reader, "reader");
    };
    qzn::bench::trace_polled_cases(state, *w.backend, sign_in, cases(), w);
}
BENCHMARK(BM_SocialPublicationsStatementsAndPlans)->Iterations(1);

}  // namespace social_publications_bench

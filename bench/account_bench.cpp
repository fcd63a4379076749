// Account data at size: 100,000 verification requests (a few thousand
// pending), 1,000,000 linked outside accounts over 200,000 users, 10,000
// official users told of each new request, and one user with 1,000 posts to
// export. Each listing runs through the dispatcher and is compared with its
// raw statement (p50, p95, p99); a submission's notices (one INSERT ...
// SELECT) are compared with one insert per official user; one call of each
// command is traced through the server's general log (statements per call,
// plans without a whole-table read).
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include <iostream>

#include "accounts/antibot.hpp"
#include "accounts/audit_trail.hpp"
#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "bench_support.hpp"
#include "core/session.hpp"
#include "social/notifications.hpp"
#include "social/privacy.hpp"
#include "social/social_links.hpp"
#include "staff/verifications.hpp"

namespace account_bench {

using qzn::json;
using qzn::bench::bench_url;
using qzn::bench::dispatch;

// Accounts are named ac0 to ac199999. Other sizes lean on this one: it should stay a multiple of
// kOfficials, since the seed spreads the officials by integer division, and well above kOfficials
// plus kRequests, so that normal users without a request remain for the submission benchmark.
constexpr int kUsers = 200'000;
constexpr int kOfficials = 10'000;
constexpr int kRequests = 100'000;
// Tied to the five provider names in the seed: a larger value would make ELT run past its list and
// return NULL as the provider.
constexpr int kLinksPerUser = 5;

// What the benchmarks share: one backend, and for each of three accounts an id with the session
// token its commands are sent with. The unique_ptr makes it movable but not copyable.
struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t staff = 0;
    std::int32_t member = 0;  // has links and 1,000 posts
    std::int32_t applicant = 0;
    std::string staff_token, member_token, applicant_token;
};

// Fills tables that must already exist with their tier and role columns. The order matters: users
// come first because the other inserts select from them, and tiers are set before the requests,
// which go to normal users only.
void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    // Rows come from MariaDB's sequence tables, so the server generates them in one statement:
    // seq_0_to_199999 gives 200,000 users.
    run(fmt::format(
        "INSERT INTO users (username, email, password) SELECT CONCAT('ac', seq), CONCAT('ac', seq, '@bench.test'), "
        "'x' FROM seq_0_to_{}",
        kUsers - 1));
    // 200,000 / 10,000 = 20, so every twentieth id becomes official.
    run(fmt::format("UPDATE users SET tier = 'official' WHERE username LIKE 'ac%' AND id % {} = 0",
                    kUsers / kOfficials));
    run("UPDATE users SET staff_role = 'admin' WHERE username = 'ac1'");
    // ELT counts from 1 while the sequence starts at 0: seq 0 gives 'steam', seq 4 gives 'xbox'.
    const std::string providers = "ELT(1 + s.seq, 'steam','epic','battlenet','riot','xbox')";
    // The join pairs each seeded user with seq 0 to 4. User 42 gets the external ids x42-0 to
    // x42-4, each linked a day earlier than the one before, so ordering by linked_at has no ties
    // within a user.
    run(fmt::format(
        "INSERT INTO user_social_links (user_id, provider, external_id, external_username, linked_at) SELECT u.id, "
        "{}, CONCAT('x', u.id, '-', s.seq), u.username, NOW() - INTERVAL s.seq DAY FROM users u JOIN seq_0_to_{} s "
        "WHERE u.username LIKE 'ac%'",
        providers, kLinksPerUser - 1));
    // One request per user for the first 100,000 users; one in twenty pending.
    run(fmt::format(
        "INSERT INTO verification_requests (user_id, pseudo, reason, social_link, category, status, created_at, "
        "decided_at, decided_by) SELECT id, username, REPEAT('r', 60), 'https://example.test/channel', 'creator', "
        "IF(id % 20 = 0, 'pending', IF(id % 2 = 0, 'approved', 'rejected')), NOW() - INTERVAL id MINUTE, IF(id % 20 = "
        "0, NULL, NOW()), IF(id % 20 = 0, NULL, 1) FROM users WHERE username LIKE 'ac%' AND tier = 'normal' LIMIT {}",
        kRequests));
    run("INSERT INTO posts (user_id, content, created_at) SELECT u.id, CONCAT('post ', s.seq), NOW() - INTERVAL s.seq "
        "MINUTE FROM users u JOIN seq_1_to_1000 s WHERE u.username = 'ac3'");
    // Refreshes the optimizer's statistics after the bulk load, so that the plans are chosen for
    // the real table sizes.
    run("ANALYZE TABLE users, user_social_links, verification_requests, posts");
}

// Built on the first call and kept until the process ends, so whichever benchmark runs first pays
// for the setup, outside its timed loop. Needs a database URL, which is why callers test for one
// beforehand.
World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        // The tables and columns must be in place before the count below reads
        // verification_requests and before the seed writes to them.
        qzn::ensure_tier_columns(ctx);
        qzn::ensure_staff_role_column(ctx);
        qzn::ensure_antibot_schema(ctx);
        qzn::ensure_privacy_table(ctx);
        qzn::ensure_social_links_table(ctx);
        qzn::ensure_verification_requests_table(ctx);
        qzn::ensure_notifications_tables(ctx);
        qzn::ensure_admin_audit_table(ctx);
        // An empty request table stands for an unseeded database; a later run finds the rows and
        // reuses them.
        if (conn->query_one("SELECT COUNT(*) FROM verification_requests")->i64(0) == 0) seed(*conn);
        const auto id_of = [&](const char* name) {
            return conn->query_one("SELECT id FROM users WHERE username = ?", name)->i32(0);
        };
        out.staff = id_of("ac1");
        out.member = id_of("ac3");
        // A normal user without any request applies in the submission benchmark.
        out.applicant = conn->query_one(
                                "SELECT u.id FROM users u LEFT JOIN verification_requests v ON v.user_id = u.id WHERE "
                                "u.tier = 'normal' AND v.id IS NULL AND u.username LIKE 'ac%' LIMIT 1")
                            ->i32(0);
        auto& sessions = *out.backend->runtime.states.find<qzn::SessionState>();
        // Each pair carries a pointer to the token's field, so the generated token lands in the
        // World itself although the loop variable is a copy.
        for (auto [id, token] : {std::pair{out.staff, &out.staff_token}, std::pair{out.member, &out.member_token},
                                 std::pair{out.applicant, &out.applicant_token}}) {
            *token = qzn::generate_session_token();
            qzn::insert_session(sessions, *token, id, "bench");
        }
        return out;
    }();
    return w;
}

// Arguments and raw statement are functions of the World because tokens and ids exist only once it
// is built, while this table is static.
struct Case {
    const char* label;
    const char* command;
    std::function<json(const World&)> args;
    std::function<std::string(const World&)> raw;
    std::int64_t max_rows;  // the most rows one call may read of a table
};

// BM_Accounts picks entries by index and the trace walks the whole list. A new entry also needs a
// wider DenseRange below, or it is traced but never timed.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"list_pending", "verification_list_admin",
         [](const World& w) {
             return json{{"token", w.staff_token}, {"onlyPending", true}};
         },
         [](const World&) {
             return std::string(
                 "SELECT v.id, v.user_id, v.pseudo, v.reason, v.social_link, v.category, v.status, v.created_at, "
                 "v.decided_at, v.decided_by, u.username, v.rejection_reason FROM verification_requests v LEFT JOIN "
                 "users u ON u.id = v.decided_by WHERE v.status = 'pending' ORDER BY v.created_at DESC LIMIT 200");
         },
         1000},
        {"list_all", "verification_list_admin",
         [](const World& w) {
             return json{{"token", w.staff_token}, {"limit", 500}};
         },
         [](const World&) {
             // The comparison yields 1 or 0, so pending requests sort first, and each group then
             // runs from newest to oldest.
             return std::string(
                 "SELECT v.id, v.user_id, v.pseudo, v.reason, v.social_link, v.category, v.status, v.created_at, "
                 "v.decided_at, v.decided_by, u.username, v.rejection_reason FROM verification_requests v LEFT JOIN "
                 "users u ON u.id = v.decided_by ORDER BY (v.status = 'pending') DESC, v.created_at DESC LIMIT 500");
         },
         1000},
        {"pending_count", "verification_pending_count",
         [](const World& w) {
             return json{{"token", w.staff_token}};
         },
         [](const World&) {
             return std::string("SELECT COUNT(*) FROM verification_requests WHERE status = 'pending'");
         },
         1000},
        {"links_list", "social_links_list",
         [](const World& w) {
             return json{{"token", w.member_token}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT provider, external_id, external_username, avatar_url, linked_at FROM user_social_links "
                 "WHERE user_id = {} ORDER BY linked_at DESC",
                 w.member);
         },
         1000},
        {"export_1000_posts", "gdpr_export_user_data",
         [](const World& w) {
             return json{{"token", w.member_token}};
         },
         [](const World& w) {
             // The limit equals the 1,000 posts seeded for this member, so the whole set is read.
             return fmt::format(
                 "SELECT id, content, created_at FROM posts WHERE user_id = {} ORDER BY created_at DESC "
                 "LIMIT 1000",
                 w.member);
         },
         5000},
    };
    return all;
}

void BM_Accounts(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    qzn::bench::time_against_raw(state, *w.backend, c.command, c.args(w), c.raw(w));
}
// Indexes 0 to 4 match the five cases. Real time is used because the wait for the server does not
// show in this process's CPU time.
BENCHMARK(BM_Accounts)->DenseRange(0, 4)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A submission, its 10,000 notices in one INSERT ... SELECT, then its
// withdrawal; against the same notices written one insert at a time.
void BM_SubmissionNotices(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    auto conn = w.backend->runtime.pool.get()->acquire();
    std::vector<double> command_times, loop_times;
    const json args = {{"token", w.applicant_token},
                       {"reason", std::string(40, 'x')},
                       {"socialLink", "https://example.test/me"},
                       {"category", "creator"}};
    for (auto _ : state) {
        auto start = qzn::bench::Clock::now();
        const auto request = dispatch(*w.backend, "verification_submit", args);
        // Taken before the withdrawal, so that only the submission counts in command_times.
        command_times.push_back(qzn::bench::micros_since(start));
        dispatch(*w.backend, "verification_cancel_mine", {{"token", w.applicant_token}, {"id", request["id"]}});
        start = qzn::bench::Clock::now();
        // Reading the recipients is part of the loop's time, as an INSERT ... SELECT also has to
        // find them.
        const auto officials = conn->query("SELECT id FROM users WHERE tier IN ('official','owner')");
        // One transaction for all the inserts: the comparison measures the separate statements,
        // not some 10,000 commits.
        qzn::db::Transaction tx(*conn);
        for (const auto& row : officials) {
            tx->exec("INSERT INTO notifications (user_id, kind, title, body) VALUES (?, 'bench', 't', 'b')",
                     row.i32(0));
        }
        tx.commit();
        loop_times.push_back(qzn::bench::micros_since(start));
        state.PauseTiming();
        // Each round starts without the notices of the last, so the table does not grow between
        // samples. The delete covers these kinds for every user, and its time is paused out of the
        // benchmark's own clock.
        conn->exec_text("DELETE FROM notifications WHERE kind IN ('bench', 'verification_submitted')");
        state.ResumeTiming();
    }
    qzn::bench::report_times(state, command_times, loop_times);
}
BENCHMARK(BM_SubmissionNotices)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// Not a timing: one call of each command with the general log on; fails when
// a plan reads a whole table.
void BM_AccountStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    // Registers the World's existing tokens in the session state it is handed, since the cases
    // build their arguments from those same tokens. The applicant is left out because no case uses
    // it.
    const auto sign_in = [&](qzn::SessionState& sessions) {
        qzn::insert_session(sessions, w.staff_token, w.staff, "staff");
        qzn::insert_session(sessions, w.member_token, w.member, "member");
    };
    qzn::bench::trace_cases(state, *w.backend, sign_in, cases(), w);
}
// A fixed count keeps the library from repeating the trace to fill its minimum time.
BENCHMARK(BM_AccountStatementsAndPlans)->Iterations(1);

}  // namespace account_bench

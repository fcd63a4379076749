// The support screens at size: 100,000 tickets of 10,000 reporters and
// 100,000 bug groups.
// - `my_tickets_list`, `support_tickets_list` and `admin_bugs_list` through
//   the dispatcher against their raw read;
// - their statements traced for whole-table reads; the bug search's
//   '%…%' pattern reads every group by nature, so it is timed apart and
//   left out of the trace;
// - `bug_report` upserts per second from 50 clients on one signature.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log). The first run seeds for a
// minute or so.
#include <benchmark/benchmark.h>

#include <iostream>
#include <span>

#include "bench_support.hpp"
#include "staff/bugs.hpp"
#include "staff/support_tickets.hpp"

namespace support_bench {

using qzn::json;
using qzn::bench::bench_url;

// The user insert runs over seq_0_to_10000, both ends included, so it makes 10,001 accounts: ids
// 3,000,000 to 3,009,999 report, and the extra 3,010,000 becomes staff. Reporter ids come from seq
// % kReporters, so staff never appears as a reporter.
constexpr int kReporters = 10'000;
// Also the threshold world() compares with the table's row count to decide whether to seed. Spread
// over the reporters it gives each of them ten tickets.
constexpr int kTickets = 100'000;
constexpr int kBugGroups = 100'000;
// Seeded accounts start here, clear of any account the schema has.
constexpr int kFirstUser = 3'000'000;

// Shared by every benchmark here and built once by world(). The tokens are only good on a backend
// whose session state holds them.
struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t staff = 0;
    std::string staff_token;
    std::int32_t reporter = 0;
    std::string reporter_token;
};

// Fills the tables with set-based inserts from MariaDB's seq_N_to_M tables. Ids, names and
// signatures are derived from seq, not generated, so a second run would produce the same values
// again; world() calls this only when tickets are short.
void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(
        fmt::format("INSERT INTO users (id, username, email, password) SELECT {0} + seq, CONCAT('sup', seq), "
                    "CONCAT('sup', seq, '@bench.test'), 'x' FROM seq_0_to_{1}",
                    kFirstUser, kReporters));
    // Has to follow the insert above: run earlier, the update would match no row and leave the
    // staff listings without a moderator.
    run(fmt::format("UPDATE users SET staff_role = 'moderation' WHERE id = {}", kFirstUser + kReporters));
    // Ticket seq 1 is by user 3,000,001, of type 'user' against 3,000,007, 'in_progress', assigned
    // to staff and one minute old. The target is set only for type 'user' and the assignee is NULL
    // exactly when the status is 'open', so a quarter of the rows, 25,000, are open and
    // unassigned.
    run(fmt::format(
        "INSERT INTO support_tickets (reporter_id, ticket_type, target_user_id, subject, body, status, assignee_id, "
        "created_at) SELECT {0} + seq % {1}, ELT(1 + seq % 3, 'bug', 'user', 'other'), IF(seq % 3 = 1, {0} + (seq "
        "* 7) % {1}, NULL), CONCAT('Sujet ', seq), 'Message', ELT(1 + seq % 4, 'open', 'in_progress', 'resolved', "
        "'closed'), IF(seq % 4 = 0, NULL, {2}), NOW() - INTERVAL seq MINUTE FROM seq_0_to_{3}",
        kFirstUser, kReporters, kFirstUser + kReporters, kTickets - 1));
    // Group seq 255 gets signature 00000000000000FF, page5, feature55, 4 occurrences and status
    // 'new'. It was first seen 255 minutes ago and last seen 255 seconds ago: minutes against
    // seconds keep the first sighting from falling after the last.
    run(fmt::format(
        "INSERT INTO user_bug_reports (signature, source, page, feature, message, occurrences, status, "
        "last_reporter_id, first_seen_at, last_seen_at) SELECT LPAD(HEX(seq), 16, '0'), 'error_toast', "
        "CONCAT('page', seq % 50), CONCAT('feature', seq % 200), CONCAT('Erreur ', seq, ' api'), 1 + seq % 9, "
        "ELT(1 + seq % 3, 'new', 'investigating', 'resolved'), {0} + seq % {1}, NOW() - INTERVAL seq MINUTE, "
        "NOW() - INTERVAL seq SECOND FROM seq_0_to_{2}",
        kFirstUser, kReporters, kBugGroups - 1));
    // Refreshes the optimizer's statistics after the bulk load, since both the timings and the
    // whole-table check depend on the plans it picks.
    run("ANALYZE TABLE support_tickets, user_bug_reports");
}

// Puts the session straight into the backend's session state, without a login command, and returns
// the token the dispatched calls then carry.
std::string sign_in(qzn::Backend& backend, std::int32_t user, const char* name) {
    auto token = qzn::generate_session_token();
    qzn::insert_session(*backend.runtime.states.find<qzn::SessionState>(), token, user, name);
    return token;
}

// The function-local static is built on the first call and reused afterwards. Callers test
// bench_url() first, because the build connects to the database.
World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 8);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        // Both tables must exist before the count below reads one and seed() fills the two.
        qzn::ensure_support_tables(ctx);
        qzn::ensure_bug_reports_table(ctx);
        // The ticket count alone decides for the users and bug groups too, as seed() writes all
        // three together.
        if (conn->query_one("SELECT COUNT(*) FROM support_tickets")->i64(0) < kTickets) seed(*conn);
        out.staff = kFirstUser + kReporters;
        out.staff_token = sign_in(*out.backend, out.staff, "staff");
        // The second seeded account. Its tickets are seq 1, 10,001 and so on up to 90,001, ten in
        // all.
        out.reporter = kFirstUser + 1;
        out.reporter_token = sign_in(*out.backend, out.reporter, "reporter");
        return out;
    }();
    return w;
}

// The arguments are built by a function because the tokens exist only once world() has run. It is
// a plain function pointer, so the lambdas in the table cannot capture anything.
struct Case {
    const char* label;
    const char* command;
    json (*args)(const World&);
};

// The timed benchmarks pick entries by position: 0 for my tickets, 1 and 2 for support tickets, 3
// and 4 for bugs. Keep that order, or a command is compared with another one's raw statement.
const Case kCases[] = {
    {"my_tickets", "my_tickets_list",
     [](const World& w) {
         return json{{"token", w.reporter_token}};
     }},
    {"tickets_all", "support_tickets_list",
     [](const World& w) {
         return json{{"token", w.staff_token}};
     }},
    {"tickets_open", "support_tickets_list",
     [](const World& w) {
         return json{{"token", w.staff_token}, {"status", "open"}};
     }},
    {"bugs_all", "admin_bugs_list",
     [](const World& w) {
         return json{{"token", w.staff_token}};
     }},
    {"bugs_new", "admin_bugs_list",
     [](const World& w) {
         return json{{"token", w.staff_token}, {"status", "new"}};
     }},
};

// Three joins to users name the reporter, the target and the assignee. They are left joins because
// the last two may be NULL: an inner join would drop ticket seq 0, which has neither.
constexpr std::string_view kTicketColumns =
    "SELECT t.id, t.reporter_id, ru.username, t.ticket_type, t.target_user_id, tu.username, t.subject, t.body, "
    "t.status, t.assignee_id, au.username, t.created_at, t.updated_at FROM support_tickets t LEFT JOIN users ru ON "
    "ru.id = t.reporter_id LEFT JOIN users tu ON tu.id = t.target_user_id LEFT JOIN users au ON au.id = "
    "t.assignee_id";
constexpr std::string_view kBugColumns =
    "SELECT b.*, ru.username FROM user_bug_reports b LEFT JOIN users ru ON ru.id = b.last_reporter_id";

void BM_MyTickets(benchmark::State& state) {
    // Comes before world(), which would otherwise try to connect without a URL.
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("my_tickets_list");
    // The raw statement names the same reporter the token belongs to. With ten seeded tickets, the
    // LIMIT of 100 does not cut the result.
    qzn::bench::time_against_raw(
        state, *w.backend, "my_tickets_list", kCases[0].args(w),
        fmt::format("SELECT t.id, t.ticket_type, tu.username, t.subject, t.body, t.status, t.created_at FROM "
                    "support_tickets t LEFT JOIN users tu ON tu.id = t.target_user_id WHERE t.reporter_id = {} "
                    "ORDER BY t.created_at DESC LIMIT 100",
                    w.reporter));
}
// Wall time is used because most of a call is spent waiting on the database, which this thread's
// CPU time would not show.
BENCHMARK(BM_MyTickets)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_SupportTickets(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    // The argument is 0 for all tickets and 1 for open ones; it selects both the case and the
    // matching WHERE clause, which must change together.
    const bool open_only = state.range(0) == 1;
    state.SetLabel(open_only ? "support_tickets_list open" : "support_tickets_list all");
    qzn::bench::time_against_raw(state, *w.backend, "support_tickets_list", kCases[open_only ? 2 : 1].args(w),
                                 fmt::format("{}{} ORDER BY t.created_at DESC LIMIT 500", kTicketColumns,
                                             open_only ? " WHERE t.status = 'open'" : ""));
}
BENCHMARK(BM_SupportTickets)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_AdminBugs(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    // With 1, the filter keeps the groups whose seq is a multiple of 3, 33,334 as seeded, so the
    // LIMIT of 500 applies in both variants.
    const bool by_status = state.range(0) == 1;
    state.SetLabel(by_status ? "admin_bugs_list new" : "admin_bugs_list all");
    qzn::bench::time_against_raw(state, *w.backend, "admin_bugs_list", kCases[by_status ? 4 : 3].args(w),
                                 fmt::format("{}{} ORDER BY b.last_seen_at DESC, b.occurrences DESC LIMIT 500",
                                             kBugColumns, by_status ? " WHERE b.status = 'new'" : ""));
}
BENCHMARK(BM_AdminBugs)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The search reads every group: its cost at this size, for the record.
void BM_AdminBugsSearch(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("admin_bugs_list search 'feature17'");
    // The arguments are written here and not in kCases, since every entry there is traced. The
    // pattern matches feature17 and feature170 to feature179, 11 of 200 names, hence 5,500 seeded
    // groups to sort before the LIMIT.
    qzn::bench::time_against_raw(
        state, *w.backend, "admin_bugs_list", json{{"token", w.staff_token}, {"search", "feature17"}},
        fmt::format("{} WHERE (b.page LIKE '%feature17%' OR b.feature LIKE '%feature17%' OR b.message LIKE "
                    "'%feature17%') ORDER BY b.last_seen_at DESC, b.occurrences DESC LIMIT 500",
                    kBugColumns));
}
BENCHMARK(BM_AdminBugsSearch)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Reports filed per second by 50 clients at once, all of one signature: they
// queue on the group's row, and every one is counted.
void BM_BugReportUpserts(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    constexpr int kClients = 50;
    constexpr int kEach = 20;
    const json args = {
        {"token", w.reporter_token},
        {"input", {{"source", "error_toast"}, {"page", "bench"}, {"feature", "upsert"}, {"message", "same"}}}};
    // Makes sure the row exists before count() dereferences its result, and keeps the first insert
    // out of the timing. It is filed before the starting count is read, so it does not enter the
    // total.
    qzn::bench::dispatch(*w.backend, "bug_report", args);
    auto conn = w.backend->runtime.pool.get()->acquire();
    const auto count = [&] {
        return conn->query_one("SELECT occurrences FROM user_bug_reports WHERE page = 'bench' AND feature = 'upsert'")
            ->i64(0);
    };
    // The row outlives a run, so on a reused database this may be well above 1; only the
    // difference is checked.
    const auto before = count();
    for (auto _ : state) {
        std::vector<std::future<void>> clients;
        for (int c = 0; c < kClients; ++c) {
            // The async policy forces a thread per client. The default policy may defer the work
            // until get(), which would run the clients one after another.
            clients.push_back(std::async(std::launch::async, [&] {
                for (int i = 0; i < kEach; ++i) qzn::bench::dispatch(*w.backend, "bug_report", args);
            }));
        }
        // Waits for every client before the iteration ends, which keeps the captured references
        // valid, and rethrows an exception raised in one.
        for (auto& client : clients) client.get();
    }
    // 50 clients times 20 reports over 3 iterations makes 3,000.
    const auto filed = static_cast<std::int64_t>(kClients * kEach) * static_cast<std::int64_t>(state.iterations());
    // The test is for equality, so an extra report on this signature from elsewhere fails it as
    // well as a missing one.
    if (count() - before != filed) state.SkipWithError("an occurrence was lost");
    state.counters["upserts_per_s"] = benchmark::Counter(static_cast<double>(filed), benchmark::Counter::kIsRate);
}
// The fixed count bounds the rows' growth in occurrences: 3,000 timed reports and the one before
// them per run.
BENCHMARK(BM_BugReportUpserts)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Not a timing: the listings' statements, traced for whole-table reads (any
// fails the benchmark).
void BM_SupportStatements(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    // The tokens in w are inserted again into the session state handed to the callback, because
    // the arguments of kCases carry those tokens.
    qzn::bench::trace_cases(
        state, *w.backend,
        [&](qzn::SessionState& sessions) {
            qzn::insert_session(sessions, w.staff_token, w.staff, "staff");
            qzn::insert_session(sessions, w.reporter_token, w.reporter, "reporter");
        },
        std::span(kCases), w);
}
BENCHMARK(BM_SupportStatements)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace support_bench

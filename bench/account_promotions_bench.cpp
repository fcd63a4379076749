// A client's start beside 4,500,000 accounts. The start promotes the
// configured owner (the owner's tier, staff role and official tier) and
// `me_staff_role`, which the front end asks for every signed-in user, pins
// the same roles again before it reads the caller's: each statement finds
// the configured address through the unique index of `email`, whose
// collation already compares without case, and reads one account. Measured:
// the promotions alone on a fresh client, a whole start (the bring-up of a
// brought-up database), `me_staff_role` and `admin_list_users` through the
// dispatcher; each fails past its bound on time and on the rows the server
// read (its handlers' global counters: point QZN_DB_URL at a scratch
// database of a server nothing else uses, kept on disk). The accounts are seeded once, a
// few minutes; drop the database after the run.
#include <iostream>

#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "bench_support.hpp"
#include "core/session.hpp"

namespace account_promotions_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr std::int64_t kAccounts = 4'500'000;
constexpr std::int64_t kBatch = 500'000;
// Configured with capitals; the account's address is stored in lower case.
constexpr const char* kOwnerConfigured = "Proprio.Banc@Exemple.TEST";
constexpr const char* kOwnerStored = "proprio.banc@exemple.test";

// Bounds, far below one read of every account: the promotions' statements
// read the one account of the address (the rest is the start's reads of
// information_schema); a page of the staff list reads its 5000 accounts by
// the index of their last sign-in, and a few rows of each beside them.
constexpr std::int64_t kPromotionRows = 2'000;
constexpr double kPromotionSeconds = 1.0;
constexpr std::int64_t kStartRows = 100'000;
constexpr double kStartSeconds = 10.0;
constexpr std::int64_t kStaffRoleRows = 20;
constexpr double kStaffRoleMillis = 50.0;
constexpr std::int64_t kListRows = 100'000;
constexpr double kListMillis = 2000.0;

// The rows the server's handlers read so far, by key, in order or by a
// scan, every table and session together.
std::int64_t rows_read(qzn::db::Connection& conn) {
    std::int64_t out = 0;
    for (const auto& row : conn.query_text("SHOW GLOBAL STATUS LIKE 'Handler\\_read\\_%'")) {
        const auto name = row.str(0);
        if (name != "Handler_read_retry" && name != "Handler_read_rnd_deleted") out += std::stoll(row.str(1));
    }
    return out;
}

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t owner = 0;
    std::string token;
};

// Seeded without the accounts' triggers (each would queue every account
// for the search): the next start makes them again.
void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding " << kAccounts << " accounts (once)…\n";
    qzn::db::LongStatements long_statements;
    for (const auto& row :
         conn.query("SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() AND "
                    "EVENT_OBJECT_TABLE = 'users'"))
        conn.exec_text("DROP TRIGGER IF EXISTS `" + row.str(0) + "`");
    for (std::int64_t first = 1; first <= kAccounts; first += kBatch) {
        conn.exec_text(
            fmt::format("INSERT INTO users (username, email, password, last_login_at) SELECT CONCAT('compte', seq), "
                        "CONCAT('compte', seq, '@banc.test'), 'x', NOW() - INTERVAL (seq * 7919 % 8640000) SECOND FROM "
                        "seq_{}_to_{}",
                        first, std::min(kAccounts, first + kBatch - 1)));
        std::cerr << "[bench]   " << std::min(kAccounts, first + kBatch - 1) << "\n";
    }
    conn.exec("INSERT INTO users (username, email, password) VALUES ('proprio', ?, 'x')", kOwnerStored);
    conn.exec_text("ANALYZE TABLE users");
}

World& world() {
    static World w = [] {
        ::setenv("QZN_OWNER_EMAIL", kOwnerConfigured, 1);
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        if (!conn->query_one("SELECT id FROM users WHERE email = ?", kOwnerStored)) {
            seed(*conn);
            // The start after the seed makes the accounts' triggers again.
            qzn::Backend again([] { return bench_url(); }, 2);
            qzn::Ctx ctx(again.runtime, "bench_start");
            qzn::ensure_schema_all(ctx);
        }
        out.owner =
            static_cast<std::int32_t>(conn->query_one("SELECT id FROM users WHERE email = ?", kOwnerStored)->i64(0));
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.owner, "proprio");
        return out;
    }();
    return w;
}

// Fails the run when `value` passed `bound`.
std::string past(const char* what, double value, double bound, const char* unit) {
    if (value <= bound) return {};
    return fmt::format("{} {:.1f} {} (bound {:.1f})", what, value, unit, bound);
}

// A client started anew: its promotions alone (range 0) or its whole
// bring-up (range 1), on a database already brought up.
void BM_StartBesideAccounts(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const bool whole = state.range(0) == 1;
    state.SetLabel(whole ? "whole_start" : "promotions");
    auto conn = w.backend->runtime.pool.get()->acquire();
    std::int64_t most_rows = 0;
    double most_seconds = 0;
    for (auto _ : state) {
        qzn::Backend fresh([] { return bench_url(); }, 2);
        qzn::Ctx ctx(fresh.runtime, "bench_start");
        const auto rows_before = rows_read(*conn);
        const auto start = std::chrono::steady_clock::now();
        if (whole) {
            qzn::ensure_schema_all(ctx);
        } else {
            qzn::ensure_tier_columns(ctx);
            qzn::ensure_staff_role_column(ctx);
        }
        const auto seconds = qzn::bench::micros_since(start) / 1e6;
        state.SetIterationTime(seconds);
        most_rows = std::max(most_rows, rows_read(*conn) - rows_before);
        most_seconds = std::max(most_seconds, seconds);
    }
    const auto role = conn->query_one("SELECT staff_role, tier FROM users WHERE id = ?", w.owner);
    state.counters["accounts"] = static_cast<double>(kAccounts);
    state.counters["rows_read"] = static_cast<double>(most_rows);
    state.counters["seconds"] = most_seconds;
    std::string failure;
    if (!role || role->str(0) != "owner") failure = "the configured owner is not the owner";
    if (failure.empty())
        failure = past("rows read", static_cast<double>(most_rows),
                       static_cast<double>(whole ? kStartRows : kPromotionRows), "rows");
    if (failure.empty()) failure = past("took", most_seconds, whole ? kStartSeconds : kPromotionSeconds, "s");
    qzn::bench::end_run(state, fmt::format("start_{}", state.range(0)), failure);
}
BENCHMARK(BM_StartBesideAccounts)->DenseRange(0, 1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// One signed-in call through the dispatcher (range 0: `me_staff_role`,
// range 1: `admin_list_users` by the owner).
void BM_CallBesideAccounts(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const bool list = state.range(0) == 1;
    const std::string command = list ? "admin_list_users" : "me_staff_role";
    state.SetLabel(command);
    const json args{{"token", w.token}};
    auto conn = w.backend->runtime.pool.get()->acquire();
    qzn::bench::dispatch(*w.backend, command, args);  // the tables checked once
    std::vector<double> times;
    std::int64_t most_rows = 0;
    for (auto _ : state) {
        const auto rows_before = rows_read(*conn);
        const auto start = std::chrono::steady_clock::now();
        const auto reply = qzn::bench::dispatch(*w.backend, command, args);
        const auto micros = qzn::bench::micros_since(start);
        state.SetIterationTime(micros / 1e6);
        times.push_back(micros / 1000.0);
        most_rows = std::max(most_rows, rows_read(*conn) - rows_before);
        if (!list && reply != json("owner")) {
            qzn::bench::end_run(state, command, "me_staff_role answered " + reply.dump());
            return;
        }
    }
    const auto p50 = qzn::bench::percentile(times, 0.5);
    const auto p95 = qzn::bench::percentile(times, 0.95);
    state.counters["p50_ms"] = p50;
    state.counters["p95_ms"] = p95;
    state.counters["rows_read"] = static_cast<double>(most_rows);
    auto failure = past("rows read", static_cast<double>(most_rows),
                        static_cast<double>(list ? kListRows : kStaffRoleRows), "rows");
    if (failure.empty()) failure = past("p95", p95, list ? kListMillis : kStaffRoleMillis, "ms");
    qzn::bench::end_run(state, command, failure);
}
BENCHMARK(BM_CallBesideAccounts)->DenseRange(0, 1)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace account_promotions_bench

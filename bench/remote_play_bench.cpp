// Remote play's polled reads and its purge, at size: 1,000 screen-share
// parties of eight members, each member with a keyboard, a mouse and a
// gamepad announced (24,000 devices), and 1,000,000 audit entries of the last
// day (1,000 per party).
// - The host's "Contrôles" screen polls the device list every 4 s and reads
//   the audit log; both run through the dispatcher and are compared with
//   their raw statements (p50, p95, p99). One call of each is traced through
//   the server's general log: its statements and the plan of each, which must
//   read no table whole; the device list must read the party's rows by a key
//   that leads with the party, the audit by `idx_party_ts` without a sort.
// - One purge pass over 1,000,000 entries older than a day (beside the million
//   of the last day, which stay), against one plain DELETE of the same rows.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include <functional>
#include <iostream>
#include <set>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "parties/party_share_audit.hpp"
#include "parties/party_share_devices.hpp"
#include "parties/party_tables.hpp"

namespace remote_play_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kParties = 1'000;
constexpr int kPartySize = 8;
constexpr int kAuditEntries = 1'000'000;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t host = 0;
    std::int64_t party = 0;
    std::string token;
};

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO users (username, email, password) SELECT CONCAT('rp', seq), CONCAT('rp', seq, '@bench.test'), "
        "'x' FROM seq_0_to_{}",
        kParties * kPartySize - 1));
    run(
        fmt::format("INSERT INTO `groups` (id, name) SELECT CONCAT('RPG', seq), CONCAT('Partage ', seq) FROM "
                    "seq_0_to_{}",
                    kParties / 10 - 1));
    // Party n is hosted by user 8n and holds users 8n to 8n + 7.
    run(fmt::format(
        "INSERT INTO group_parties (group_id, party_type, host_user_id, title, status, visibility, public_code) "
        "SELECT CONCAT('RPG', seq % {0}), 'share', (SELECT MIN(id) FROM users WHERE username LIKE 'rp%') + seq * {1}, "
        "CONCAT('Partage ', seq), 'open', 'group', CONCAT('R', LPAD(seq, 7, '0')) FROM seq_0_to_{2}",
        kParties / 10, kPartySize, kParties - 1));
    run(fmt::format(
        "INSERT INTO group_party_members (party_id, user_id) SELECT p.id, p.host_user_id + s.seq FROM group_parties p "
        "JOIN seq_0_to_{} s WHERE p.title LIKE 'Partage %'",
        kPartySize - 1));
    run("INSERT INTO party_share_devices (party_id, user_id, device_kind, device_local_id, device_label, status, "
        "player_slot) SELECT m.party_id, m.user_id, ELT(k.seq, 'keyboard', 'mouse', 'gamepad'), IF(k.seq = 3, "
        "'Xbox 360 Controller (STANDARD GAMEPAD)', 'system'), ELT(k.seq, 'Clavier', 'Souris', 'Manette'), "
        "IF(m.user_id % 3 = 0, 'pending', 'allowed'), 1 + m.user_id % 8 FROM group_party_members m JOIN group_parties "
        "p ON p.id = m.party_id JOIN seq_1_to_3 k WHERE p.title LIKE 'Partage %'");
    // A day of entries, spread over the parties and the last 23 hours.
    run(fmt::format(
        "INSERT INTO party_share_audit (party_id, user_id, action, payload_kind, details, created_at) SELECT p.id, "
        "p.host_user_id + s.seq % {0}, ELT(1 + s.seq % 3, 'device_announce', 'device_set_status', "
        "'device_set_slot'), 'gamepad', CONCAT('device_id=', s.seq), NOW() - INTERVAL (s.seq % 82800) SECOND FROM "
        "seq_1_to_{1} s JOIN group_parties p ON p.public_code = CONCAT('R', LPAD(s.seq % {2}, 7, '0'))",
        kPartySize, kAuditEntries, kParties));
    run("ANALYZE TABLE party_share_devices, party_share_audit, group_party_members, group_parties, users");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_party_tables(ctx);
        qzn::ensure_party_share_devices_table(ctx);
        qzn::ensure_party_share_audit_table(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM party_share_devices")->i64(0) == 0) seed(*conn);
        auto row = conn->query_one("SELECT id, host_user_id FROM group_parties WHERE title = 'Partage 500'");
        out.party = row->i64(0);
        out.host = row->i32(1);
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.host, "host");
        return out;
    }();
    return w;
}

struct Case {
    const char* label;
    const char* command;
    double period_seconds;  // how often the host's screen calls it
    std::function<json(const World&)> args;
    std::function<std::string(const World&)> raw;  // the same rows, as one statement
    std::int64_t max_rows;                         // the most rows one call may read of a table
};

json on_party(const World& w) {
    return json{{"token", w.token}, {"partyId", w.party}};
}

std::string devices_sql(const World& w) {
    return fmt::format(
        "SELECT d.id, d.party_id, d.user_id, u.username AS user_pseudo, d.device_kind, d.device_local_id, "
        "d.device_label, d.status, d.player_slot, d.merged_with, DATE_FORMAT(d.updated_at, '%Y-%m-%dT%H:%i:%sZ') AS "
        "ts FROM party_share_devices d JOIN users u ON u.id = d.user_id WHERE d.party_id = {} ORDER BY u.username "
        "ASC, d.device_kind ASC, d.id ASC",
        w.party);
}

std::string audit_sql(const World& w) {
    return fmt::format(
        "SELECT a.id, a.party_id, a.user_id, u.username AS user_pseudo, a.action, a.payload_kind, a.details, "
        "DATE_FORMAT(a.created_at, '%Y-%m-%dT%H:%i:%sZ') AS ts FROM party_share_audit a LEFT JOIN users u ON u.id = "
        "a.user_id WHERE a.party_id = {} ORDER BY a.created_at DESC, a.id DESC LIMIT 200",
        w.party);
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"devices_list", "party_share_devices_list", 4.0, on_party, devices_sql, 1000},
        {"audit_list", "party_share_audit_list", 10.0, on_party, audit_sql, 1000},
    };
    return all;
}

void BM_RemotePlayReads(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    qzn::bench::time_against_raw(state, *w.backend, c.command, c.args(w), c.raw(w));
}
BENCHMARK(BM_RemotePlayReads)->DenseRange(0, 1)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The plan of the table `table` in the statement: its key, and whether it
// sorts the rows itself.
struct TablePlan {
    std::string key = "-";
    std::string type = "-";
    bool sorts = false;
};
TablePlan plan_of(qzn::db::Connection& conn, const std::string& statement, const std::string& table) {
    TablePlan out;
    for (const auto& plan : conn.query_text("EXPLAIN " + statement)) {
        if (plan.opt_str("table").value_or("") != table) continue;
        out.key = plan.opt_str("key").value_or("-");
        out.type = plan.opt_str("type").value_or("-");
        out.sorts = plan.opt_str("Extra").value_or("").find("filesort") != std::string::npos;
        std::cerr << "[plan] " << table << ": " << out.type << " key=" << out.key
                  << " rows=" << plan.opt_str("rows").value_or("-") << " " << plan.opt_str("Extra").value_or("")
                  << "\n";
    }
    return out;
}

// Not a timing: one call of each read with the general log on; counts the
// statements per call and per second of one host's screen, fails when a plan
// reads a whole table, and checks the keys of the two reads.
void BM_RemotePlayStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) { qzn::insert_session(sessions, w.token, w.host, "host"); };
    qzn::bench::trace_polled_cases(state, *w.backend, sign_in, cases(), w);
    auto conn = w.backend->runtime.pool.get()->acquire();
    const std::set<std::string> party_keys{"idx_party_status", "idx_party_user", "uk_party_user_device"};
    const auto devices = plan_of(*conn, devices_sql(w), "d");
    const auto audit = plan_of(*conn, audit_sql(w), "a");
    if (!party_keys.count(devices.key)) state.SkipWithError("the device list does not read by the party");
    if (audit.key != "idx_party_ts" || audit.sorts)
        state.SkipWithError("the audit list does not read idx_party_ts in order");
}
BENCHMARK(BM_RemotePlayStatementsAndPlans)->Iterations(1);

// 1,000,000 entries between 25 and 48 hours old.
void seed_expired(qzn::db::Connection& conn) {
    conn.exec_text(fmt::format(
        "INSERT INTO party_share_audit (party_id, user_id, action, payload_kind, details, created_at) SELECT 1 + seq % "
        "{}, 1, 'device_announce', 'mouse', 'Souris', NOW() - INTERVAL 25 HOUR - INTERVAL (seq % 82800) SECOND FROM "
        "seq_1_to_{}",
        kParties, kAuditEntries));
}

// One pass of the purge over a million expired entries, and one plain DELETE
// of the same rows for comparison; the million entries of the last day stay.
void BM_PurgeOneMillion(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    auto conn = w.backend->runtime.pool.get()->acquire();
    double pass_s = 0, delete_s = 0;
    std::int64_t kept = 0;
    for (auto _ : state) {
        seed_expired(*conn);
        auto start = qzn::bench::Clock::now();
        qzn::Ctx ctx(w.backend->runtime, "bench");
        qzn::purge_share_audit(ctx);
        pass_s = qzn::bench::micros_since(start) / 1e6;
        kept = conn->query_one("SELECT COUNT(*) FROM party_share_audit")->i64(0);
        seed_expired(*conn);
        start = qzn::bench::Clock::now();
        conn->exec_text("DELETE FROM party_share_audit WHERE created_at < NOW() - INTERVAL 24 HOUR");
        delete_s = qzn::bench::micros_since(start) / 1e6;
    }
    state.counters["purge_pass_s"] = pass_s;
    state.counters["purge_rows_per_s"] = kAuditEntries / std::max(pass_s, 1e-9);
    state.counters["one_delete_s"] = delete_s;
    state.counters["entries_kept"] = static_cast<double>(kept);
    if (kept != kAuditEntries) state.SkipWithError("the purge did not keep exactly the last day's entries");
}
BENCHMARK(BM_PurgeOneMillion)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace remote_play_bench

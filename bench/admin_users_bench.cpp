// The staff consoles of accounts and groups at size: 100k users (one in ten
// with a profile country, masked addresses, open reports; some pending
// verifications), 20k groups with three memberships per user and leading
// members in every group. `admin_list_users` (five sub-queries for each of
// its 5000 rows) and `admin_groups_list` (2000 groups and every group's
// leading members) run through the dispatcher against the raw SELECT of the
// same list: p50, p95 and their ratio. One call of each is traced through the
// server's general log with the plan of every statement; a whole-table read
// fails the run. Needs QZN_DB_URL (an empty or already seeded database of its
// own, on an account that may switch the general log).
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"

namespace admin_users_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kUsers = 100'000;
constexpr int kGroups = 20'000;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t staff = 0;
    std::string token;
};

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO users (username, email, password, last_login_at, last_city) SELECT CONCAT('u', seq), "
        "CONCAT('u', seq, '@bench.test'), 'x', IF(seq % 7 = 0, NULL, NOW() - INTERVAL (seq * 7919 % 86400) SECOND), "
        "IF(seq % 3 = 0, 'Lyon', NULL) FROM seq_0_to_{}",
        kUsers - 1));
    run("INSERT INTO user_profiles (user_id, country) SELECT id, 'France' FROM users WHERE id % 10 = 0");
    run("INSERT INTO user_ip_seen (user_id, ip_masked) SELECT id, CONCAT('10.0.x.', id % 250) FROM users");
    run("INSERT INTO content_reports (content_kind, content_id, reporter_user_id, target_user_id, category) SELECT "
        "'post', id, id, (id * 31) % 100000 + 1, 'spam' FROM users WHERE id % 5 = 0");
    run("INSERT INTO verification_requests (user_id, pseudo, reason, social_link, category) SELECT id, username, "
        "'r', 'https://x.test', 'creator' FROM users WHERE id % 50 = 0");
    run(fmt::format(
        "INSERT INTO `groups` (id, name, description, created_by, privacy, kind, created_at) SELECT CONCAT('G', "
        "LPAD(seq, 9, '0')), CONCAT('Groupe ', seq), 'Une communauté', 1 + seq % {}, IF(seq % 5 = 0, 'private', "
        "'public'), IF(seq % 10 = 0, 'game', 'community'), NOW() - INTERVAL seq MINUTE FROM seq_0_to_{}",
        kUsers, kGroups - 1));
    run(fmt::format(
        "INSERT IGNORE INTO group_members (group_id, user_id, role) SELECT CONCAT('G', LPAD((u.id * 7 + s.seq * "
        "15485863) % {}, 9, '0')), u.id, CASE WHEN u.id % 40 = 0 THEN 'admin' WHEN u.id % 25 = 0 THEN 'moderator' "
        "ELSE 'member' END FROM users u JOIN seq_1_to_3 s",
        kGroups));
    run("INSERT IGNORE INTO group_members (group_id, user_id, role) SELECT id, created_by, 'owner' FROM `groups`");
    run("INSERT INTO content_reports (content_kind, content_id, reporter_user_id, category) SELECT 'group_desc', id, "
        "created_by, 'spam' FROM `groups` WHERE created_by % 9 = 0");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        if (conn->query_one("SELECT COUNT(*) FROM users")->i64(0) < kUsers) seed(*conn);
        conn->exec_text(
            "ANALYZE TABLE users, user_profiles, user_ip_seen, content_reports, verification_requests, "
            "`groups`, group_members");
        out.staff = static_cast<std::int32_t>(conn->query_one("SELECT MIN(id) FROM users")->i64(0));
        conn->exec("UPDATE users SET staff_role = 'moderation' WHERE id = ?", out.staff);
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.staff, "staff");
        return out;
    }();
    return w;
}

struct Case {
    const char* label;
    const char* command;
    const char* raw;  // the same list, read directly
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"list_users_5000", "admin_list_users",
         "SELECT u.id, u.username, u.email, (SELECT up.country FROM user_profiles up WHERE up.user_id = u.id ORDER "
         "BY up.id LIMIT 1) AS country, (SELECT COUNT(*) FROM content_reports cr WHERE cr.target_user_id = u.id AND "
         "cr.status = 'open') AS flags_count, (SELECT COUNT(DISTINCT s.ip_masked) FROM user_ip_seen s WHERE "
         "s.user_id = u.id) AS ip_distinct, (SELECT s2.ip_masked FROM user_ip_seen s2 WHERE s2.user_id = u.id ORDER "
         "BY s2.last_seen DESC LIMIT 1) AS last_ip, (SELECT COUNT(*) FROM verification_requests vr WHERE vr.user_id "
         "= u.id AND vr.status = 'pending') AS pending_verif FROM users u ORDER BY u.last_login_at DESC, u.id DESC "
         "LIMIT 5000"},
        {"groups_list_2000", "admin_groups_list",
         "SELECT g.id, g.name, (SELECT COUNT(*) FROM group_members gm WHERE gm.group_id = g.id AND "
         "gm.group_trust_banned = 0) AS members_count, (SELECT ROUND(AVG(u2.trust_score)) FROM group_members gm2 JOIN "
         "users u2 ON u2.id = gm2.user_id WHERE gm2.group_id = g.id) AS avg_trust FROM `groups` g ORDER BY "
         "g.created_at DESC, g.id DESC LIMIT 2000"},
    };
    return all;
}

void BM_Console(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    qzn::bench::time_against_raw(state, *w.backend, c.command, json{{"token", w.token}}, c.raw);
}
BENCHMARK(BM_Console)->DenseRange(0, 1)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Not a timing: the statements of one call of each command and their plans;
// any whole-table read fails the run.
void BM_AdminUsersStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    qzn::bench::trace_statements(
        state, *w.backend,
        [&](qzn::SessionState& sessions) { qzn::insert_session(sessions, w.token, w.staff, "staff"); },
        [&](qzn::db::Connection& conn, qzn::Backend& traced) {
            int scans = 0;
            for (const auto& c : cases())
                scans += qzn::bench::trace_call(conn, traced, state, c.label, c.command, json{{"token", w.token}});
            return scans;
        });
}
BENCHMARK(BM_AdminUsersStatementsAndPlans)->Iterations(1);

}  // namespace admin_users_bench

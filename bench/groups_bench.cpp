// Groups at size: 100k users, 50k groups (four in five public), three
// memberships per user, one 5,000-member group with its custom roles, one
// user in 200 groups, 1M posts. The two member lists, the group's activity
// feed, the caller's groups, the public browser (with and without a search
// text) and the global search run through the dispatcher against a raw
// SELECT of the same list: p50, p95 and their ratio. One call of each is traced through the server's general log:
// the statements it ran and their plans, none of which may read a whole table
// except in the calls matching a substring (counted apart). Needs
// QZN_DB_URL (an empty or already seeded database of its own, on an account
// that may switch the general log).
#include <iostream>
#include <limits>
#include <map>
#include <tuple>

#include "bench_support.hpp"
#include "core/group_member_counts.hpp"
#include "core/session.hpp"
#include "groups/custom_roles.hpp"
#include "search/reader.hpp"
#include "search/walks.hpp"

namespace groups_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kUsers = 100'000;
constexpr int kGroups = 50'000;
constexpr int kMembershipsEach = 3;
constexpr int kBigGroupMembers = 5'000;
constexpr int kBusyUserGroups = 200;
constexpr int kPosts = 1'000'000;
constexpr const char* kBigGroup = "BIGGROUP0001";

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t member = 0;  // in the big group
    std::int32_t busy = 0;    // in 200 groups
    std::string member_token;
    std::string busy_token;
};

void seed(qzn::db::Connection& conn, std::int32_t first) {
    std::cerr << "[bench] seeding (once)…\n";
    // Each statement writes up to a million rows: longer than the server
    // lets an ordinary statement run.
    qzn::db::LongStatements long_statements;
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO users (username, email, password, last_login_at) SELECT CONCAT('u', seq), CONCAT('u', seq, "
        "'@bench.test'), 'x', NOW() - INTERVAL (seq * 7919 % 3600) SECOND FROM seq_0_to_{}",
        kUsers - 1));
    run("INSERT INTO user_profiles (user_id, bio, avatar, last_status) SELECT id, 'bio', CONCAT('https://a.test/', "
        "id), 'online' FROM users");
    run(fmt::format(
        "INSERT INTO `groups` (id, name, description, created_by, privacy, kind) SELECT CONCAT('G', LPAD(seq, 9, "
        "'0')), CONCAT('Groupe ', seq), CONCAT('Une communauté de joueurs numéro ', seq), {} + seq % {}, IF(seq % 5 = "
        "0, 'private', 'public'), IF(seq % 10 = 0, 'game', 'community') FROM seq_0_to_{}",
        first, kUsers, kGroups - 1));
    run(fmt::format(
        "INSERT IGNORE INTO group_members (group_id, user_id, role) SELECT CONCAT('G', LPAD((u.id * 7 + s.seq * "
        "15485863) % {}, 9, '0')), u.id, IF(s.seq = 1, 'admin', 'member') FROM users u JOIN seq_1_to_{} s",
        kGroups, kMembershipsEach));
    run(
        fmt::format("INSERT INTO `groups` (id, name, description, created_by, privacy) VALUES ('{}', 'Grand groupe', "
                    "'Le plus grand', {}, 'public')",
                    kBigGroup, first));
    run(fmt::format(
        "INSERT INTO group_members (group_id, user_id, role) SELECT '{0}', {1} + seq, CASE WHEN seq = 0 THEN 'owner' "
        "WHEN seq <= 10 THEN 'admin' WHEN seq <= 60 THEN 'moderator' ELSE 'member' END FROM seq_0_to_{2}",
        kBigGroup, first, kBigGroupMembers - 1));
    run(fmt::format(
        "INSERT IGNORE INTO group_members (group_id, user_id) SELECT CONCAT('G', LPAD(seq * 211, 9, '0')), {} FROM "
        "seq_0_to_{}",
        first + kUsers - 1, kBusyUserGroups - 1));
    run(fmt::format(
        "INSERT INTO posts (user_id, username, content, city, country, visibility, created_at) SELECT {0} + seq % {1}, "
        "CONCAT('u', seq % {1}), CONCAT('post ', seq, IF(seq % 100 = 0, ' #raid', '')), CONCAT('Ville', seq % 1000), "
        "'France', 'public', NOW() - INTERVAL ({2} - seq) * 3 SECOND FROM seq_0_to_{3}",
        first, kUsers, kPosts, kPosts - 1));
}

void seed_custom_roles(qzn::Ctx& ctx, qzn::db::Connection& conn, std::int32_t first) {
    qzn::ensure_custom_roles_tables(ctx);
    if (conn.query_one("SELECT COUNT(*) FROM group_custom_roles WHERE group_id = ?", kBigGroup)->i64(0) > 0) return;
    // Ten roles in the big group; one member in ten holds two of them.
    conn.exec_text(
        fmt::format("INSERT INTO group_custom_roles (group_id, name, color, permissions_json, position) SELECT '{}', "
                    "CONCAT('Rôle ', "
                    "seq), '#5865F2', '[\"manage_messages\"]', seq FROM seq_1_to_10",
                    kBigGroup));
    conn.exec_text(fmt::format(
        "INSERT IGNORE INTO group_member_custom_roles (group_id, user_id, role_id) SELECT '{0}', {1} + m.seq * 10, "
        "r.id FROM seq_0_to_{2} m JOIN group_custom_roles r ON r.group_id = '{0}' AND r.position IN (1 + m.seq % 10, "
        "1 + (m.seq + 3) % 10)",
        kBigGroup, first, kBigGroupMembers / 10 - 1));
}

void fill_index_once(qzn::Ctx& ctx, bool again) {
    qzn::ensure_search_index(ctx);
    if (again) qzn::restart_search_index_fill(ctx);
    const auto ready = [&] {
        return qzn::search_domain_ready(ctx, qzn::SearchDomain::PostBody) &&
               qzn::search_domain_ready(ctx, qzn::SearchDomain::UserName) &&
               qzn::search_domain_ready(ctx, qzn::SearchDomain::GroupName);
    };
    if (ready()) return;
    std::cerr << "[bench] filling the search index (once)…\n";
    while (!ready()) qzn::fill_search_index(ctx);
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        // The whole bring-up, as a client runs it, also over a database that
        // had only db/schema.sql loaded: the member lists read the accounts'
        // late columns, the seeding and the raw reads the posts'.
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        const bool seeding = conn->query_one("SELECT COUNT(*) FROM users")->i64(0) < kUsers;
        if (seeding) {
            seed(*conn,
                 1 + static_cast<std::int32_t>(conn->query_one("SELECT COALESCE(MAX(id), 0) FROM users")->i64(0)));
        }
        // The rows were written around the writers: the search's index is
        // filled as for an existing database, in its batches.
        fill_index_once(ctx, seeding);
        // So were the memberships: they are counted as for an existing
        // database, in the fill's batches.
        qzn::ensure_group_member_counts(ctx);
        if (seeding) qzn::restart_group_member_counts(ctx);
        if (!qzn::group_member_counts_kept(ctx)) {
            std::cerr << "[bench] counting the groups' members (once)…\n";
            while (qzn::fill_group_member_counts_batch(ctx)) {
            }
        }
        const auto first = static_cast<std::int32_t>(conn->query_one("SELECT MIN(id) FROM users")->i64(0));
        seed_custom_roles(ctx, *conn, first);
        conn->exec_text(
            "ANALYZE TABLE users, `groups`, group_members, group_custom_roles, group_member_custom_roles, posts");
        out.member = first + kBigGroupMembers / 2;
        out.busy = first + kUsers - 1;
        auto& sessions = *out.backend->runtime.states.find<qzn::SessionState>();
        out.member_token = qzn::generate_session_token();
        out.busy_token = qzn::generate_session_token();
        qzn::insert_session(sessions, out.member_token, out.member, "member");
        qzn::insert_session(sessions, out.busy_token, out.busy, "busy");
        return out;
    }();
    return w;
}

struct Case {
    const char* label;
    const char* command;
    std::function<json(const World&)> args;
    std::function<std::string(const World&)> raw;  // the same list, read directly
    bool substring = false;                        // matches a text anywhere in a column: may read a table whole
    std::int64_t max_rows = 0;                     // when set, the most rows one call may read of a table
    std::int64_t max_call_rows = 0;                // when set, the most rows one call may read in all
    std::int64_t max_group_rows = 0;               // when set, the most rows of `groups` and `group_members`
};

// A search of three characters or more at this size reads at most this
// many rows in all, every table together.
constexpr std::int64_t kSearchCallRows = 10'000;

// A call whose rows are printed under each statistics state but bound by
// none.
constexpr std::int64_t kPrintedOnly = std::numeric_limits<std::int64_t>::max();
// A list of groups ordered by size reads its page from the kept counts' size
// index: about a page of group rows, never every group's members.
constexpr std::int64_t kGroupPageRows = 200;

// The rows one call reads in all (the server's handler reads, every table
// together), on a second call (the first prepares its statements), under
// each statistics the server may plan with: as the tables are, after a
// fresh ANALYZE TABLE of the tables the call reads, as a table just made
// holds them and with one row per value of every key. A bounded read names
// its index or its join order, so none of them may change its reads. 1 when
// one passes `bound`, or when the call fails (a plan past the server's time).
int check_call_rows(qzn::db::Connection& conn, qzn::Backend& traced, benchmark::State& state, const Case& c,
                    const World& w) {
    conn.exec_text("SET GLOBAL userstat = 1");
    conn.exec_text("FLUSH TABLES");
    std::int64_t most = 0;
    std::int64_t most_group_rows = 0;
    bool failed = false;
    const auto measure = [&](const std::string& statistics) {
        std::map<std::string, std::int64_t> reads;
        try {
            reads = qzn::bench::detail::rows_one_call_reads(conn, traced, c.command, c.args(w));
        } catch (const std::exception& e) {
            std::cerr << "[rows] " << c.label << " (" << statistics << "): the call failed: " << e.what() << "\n";
            failed = true;
            return std::vector<std::string>{};
        }
        std::int64_t read = 0;
        std::int64_t group_rows = 0;
        std::vector<std::string> tables;
        for (const auto& [table, rows] : reads) {
            read += rows;
            if (table == "groups" || table == "group_members") group_rows += rows;
            tables.push_back(table);
        }
        std::cerr << "[rows] " << c.label << " (" << statistics << "): " << read << " rows in all ("
                  << (c.max_call_rows == kPrintedOnly ? std::string("no bound")
                                                      : "bound " + std::to_string(c.max_call_rows))
                  << "), " << group_rows << " of the group tables"
                  << (c.max_group_rows > 0 ? " (bound " + std::to_string(c.max_group_rows) + ")" : std::string())
                  << "\n";
        most = std::max(most, read);
        most_group_rows = std::max(most_group_rows, group_rows);
        return tables;
    };
    auto tables = measure("tables reopened");
    qzn::bench::under_other_statistics(conn, tables, measure);
    // The same call while the counts are being filled, as it read before they
    // were kept (the lists count at the call): printed, bound by nothing.
    // Nothing writes a membership meanwhile, so the kept counts still hold
    // when it ends.
    if (c.max_group_rows > 0) {
        const auto kept = std::tuple{most, most_group_rows, failed};
        conn.exec_text("UPDATE group_member_counts_fill SET stage = 1");
        measure("counted at the call");
        conn.exec_text("UPDATE group_member_counts_fill SET stage = 2");
        std::tie(most, most_group_rows, failed) = kept;
    }
    state.counters[std::string(c.label) + "_call_rows"] = static_cast<double>(most);
    state.counters[std::string(c.label) + "_group_rows"] = static_cast<double>(most_group_rows);
    const bool past_group_bound = c.max_group_rows > 0 && most_group_rows > c.max_group_rows;
    return failed || most > c.max_call_rows || past_group_bound ? 1 : 0;
}

constexpr const char* kMemberCount =
    "(SELECT COUNT(*) FROM group_members mc WHERE mc.group_id = g.id AND mc.group_trust_banned = 0)";

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"members_with_roles_5000", "group_members_with_roles",
         [](const World& w) {
             return json{{"token", w.member_token}, {"groupId", kBigGroup}};
         },
         [](const World&) {
             return fmt::format(
                 "SELECT gm.user_id, u.username, COALESCE(NULLIF(u.nickname, ''), u.username) AS nickname, gm.role, "
                 "p.avatar FROM group_members gm JOIN users u ON u.id = gm.user_id LEFT JOIN user_profiles p ON "
                 "p.user_id = u.id WHERE gm.group_id = '{}' AND gm.group_trust_banned = 0 ORDER BY FIELD(gm.role, "
                 "'owner', 'admin', 'moderator', 'member'), nickname",
                 kBigGroup);
         },
         false,
         // The group's 5,000 members, each with his account, his profile rows
         // (read by each of the three profile columns) and his custom roles:
         // never another group's.
         15 * kBigGroupMembers},
        {"members_list_5000", "group_members_list",
         [](const World& w) {
             return json{{"token", w.member_token}, {"groupId", kBigGroup}};
         },
         [](const World&) {
             return fmt::format(
                 "SELECT gm.user_id, u.username, u.nickname, gm.role, u.tier FROM group_members gm JOIN users u ON "
                 "u.id = gm.user_id WHERE gm.group_id = '{}' AND gm.group_trust_banned = 0",
                 kBigGroup);
         },
         false,
         // The group's 5,000 members, each with his account and his newest
         // profile row: never another group's, nor every account.
         2 * kBigGroupMembers},
        // The group page's feed: the newest 40 of its 5,000 joins.
        {"activity_feed_5000", "group_activity_feed",
         [](const World& w) {
             return json{{"token", w.member_token}, {"groupId", kBigGroup}, {"limit", 40}};
         },
         [](const World&) {
             return fmt::format(
                 "SELECT gm.user_id, u.username, gm.created_at FROM group_members gm JOIN users u ON u.id = "
                 "gm.user_id WHERE gm.group_id = '{}' AND gm.group_trust_banned = 0 AND gm.created_at IS NOT NULL "
                 "ORDER BY gm.created_at DESC LIMIT 40",
                 kBigGroup);
         },
         false, 500},
        {"my_list_200", "group_my_list",
         [](const World& w) {
             return json{{"token", w.busy_token}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT g.id, g.name, g.icon, gm.role, {} AS member_count FROM group_members gm JOIN `groups` g ON "
                 "g.id = gm.group_id WHERE gm.user_id = {} AND gm.group_trust_banned = 0 ORDER BY g.name",
                 kMemberCount, w.busy);
         },
         false,
         // His 200 memberships, each group's row and its members counted:
         // 200 groups of about six members each.
         5000},
        {"browse_public", "group_browse_public",
         [](const World& w) {
             return json{{"token", w.member_token}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT g.id, g.name, {0} AS member_count FROM `groups` g WHERE g.privacy = 'public' AND NOT EXISTS "
                 "(SELECT 1 FROM group_members me WHERE me.group_id = g.id AND me.user_id = {1}) ORDER BY "
                 "member_count DESC, g.name LIMIT 50",
                 kMemberCount, w.member);
         },
         false, 0, kPrintedOnly, kGroupPageRows},
        {"browse_public_text", "group_browse_public",
         [](const World& w) {
             return json{{"token", w.member_token}, {"query", "Groupe 123"}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT g.id, g.name, {0} AS member_count FROM `groups` g WHERE g.privacy = 'public' AND NOT EXISTS "
                 "(SELECT 1 FROM group_members me WHERE me.group_id = g.id AND me.user_id = {1}) AND (g.name LIKE "
                 "'%Groupe 123%' OR COALESCE(g.description, '') LIKE '%Groupe 123%') ORDER BY member_count DESC, "
                 "g.name LIMIT 50",
                 kMemberCount, w.member);
         },
         true},
        // A text matched anywhere in the users' names (u4242, u42420 ...):
        // the character index's lists are walked in the page's order, so
        // the call reads what its page needs, not the tables.
        {"search_global", "search_global",
         [](const World&) {
             return json{{"query", "u4242"}};
         },
         [](const World&) {
             return std::string(
                 "SELECT u.id, u.username FROM users u WHERE LOWER(u.username) LIKE '%u4242%' OR "
                 "LOWER(COALESCE(u.nickname, '')) LIKE '%u4242%' ORDER BY u.username LIMIT 10");
         },
         false, 0, kSearchCallRows},
        // A text inside the posts' bodies, matched by many old and new ones.
        {"search_global_posts", "search_global",
         [](const World&) {
             return json{{"query", "st 4242"}};
         },
         [](const World&) {
             return std::string(
                 "SELECT p.id FROM posts p WHERE LOWER(p.content) LIKE '%st 4242%' ORDER BY p.created_at DESC LIMIT "
                 "8");
         },
         true, 0, kSearchCallRows},
        // A text no post, place or group holds: a list of the index that
        // holds none of it ends the walk at once.
        {"search_global_no_match", "search_global",
         [](const World&) {
             return json{{"query", "zzqxv"}};
         },
         [](const World&) {
             return std::string(
                 "SELECT p.id FROM posts p WHERE LOWER(p.content) LIKE '%zzqxv%' ORDER BY p.created_at DESC LIMIT 8");
         },
         true, 0, kSearchCallRows},
        {"search_global_empty", "search_global",
         [](const World&) {
             return json{{"query", ""}};
         },
         [](const World&) {
             return fmt::format(
                 "SELECT g.id, g.name, {} AS member_count FROM `groups` g ORDER BY member_count DESC "
                 "LIMIT 10",
                 kMemberCount);
         },
         false, 0, kPrintedOnly, kGroupPageRows},
        // A word every group's name holds: the page comes from the largest
        // groups, not from every group.
        {"search_global_groups_broad", "search_global",
         [](const World&) {
             return json{{"query", "groupe"}};
         },
         [](const World&) {
             return fmt::format(
                 "SELECT g.id, g.name, {} AS member_count FROM `groups` g WHERE g.privacy = 'public' AND LOWER(g.name) "
                 "LIKE '%groupe%' ORDER BY member_count DESC, g.id DESC LIMIT 8",
                 kMemberCount);
         },
         false, 0, kSearchCallRows, kGroupPageRows},
        // Two characters: the place and hashtag counts kept on write, the
        // rest read from the newest rows.
        {"search_global_two_chars", "search_global",
         [](const World&) {
             return json{{"query", "u4"}};
         },
         [](const World&) {
             return std::string(
                 "SELECT u.id, u.username FROM users u WHERE LOWER(u.username) LIKE '%u4%' ORDER BY u.username LIMIT "
                 "10");
         },
         true, 0, kPrintedOnly},
    };
    return all;
}

void BM_Page(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    qzn::bench::time_against_raw(state, *w.backend, c.command, c.args(w), c.raw(w));
}
BENCHMARK(BM_Page)
    ->DenseRange(0, static_cast<int>(cases().size()) - 1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

// Not a timing: the statements of one call of each command and their plans.
// The whole-table reads of the substring matches are counted apart
// ("substring_scans"); any other fails the run.
void BM_GroupsStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    int substring_scans = 0;
    qzn::bench::trace_statements(
        state, *w.backend,
        [&](qzn::SessionState& sessions) {
            qzn::insert_session(sessions, w.member_token, w.member, "member");
            qzn::insert_session(sessions, w.busy_token, w.busy, "busy");
        },
        [&](qzn::db::Connection& conn, qzn::Backend& traced) {
            int scans = 0;
            for (const auto& c : cases()) {
                const auto found = qzn::bench::trace_call(conn, traced, state, c.label, c.command, c.args(w));
                (c.substring ? substring_scans : scans) += found;
                if (c.max_rows > 0)
                    scans += qzn::bench::check_rows_read(conn, traced, state, c.label, c.command, c.args(w), c.max_rows,
                                                         true);
                if (c.max_call_rows > 0 || c.max_group_rows > 0) scans += check_call_rows(conn, traced, state, c, w);
            }
            return scans;
        });
    state.counters["substring_scans"] = substring_scans;
}
BENCHMARK(BM_GroupsStatementsAndPlans)->Iterations(1);

}  // namespace groups_bench

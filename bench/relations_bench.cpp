// Friends, follows and presence at size: 100k users with 50 friends and 100
// follows each, one user with 5k friends, 1M notifications, and one user
// with 500 unread notifications of his own, none a friend request. The polled
// commands (presence, heartbeat, nudges, inbox) and the relation reads run
// through the dispatcher and are compared with the raw statements they need;
// the plans of those statements are checked for full scans. The polled ones,
// with the friend lists and requests the messages poll reads every 5 s, are
// traced once through the server's general log: no plan may read a table
// whole, nor a call more rows of one table than its bound. The
// recommendations are timed and their statements counted. Needs QZN_DB_URL
// (an empty or already seeded database of its own, on an account that may
// switch the general log and the table statistics).
#include <benchmark/benchmark.h>

#include <functional>
#include <future>
#include <iostream>
#include <sstream>

#include "app/startup.hpp"
#include "bench_support.hpp"
#include "core/session.hpp"
#include "schema/bringup.hpp"
#include "social/presence.hpp"

namespace relations_bench {

using qzn::json;
using qzn::bench::bench_url;
using qzn::bench::dispatch;

constexpr int kUsers = 100'000;
constexpr int kFriendsEach = 50;  // 25 pairs started by each user
constexpr int kFollowsEach = 100;
constexpr int kNotifications = 1'000'000;
constexpr int kCrowdFriends = 5'000;  // friends of the first user
constexpr int kNotifiedUnread = 500;  // unread notifications of the notified user, none a friend request

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t crowd = 0;   // the user with 5k friends
    std::int32_t viewer = 0;  // an ordinary user
    std::string crowd_token;
    std::string viewer_token;
    std::string presence_ids;   // 500 ids, comma separated
    std::int32_t notified = 0;  // 500 unread notifications, no friend request
    std::string notified_token;
};

void seed(qzn::db::Connection& conn, std::int32_t first) {
    std::cerr << "[bench] seeding (once)…\n";
    conn.exec_text(fmt::format(
        "INSERT INTO users (username, email, password, last_login_at) SELECT CONCAT('u', seq), CONCAT('u', seq, "
        "'@bench.test'), 'x', NOW() - INTERVAL (seq * 7919 % 3600) SECOND FROM seq_1_to_{}",
        kUsers));
    conn.exec_text("INSERT INTO user_profiles (user_id, bio, last_status) SELECT id, 'bio', 'online' FROM users");
    // A second, older profile row for one user in ten: the readers must pick the newest.
    conn.exec_text(
        "INSERT INTO user_profiles (user_id, bio, last_status, updated_at) SELECT id, 'old', 'busy', NOW() - "
        "INTERVAL 1 DAY FROM users WHERE id % 10 = 0");
    // Each user befriends the next 25 (in id order, wrapping): 50 friends each.
    conn.exec_text(fmt::format(
        "INSERT IGNORE INTO friendships (user_a, user_b, status, initiator) SELECT LEAST(u.id, v.id), GREATEST(u.id, "
        "v.id), 'accepted', u.id FROM users u JOIN seq_1_to_{} s JOIN users v ON v.id = {} + (u.id - {} + s.seq) % {}",
        kFriendsEach / 2, first, first, kUsers));
    conn.exec_text(fmt::format(
        "INSERT IGNORE INTO friendships (user_a, user_b, status, initiator) SELECT {0}, {0} + seq, 'accepted', {0} "
        "FROM seq_1_to_{1}",
        first, kCrowdFriends));
    conn.exec_text(fmt::format(
        "INSERT IGNORE INTO user_follows (follower_id, followee_id) SELECT u.id, {} + (u.id - {} + s.seq * 97) % {} "
        "FROM users u JOIN seq_1_to_{} s",
        first, first, kUsers, kFollowsEach));
    conn.exec_text(fmt::format(
        "INSERT INTO notifications (user_id, kind, title, body, created_at) SELECT {} + seq % {}, 'mention', 'titre', "
        "'corps', NOW() - INTERVAL seq SECOND FROM seq_1_to_{}",
        first, kUsers, kNotifications));
    conn.exec_text(fmt::format(
        "INSERT INTO nudges (sender_id, recipient_id, sender_pseudo) SELECT {} + seq % {}, {} + seq * 13 % {}, 'u' "
        "FROM seq_1_to_200000",
        first, kUsers, first, kUsers));
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        conn->exec_text(
            "CREATE TABLE IF NOT EXISTS `notifications` (`id` BIGINT NOT NULL AUTO_INCREMENT, `user_id` INT NOT NULL, "
            "`kind` VARCHAR(32) NOT NULL, `title` VARCHAR(180) NOT NULL, `body` TEXT NULL, `payload_json` TEXT NULL, "
            "`read_at` TIMESTAMP NULL DEFAULT NULL, `created_at` TIMESTAMP NULL DEFAULT current_timestamp(), PRIMARY "
            "KEY (`id`), KEY `idx_notifications_user_created` (`user_id`, `created_at`), KEY "
            "`idx_notifications_user_unread` (`user_id`, `read_at`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
        if (conn->query_one("SELECT COUNT(*) FROM users")->i64(0) < kUsers) {
            seed(*conn,
                 1 + static_cast<std::int32_t>(conn->query_one("SELECT COALESCE(MAX(id), 0) FROM users")->i64(0)));
        }
        if (conn->query_one("SELECT COUNT(*) FROM users WHERE username = 'notified'")->i64(0) == 0) {
            conn->exec_text(
                "INSERT INTO users (username, email, password) VALUES ('notified', 'notified@bench.test', "
                "'x')");
            conn->exec_text(fmt::format(
                "INSERT INTO notifications (user_id, kind, title, body, created_at) SELECT u.id, 'mention', 'titre', "
                "'corps', NOW() - INTERVAL s.seq MINUTE FROM users u JOIN seq_1_to_{} s WHERE u.username = "
                "'notified'",
                kNotifiedUnread));
        }
        out.notified =
            static_cast<std::int32_t>(conn->query_one("SELECT id FROM users WHERE username = 'notified'")->i64(0));
        out.notified_token = qzn::generate_session_token();
        out.crowd = static_cast<std::int32_t>(conn->query_one("SELECT MIN(id) FROM users")->i64(0));
        out.viewer = out.crowd + kUsers / 2;
        auto& sessions = *out.backend->runtime.states.find<qzn::SessionState>();
        out.crowd_token = qzn::generate_session_token();
        out.viewer_token = qzn::generate_session_token();
        qzn::insert_session(sessions, out.crowd_token, out.crowd, "crowd");
        qzn::insert_session(sessions, out.viewer_token, out.viewer, "viewer");
        qzn::insert_session(sessions, out.notified_token, out.notified, "notified");
        for (int i = 0; i < 500; ++i) {
            out.presence_ids += (i ? "," : "") + std::to_string(out.crowd + i * 197 % kUsers);
        }
        return out;
    }();
    return w;
}

struct Case {
    const char* command;
    std::function<json(const World&)> args;
    std::function<std::string(const World&)> raw;  // the statement the command needs, run directly
    std::int64_t max_rows;                         // the most rows one call may read of a table
};

json presence_ids_json(const World& w) {
    json ids = json::array();
    std::istringstream in(w.presence_ids);
    for (std::string id; std::getline(in, id, ',');) ids.push_back(std::stoll(id));
    return ids;
}

constexpr const char* kNewestProfile =
    " LEFT JOIN user_profiles up ON up.id = (SELECT np.id FROM user_profiles np WHERE np.user_id = u.id ORDER BY "
    "np.updated_at DESC, np.id DESC LIMIT 1)";

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"presence_query",
         [](const World& w) {
             return json{{"token", w.viewer_token}, {"userIds", presence_ids_json(w)}};
         },
         [](const World& w) {
             // The shown-status rule itself, the viewer written in place of its placeholders.
             std::string shown = qzn::shown_status_column();
             for (auto at = shown.find('?'); at != std::string::npos; at = shown.find('?', at)) {
                 shown.replace(at, 1, std::to_string(w.viewer));
             }
             return fmt::format("SELECT u.id, {} FROM users u{} WHERE u.id IN ({})", shown, kNewestProfile,
                                w.presence_ids);
         },
         // 500 ids asked, each user's row and newest profile row read.
         3000},
        {"presence_heartbeat",
         [](const World& w) {
             return json{{"token", w.viewer_token}};
         },
         [](const World& w) { return fmt::format("UPDATE users SET last_login_at = NOW() WHERE id = {}", w.viewer); },
         100},
        {"nudge_poll",
         [](const World& w) {
             return json{{"token", w.viewer_token}, {"sinceId", "0"}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT id, sender_id, sender_pseudo, created_at FROM nudges WHERE recipient_id = {} "
                 "AND id > 0 ORDER BY id LIMIT 50",
                 w.viewer);
         },
         1000},
        {"notifications_list",
         [](const World& w) {
             return json{{"token", w.viewer_token}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT id, kind, title, body, payload_json, read_at, created_at FROM notifications "
                 "WHERE user_id = {} ORDER BY created_at DESC LIMIT 50",
                 w.viewer);
         },
         1000},
        {"friends_list",
         [](const World& w) {
             return json{{"token", w.crowd_token}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT u.id, u.username, up.avatar, up.username_style FROM friendships f JOIN users u ON u.id = "
                 "IF(f.user_a = {0}, f.user_b, f.user_a){1} WHERE f.status = 'accepted' AND (f.user_a = {0} OR "
                 "f.user_b = {0}) ORDER BY u.username",
                 w.crowd, kNewestProfile);
         },
         // Every friend is on the list: the crowd's 5,000, each with his
         // newest profile row looked up (about four index rows a friend).
         25000},
        {"relations_get",
         [](const World& w) {
             return json{{"token", w.viewer_token}, {"targetUserId", w.crowd}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT (SELECT status FROM friendships WHERE user_a = {0} AND user_b = {1}), (SELECT COUNT(*) FROM "
                 "user_follows WHERE follower_id = {1} AND followee_id = {0}), (SELECT COUNT(*) FROM user_follows "
                 "WHERE "
                 "follower_id = {0} AND followee_id = {1}), (SELECT COUNT(*) FROM user_follows WHERE followee_id = "
                 "{0}), (SELECT COUNT(*) FROM user_follows WHERE follower_id = {0}), (SELECT profile_visibility FROM "
                 "user_privacy WHERE user_id = {0})",
                 w.crowd, w.viewer);
         },
         // The crowd's followers and follows are counted: 5,100 rows.
         12000},
    };
    return all;
}

void BM_Command(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.command);
    const auto args = c.args(w);
    dispatch(*w.backend, c.command, args);  // tables and statements made ready once
    for (auto _ : state) benchmark::DoNotOptimize(dispatch(*w.backend, c.command, args));
}
BENCHMARK(BM_Command)->DenseRange(0, 5)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_RawStatement(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.command);
    const auto raw = c.raw(w);
    auto pool = w.backend->runtime.pool.get();
    for (auto _ : state) {
        auto conn = pool->acquire();
        if (raw.rfind("UPDATE", 0) == 0) {
            benchmark::DoNotOptimize(conn->exec_text(raw));
        } else {
            benchmark::DoNotOptimize(conn->query_text(raw));
        }
    }
}
BENCHMARK(BM_RawStatement)->DenseRange(0, 5)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Not a timing: prints every plan row of the raw statements that reads a
// whole table, and fails when one does.
void BM_PlansUseIndexes(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    auto conn = w.backend->runtime.pool.get()->acquire();
    int scans = 0;
    for (auto _ : state) {
        for (const auto& c : cases()) {
            for (const auto& row : conn->query_text("EXPLAIN " + c.raw(w))) {
                if (row.str("type") == "ALL") {
                    ++scans;
                    std::cerr << "[plan] full scan in " << c.command << " on " << row.str("table") << "\n";
                }
            }
        }
    }
    state.counters["full_scans"] = scans;
    if (scans) state.SkipWithError("a statement reads a whole table");
}
BENCHMARK(BM_PlansUseIndexes)->Iterations(1);

// The calls one signed-in client makes as the screens poll: presence, the
// heartbeat, nudges, notifications, and the friend lists and requests of the
// messages poll (every 5 s), for the crowd's 5,000 friendships too.
struct Traced {
    const char* label;
    const char* command;
    double period_seconds;
    std::function<json(const World&)> args;
    std::int64_t max_rows;
};

const std::vector<Traced>& traced_cases() {
    static const std::vector<Traced> all = [] {
        const auto& c = cases();
        std::vector<Traced> out = {
            {"presence_query", c[0].command, 30.0, c[0].args, c[0].max_rows},
            {"presence_heartbeat", c[1].command, 60.0, c[1].args, c[1].max_rows},
            {"nudge_poll", c[2].command, 5.0, c[2].args, c[2].max_rows},
            {"notifications_list", c[3].command, 5.0, c[3].args, c[3].max_rows},
            {"friends_list", c[4].command, 5.0, c[4].args, c[4].max_rows},
        };
        for (const char* command : {"friend_requests_incoming", "friend_requests_outgoing"}) {
            out.push_back({command, command, 5.0,
                           [](const World& w) {
                               return json{{"token", w.viewer_token}};
                           },
                           1000});
        }
        out.push_back({"incoming_of_crowd", "friend_requests_incoming", 5.0,
                       [](const World& w) {
                           return json{{"token", w.crowd_token}};
                       },
                       1000});
        out.push_back({"outgoing_of_crowd", "friend_requests_outgoing", 5.0,
                       [](const World& w) {
                           return json{{"token", w.crowd_token}};
                       },
                       1000});
        // Whether a friend request waits unread is one step of the index,
        // whatever the caller's other notifications.
        out.push_back({"incoming_of_notified", "friend_requests_incoming", 5.0,
                       [](const World& w) {
                           return json{{"token", w.notified_token}};
                       },
                       100});
        return out;
    }();
    return all;
}

// Not a timing: one call of each polled command with the general log on;
// counts the statements per call and per second of one client, and fails
// when a plan reads a whole table or a call more rows than its bound.
void BM_RelationsStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) {
        qzn::insert_session(sessions, w.crowd_token, w.crowd, "crowd");
        qzn::insert_session(sessions, w.viewer_token, w.viewer, "viewer");
        qzn::insert_session(sessions, w.notified_token, w.notified, "notified");
    };
    qzn::bench::trace_polled_cases(state, *w.backend, sign_in, traced_cases(), w);
}
BENCHMARK(BM_RelationsStatementsAndPlans)->Iterations(1);

// The recommendations on the seeded graph: time per call and the statements
// the server ran for it (the database's own count, this bench being its only
// client).
void BM_Recommendations(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    auto conn = w.backend->runtime.pool.get()->acquire();
    const auto questions = [&] { return conn->query_one("SHOW GLOBAL STATUS LIKE 'Questions'")->i64(1); };
    const json args = {{"token", w.viewer_token}};
    dispatch(*w.backend, "relations_recommendations", args);
    const auto before = questions();
    std::int64_t calls = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dispatch(*w.backend, "relations_recommendations", args));
        ++calls;
    }
    // Less the one status query itself.
    state.counters["statements_per_call"] = static_cast<double>(questions() - before - 1) / static_cast<double>(calls);
}
BENCHMARK(BM_Recommendations)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace relations_bench

// Conversations at size: 1,000,000 direct messages among 10,000 users, the
// measured client holding 300 one-to-one conversations (100 messages each,
// some unread) and 300 group conversations (20 messages each) among 3,000,
// and a chat of 200,000 channel messages over 100 channels; and a reader
// with 25,000 unread messages from one sender. The client's
// screens poll the inbox and the group list every 5 s and open a channel's
// newest page; each command runs through the dispatcher and is compared with
// the raw statement of the same read (p50, p95, p99). One call of each is
// traced through the server's general log: its statements and the plan of
// each, which must read no table whole, and the rows it reads of each table,
// which must stay within its bound.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log and the table statistics).
#include <benchmark/benchmark.h>

#include <functional>
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "groups/channel_chat.hpp"
#include "social/direct_messages.hpp"
#include "social/dm_groups.hpp"
#include "social/profile_columns.hpp"

namespace messages_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kUsers = 10'000;
constexpr int kMessages = 1'000'000;
constexpr int kPeers = 300;
constexpr int kPerConversation = 100;
constexpr int kGroups = 3'000;
constexpr int kClientGroups = 300;
constexpr int kGroupMessages = 20;
constexpr int kChannels = 100;
constexpr int kChannelMessages = 200'000;
constexpr const char* kChannel = "7";
constexpr int kFlood = 25'000;  // unread messages of the flooded reader, from one sender

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t client = 0;
    std::string token;
    std::int32_t reader = 0;  // 25,000 unread messages from one sender
    std::string reader_token;
};

// The reader and the sender, the sender's messages all unread, and the
// summary of their conversation as a send keeps it.
void seed_flood(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding the flooded reader (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run("INSERT INTO users (username, email, password) VALUES ('dmreader', 'dmreader@bench.test', 'x'), "
        "('dmflood', 'dmflood@bench.test', 'x')");
    run(fmt::format(
        "INSERT INTO direct_messages (sender_id, recipient_id, content, created_at) SELECT f.id, r.id, CONCAT('flot ', "
        "s.seq), NOW() - INTERVAL ({} - s.seq) SECOND FROM seq_1_to_{} s JOIN users f ON f.username = 'dmflood' JOIN "
        "users r ON r.username = 'dmreader'",
        kFlood, kFlood));
    for (const char* side : {"sender_id, recipient_id", "recipient_id, sender_id"})
        run(
            fmt::format("INSERT INTO dm_conversations (user_id, peer_id, last_message_id) SELECT {0}, MAX(id) FROM "
                        "direct_messages WHERE content LIKE 'flot %' GROUP BY {0}",
                        side));
    run("ANALYZE TABLE direct_messages");
}

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO users (username, email, password) SELECT CONCAT('dmb', seq), CONCAT('dmb', seq, '@bench.test'), "
        "'x' FROM seq_0_to_{}",
        kUsers - 1));
    run("INSERT INTO user_profiles (user_id, avatar) SELECT id, CONCAT('a-', id, '.png') FROM users WHERE username "
        "LIKE 'dmb%'");
    run("CREATE TEMPORARY TABLE bench_ids (n INT PRIMARY KEY, id INT NOT NULL) SELECT CAST(SUBSTRING(username, 4) AS "
        "UNSIGNED) AS n, id FROM users WHERE username LIKE 'dmb%'");
    // The client (user 0) and its 300 peers, both directions, the peers'
    // last ten messages unread; then the rest among everybody else.
    run(fmt::format(
        "INSERT INTO direct_messages (sender_id, recipient_id, content, created_at, read_at) SELECT IF(s.seq % 2, "
        "c.id, "
        "p.id), IF(s.seq % 2, p.id, c.id), CONCAT('message ', s.seq), NOW() - INTERVAL ({0} - s.seq) SECOND, IF(s.seq "
        "% 2 = 0 AND s.seq DIV {1} >= {2}, NULL, NOW()) FROM seq_0_to_{0} s JOIN bench_ids c ON c.n = 0 JOIN bench_ids "
        "p ON p.n = 1 + s.seq % {1}",
        kPeers * kPerConversation - 1, kPeers, kPerConversation - 10));
    run(fmt::format(
        "INSERT INTO direct_messages (sender_id, recipient_id, content, created_at, read_at) SELECT a.id, b.id, "
        "CONCAT('bruit ', s.seq), NOW() - INTERVAL s.seq SECOND, IF(s.seq % 3 = 0, NULL, NOW()) FROM seq_0_to_{0} s "
        "JOIN bench_ids a ON a.n = 1 + s.seq % {1} JOIN bench_ids b ON b.n = 1 + (s.seq * 7 + 13) % {1}",
        kMessages - kPeers * kPerConversation - 1, kUsers - 1));
    // 3,000 group conversations of four members; the client is in 300.
    run(fmt::format(
        "INSERT INTO dm_groups (id, name, owner_id) SELECT s.seq + 1, CONCAT('Groupe ', s.seq), u.id FROM seq_0_to_{} "
        "s JOIN bench_ids u ON u.n = s.seq % {}",
        kGroups - 1, kUsers));
    run(fmt::format(
        "INSERT IGNORE INTO dm_group_members (group_id, user_id, last_read_id) SELECT g.seq + 1, u.id, 0 FROM "
        "seq_0_to_{} g JOIN seq_0_to_3 k JOIN bench_ids u ON u.n = IF(k.seq = 0 AND g.seq < {}, 0, 1 + (g.seq * 4 + "
        "k.seq) % {})",
        kGroups - 1, kClientGroups, kUsers - 1));
    run(fmt::format(
        "INSERT INTO dm_group_messages (group_id, sender_id, content, created_at) SELECT 1 + s.seq % {0}, m.user_id, "
        "CONCAT('groupe ', s.seq), NOW() - INTERVAL ({1} - s.seq) SECOND FROM seq_0_to_{1} s JOIN dm_group_members m "
        "ON m.group_id = 1 + s.seq % {0} AND m.user_id = (SELECT MAX(x.user_id) FROM dm_group_members x WHERE "
        "x.group_id = m.group_id)",
        kGroups, kGroups * kGroupMessages - 1));
    run(fmt::format(
        "INSERT INTO channel_messages (channel_id, user_id, username, message_html, message_text) SELECT CAST(s.seq % "
        "{} AS CHAR), u.id, CONCAT('dmb', u.n), 'salut', 'salut' FROM seq_0_to_{} s JOIN bench_ids u ON u.n = s.seq % "
        "{}",
        kChannels, kChannelMessages - 1, kUsers));
    run("ANALYZE TABLE direct_messages, dm_groups, dm_group_members, dm_group_messages, channel_messages, users, "
        "user_profiles");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_direct_messages_table(ctx);
        qzn::ensure_dm_group_tables(ctx);
        qzn::ensure_channel_messages_columns(ctx);
        qzn::ensure_username_style_column(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM direct_messages")->i64(0) == 0) seed(*conn);
        out.client = conn->query_one("SELECT id FROM users WHERE username = 'dmb0'")->i32(0);
        // The inbox reads its summary of conversations, kept on each send:
        // made here for the messages seeded straight into the table (the
        // module built its empty summary before them).
        if (conn->query_one("SELECT COUNT(*) FROM dm_conversations WHERE user_id = ?", out.client)->i64(0) == 0) {
            std::cerr << "[bench] summarising the seeded conversations (once)…\n";
            for (const char* side : {"sender_id, recipient_id", "recipient_id, sender_id"})
                conn->exec_text(fmt::format(
                    "INSERT INTO dm_conversations (user_id, peer_id, last_message_id) SELECT {0}, MAX(id) FROM "
                    "direct_messages GROUP BY {0} ON DUPLICATE KEY UPDATE last_message_id = GREATEST(last_message_id, "
                    "VALUES(last_message_id))",
                    side));
        }
        if (conn->query_one("SELECT COUNT(*) FROM users WHERE username = 'dmreader'")->i64(0) == 0) seed_flood(*conn);
        out.reader = conn->query_one("SELECT id FROM users WHERE username = 'dmreader'")->i32(0);
        out.token = qzn::generate_session_token();
        out.reader_token = qzn::generate_session_token();
        auto& sessions = *out.backend->runtime.states.find<qzn::SessionState>();
        qzn::insert_session(sessions, out.token, out.client, "dmb0");
        qzn::insert_session(sessions, out.reader_token, out.reader, "dmreader");
        return out;
    }();
    return w;
}

// A statement of the module with the client's id in every placeholder.
std::string with_client(std::string sql, std::int32_t client) {
    for (auto at = sql.find('?'); at != std::string::npos; at = sql.find('?', at))
        sql.replace(at, 1, std::to_string(client));
    return sql;
}

struct Case {
    const char* label;
    const char* command;
    double period_seconds;
    std::function<json(const World&)> args;
    std::function<std::string(const World&)> raw;
    std::int64_t max_rows;  // the most rows one call may read of a table
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"dm_inbox", "dm_conversations_list", 5.0,
         [](const World& w) {
             return json{{"token", w.token}};
         },
         [](const World& w) {
             // The plain read: each peer's newest message and unread count.
             return with_client(
                 "SELECT c.peer_id, d.content, d.sender_id, d.created_at, (SELECT COUNT(*) FROM direct_messages u "
                 "WHERE u.recipient_id = ? AND u.sender_id = c.peer_id AND u.read_at IS NULL) FROM (SELECT peer_id, "
                 "MAX(last_id) AS last_id FROM (SELECT recipient_id AS peer_id, MAX(id) AS last_id FROM "
                 "direct_messages WHERE sender_id = ? GROUP BY recipient_id UNION ALL SELECT sender_id, MAX(id) FROM "
                 "direct_messages WHERE recipient_id = ? GROUP BY sender_id) b GROUP BY peer_id) c JOIN "
                 "direct_messages d ON d.id = c.last_id ORDER BY d.created_at DESC",
                 w.client);
         },
         5000},
        // One conversation with 25,000 unread messages: its count reads no
        // more of them than the inbox shows.
        {"dm_inbox_flooded", "dm_conversations_list", 5.0,
         [](const World& w) {
             return json{{"token", w.reader_token}};
         },
         [](const World& w) {
             return with_client(
                 "SELECT c.peer_id, d.content, d.sender_id, d.created_at FROM dm_conversations c JOIN "
                 "direct_messages d ON d.id = c.last_message_id WHERE c.user_id = ? ORDER BY d.created_at DESC",
                 w.reader);
         },
         1000},
        {"dm_group_list", "dm_group_list", 5.0,
         [](const World& w) {
             return json{{"token", w.token}};
         },
         [](const World& w) {
             return with_client(
                 "SELECT g.id, g.name, l.content, (SELECT COUNT(*) FROM dm_group_messages x WHERE x.group_id = g.id "
                 "AND x.id > m.last_read_id AND x.sender_id <> ?) FROM dm_group_members m JOIN dm_groups g ON g.id = "
                 "m.group_id LEFT JOIN dm_group_messages l ON l.id = (SELECT MAX(y.id) FROM dm_group_messages y "
                 "WHERE y.group_id = g.id) WHERE m.user_id = ? ORDER BY l.created_at DESC",
                 w.client);
         },
         // 300 conversations, each with its unread messages counted (all 20
         // of a conversation here) and its newest message read by one step.
         10000},
        {"dm_history", "dm_messages_list", 5.0,
         [](const World& w) {
             return json{{"token", w.token}, {"peerUserId", w.client + 1}, {"limit", 50}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT id, sender_id, recipient_id, content, created_at, read_at FROM direct_messages WHERE "
                 "(sender_id = {0} AND recipient_id = {1}) OR (sender_id = {1} AND recipient_id = {0}) ORDER BY "
                 "created_at DESC, id DESC LIMIT 50",
                 w.client, w.client + 1);
         },
         1000},
        {"chat_page", "chat_messages_list", 5.0,
         [](const World& w) {
             return json{{"token", w.token}, {"channelId", kChannel}};
         },
         [](const World&) {
             return fmt::format(
                 "SELECT id, channel_id, user_id, username, message_text, created_at, edited_at FROM "
                 "channel_messages WHERE channel_id = '{}' ORDER BY id DESC LIMIT 50",
                 kChannel);
         },
         1000},
    };
    return all;
}

void BM_Messages(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    qzn::bench::time_against_raw(state, *w.backend, c.command, c.args(w), c.raw(w));
}
BENCHMARK(BM_Messages)->DenseRange(0, 4)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Not a timing: one call of each command with the general log on; counts the
// statements per call and fails when a plan reads a whole table or a call more
// rows of one table than its bound.
void BM_MessagesStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) {
        qzn::insert_session(sessions, w.token, w.client, "dmb0");
        qzn::insert_session(sessions, w.reader_token, w.reader, "dmreader");
    };
    qzn::bench::trace_cases(state, *w.backend, sign_in, cases(), w);
}
BENCHMARK(BM_MessagesStatementsAndPlans)->Iterations(1);

}  // namespace messages_bench

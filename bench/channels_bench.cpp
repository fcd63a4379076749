// Group channels at size: one group of 2,000 members with 200 channels and
// 50 custom roles, role rows on every channel (view reserved on one channel
// in four), 40,000 channel posts. The channel list (a view check per
// channel), the channel feed (polled every 4 s, with the channel rules in
// front of it) and the presence heartbeat (every 15 s) run through the
// dispatcher and are compared with the raw statement of the same work: p50,
// p95 and their ratio. One call of each is traced through the server's
// general log: the statements it ran, and the plan of each, which must read
// no table whole. Needs QZN_DB_URL (an empty or already seeded database of
// its own, on an account that may switch the general log).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "groups/channel_perms.hpp"
#include "groups/channel_settings_record.hpp"
#include "groups/channel_tables.hpp"
#include "groups/custom_roles.hpp"
#include "social/post_records.hpp"

namespace channels_bench {

using qzn::json;
using qzn::bench::bench_url;
using qzn::bench::dispatch;

constexpr int kMembers = 2'000;
constexpr int kChannels = 200;
constexpr int kRoles = 50;
constexpr int kPosts = 40'000;
constexpr const char* kGroup = "BENCHCHANNELS";

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t viewer = 0;  // a plain member holding three roles
    std::int64_t first_channel = 0;
    std::int64_t feed_channel = 0;  // the busiest channel open to every viewer
    std::string token;
};

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO users (username, email, password) SELECT CONCAT('cm', seq), CONCAT('cm', seq, '@bench.test'), "
        "'x' FROM seq_0_to_{}",
        kMembers - 1));
    const auto first = conn.query_one("SELECT MIN(id) FROM users WHERE username LIKE 'cm%'")->i64(0);
    run(fmt::format("INSERT INTO `groups` (id, name, created_by) VALUES ('{}', 'Salons', {})", kGroup, first));
    run(fmt::format(
        "INSERT INTO group_members (group_id, user_id, role) SELECT '{}', id, IF(id = {}, 'owner', 'member') FROM "
        "users WHERE username LIKE 'cm%'",
        kGroup, first));
    run(fmt::format(
        "INSERT INTO group_custom_roles (group_id, name, permissions_json, position) SELECT '{}', CONCAT('Rôle ', "
        "seq), '[\"send_messages\"]', seq FROM seq_1_to_{}",
        kGroup, kRoles));
    // Every member holds three roles.
    run(fmt::format(
        "INSERT IGNORE INTO group_member_custom_roles (group_id, user_id, role_id) SELECT '{0}', m.user_id, r.id "
        "FROM group_members m JOIN group_custom_roles r ON r.group_id = '{0}' AND (r.position - m.user_id) % {1} IN "
        "(0, 7, 19) WHERE m.group_id = '{0}'",
        kGroup, kRoles));
    run(fmt::format(
        "INSERT INTO group_text_channels (group_id, name, display_order, channel_type) SELECT '{}', CONCAT('salon-', "
        "seq), seq, IF(seq % 10 = 0, 'voice', 'text') FROM seq_1_to_{}",
        kGroup, kChannels));
    // Other groups' channels and polls around them, so the reads pick their indexes.
    run("INSERT INTO group_text_channels (group_id, name, display_order) SELECT CONCAT('OTHER', seq % 100), "
        "CONCAT('autre-', seq), seq FROM seq_1_to_2000");
    run("INSERT INTO posts (user_id, username, content, media_type) SELECT id, username, 'sondage', 'poll' FROM users "
        "WHERE username LIKE 'cm%' LIMIT 1000");
    run("INSERT INTO posts_polls (post_id, question, options, expires_at) SELECT id, 'Q ?', '[\"a\",\"b\"]', NOW() + "
        "INTERVAL 1 DAY FROM posts WHERE media_type = 'poll'");
    // Each channel grants sending to five roles; one channel in four reserves viewing too.
    run(fmt::format(
        "INSERT INTO group_channel_role_perms (channel_id, role_id, can_view, can_send) SELECT c.id, r.id, "
        "IF(c.display_order % 4 = 0, 1, 0), 1 FROM group_text_channels c JOIN group_custom_roles r ON r.group_id = "
        "c.group_id AND (r.position + c.display_order) % 10 = 0 WHERE c.group_id = '{}'",
        kGroup));
    run(fmt::format(
        "INSERT INTO posts (user_id, username, content, channel_id, created_at) SELECT m.id, m.username, CONCAT('msg "
        "', s.seq), c.id, NOW() - INTERVAL s.seq SECOND FROM seq_1_to_{} s JOIN group_text_channels c ON c.group_id = "
        "'{}' AND c.display_order = 1 + s.seq * s.seq % {} JOIN users m ON m.username = CONCAT('cm', s.seq % {})",
        kPosts, kGroup, kChannels, kMembers));
    run("ANALYZE TABLE posts, group_text_channels, group_channel_role_perms, group_member_custom_roles, "
        "group_custom_roles, group_members, channel_reads, posts_polls");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_post_tables(ctx);
        qzn::ensure_custom_roles_tables(ctx);
        qzn::ensure_channel_tables(ctx);
        qzn::ensure_group_channel_perms_table(ctx);
        qzn::ensure_channel_settings_table(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM group_text_channels WHERE group_id = ?", kGroup)->i64(0) == 0)
            seed(*conn);
        out.first_channel =
            conn->query_one("SELECT MIN(id) FROM group_text_channels WHERE group_id = ?", kGroup)->i64(0);
        out.feed_channel = conn->query_one(
                                   "SELECT p.channel_id FROM posts p JOIN group_text_channels c ON c.id = "
                                   "p.channel_id WHERE c.display_order % 4 <> 0 GROUP BY p.channel_id ORDER BY "
                                   "COUNT(*) DESC LIMIT 1")
                               ->i64(0);
        // A plain member (not the owner) holding at least one role.
        out.viewer = conn->query_one(
                             "SELECT m.user_id FROM group_members m JOIN group_member_custom_roles g ON g.user_id = "
                             "m.user_id AND g.group_id = m.group_id WHERE m.group_id = ? AND m.role = 'member' "
                             "ORDER BY m.user_id LIMIT 1",
                             kGroup)
                         ->i32(0);
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.viewer, "viewer");
        return out;
    }();
    return w;
}

struct Case {
    const char* label;
    const char* command;
    std::function<json(const World&)> args;
    std::function<std::string(const World&)> raw;  // the same work, as one statement
    std::int64_t max_rows;                         // the most rows one call may read of a table
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"channels_list", "channels_list",
         [](const World& w) {
             return json{{"token", w.token}, {"groupId", kGroup}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT c.id, c.name, c.display_order, COALESCE((SELECT COUNT(*) FROM posts p WHERE p.channel_id = "
                 "c.id AND p.created_at > COALESCE(cr.last_read_at, '1970-01-01 00:00:00')), 0) AS unread_count FROM "
                 "group_text_channels c LEFT JOIN channel_reads cr ON cr.channel_id = c.id AND cr.user_id = {0} "
                 "WHERE c.group_id = '{1}' AND (NOT EXISTS (SELECT 1 FROM group_channel_role_perms p WHERE "
                 "p.channel_id = c.id AND p.can_view = 1) OR EXISTS (SELECT 1 FROM group_channel_role_perms p JOIN "
                 "group_member_custom_roles g ON g.role_id = p.role_id WHERE p.channel_id = c.id AND p.can_view = 1 "
                 "AND g.group_id = '{1}' AND g.user_id = {0})) ORDER BY c.display_order",
                 w.viewer, kGroup);
         },
         // Read when a group opens, not polled: it counts each channel's
         // posts, 40,000 here.
         0},
        {"feed_channel", "posts_feed_channel",
         [](const World& w) {
             return json{{"token", w.token}, {"channelId", w.feed_channel}, {"limit", 50}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT p.id, p.user_id, p.content, p.created_at FROM posts p WHERE p.channel_id = {} ORDER BY "
                 "p.created_at DESC, p.id DESC LIMIT 50",
                 w.feed_channel);
         },
         1000},
        {"presence_ping", "channel_presence_ping",
         [](const World& w) {
             return json{{"token", w.token}, {"channelId", std::to_string(w.first_channel)}};
         },
         [](const World& w) {
             return fmt::format(
                 "INSERT INTO channel_view_presence (channel_id, user_id, last_ping_at) VALUES ({}, {}, NOW()) ON "
                 "DUPLICATE KEY UPDATE last_ping_at = NOW()",
                 w.first_channel, w.viewer);
         },
         1000},
    };
    return all;
}

void BM_Channel(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    qzn::bench::time_against_raw(state, *w.backend, c.command, c.args(w), c.raw(w));
}
BENCHMARK(BM_Channel)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Not a timing: one call of each command with the general log on; counts the
// statements per call and fails when a plan reads a whole table or a call more
// rows of one table than its bound.
void BM_ChannelsStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    qzn::bench::trace_cases(
        state, *w.backend,
        [&](qzn::SessionState& sessions) { qzn::insert_session(sessions, w.token, w.viewer, "viewer"); }, cases(), w);
}
BENCHMARK(BM_ChannelsStatementsAndPlans)->Iterations(1);

}  // namespace channels_bench

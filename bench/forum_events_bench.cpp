// Forum and events at size: a forum group of 200 topics (one of them with
// 600 replies) among 100 other groups' 20,000 topics and 40,000 replies; a
// user in 200 groups holding ten events each (among 20,000 events of other
// groups) who follows 50 streamers with their watch parties. The topic
// listing, a thread, the group's event list and the calendar run through the
// dispatcher and are compared with the raw statement of the same read: p50,
// p95 and their ratio. One call of each is traced through the server's
// general log: its statements, and the plan of each, which must read no
// table whole. Needs QZN_DB_URL (an empty or already seeded database of its
// own, on an account that may switch the general log).
#include <benchmark/benchmark.h>

#include <functional>
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "groups/forum_store.hpp"
#include "groups/group_events.hpp"
#include "social/profile_columns.hpp"
#include "social/relations.hpp"

namespace forum_events_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr const char* kForumGroup = "BENCHFORUM";
constexpr int kGroups = 200;
constexpr int kEventsPerGroup = 10;
constexpr int kStreamers = 50;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t viewer = 0;  // a member of the forum group and of the 200 event groups
    std::string thread;       // the topic with 600 replies
    std::string token;
};

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run("INSERT INTO users (username, email, password) SELECT CONCAT('fe', seq), CONCAT('fe', seq, '@bench.test'), "
        "'x' FROM seq_0_to_999");
    const auto viewer = conn.query_one("SELECT MIN(id) FROM users WHERE username LIKE 'fe%'")->i64(0);
    // The forum group, 100 other forums, their categories and topics.
    run(fmt::format("INSERT INTO `groups` (id, name, created_by) VALUES ('{}', 'Forum', {})", kForumGroup, viewer));
    run(fmt::format("INSERT INTO group_members (group_id, user_id, role) VALUES ('{}', {}, 'owner')", kForumGroup,
                    viewer));
    run(fmt::format(
        "INSERT INTO group_forums (id, group_id, slug, name, position) SELECT CONCAT('f', g.seq, '-', s.seq), "
        "IF(g.seq = 0, '{}', CONCAT('OTHERFORUM', g.seq)), ELT(s.seq + 1, 'general', 'aide', 'bugs', 'suggestions'), "
        "'Cat', s.seq FROM seq_0_to_100 g JOIN seq_0_to_3 s",
        kForumGroup));
    run(fmt::format(
        "INSERT INTO forum_topics (id, forum_id, group_id, category, author_id, title, body, pinned, last_reply_at, "
        "created_at) SELECT CONCAT('t', seq), CONCAT('f', seq % 101, '-', seq % 4), IF(seq % 101 = 0, '{}', "
        "CONCAT('OTHERFORUM', seq % 101)), ELT(seq % 4 + 1, 'general', 'aide', 'bugs', 'suggestions'), {} + seq % "
        "1000, CONCAT('Sujet ', seq), REPEAT('<p>texte</p>', 20), seq % 97 = 0, IF(seq % 3 = 0, NOW() - INTERVAL seq "
        "MINUTE, NULL), NOW() - INTERVAL seq HOUR FROM seq_0_to_20199",
        kForumGroup, viewer));
    run(fmt::format(
        "INSERT INTO forum_posts (id, topic_id, author_id, body, created_at) SELECT CONCAT('p', seq), 't0', {} + seq "
        "% 1000, '<p>réponse</p>', NOW() - INTERVAL seq SECOND FROM seq_1_to_600",
        viewer));
    // Replies of the other topics around them.
    run(fmt::format(
        "INSERT INTO forum_posts (id, topic_id, author_id, body, created_at) SELECT CONCAT('q', seq), CONCAT('t', 1 + "
        "seq % 20000), {} + seq % 1000, '<p>ailleurs</p>', NOW() - INTERVAL seq SECOND FROM seq_1_to_40000",
        viewer));
    // The viewer's 200 event groups among 2,000 others, ten events each.
    run(fmt::format(
        "INSERT INTO group_members (group_id, user_id, role) SELECT CONCAT('EVG', seq), {} + seq % 1000, 'member' "
        "FROM seq_0_to_1999",
        viewer));
    run(fmt::format(
        "INSERT IGNORE INTO group_members (group_id, user_id, role) SELECT CONCAT('EVG', seq * 10 + 1), {}, 'member' "
        "FROM seq_0_to_{}",
        viewer, kGroups - 1));
    run(fmt::format(
        "INSERT INTO group_events (group_id, title, start_at, category, created_by) SELECT CONCAT('EVG', g.seq), "
        "CONCAT('Soirée ', e.seq), NOW() + INTERVAL (CAST(e.seq AS SIGNED) * 7 - 20) DAY, 'meetup', {} FROM "
        "seq_0_to_1999 g JOIN "
        "seq_1_to_{} e",
        viewer, kEventsPerGroup));
    run("INSERT INTO group_event_responses (event_id, user_id, status) SELECT id, created_by, 'accepted' FROM "
        "group_events");
    // The streamers the viewer follows and their watch parties.
    run(fmt::format("INSERT INTO user_follows (follower_id, followee_id) SELECT {0}, {0} + seq FROM seq_1_to_{1}",
                    viewer, kStreamers));
    run(fmt::format(
        "INSERT INTO watch_parties (host_id, source_kind, source_url, title, status, scheduled_at) SELECT {} + seq % "
        "500, 'twitch', 'https://example.test', CONCAT('Live ', seq), IF(seq % 3 = 0, 'ended', 'scheduled'), NOW() + "
        "INTERVAL seq HOUR FROM seq_1_to_2000",
        viewer));
    run("ANALYZE TABLE forum_topics, forum_posts, group_forums, group_members, group_events, group_event_responses, "
        "user_follows, watch_parties");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_username_style_column(ctx);
        qzn::ensure_follows_tables(ctx);
        qzn::ensure_group_events_tables(ctx);
        qzn::ensure_forum_tables(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM forum_topics WHERE group_id = ?", kForumGroup)->i64(0) == 0)
            seed(*conn);
        out.viewer = conn->query_one("SELECT MIN(id) FROM users WHERE username LIKE 'fe%'")->i32(0);
        out.thread = "t0";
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
    std::function<std::string(const World&)> raw;  // the same read, as one statement
    std::int64_t max_rows;                         // the most rows one call may read of a table
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"forum_list_topics", "forum_list_topics",
         [](const World& w) {
             return json{{"token", w.token}, {"groupId", kForumGroup}, {"category", nullptr}};
         },
         [](const World&) {
             return fmt::format(
                 "SELECT ft.id, ft.title, ft.body, ft.pinned, ft.reply_count, ft.created_at FROM forum_topics ft "
                 "WHERE ft.group_id = '{}' ORDER BY ft.pinned DESC, COALESCE(ft.last_reply_at, ft.created_at) DESC "
                 "LIMIT 200",
                 kForumGroup);
         },
         0},
        {"forum_list_posts", "forum_list_posts",
         [](const World& w) {
             return json{{"token", w.token}, {"topicId", w.thread}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT fp.id, fp.body, fp.created_at FROM forum_posts fp WHERE fp.topic_id = '{}' ORDER BY "
                 "fp.created_at DESC LIMIT 500",
                 w.thread);
         },
         0},
        {"group_event_list", "group_event_list",
         [](const World& w) {
             return json{{"token", w.token}, {"groupId", "EVG1"}};
         },
         [](const World&) {
             return std::string(
                 "SELECT e.id, e.title, e.start_at FROM group_events e WHERE e.group_id = 'EVG1' AND e.start_at >= "
                 "NOW() - INTERVAL 1 MONTH ORDER BY e.start_at LIMIT 200");
         },
         0},
        {"events_calendar_aggregate", "events_calendar_aggregate",
         [](const World& w) {
             return json{{"token", w.token}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT ge.id, ge.title, ge.start_at FROM group_members gm JOIN group_events ge ON ge.group_id = "
                 "gm.group_id WHERE gm.user_id = {} AND ge.start_at BETWEEN NOW() - INTERVAL 3 MONTH AND NOW() + "
                 "INTERVAL 12 MONTH ORDER BY ge.start_at LIMIT 300",
                 w.viewer);
         },
         // Polled every 30 minutes: the window's every event of his 200
         // groups (2,000 here), each with his answer looked up.
         5000},
    };
    return all;
}

void BM_ForumEvents(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    qzn::bench::time_against_raw(state, *w.backend, c.command, c.args(w), c.raw(w));
}
BENCHMARK(BM_ForumEvents)->DenseRange(0, 3)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Not a timing: one call of each command with the general log on; counts
// the statements per call and fails when a plan reads a whole table.
void BM_ForumEventsStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    qzn::bench::trace_cases(
        state, *w.backend,
        [&](qzn::SessionState& sessions) { qzn::insert_session(sessions, w.token, w.viewer, "viewer"); }, cases(), w);
}
BENCHMARK(BM_ForumEventsStatementsAndPlans)->Iterations(1);

}  // namespace forum_events_bench

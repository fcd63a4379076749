// The stream community's polled reads at size: 10,000 users, 1,000,000 chat
// lines over 10,000 streams (100 each), 100,000 polls (10 per stream, the
// newest of each still open) with 1,000,000 votes (10 per poll), and
// 1,000,000 subtitle cues over 1,000 streams (1,000 each). The streamer's
// studio reads its chat every 2 s from the newest line it holds, a viewer
// opens the chat once (the newest 100), every viewer's poll card asks for the
// current poll every 3 s, and the subtitle overlay reads the next cues every
// 2 s from half-way through a stream. Each command runs through the
// dispatcher and is compared with the raw statement of the same read (p50,
// p95, p99); one call of each is traced through the server's general log:
// its statements, and the plan of each, which must read no table whole.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include <functional>
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "social/profile_columns.hpp"
#include "streaming/stream_chat.hpp"
#include "streaming/stream_polls.hpp"
#include "streaming/stream_subs.hpp"

namespace stream_community_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kUsers = 10'000;
constexpr int kChatStreams = 10'000;
constexpr int kChatLines = 1'000'000;
constexpr int kPollsPerStream = 10;
constexpr int kPolls = kChatStreams * kPollsPerStream;
constexpr int kVotesPerPoll = 10;
constexpr int kCueStreams = 1'000;
constexpr int kCues = 1'000'000;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t viewer = 0;
    std::string token;
    std::string stream;           // "bench-0": its chat lines and polls
    std::string newest_line;      // the newest line id of that stream, as text
    std::int64_t cue_stream = 0;  // a stream of 1,000 cues
    std::int64_t cue_since = 0;   // half-way through it
};

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO users (username, email, password) SELECT CONCAT('sc', seq), CONCAT('sc', seq, '@bench.test'), "
        "'x' FROM seq_0_to_{}",
        kUsers - 1));
    run("INSERT INTO user_profiles (user_id, username_style) SELECT id, 'gold' FROM users WHERE username LIKE 'sc%'");
    run("UPDATE users SET nickname = CONCAT('Nick ', id) WHERE username LIKE 'sc%' AND id % 2 = 0");
    // Line n goes to stream n % 10,000, by user n % 10,000, in id order.
    run(fmt::format(
        "INSERT INTO stream_chat_messages (stream_id, user_id, pseudo, avatar_url, content) SELECT CONCAT('bench-', "
        "seq % {0}), (SELECT MIN(id) FROM users WHERE username LIKE 'sc%') + seq % {1}, CONCAT('sc', seq % {1}), "
        "'https://a.test/p.png', CONCAT('ligne ', seq) FROM seq_0_to_{2}",
        kChatStreams, kUsers, kChatLines - 1));
    // Poll k of stream s: the last one of each stream is open for an hour.
    run(fmt::format(
        "INSERT INTO stream_polls (stream_id, question, options_json, created_by, created_at, closes_at, closed_at) "
        "SELECT CONCAT('bench-', seq DIV {0}), CONCAT('Question ', seq), '[\"A\",\"B\",\"C\",\"D\"]', 1, NOW() - "
        "INTERVAL 1 HOUR, IF(seq % {0} = {0} - 1, NOW() + INTERVAL 1 HOUR, NOW() - INTERVAL 50 MINUTE), IF(seq % {0} "
        "= {0} - 1, NULL, NOW() - INTERVAL 50 MINUTE) FROM seq_0_to_{1}",
        kPollsPerStream, kPolls - 1));
    run(fmt::format(
        "INSERT INTO stream_poll_votes (poll_id, user_id, option_index) SELECT p.id, (SELECT MIN(id) FROM users WHERE "
        "username LIKE 'sc%') + v.seq, (p.id + v.seq) % 4 FROM stream_polls p JOIN seq_0_to_{} v",
        kVotesPerPoll - 1));
    run(fmt::format(
        "INSERT INTO stream_subtitle_cues (stream_id, source_lang, text, ts_start_ms, ts_end_ms, pushed_by) SELECT "
        "seq % {0}, 'fr', CONCAT('réplique ', seq), (seq DIV {0}) * 2000, (seq DIV {0}) * 2000 + 1800, 1 FROM "
        "seq_0_to_{1}",
        kCueStreams, kCues - 1));
    run("ANALYZE TABLE users, user_profiles, stream_chat_messages, stream_polls, stream_poll_votes, "
        "stream_subtitle_cues");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_username_style_column(ctx);
        qzn::ensure_stream_chat_table(ctx);
        qzn::ensure_stream_poll_tables(ctx);
        qzn::ensure_stream_subs_tables(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM stream_chat_messages")->i64(0) == 0) seed(*conn);
        out.stream = "bench-0";
        out.newest_line = std::to_string(
            conn->query_one("SELECT MAX(id) FROM stream_chat_messages WHERE stream_id = ?", out.stream)->i64(0));
        out.viewer = conn->query_one("SELECT MIN(id) + 5 FROM users WHERE username LIKE 'sc%'")->i32(0);
        out.cue_stream = 7;
        out.cue_since = 500 * 2000;
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.viewer, "viewer");
        return out;
    }();
    return w;
}

struct Case {
    const char* label;
    const char* command;
    double period_seconds;  // how often a screen calls it
    std::function<json(const World&)> args;
    std::function<std::string(const World&)> raw;  // the same rows, read by one plain statement
    std::int64_t max_rows;                         // the most rows one call may read of a table
};

std::string raw_chat(const World& w, const std::string& where_and_order) {
    return fmt::format(
        "SELECT m.id, m.stream_id, m.user_id, COALESCE(NULLIF(TRIM(u.nickname), ''), m.pseudo), m.avatar_url, "
        "up.username_style, m.content, m.created_at FROM stream_chat_messages m LEFT JOIN users u ON u.id = m.user_id "
        "LEFT JOIN user_profiles up ON up.user_id = m.user_id WHERE m.stream_id = '{}' {}",
        w.stream, where_and_order);
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"chat_since_newest", "stream_chat_history", 2.0,
         [](const World& w) {
             return json{{"streamId", w.stream}, {"sinceId", w.newest_line}, {"limit", 200}};
         },
         [](const World& w) {
             return raw_chat(w, fmt::format("AND m.id > {} ORDER BY m.id LIMIT 200", w.newest_line));
         },
         1000},
        {"chat_open_100", "stream_chat_history", 3600.0,
         [](const World& w) {
             return json{{"streamId", w.stream}, {"limit", 100}};
         },
         [](const World& w) { return raw_chat(w, "ORDER BY m.id DESC LIMIT 100"); }, 1000},
        {"poll_current", "stream_poll_current", 3.0,
         [](const World& w) {
             return json{{"token", w.token}, {"streamId", w.stream}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT p.*, (SELECT COUNT(*) FROM stream_poll_votes v WHERE v.poll_id = p.id) AS total FROM "
                 "stream_polls p WHERE p.stream_id = '{}' AND p.closed_at IS NULL ORDER BY p.id DESC LIMIT 1",
                 w.stream);
         },
         1000},
        {"subs_live_recent", "stream_subs_live_recent", 2.0,
         [](const World& w) {
             return json{{"token", w.token},
                         {"streamId", w.cue_stream},
                         {"targetLang", ""},
                         {"sinceTsMs", w.cue_since},
                         {"limit", 20}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT id, stream_id, source_lang, text, ts_start_ms, ts_end_ms FROM stream_subtitle_cues WHERE "
                 "stream_id = {} AND ts_start_ms > {} ORDER BY ts_start_ms LIMIT 20",
                 w.cue_stream, w.cue_since);
         },
         1000},
    };
    return all;
}

void BM_StreamCommunity(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    qzn::bench::time_against_raw(state, *w.backend, c.command, c.args(w), c.raw(w));
}
BENCHMARK(BM_StreamCommunity)->DenseRange(0, 3)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Not a timing: one call of each command with the general log on; counts the
// statements per call and the statements per second of one viewer with the
// chat, the poll card and the subtitles on, and fails when a plan reads a
// whole table.
void BM_StreamCommunityStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) {
        qzn::insert_session(sessions, w.token, w.viewer, "viewer");
    };
    qzn::bench::trace_polled_cases(state, *w.backend, sign_in, cases(), w);
}
BENCHMARK(BM_StreamCommunityStatementsAndPlans)->Iterations(1);

}  // namespace stream_community_bench

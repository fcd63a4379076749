// Highlight clips at size: 20,000 players, 500,000 highlights spread over the
// last 90 days (one in ten still pending) and 2,000,000 reactions (four per
// highlight). The clips page reads the trending list, a player's page his
// clips, the staff queue the pending clips, and every clip grid asks for
// the reactions of its 100 clips in one call. Each command runs through the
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
#include "streaming/media_highlight_reactions.hpp"
#include "streaming/media_highlights.hpp"

namespace media_highlights_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kPlayers = 20'000;
constexpr int kHighlights = 500'000;
constexpr int kReactionsPerHighlight = 4;
constexpr int kDays = 90;
constexpr int kGridSize = 100;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t staff = 0;
    std::int32_t player = 0;  // a player with 25 clips
    std::string token;
    std::vector<std::int64_t> grid;  // the 100 newest highlight ids
};

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO users (username, email, password) SELECT CONCAT('hl', seq), CONCAT('hl', seq, '@bench.test'), "
        "'x' FROM seq_0_to_{}",
        kPlayers - 1));
    // Highlight n belongs to player n % 20,000, is n * 15 seconds old over
    // the 90 days, and every tenth one waits for a decision.
    run(fmt::format(
        "INSERT INTO highlights (player_id, kind, video_url, duration_sec, score, approval_status, clip_type, "
        "created_at, expires_at) SELECT (SELECT MIN(id) FROM users WHERE username LIKE 'hl%') + seq % {0}, "
        "ELT(1 + seq % 5, 'multikill', 'clutch', 'ace', 'headshot_streak', 'rare_kill'), CONCAT('https://m.test/', "
        "seq, '.mp4'), 10 + seq % 50, (seq * 7919) % 1000, IF(seq % 10 = 0, 'pending', 'approved'), IF(seq % 10 = 0, "
        "'manual', 'auto'), NOW() - INTERVAL (seq * {1} DIV {2}) SECOND, NOW() + INTERVAL 1 MONTH FROM seq_0_to_{3}",
        kPlayers, kDays * 86400, kHighlights, kHighlights - 1));
    run(fmt::format(
        "INSERT INTO highlight_reactions (highlight_id, user_id, kind) SELECT h.id, (SELECT MIN(id) FROM users WHERE "
        "username LIKE 'hl%') + (h.id * 31 + r.seq) % {}, ELT(1 + (h.id + r.seq) % 10, 'like', 'love', 'laugh', "
        "'wow', 'sad', 'angry', 'approve', 'reject', 'cold', 'fire') FROM highlights h JOIN seq_0_to_{} r",
        kPlayers, kReactionsPerHighlight - 1));
    run("ANALYZE TABLE users, highlights, highlight_reactions");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_highlights_table(ctx);
        qzn::ensure_highlight_reactions_table(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM highlights")->i64(0) == 0) seed(*conn);
        out.player = conn->query_one("SELECT MIN(id) + 7 FROM users WHERE username LIKE 'hl%'")->i32(0);
        out.staff = conn->query_one("SELECT MIN(id) + 1 FROM users WHERE username LIKE 'hl%'")->i32(0);
        conn->exec("UPDATE users SET staff_role = 'moderation' WHERE id = ?", out.staff);
        for (const auto& row : conn->query_text("SELECT id FROM highlights ORDER BY id DESC LIMIT 100"))
            out.grid.push_back(row.i64(0));
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.staff, "staff");
        return out;
    }();
    return w;
}

struct Case {
    const char* label;
    const char* command;
    std::function<json(const World&)> args;
    std::function<std::string(const World&)> raw;  // the same rows, read by one plain statement
    std::int64_t max_rows;                         // the most rows one call may read of a table
};

std::string raw_highlights(const std::string& tail) {
    return "SELECT h.*, u.username, u.avatar_url FROM highlights h JOIN users u ON u.id = h.player_id " + tail;
}

std::string id_list(const std::vector<std::int64_t>& ids) {
    std::string out;
    for (const auto id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
    return out;
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"trending", "highlights_list_trending",
         [](const World& w) {
             return json{{"token", w.token}};
         },
         [](const World&) {
             return raw_highlights(
                 "WHERE h.created_at >= (NOW() - INTERVAL 7 DAY) AND h.approval_status = 'approved' ORDER BY h.score "
                 "DESC, h.created_at DESC LIMIT 50");
         },
         1000},
        {"by_player", "highlights_list_by_player",
         [](const World& w) {
             return json{{"token", w.token}, {"playerId", w.player}};
         },
         [](const World& w) {
             return raw_highlights(
                 fmt::format("WHERE h.player_id = {} ORDER BY h.created_at DESC LIMIT 100", w.player));
         },
         1000},
        {"pending_staff", "clips_list_pending",
         [](const World& w) {
             return json{{"token", w.token}};
         },
         [](const World&) {
             return raw_highlights("WHERE h.approval_status = 'pending' ORDER BY h.created_at DESC LIMIT 200");
         },
         1000},
        {"reactions_for_100", "highlight_reactions_for",
         [](const World& w) {
             return json{{"token", w.token}, {"highlightIds", w.grid}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT highlight_id, kind, COUNT(*) FROM highlight_reactions WHERE highlight_id IN ({}) GROUP BY "
                 "highlight_id, kind",
                 id_list(w.grid));
         },
         1000},
    };
    return all;
}

void BM_MediaHighlights(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    qzn::bench::time_against_raw(state, *w.backend, c.command, c.args(w), c.raw(w));
}
BENCHMARK(BM_MediaHighlights)->DenseRange(0, 3)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Not a timing: one call of each command with the general log on; counts the
// statements per call and fails when a plan reads a whole table.
void BM_MediaHighlightsStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) { qzn::insert_session(sessions, w.token, w.staff, "staff"); };
    qzn::bench::trace_cases(state, *w.backend, sign_in, cases(), w);
}
BENCHMARK(BM_MediaHighlightsStatementsAndPlans)->Iterations(1);

}  // namespace media_highlights_bench

// Group voice rooms at size: 1,000 busy voice rooms in 100 groups, eight
// members in each, 50 signals waiting in each room and three live streams per
// group. One room of eight clients polls as the screens do: the participant
// list every 3 s, the heartbeat every 15 s, the signal collection every
// 1.5 s; the Streams tab lists its group's streams every 5 s. Each command
// runs through the dispatcher and is compared with the raw statement of the
// same work (p50, p95, p99). One call of each is traced through the server's
// general log: its statements (from which the statements per second of one
// client follow) and the plan of each, which must read no table whole.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include <functional>
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "groups/channel_perms.hpp"
#include "groups/channel_settings_record.hpp"
#include "groups/channel_tables.hpp"
#include "groups/custom_roles.hpp"
#include "groups/group_streams.hpp"
#include "groups/group_voice_records.hpp"
#include "staff/sanctions.hpp"

namespace voice_bench {

using qzn::json;
using qzn::bench::bench_url;
using qzn::bench::dispatch;

constexpr int kGroups = 100;
constexpr int kRoomsPerGroup = 10;
constexpr int kUsers = 2'000;
constexpr int kRoomSize = 8;
constexpr int kSignalsPerRoom = 50;
constexpr const char* kGroup = "VOICEG0";

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t client = 0;  // one of the eight in the measured room
    std::int64_t room = 0;
    std::string token;
};

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO users (username, email, password) SELECT CONCAT('vc', seq), CONCAT('vc', seq, '@bench.test'), "
        "'x' FROM seq_0_to_{}",
        kUsers - 1));
    run(fmt::format(
        "INSERT INTO `groups` (id, name, created_by) SELECT CONCAT('VOICEG', seq), CONCAT('Vocal ', seq), (SELECT "
        "MIN(id) FROM users WHERE username LIKE 'vc%') FROM seq_0_to_{}",
        kGroups - 1));
    // Two profile rows per member: the stream list shows the latest one's avatar.
    run("INSERT INTO user_profiles (user_id, avatar, updated_at) SELECT id, CONCAT('old-', id, '.png'), NOW() - "
        "INTERVAL 1 DAY FROM users WHERE username LIKE 'vc%'");
    run("INSERT INTO user_profiles (user_id, avatar) SELECT id, CONCAT('new-', id, '.png') FROM users WHERE username "
        "LIKE 'vc%'");
    // Twenty members per group: user n is in group n % 100.
    run(fmt::format(
        "INSERT INTO group_members (group_id, user_id, role) SELECT CONCAT('VOICEG', CAST(SUBSTRING(username, 3) AS "
        "UNSIGNED) % {}), id, 'member' FROM users WHERE username LIKE 'vc%'",
        kGroups));
    run(fmt::format(
        "INSERT INTO group_text_channels (group_id, name, display_order, channel_type) SELECT CONCAT('VOICEG', g.seq), "
        "CONCAT('vocal-', r.seq), r.seq, 'voice' FROM seq_0_to_{} g JOIN seq_0_to_{} r",
        kGroups - 1, kRoomsPerGroup - 1));
    run("INSERT INTO group_text_channels (group_id, name, display_order) SELECT CONCAT('VOICEG', seq % 100), "
        "CONCAT('texte-', seq), seq FROM seq_1_to_2000");
    // Eight members of the room's group in every room, with fresh heartbeats.
    run(fmt::format(
        "INSERT INTO group_voice_presence (channel_id, user_id, last_ping_at) SELECT c.id, m.user_id, NOW() FROM "
        "group_text_channels c JOIN group_members m ON m.group_id = c.group_id WHERE c.channel_type = 'voice' AND "
        "(m.user_id + c.display_order) % 20 < {}",
        kRoomSize));
    // About fifty waiting signals per room: six for each of its members.
    run(fmt::format(
        "INSERT INTO group_voice_signals (channel_id, from_user, to_user, kind, payload) SELECT p.channel_id, 0, "
        "p.user_id, 'ice', REPEAT('c', 200) FROM group_voice_presence p JOIN seq_1_to_{} s",
        kSignalsPerRoom / kRoomSize));
    // Three live streams per group, and older ones no longer listed.
    run("INSERT INTO group_stream_publishers (group_id, channel_id, user_id, with_webcam, started_at) SELECT "
        "p.group_id, "
        "CAST(p.channel_id AS CHAR), p.user_id, 1, IF(p.rn <= 3, NOW(), NOW() - INTERVAL 1 DAY) FROM (SELECT "
        "c.group_id, v.channel_id, v.user_id, ROW_NUMBER() OVER (PARTITION BY c.group_id ORDER BY v.channel_id, "
        "v.user_id) AS rn FROM group_voice_presence v JOIN group_text_channels c ON c.id = v.channel_id) p WHERE "
        "p.rn <= 20");
    run("ANALYZE TABLE group_voice_presence, group_voice_signals, group_stream_publishers, group_text_channels, "
        "group_members, users, user_profiles");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_custom_roles_tables(ctx);
        qzn::ensure_channel_tables(ctx);
        qzn::ensure_group_channel_perms_table(ctx);
        qzn::ensure_channel_settings_table(ctx);
        qzn::ensure_sanctions_table(ctx);
        qzn::ensure_group_voice_tables(ctx);
        qzn::ensure_group_stream_publishers_table(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM group_voice_presence")->i64(0) == 0) seed(*conn);
        auto row = conn->query_one(
            "SELECT p.channel_id, p.user_id FROM group_voice_presence p JOIN group_text_channels c ON c.id = "
            "p.channel_id WHERE c.group_id = ? ORDER BY p.channel_id, p.user_id LIMIT 1",
            kGroup);
        out.room = row->i64(0);
        out.client = row->i32(1);
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.client, "client");
        return out;
    }();
    return w;
}

struct Case {
    const char* label;
    const char* command;
    double period_seconds;  // how often a screen calls it
    std::function<json(const World&)> args;
    std::function<std::string(const World&)> raw;  // the same work, as one statement
    std::int64_t max_rows;                         // the most rows one call may read of a table
    // Checked under statistics that mislead too (`check_rows_read`).
    bool every_statistics = true;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"voice_list", "group_voice_list", 3.0,
         [](const World& w) {
             return json{{"token", w.token}, {"channelId", w.room}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT p.channel_id, p.user_id, p.muted, p.deafened, p.joined_at, p.last_ping_at, u.username, "
                 "u.avatar_url FROM group_voice_presence p JOIN users u ON u.id = p.user_id WHERE p.channel_id = {} "
                 "ORDER BY p.joined_at",
                 w.room);
         },
         1000},
        {"voice_ping", "group_voice_ping", 15.0,
         [](const World& w) {
             return json{{"token", w.token}, {"channelId", w.room}};
         },
         [](const World& w) {
             return fmt::format(
                 "UPDATE group_voice_presence SET last_ping_at = NOW() WHERE channel_id = {} AND user_id = {}", w.room,
                 w.client);
         },
         1000},
        {"voice_consume", "group_voice_consume_signals", 1.5,
         [](const World& w) {
             return json{{"token", w.token}, {"channelId", w.room}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT id, from_user, kind, payload, created_at FROM group_voice_signals WHERE channel_id = {} AND "
                 "to_user = {} ORDER BY id LIMIT 200",
                 w.room, w.client);
         },
         1000},
        {"stream_list", "group_stream_list", 5.0,
         [](const World&) {
             return json{{"token", world().token}, {"groupId", kGroup}};
         },
         [](const World&) {
             return fmt::format(
                 "SELECT p.channel_id, p.user_id, p.with_webcam, p.started_at FROM group_stream_publishers p WHERE "
                 "p.group_id = '{}' AND p.started_at >= NOW() - INTERVAL 6 HOUR",
                 kGroup);
         },
         1000},
    };
    return all;
}

void BM_Voice(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    qzn::bench::time_against_raw(state, *w.backend, c.command, c.args(w), c.raw(w));
}
BENCHMARK(BM_Voice)->DenseRange(0, 3)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Not a timing: one call of each command with the general log on; counts the
// statements per call, the statements per second of one client of the room
// polling at the screens' pace, and fails when a plan reads a whole table or a
// call more rows of one table than its bound.
void BM_VoiceStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) {
        qzn::insert_session(sessions, w.token, w.client, "client");
    };
    qzn::bench::trace_polled_cases(state, *w.backend, sign_in, cases(), w);
}
BENCHMARK(BM_VoiceStatementsAndPlans)->Iterations(1);

}  // namespace voice_bench

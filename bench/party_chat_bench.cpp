// Party chat at size: 20,000 users, 2,500 parties of 8 members and 8
// channels each (20,000 channels, some reserved to a role), and 1,000,000
// messages: 200,000 in the benchmark party's "général", 80 in its "salon",
// the rest spread over the other parties' channels, a tenth of them replies.
// One member of an 8-member party, all 8 in the voice of "général", polls as
// the screens do: the open channel's messages every 3 s (the 80-message
// channel), the voice participants every 3 s, the signalling mailbox every
// 1.5 s, the voice heartbeat every 15 s, the channel column and the
// categories when the party opens (taken here as every 30 s). Each command
// runs through the dispatcher and is compared with the raw statement of the
// same work (p50, p95, p99); a page deep in the 200,000-message channel is
// timed too. One call of each is traced through the server's general log: its
// statements (the channel listing's capability checks included), the
// statements per second of one member and of the party of 8, and the plan of
// each, which must read no table whole.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include <functional>
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "parties/party_channel_perms.hpp"
#include "parties/party_chat_tables.hpp"
#include "parties/party_roles.hpp"
#include "parties/party_voice.hpp"
#include "parties/party_tables.hpp"
#include "social/profile_columns.hpp"

namespace party_chat_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kUsers = 20'000;
constexpr int kParties = 2'500;
constexpr int kPartySize = 8;
constexpr int kChannelsPerParty = 8;
constexpr int kMessages = 1'000'000;
constexpr int kBigChannelMessages = 200'000;
constexpr int kPolledChannelMessages = 80;
constexpr int kPartyMembers = 8;  // the members polling one party together

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t client = 0;
    std::int64_t party = 0;
    std::int64_t big_channel = 0;     // "général", 200,000 messages
    std::int64_t polled_channel = 0;  // "salon", 80 messages
    std::int64_t middle_id = 0;       // a message half-way through the big channel
    std::string token;
};

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO users (username, email, password) SELECT CONCAT('cu', seq), CONCAT('cu', seq, '@bench.test'), "
        "'x' FROM seq_0_to_{}",
        kUsers - 1));
    run("INSERT INTO user_profiles (user_id, username_style) SELECT id, 'gold' FROM users WHERE username LIKE 'cu%'");
    run("INSERT INTO `groups` (id, name, kind) VALUES ('CHATBENCH', 'Chat bench', 'community')");
    // Party n is hosted by user n * 8 and holds users n * 8 to n * 8 + 7.
    run(fmt::format(
        "INSERT INTO group_parties (group_id, host_user_id, title, status, visibility, public_code) SELECT "
        "'CHATBENCH', (SELECT MIN(id) FROM users WHERE username LIKE 'cu%') + seq * {0}, CONCAT('Partie ', seq), "
        "'open', 'group', CONCAT('C', LPAD(seq, 7, '0')) FROM seq_0_to_{1}",
        kPartySize, kParties - 1));
    run(fmt::format(
        "INSERT INTO group_party_members (party_id, user_id) SELECT p.id, p.host_user_id + k.seq FROM group_parties p "
        "JOIN seq_0_to_{} k WHERE p.group_id = 'CHATBENCH'",
        kPartySize - 1));
    run("INSERT INTO party_roles (party_id, name, color, permissions, position, is_default) SELECT p.id, r.name, "
        "r.color, r.bits, r.pos, r.pos = 3 FROM group_parties p JOIN (SELECT 'owner' AS name, '#f59e0b' AS color, 255 "
        "AS bits, 0 AS pos UNION ALL SELECT 'admin', '#ef4444', 31, 1 UNION ALL SELECT 'modérateur', '#3b82f6', 19, 2 "
        "UNION ALL SELECT 'membre', '', 3, 3) r WHERE p.group_id = 'CHATBENCH'");
    run("INSERT INTO party_role_members (party_id, user_id, role_id) SELECT p.id, p.host_user_id, r.id FROM "
        "group_parties p JOIN party_roles r ON r.party_id = p.id AND r.name = 'owner' WHERE p.group_id = 'CHATBENCH'");
    // The second member of each party is a moderator.
    run("INSERT INTO party_role_members (party_id, user_id, role_id) SELECT p.id, p.host_user_id + 1, r.id FROM "
        "group_parties p JOIN party_roles r ON r.party_id = p.id AND r.name = 'modérateur' WHERE p.group_id = "
        "'CHATBENCH'");
    run(fmt::format(
        "INSERT INTO party_channels (party_id, name, position, is_default, kind) SELECT p.id, IF(k.seq = 0, "
        "'général', IF(k.seq = 1, 'salon', CONCAT('canal ', k.seq))), k.seq, k.seq = 0, IF(k.seq = 0, 'hybrid', "
        "IF(k.seq % 3 = 0, 'voice', 'text')) FROM group_parties p JOIN seq_0_to_{} k WHERE p.group_id = 'CHATBENCH'",
        kChannelsPerParty - 1));
    run("INSERT INTO party_channel_categories (party_id, name, position) SELECT id, 'Jeux', 0 FROM group_parties "
        "WHERE group_id = 'CHATBENCH'");
    // Channels 5 and 6 of each party: viewing reserved to the moderators, and
    // to the admins (a role the polling member lacks).
    run("INSERT INTO party_channel_role_perms (channel_id, role_id, can_view, can_send, can_voice, can_stream) SELECT "
        "c.id, r.id, 1, 1, 1, 1 FROM party_channels c JOIN party_roles r ON r.party_id = c.party_id AND ((c.position "
        "= 5 AND r.name = 'modérateur') OR (c.position = 6 AND r.name = 'admin'))");
    const auto first_party =
        conn.query_text("SELECT MIN(id) FROM group_parties WHERE group_id = 'CHATBENCH'")[0].i64(0);
    const auto big = conn.query_text(fmt::format("SELECT id FROM party_channels WHERE party_id = {} AND position = 0",
                                                 first_party))[0]
                         .i64(0);
    const auto polled = conn.query_text(fmt::format(
        "SELECT id FROM party_channels WHERE party_id = {} AND position = 1", first_party))[0]
                            .i64(0);
    const auto host =
        conn.query_text(fmt::format("SELECT host_user_id FROM group_parties WHERE id = {}", first_party))[0].i64(0);
    // The big channel's messages, by its eight members in turn.
    run(fmt::format(
        "INSERT INTO party_messages (channel_id, party_id, user_id, content, created_at) SELECT {}, {}, {} + seq % 8, "
        "CONCAT('<p>message ', seq, '</p>'), NOW() - INTERVAL ({} - seq) SECOND FROM seq_0_to_{}",
        big, first_party, host, kBigChannelMessages, kBigChannelMessages - 1));
    // The rest over the other parties' channels.
    const auto others = kMessages - kBigChannelMessages - kPolledChannelMessages;
    run(fmt::format(
        "INSERT INTO party_messages (channel_id, party_id, user_id, content) SELECT c.id, c.party_id, "
        "p.host_user_id + s.seq % 8, CONCAT('message ', s.seq) FROM seq_0_to_{0} s JOIN party_channels c ON "
        "c.party_id = {1} + 1 + s.seq % {2} AND c.position = (s.seq DIV {2}) % {3} JOIN group_parties p ON p.id = "
        "c.party_id",
        others - 1, first_party, kParties - 1, kChannelsPerParty));
    run(fmt::format(
        "INSERT INTO party_messages (channel_id, party_id, user_id, content) SELECT {}, {}, {} + seq % 8, CONCAT('<b>"
        "salut</b> ', seq) FROM seq_0_to_{}",
        polled, first_party, host, kPolledChannelMessages - 1));
    // A tenth of the polled channel's messages answer the one before.
    run(fmt::format("UPDATE party_messages SET reply_to_message_id = id - 1 WHERE channel_id = {} AND id % 10 = 0",
                    polled));
    run("ANALYZE TABLE users, user_profiles, group_parties, group_party_members, party_roles, party_role_members, "
        "party_channels, party_channel_categories, party_channel_role_perms, party_messages");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_party_tables(ctx);
        qzn::ensure_party_roles_tables(ctx);
        qzn::ensure_party_chat_tables(ctx);
        qzn::ensure_party_channel_perms_table(ctx);
        qzn::ensure_party_voice_tables(ctx);
        qzn::ensure_username_style_column(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM party_messages")->i64(0) == 0) seed(*conn);
        auto row = conn->query_one(
            "SELECT p.id, p.host_user_id FROM group_parties p WHERE p.group_id = 'CHATBENCH' ORDER BY p.id LIMIT 1");
        out.party = row->i64(0);
        // A plain member (neither host nor moderator) polls.
        out.client = row->i32(1) + 3;
        out.big_channel =
            conn->query_one("SELECT id FROM party_channels WHERE party_id = ? AND position = 0", out.party)->i64(0);
        out.polled_channel =
            conn->query_one("SELECT id FROM party_channels WHERE party_id = ? AND position = 1", out.party)->i64(0);
        out.middle_id = conn->query_one("SELECT MIN(id) + ? FROM party_messages WHERE channel_id = ?",
                                        kBigChannelMessages / 2, out.big_channel)
                            ->i64(0);
        // The eight members sit in the voice of "général", freshly heard from.
        conn->exec(
            "INSERT INTO party_voice_presence (channel_id, user_id, last_ping_at) SELECT ?, user_id, NOW() FROM "
            "group_party_members WHERE party_id = ? ON DUPLICATE KEY UPDATE last_ping_at = NOW()",
            out.big_channel, out.party);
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
    std::function<std::string(const World&)> raw;  // the same rows, read by one plain statement
    std::int64_t max_rows;                         // the most rows one call may read of a table
};

std::string raw_page(std::int64_t channel_id, const std::string& before) {
    return fmt::format(
        "SELECT m.*, u.username, u.nickname, u.avatar_url, r.content AS reply_content FROM party_messages m FORCE "
        "INDEX (idx_party_messages_channel) LEFT JOIN "
        "users u ON u.id = m.user_id LEFT JOIN party_messages r ON r.id = m.reply_to_message_id WHERE m.channel_id = "
        "{}{} ORDER BY m.id DESC LIMIT 50",
        channel_id, before);
}

json on_party(const World& w) {
    return json{{"token", w.token}, {"partyId", w.party}};
}

json on_voice(const World& w) {
    return json{{"token", w.token}, {"channelId", w.big_channel}};
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"chat_list_80", "party_chat_list", 3.0,
         [](const World& w) {
             return json{{"token", w.token}, {"channelId", w.polled_channel}};
         },
         [](const World& w) { return raw_page(w.polled_channel, ""); }, 1000},
        {"chat_list_deep", "party_chat_list", 3600.0,
         [](const World& w) {
             return json{{"token", w.token}, {"channelId", w.big_channel}, {"beforeId", w.middle_id}};
         },
         [](const World& w) { return raw_page(w.big_channel, fmt::format(" AND m.id < {}", w.middle_id)); }, 1000},
        {"channels_list", "party_channels_list", 30.0, on_party,
         [](const World& w) {
             return fmt::format(
                 "SELECT id, party_id, name, position, is_default, kind, category_id, emoji, color, created_at FROM "
                 "party_channels WHERE party_id = {} ORDER BY position, id",
                 w.party);
         },
         1000},
        {"categories_list", "party_categories_list", 30.0, on_party,
         [](const World& w) {
             return fmt::format(
                 "SELECT id, party_id, name, position FROM party_channel_categories WHERE party_id = {} ORDER BY "
                 "position, id",
                 w.party);
         },
         1000},
        {"voice_list", "party_voice_list", 3.0, on_voice,
         [](const World& w) {
             return fmt::format(
                 "SELECT p.channel_id, p.user_id, p.muted, p.deafened, p.joined_at, p.last_ping_at, u.username, "
                 "u.avatar_url FROM party_voice_presence p JOIN users u ON u.id = p.user_id WHERE p.channel_id = {} "
                 "ORDER BY p.joined_at",
                 w.big_channel);
         },
         1000},
        {"voice_ping", "party_voice_ping", 15.0, on_voice,
         [](const World& w) {
             return fmt::format(
                 "UPDATE party_voice_presence SET last_ping_at = NOW() WHERE channel_id = {} AND user_id = {}",
                 w.big_channel, w.client);
         },
         1000},
        {"voice_consume", "party_voice_consume_signals", 1.5, on_voice,
         [](const World& w) {
             return fmt::format(
                 "SELECT id, from_user, kind, payload, created_at FROM party_voice_signals WHERE channel_id = {} AND "
                 "to_user = {} ORDER BY id LIMIT 200",
                 w.big_channel, w.client);
         },
         1000},
    };
    return all;
}

void BM_PartyChat(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    qzn::bench::time_against_raw(state, *w.backend, c.command, c.args(w), c.raw(w));
}
BENCHMARK(BM_PartyChat)->DenseRange(0, 6)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Not a timing: one call of each command with the general log on; counts the
// statements per call, the statements per second of one member with the party
// open and of the whole party of 8, and fails when a plan reads a whole table
// or a call more rows of one table than its bound.
void BM_PartyChatStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) {
        qzn::insert_session(sessions, w.token, w.client, "client");
    };
    qzn::bench::trace_polled_cases(state, *w.backend, sign_in, cases(), w);
    state.counters["party_statements_per_s"] = state.counters["client_statements_per_s"] * kPartyMembers;
}
BENCHMARK(BM_PartyChatStatementsAndPlans)->Iterations(1);

}  // namespace party_chat_bench

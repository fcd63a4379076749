// The Palworld companion at size. The world report (`palworld_world_stats`
// through the dispatcher: find, read, inflate, scan, answer) on a fixture
// server whose world save holds 5,000 characters in about 200 MB of property
// data, against a raw inflate of the same payload, so the scan's share shows.
// And `palworld_stats_for_party` against its two raw statements, with the
// plan of each (both must read by primary key). The weights part needs
// QZN_DB_URL (a scratch database of its own).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "parties/party_tables.hpp"
#include "servers/palworld_save.hpp"
#include "support/palworld_saves.hpp"

namespace palworld_bench {

namespace fs = std::filesystem;
namespace pw = qzn::test::palworld;
using qzn::json;
using qzn::bench::bench_url;

constexpr int kCharacters = 5000;
// 5,000 times 40,000 bytes gives 200,000,000 bytes of filler, about 190 MiB; the character records
// come on top.
constexpr std::size_t kFillerPerCharacter = 40000;

// Property data a scan must walk but does not keep: bytes that rarely read as
// a name, half-compressible like real saves.
std::string filler(std::uint32_t seed) {
    std::string out(kFillerPerCharacter, '\0');
    // The unsigned arithmetic wraps modulo 2^32. The multiplier is odd, so two different seeds
    // never start from the same state, and seed 0 starts from 1.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : out) {
        x = x * 1103515245u + 12345u;
        // The bytes stay between 0x80 and 0x8F, so none is an ASCII letter or a zero. Four of the
        // eight bits vary, which is what makes the data about half-compressible. They come from
        // the high end of the state because the low bits of such a generator repeat after short
        // periods.
        c = static_cast<char>(0x80 | ((x >> 24) & 0x0F));
    }
    return out;
}

// One world in two forms: the directory is what the command reads, the payload is what the raw
// inflate reads. Both timings divide by the same uncompressed size.
struct Fixture {
    fs::path dir;
    std::string payload;  // the zlib stream inside the save
    std::size_t raw_size = 0;
};

// Built once per process, on the first call. Both benchmarks call it before their loop, so
// generating and compressing the world is never timed.
const Fixture& fixture() {
    static const Fixture f = [] {
        Fixture out;
        out.dir = fs::temp_directory_path() / "qzn-palworld-bench";
        pw::SaveWriter w;
        w.raw("GVAS").u32(3).u32(522).zeros(16).fstring("/Script/Pal.PalWorldSaveGame");
        for (int k = 0; k < kCharacters; ++k) {
            // One character in 50 is a player: 100 players (k = 0, 50, up to 4950) and 4,900 pals.
            const bool player = k % 50 == 0;
            if (player) {
                pw::write_player(w, {static_cast<std::uint32_t>(0x1000 + k), "Joueur" + std::to_string(k), 1 + k % 60,
                                     500, 600, 80.0f});
            } else {
                // The integer division gives a pal the id of the last player written before it: k
                // = 137 gives 100, so 0x1000 + 100. Changing the 50 here means changing it in the
                // player test too, or pals would point at ids no player has.
                pw::write_pal(
                    w, {k % 97 == 0 ? "BOSS_Anubis" : "SheepBall", static_cast<std::uint32_t>(0x1000 + (k / 50) * 50),
                        1 + k % 50, std::nullopt, k % 13 == 0});
            }
            // Filler follows each character, so a scan has to cross 40,000 bytes before it meets
            // the next one.
            w.byte_array_property("RawData", "").raw(filler(static_cast<std::uint32_t>(k)));
        }
        // Taken before compression, since the save's wrapper is given the uncompressed size as 32
        // bits; 200 million fits.
        out.raw_size = w.size();
        out.payload = pw::zlib(w.bytes(), 1);
        pw::write_server(out.dir, pw::plz(out.payload, '1', static_cast<std::uint32_t>(out.raw_size)));
        std::cerr << "[bench] world save: " << out.raw_size / 1048576 << " MiB of properties, "
                  << out.payload.size() / 1048576 << " MiB on disk\n";
        return out;
    }();
    return f;
}

void BM_WorldReport(benchmark::State& state) {
    const auto& f = fixture();
    qzn::Backend backend([] { return std::string(); }, 2);
    std::size_t players = 0;
    for (auto _ : state) {
        // A promise can't be copied, so the callback shares it through a pointer. This frame holds
        // it too: the wait below ends only once the handler replies, and a second reply would
        // throw.
        auto promise = std::make_shared<std::promise<qzn::Reply>>();
        auto answer = promise->get_future();
        backend.dispatcher.invoke_handler(
            qzn::CommandCall{"palworld_world_stats", qzn::Payload::from_json(json{{"dataDir", f.dir.string()}}),
                             [promise](qzn::Reply r) { promise->set_value(std::move(r)); }});
        const auto reply = answer.get();
        if (!reply.ok) return state.SkipWithError(reply.body.c_str());
        // This parse is inside the timed loop and counts towards the report's time. The fixture
        // wrote 100 players to compare the counter with.
        players = json::parse(reply.body)["players"].size();
    }
    state.counters["players"] = static_cast<double>(players);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.raw_size));
}
// Wall time, because the waiting thread's own CPU time would leave out work done on other threads.
BENCHMARK(BM_WorldReport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RawInflate(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) {
        auto out = qzn::inflate_zlib_capped(f.payload);
        benchmark::DoNotOptimize(out.bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.raw_size));
}
BENCHMARK(BM_RawInflate)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

struct Weights {
    std::unique_ptr<qzn::Backend> backend;
    std::string token;
    std::int64_t party = 0;
    std::string group;
};

// The order matters: tables, seed rows, session, a first command, then the weights. It runs once
// per process, while the seeded rows stay in the database for later runs.
Weights& weights_world() {
    static Weights w = [] {
        Weights out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_party_tables(ctx);
        // The title marks a database that is already seeded; it is written by the last of the
        // three inserts.
        if (conn->query_one("SELECT COUNT(*) FROM group_parties WHERE title = 'palworld-bench'")->i64(0) == 0) {
            std::cerr << "[bench] seeding 20,000 groups with weights and one party each…\n";
            conn->exec_text(
                "INSERT INTO users (username, email, password) VALUES ('pwbench', 'pwbench@bench.test', 'x')");
            // The seq_0_to_19999 table comes from MariaDB's sequence engine, so the seeding needs
            // that server. The user has to be there first, as the subselect reads its id.
            conn->exec_text(
                "INSERT INTO `groups` (id, name, description, created_by) SELECT CONCAT('pw', seq), CONCAT('pw', seq), "
                "'', (SELECT id FROM users WHERE username = 'pwbench') FROM seq_0_to_19999");
            // Row 777 alone gets the title looked up below, so the party found belongs to group
            // pw777. Its code is PW000777.
            conn->exec_text(
                "INSERT INTO group_parties (group_id, party_type, host_user_id, title, game_slug, public_code) SELECT "
                "CONCAT('pw', seq), 'dedicated_local', (SELECT id FROM users WHERE username = 'pwbench'), "
                "IF(seq = 777, 'palworld-bench', 'pw'), 'palworld', CONCAT('PW', LPAD(seq, 6, '0')) FROM "
                "seq_0_to_19999");
        }
        const auto user = conn->query_one("SELECT id FROM users WHERE username = 'pwbench'")->i32(0);
        out.party = conn->query_one("SELECT id FROM group_parties WHERE title = 'palworld-bench'")->i64(0);
        out.group = "pw777";
        out.token = qzn::generate_session_token();
        // The token is new in each process, so the session must be registered before the first
        // command that carries it.
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, user, "pwbench");
        // The first call makes the weights table; then every group gets a row.
        auto promise = std::make_shared<std::promise<qzn::Reply>>();
        auto answer = promise->get_future();
        out.backend->dispatcher.invoke_handler(qzn::CommandCall{
            "palworld_stats_get", qzn::Payload::from_json(json{{"token", out.token}, {"groupId", out.group}}),
            [promise](qzn::Reply r) { promise->set_value(std::move(r)); }});
        // Waiting here keeps the insert below from running before the command has finished.
        answer.get();
        // Rows already present, from an earlier run or the call above, are kept as they are. A new
        // row for pw777 gets 777 % 7 = 0 as its normal weight.
        conn->exec_text(
            "INSERT IGNORE INTO group_palworld_stats (group_id, w_player_level, w_pal_level, w_pal_normal, "
            "w_pal_shiny, w_pal_boss) SELECT CONCAT('pw', seq), 5, 1, seq % 7, 2, 3 FROM seq_0_to_19999");
        // Refreshes the index statistics so that the plans printed next reflect the rows just
        // written.
        conn->exec_text("ANALYZE TABLE group_palworld_stats, group_parties");
        for (const std::string& sql : std::vector<std::string>{
                 "EXPLAIN SELECT group_id FROM group_parties WHERE id = " + std::to_string(out.party) + " LIMIT 1",
                 "EXPLAIN SELECT w_player_level, w_pal_level, w_pal_normal, w_pal_shiny, w_pal_boss FROM "
                 "group_palworld_stats WHERE group_id = 'PW777' LIMIT 1"}) {
            // Columns 3, 5 and 8 of EXPLAIN are type, key and rows; substr(8) drops the word
            // EXPLAIN and its space. The plans are only printed: a bad one stops nothing.
            for (const auto& row : conn->query(sql)) {
                std::cerr << "[bench] " << sql.substr(8, 60) << "… type=" << row.str(3) << " key=" << row.str(5)
                          << " rows=" << row.str(8) << "\n";
            }
        }
        return out;
    }();
    return w;
}

void BM_StatsForParty(benchmark::State& state) {
    // Tested before the world is built, since building it already needs the database.
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = weights_world();
    for (auto _ : state) {
        auto promise = std::make_shared<std::promise<qzn::Reply>>();
        auto answer = promise->get_future();
        w.backend->dispatcher.invoke_handler(qzn::CommandCall{
            "palworld_stats_for_party", qzn::Payload::from_json(json{{"token", w.token}, {"partyId", w.party}}),
            [promise](qzn::Reply r) { promise->set_value(std::move(r)); }});
        const auto reply = answer.get();
        if (!reply.ok) return state.SkipWithError(reply.body.c_str());
    }
}
BENCHMARK(BM_StatsForParty)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StatsForPartyRawSql(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = weights_world();
    // Acquired once outside the loop, so the pool's cost stays out of the raw figure.
    auto conn = w.backend->runtime.pool.get()->acquire();
    for (auto _ : state) {
        // The second statement needs the group id this one returns, so the two run one after the
        // other.
        const auto party = conn->query_one("SELECT group_id FROM group_parties WHERE id = ? LIMIT 1", w.party);
        const auto row = conn->query_one(
            "SELECT w_player_level, w_pal_level, w_pal_normal, w_pal_shiny, w_pal_boss FROM group_palworld_stats "
            "WHERE group_id = ? LIMIT 1",
            party->str(0));
        benchmark::DoNotOptimize(row);
    }
}
BENCHMARK(BM_StatsForPartyRawSql)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace palworld_bench

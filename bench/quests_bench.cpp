// Quests at size: 100,000 players, 1,100,000 daily quest slots (1,000 cities
// and 100 countries over 50 days, twenty a day, one city slot in seven held)
// and 1,000,000 personal quests (ten per player).
// - `quest_slots_list_city` (the globe's Quests tab lists a city's day),
//   `quest_slots_my_active` and `quests_list_active` through the dispatcher
//   against their raw statements.
// - The day's slots written as one multi-row INSERT IGNORE against twenty
//   single-row ones (a listing reads the day first and writes only when a
//   slot is missing, in one statement).
// - One call of each listing traced through the server's general log:
//   statements and plans, none of which may read a whole table.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>

#include "bench_support.hpp"
#include "competition/quest_slots.hpp"
#include "competition/quest_templates.hpp"
#include "competition/quests.hpp"
#include "core/session.hpp"

namespace quests_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kUsers = 100'000;
constexpr int kSlots = 1'000'000;
constexpr int kQuests = 1'000'000;
constexpr int kCountrySlots = 100'000;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t first = 0;
    std::int32_t client = 0;
    std::string token;
    std::string today;
};

std::string today_text() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return qzn::utc_day_text(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

void seed(qzn::db::Connection& conn, std::int32_t first) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    // Slot n: city n DIV 20 % 1000, day n DIV 20000 days before today,
    // template n % 20; one in seven held by a player, one in three of those
    // completed.
    run(fmt::format(
        "INSERT INTO city_quest_slots (uid, scope, city, country, day, template_id, kind, title, description, reward, "
        "duration_hours, locked_by_user_id, locked_at, completed_by_user_id, completed_at) SELECT CONCAT('city:france:"
        "city', seq DIV 20 % 1000, ':', UTC_DATE() - INTERVAL (seq DIV 20000 + 1) DAY, ':t', seq % 20), 'city', "
        "CONCAT('City', seq DIV 20 % 1000), 'France', UTC_DATE() - INTERVAL (seq DIV 20000 + 1) DAY, CONCAT('t', seq "
        "% 20), 'social', 'Titre', 'Description', 'Récompense', 24, IF(seq % 7 = 0, {0} + seq % {1}, NULL), IF(seq % "
        "7 = 0, NOW() - INTERVAL seq SECOND, NULL), IF(seq % 21 = 0, {0} + seq % {1}, NULL), IF(seq % 21 = 0, NOW(), "
        "NULL) FROM seq_0_to_{2}",
        first, kUsers, kSlots - 1));
    run(fmt::format(
        "INSERT INTO user_quests (user_id, uid, city, template_id, kind, title, description, reward, duration_hours, "
        "accepted_at, completed_at) SELECT {} + seq DIV 10, CONCAT('q', seq % 10), 'Lyon', 'meetup', 'social', 'T', "
        "'D', 'R', 24, NOW() - INTERVAL seq % 48 HOUR, IF(seq % 3 = 0, NOW(), NULL) FROM seq_0_to_{}",
        first, kQuests - 1));
}

void seed_countries(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding country slots (once)…\n";
    conn.exec_text(fmt::format(
        "INSERT INTO city_quest_slots (uid, scope, city, country, day, template_id, kind, title, description, reward, "
        "duration_hours) SELECT CONCAT('country:country', seq DIV 20 % 100, ':', UTC_DATE() - INTERVAL (seq DIV 2000 "
        "+ 1) DAY, ':t', seq % 20), 'country', '', CONCAT('Country', seq DIV 20 % 100), UTC_DATE() - INTERVAL (seq "
        "DIV 2000 + 1) DAY, CONCAT('t', seq % 20), 'gaming', 'Titre', 'Description', 'Récompense', 48 FROM "
        "seq_0_to_{}",
        kCountrySlots - 1));
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_user_quests_table(ctx);
        qzn::ensure_quest_slots_table(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM users")->i64(0) < kUsers) {
            conn->exec_text(
                fmt::format("INSERT INTO users (username, email, password) SELECT CONCAT('qs', seq), CONCAT('qs', seq, "
                            "'@bench.test'), 'x' FROM seq_0_to_{}",
                            kUsers - 1));
        }
        out.first = conn->query_one("SELECT MIN(id) FROM users")->i32(0);
        if (conn->query_one("SELECT COUNT(*) FROM city_quest_slots WHERE scope = 'city'")->i64(0) < kSlots)
            seed(*conn, out.first);
        if (conn->query_one("SELECT COUNT(*) FROM city_quest_slots WHERE scope = 'country'")->i64(0) < kCountrySlots)
            seed_countries(*conn);
        conn->exec_text("ANALYZE TABLE users, city_quest_slots, user_quests");
        out.client = out.first + 7 * 1'234;
        out.today = today_text();
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.client, "client");
        return out;
    }();
    return w;
}

json city_args(const World& w) {
    return json{{"token", w.token}, {"input", {{"country", "France"}, {"city", "City42"}}}};
}
json country_args(const World& w) {
    return json{{"token", w.token}, {"input", {{"country", "Country7"}}}};
}
json token_args(const World& w) {
    return json{{"token", w.token}};
}

std::string raw_city_list(const World& w) {
    return fmt::format(
        "{}WHERE s.scope = 'city' AND s.country = 'France' AND s.city = 'City42' AND s.day = '{}' ORDER BY s.kind, "
        "s.template_id",
        qzn::kQuestSlotSelect, w.today);
}
std::string raw_my_active(const World& w) {
    return fmt::format(
        "{}WHERE s.locked_by_user_id = {} AND s.cancelled_at IS NULL ORDER BY s.completed_at IS NULL DESC, "
        "s.locked_at DESC LIMIT 50",
        qzn::kQuestSlotSelect, w.client);
}
std::string raw_quests_active(const World& w) {
    return fmt::format(
        "SELECT id, uid, city, template_id, kind, title, description, reward, duration_hours, progress_step, "
        "progress_total, DATE_FORMAT(accepted_at, '%Y-%m-%dT%H:%i:%sZ') AS accepted_at, DATE_FORMAT(completed_at, "
        "'%Y-%m-%dT%H:%i:%sZ') AS completed_at, DATE_FORMAT(cancelled_at, '%Y-%m-%dT%H:%i:%sZ') AS cancelled_at FROM "
        "user_quests WHERE user_id = {} AND completed_at IS NULL AND cancelled_at IS NULL AND accepted_at + INTERVAL "
        "duration_hours HOUR > NOW() ORDER BY accepted_at DESC LIMIT 50",
        w.client);
}

// The day's slots are there after the first, untimed call: the command and
// the raw side read them.
void BM_ListCity(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("quest_slots_list_city");
    qzn::bench::time_against_raw(state, *w.backend, "quest_slots_list_city", city_args(w), raw_city_list(w));
}
BENCHMARK(BM_ListCity)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_MyActive(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("quest_slots_my_active");
    qzn::bench::time_against_raw(state, *w.backend, "quest_slots_my_active", token_args(w), raw_my_active(w));
}
BENCHMARK(BM_MyActive)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_QuestsActive(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("quests_list_active");
    qzn::bench::time_against_raw(state, *w.backend, "quests_list_active", token_args(w), raw_quests_active(w));
}
BENCHMARK(BM_QuestsActive)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The day's slots of one city, already there, written again: one statement
// of twenty rows (arg 1) against twenty statements of one row (arg 20).
void BM_DayInsert(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto statements = static_cast<int>(state.range(0));
    const auto rows_each = 20 / statements;
    const auto chosen = qzn::expand_quest_templates(qzn::TemplateScope::City, "City42", w.today);
    std::string row_list;
    std::vector<std::string> sql;
    for (int s = 0; s < statements; ++s) {
        std::string text =
            "INSERT IGNORE INTO city_quest_slots (uid, scope, city, country, day, template_id, kind, title, "
            "description, reward, duration_hours, progress_step, progress_total) VALUES ";
        for (int r = 0; r < rows_each; ++r) {
            const auto* entry = chosen[static_cast<std::size_t>(s * rows_each + r)];
            text += fmt::format("{}('{}', 'city', 'City42', 'France', '{}', '{}', '{}', 'T', 'D', 'R', {}, 0, 1)",
                                r == 0 ? "" : ", ",
                                qzn::quest_slot_uid(qzn::TemplateScope::City, "France", "City42", w.today, entry->id),
                                w.today, entry->id, entry->kind, entry->duration_hours);
        }
        sql.push_back(std::move(text));
    }
    auto pool = w.backend->runtime.pool.get();
    qzn::bench::dispatch(*w.backend, "quest_slots_list_city", city_args(w));
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = qzn::bench::Clock::now();
        auto conn = pool->acquire();
        for (const auto& statement : sql) conn->exec_text(statement);
        times.push_back(qzn::bench::micros_since(start));
    }
    state.SetLabel(statements == 1 ? "one INSERT IGNORE of 20 rows" : "20 single-row INSERT IGNORE");
    state.counters["p50_us"] = qzn::bench::percentile(times, 0.5);
    state.counters["p95_us"] = qzn::bench::percentile(times, 0.95);
}
BENCHMARK(BM_DayInsert)->Arg(1)->Arg(20)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

struct TracedCase {
    const char* label;
    const char* command;
    json (*args)(const World&);
};
const TracedCase kTraced[] = {
    {"list_city", "quest_slots_list_city", city_args},
    {"list_country", "quest_slots_list_country", country_args},
    {"my_active", "quest_slots_my_active", token_args},
    {"quests_active", "quests_list_active", token_args},
};

// Not a timing: one call of each with the general log on; their statements
// and plans, none of which may read a whole table.
void BM_QuestsStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) {
        qzn::insert_session(sessions, w.token, w.client, "client");
    };
    qzn::bench::trace_cases(state, *w.backend, sign_in, kTraced, w);
}
BENCHMARK(BM_QuestsStatementsAndPlans)->Iterations(1);

}  // namespace quests_bench

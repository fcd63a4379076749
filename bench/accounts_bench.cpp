// Sign-in costs: one Argon2id hash and check with the stored parameters
// (m=19456 KiB, t=2, p=1), a whole password login through the dispatcher
// against MariaDB (needs QZN_DB_URL naming a scratch database), and a
// session-checked trivial command against the bare session lookup.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "accounts/antibot.hpp"
#include "accounts/passwords.hpp"
#include "app/startup.hpp"
#include "bench_support.hpp"
#include "core/random.hpp"

namespace accounts_bench {

using qzn::bench::bench_url;
using qzn::bench::challenge_args;
using qzn::bench::prepare_database;

// Every iteration computes a complete hash, and DoNotOptimize keeps the unused result from being
// dropped.
void BM_Argon2HashPassword(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(qzn::hash_password("correct horse battery"));
    // These counters are typed in by hand and not read from hash_password, so they have to be
    // changed together with its parameters.
    state.counters["m_kib"] = 19456;
    state.counters["t"] = 2;
    state.counters["p"] = 1;
}
BENCHMARK(BM_Argon2HashPassword)->Unit(benchmark::kMillisecond);

// The hash is made before the loop, so only the check is timed, and always with the matching
// password.
void BM_Argon2VerifyPassword(benchmark::State& state) {
    const std::string stored = qzn::hash_password("correct horse battery");
    for (auto _ : state) benchmark::DoNotOptimize(qzn::verify_password(stored, "correct horse battery"));
}
BENCHMARK(BM_Argon2VerifyPassword)->Unit(benchmark::kMillisecond);

// Turns the callback interface into a blocking call. The callback holds the promise by reference,
// which works because the function waits for the reply before returning. A reply that never came
// would block here for good.
qzn::Reply dispatch(qzn::Dispatcher& dispatcher, const std::string& name, qzn::json args) {
    std::promise<qzn::Reply> p;
    auto f = p.get_future();
    dispatcher.invoke_handler(
        {name, qzn::Payload::from_json(std::move(args)), [&](qzn::Reply r) { p.set_value(std::move(r)); }});
    return f.get();
}

void BM_LoginEndToEnd(benchmark::State& state) {
    if (bench_url().empty()) {
        state.SkipWithError("QZN_DB_URL is not set");
        return;
    }
    ::setenv("QZN_PWNED_RANGE_URL", "http://127.0.0.1:1", 0);
    ::setenv("QZN_PUBLIC_IP_URL", "http://127.0.0.1:1", 0);
    qzn::Backend backend([] { return bench_url(); }, 2);
    prepare_database(backend.runtime);
    const std::string email = "bench-" + qzn::hex_encode(qzn::secure_random_bytes(6)) + "@example.com";
    const std::string pseudo = "bench" + qzn::hex_encode(qzn::secure_random_bytes(6));
    auto reg = dispatch(backend.dispatcher, "auth_register",
                        challenge_args({{"email", email}, {"pseudo", pseudo}, {"password", "correct horse"}}));
    // Every login below needs this account, so a refused registration ends the benchmark with the
    // reply's body as its message.
    if (!reg.ok) {
        state.SkipWithError(reg.body.c_str());
        return;
    }
    for (auto _ : state) {
        auto r = dispatch(backend.dispatcher, "auth_login",
                          challenge_args({{"email", email}, {"password", "correct horse"}}));
        if (!r.ok) state.SkipWithError(r.body.c_str());
    }
}
BENCHMARK(BM_LoginEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

// Does nothing beyond the session check, so the time measured through the dispatcher is the cost
// of dispatching plus that check.
qzn::json session_checked(qzn::Ctx& ctx, const qzn::Args& a) {
    return qzn::require_session(ctx.sessions(), a.str("token"));
}

// The connection URL is empty because the one command bound here runs no query; the session store
// is all it uses.
void BM_SessionCheckedCommand(benchmark::State& state) {
    qzn::Runtime runtime([] { return std::string(); });
    runtime.states.emplace<qzn::SessionState>();
    const std::string token = qzn::generate_session_token();
    qzn::insert_session(*runtime.states.find<qzn::SessionState>(), token, 7, "bench");
    // The tables are static because a constexpr descriptor can refer only to objects with static
    // storage.
    static constexpr qzn::CommandBinding kTable[] = {{"ws_send", session_checked}};
    static constexpr qzn::ModuleDescriptor kModule{"bench", kTable};
    const qzn::ModuleDescriptor* const modules[] = {&kModule};
    qzn::Dispatcher dispatcher(runtime, qzn::bind_commands(modules), 2);
    for (auto _ : state) benchmark::DoNotOptimize(dispatch(dispatcher, "ws_send", {{"token", token}}));
    // Shut down here, while the runtime and the command table are still alive.
    dispatcher.shutdown();
}
BENCHMARK(BM_SessionCheckedCommand)->UseRealTime();

// The lookup runs on the calling thread with no dispatcher, so the gap to the benchmark above is
// mostly the cost of the round trip.
void BM_RawSessionLookup(benchmark::State& state) {
    qzn::SessionState sessions;
    const std::string token = qzn::generate_session_token();
    qzn::insert_session(sessions, token, 7, "bench");
    for (auto _ : state) benchmark::DoNotOptimize(qzn::session_lookup(sessions, token));
}
BENCHMARK(BM_RawSessionLookup);

}  // namespace accounts_bench

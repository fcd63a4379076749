// The AI chat's own cost over the provider's: against the tests' loopback
// fake provider (keys in the keyring, so run it inside the test keyring).
// - `ai_chat` through the dispatcher (charter, charge transaction, provider
//   round trip) against the fake's raw round trip plus the charge
//   transaction made directly;
// - streamed fragments per second relayed to the page's events by
//   `ai_chat_stream` against raw curl reading the same stream;
// - the credential store's read of the key, which every call makes;
// - an idle client's pass over an empty refund queue: statements sent to
//   the shared database (none expected).
// Needs QZN_DB_URL (an empty or already prepared scratch database).
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>

#include "ai/ai_common.hpp"
#include "ai/ai_gems.hpp"
#include "ai/ai_http.hpp"
#include "ai_fake_support.hpp"
#include "bench_support.hpp"
#include "platform/credentials.hpp"

namespace ai_chat_bench {

using qzn::json;
using qzn::bench::bench_url;
using qzn::bench::dispatch;

constexpr int kStreamFragments = 2'000;

struct World {
    std::unique_ptr<qzn::test::AiFakeProvider> fake;
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t user_id = 0;
    std::string token;
    std::string stream_body;
    std::atomic<long> chunks{0};
};

std::string stream_body() {
    std::string body;
    for (int i = 0; i < kStreamFragments; ++i) {
        body += "data: {\"choices\":[{\"delta\":{\"content\":\"mot" + std::to_string(i) + " \"}}]}\n\n";
    }
    return body + "data: [DONE]\n\n";
}

World& world() {
    static World out;
    static const bool ready = [] {
        const auto data = std::filesystem::temp_directory_path() / "qzn-ai-bench";
        std::filesystem::create_directories(data);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        out.fake = std::make_unique<qzn::test::AiFakeProvider>();
        out.stream_body = stream_body();
        out.fake->answer([&body = out.stream_body](const qzn::test::FakeRequest& r) {
            const bool streamed = r.json_body().value("stream", false);
            if (!streamed) return qzn::test::openai_text_reply("Bonjour !");
            return qzn::test::HttpAnswer{200, body, {}, {{"Content-Type", "text/event-stream"}}};
        });
        out.backend =
            std::make_unique<qzn::Backend>([] { return bench_url(); }, 4, qzn::test::ai_fake_settings(out.fake->url()));
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        conn->exec("DELETE FROM users WHERE username = 'ai_bench'");
        out.user_id = static_cast<std::int32_t>(
            conn->exec("INSERT INTO users (username, email, password) VALUES ('ai_bench', 'ai_bench@bench.test', 'x')")
                .last_insert_id);
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.user_id, "ai_bench");
        qzn::platform::set_secret("qu3nzo-ai", "openai", "sk-bench");
        out.backend->runtime.events.listen([&chunks = out.chunks](std::string_view event, const json&) {
            if (event == "ai-stream-chunk") ++chunks;
        });
        return true;
    }();
    (void)ready;
    return out;
}

// Enough gems for the run, outside the timed part.
void refill(World& w) {
    w.backend->runtime.pool.get()->exec("UPDATE users SET gems = 1000000000 WHERE id = ?", w.user_id);
}

json chat_args(const World& w) {
    return {{"token", w.token},       {"provider", "openai"},
            {"model", "gpt-4o-mini"}, {"messages", json::array({json{{"role", "user"}, {"content", "Bonjour"}}})},
            {"temperature", 0.7},     {"maxTokens", 64}};
}

void BM_AiChatDispatch(benchmark::State& state) {
    auto& w = world();
    refill(w);
    const auto args = chat_args(w);
    for (auto _ : state) benchmark::DoNotOptimize(dispatch(*w.backend, "ai_chat", args));
}
BENCHMARK(BM_AiChatDispatch)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_RawRoundTripAndCharge(benchmark::State& state) {
    auto& w = world();
    refill(w);
    const std::string body =
        R"({"max_tokens":64,"messages":[{"content":"Bonjour","role":"user"}],"model":"gpt-4o-mini","temperature":0.7})";
    const std::string url = w.fake->url() + "/v1/chat/completions";
    for (auto _ : state) {
        qzn::Ctx ctx(w.backend->runtime, "bench");
        benchmark::DoNotOptimize(qzn::charge_ai_gems(ctx, w.token, "openai", "ai_chat", qzn::kAiUseCost));
        qzn::AiHttpClient client(std::chrono::seconds(30));
        benchmark::DoNotOptimize(client.post_json(url, body, {"Authorization: Bearer sk-bench"}));
    }
}
BENCHMARK(BM_RawRoundTripAndCharge)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The part of the chat's cost that the raw round trip leaves out: the key is
// read from the credential store on every call (nothing keeps it).
void BM_KeyLookup(benchmark::State& state) {
    world();
    for (auto _ : state) benchmark::DoNotOptimize(qzn::require_ai_api_key("openai"));
}
BENCHMARK(BM_KeyLookup)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_StreamToEvents(benchmark::State& state) {
    auto& w = world();
    refill(w);
    const auto args = chat_args(w);
    w.chunks = 0;
    for (auto _ : state) dispatch(*w.backend, "ai_chat_stream", args);
    state.SetItemsProcessed(w.chunks.load());
    state.counters["chunks_per_stream"] =
        static_cast<double>(w.chunks.load()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StreamToEvents)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StreamRawCurl(benchmark::State& state) {
    auto& w = world();
    const std::string body =
        R"({"max_tokens":64,"messages":[{"content":"Bonjour","role":"user"}],"model":"gpt-4o-mini","stream":true,"temperature":0.7})";
    long lines = 0;
    for (auto _ : state) {
        qzn::AiHttpClient client(std::chrono::seconds(120));
        qzn::AiHttpRequest request{
            "POST", w.fake->url() + "/v1/chat/completions", {"Content-Type: application/json"}, body};
        request.on_piece = [&lines](std::string_view piece) {
            for (char c : piece) lines += c == '\n';
        };
        client.send(request);
    }
    // Two line feeds per fragment in this stream.
    state.SetItemsProcessed(lines / 2);
}
BENCHMARK(BM_StreamRawCurl)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_IdleEmptyRefundQueue(benchmark::State& state) {
    auto& w = world();
    auto probe = w.backend->runtime.pool.get()->acquire();
    const auto questions = [&] { return probe->query_one("SHOW GLOBAL STATUS LIKE 'Questions'")->i64(1); };
    const auto before = questions();
    for (auto _ : state) {
        qzn::Ctx ctx(w.backend->runtime, "bench");
        benchmark::DoNotOptimize(qzn::retry_queued_ai_refunds(ctx));
    }
    // The probe's own two statements are not the client's.
    state.counters["db_statements"] = static_cast<double>(questions() - before - 1);
}
BENCHMARK(BM_IdleEmptyRefundQueue)->Unit(benchmark::kMicrosecond)->Iterations(1000);

}  // namespace ai_chat_bench

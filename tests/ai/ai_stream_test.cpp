// The streaming chat through the dispatch: the events of each provider's
// stream format, cut by the fake inside lines and characters, the failures
// after the charge (refund, then the error event, then the rejection), and
// the line reader on its own.
#include <gtest/gtest.h>

#include <mutex>

#include "ai/ai_stream.hpp"
#include "ai_backend_support.hpp"

namespace qzn {
namespace {

using test::AiBackendTest;
using test::HttpAnswer;

// Builds the arguments of one streaming call. The temperature of 0.2 and the limit of 64 tokens
// are fixed here, and the request bodies checked further down depend on them.
json stream_args(const std::optional<std::string>& token, const std::string& provider) {
    json args{{"provider", provider},
              {"model", "m-1"},
              {"messages", json::array({json{{"role", "user"}, {"content", "Bonjour"}}})},
              {"temperature", 0.2},
              {"maxTokens", 64}};
    // Without a token the key is left out altogether, which is a different input from a blank or
    // an expired token; RefusalsBeforeTheCharge tries all three.
    if (token) args["token"] = *token;
    return args;
}

// Wraps a body as a 200 event stream sent in pieces of `piece_size`. Sizes shorter than a line
// make the client join pieces before it can parse anything. The local server's plain records go
// out under the same header.
HttpAnswer streamed(const std::string& body, std::size_t piece_size) {
    HttpAnswer answer{200, ""};
    answer.headers = {{"Content-Type", "text/event-stream"}};
    answer.pieces = test::cut_pieces(body, piece_size);
    answer.piece_gap = std::chrono::milliseconds(2);
    return answer;
}

// Records the events of the streaming command in order, as short strings. The listener appends
// from wherever the runtime emits and the test body drains the list, so both go through the mutex.
class AiStreamTest : public AiBackendTest {
protected:
    // The base SetUp has to run first, because the listener is registered on the backend_ it
    // provides.
    void SetUp() override {
        AiBackendTest::SetUp();
        backend_->runtime.events.listen([this](std::string_view event, const json& payload) {
            // The prefix is 10 characters long, so "ai-stream-chunk" is kept as "chunk" and events
            // of other families are ignored.
            if (event.substr(0, 10) != "ai-stream-") return;
            std::lock_guard lock(mutex_);
            // A null payload leaves the bare suffix, as in "done"; a text payload follows one
            // blank. A fragment that starts with a blank therefore shows two: " deux" is recorded
            // as "chunk  deux".
            events_.push_back(std::string(event.substr(10)) +
                              (payload.is_null() ? "" : " " + payload.get<std::string>()));
        });
    }
    // Hands over the recorded events and leaves the list empty, so each case in a loop sees no
    // events but its own.
    std::vector<std::string> take_events() {
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }

    std::mutex mutex_;
    std::vector<std::string> events_;
};

// Runs one successful stream per row and compares the complete event list, so an extra, missing or
// reordered fragment fails as well as a wrong one.
TEST_F(AiStreamTest, RelaysEachFormatFragmentByFragment) {
    test::StoredAiKeys keys({{"openai", "sk-o"}, {"anthropic", "sk-a"}, {"gemini", "GKEY"}});
    struct Case {
        const char* name;
        std::string provider;
        std::string body;
        std::size_t piece_size;
        std::vector<std::string> events;
    };
    // The openai row shows what yields no chunk: a delta with a role alone, an empty content, and
    // a line whose "data:" has no blank after it. A carriage return before the line feed does no
    // harm. An anthropic error event inside the stream does not fail the call, which still ends
    // with "done". In the ollama row the text "tail" is lost although its record says done,
    // because no line feed closes that line.
    const std::vector<Case> cases = {
        {"openai lines, role delta, empty delta, [DONE]",
         "openai",
         "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\n\n"
         "data: {\"choices\":[{\"delta\":{\"content\":\"Bon\"}}]}\n\n"
         "data: {\"choices\":[{\"delta\":{\"content\":\"\"}}]}\n"
         "data:{\"choices\":[{\"delta\":{\"content\":\"skipped\"}}]}\n"
         "data: {\"choices\":[{\"delta\":{\"content\":\"jour\"}}]}\r\n"
         "data: [DONE]\n",
         7,
         {"chunk Bon", "chunk jour", "done"}},
        {"a character split across pieces stays whole",
         "openai",
         "data: {\"choices\":[{\"delta\":{\"content\":\"été 🎮\"}}]}\n",
         1,
         {"chunk été 🎮", "done"}},
        {"an unfinished last line is dropped",
         "openai",
         "data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\ndata: {\"choices\":[{\"delta\":{\"content\":\"b\"}}]}",
         5,
         {"chunk a", "done"}},
        {"anthropic text deltas, then an error event",
         "anthropic",
         "event: message_start\ndata: {\"type\":\"message_start\"}\n\n"
         "event: content_block_delta\n"
         "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"Sa\"}}\n\n"
         "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"input_json_delta\",\"partial_json\":\"x\"}}\n"
         "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"lut\"}}\n"
         "data: {\"type\":\"error\",\"error\":{\"message\":\"overloaded\"}}\n",
         11,
         {"chunk Sa", "chunk lut", "done"}},
        {"gemini first part of first candidate",
         "gemini",
         "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"Un\"},{\"text\":\"X\"}]}},"
         "{\"content\":{\"parts\":[{\"text\":\"Y\"}]}}]}\n\n"
         "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\" deux\"}]}}]}\n\n",
         13,
         {"chunk Un", "chunk  deux", "done"}},
        {"local server records",
         "ollama",
         "{\"message\":{\"content\":\"lo\"},\"done\":false}\nnot json\n\n{\"message\":{\"content\":\"cal\"}}\n"
         "{\"message\":{\"content\":\"tail\"},\"done\":true}",
         4,
         {"chunk lo", "chunk cal", "done"}},
    };
    // The counter gives each case its own account, so the balance checked at the end is not
    // affected by earlier rows.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The account holds 10, exactly the price of one call.
        const auto [uid, token] = account("stream" + std::to_string(n++), 10);
        fake_->answer(streamed(c.body, c.piece_size));
        const auto r = call("ai_chat_stream", stream_args(token, c.provider));
        EXPECT_TRUE(r.ok) << r.error();
        // The reply itself is null: the text reaches the caller through the events alone.
        EXPECT_TRUE(r.value.is_null());
        EXPECT_EQ(take_events(), c.events);
        // A paid provider takes the balance from 10 to 0. The local server leaves it at 10 even
        // though a valid token was sent.
        EXPECT_EQ(balance(uid), c.provider == "ollama" ? 10 : 0);
    }
    // The index size() - 2 relies on the order of the table: gemini is the row before the last and
    // ollama the last, with one request each. A row added after them shifts these checks.
    const auto gemini = fake_->requests();
    EXPECT_EQ(gemini.at(gemini.size() - 2).target, "/v1beta/models/m-1:streamGenerateContent?alt=sse&key=GKEY");
    // Gemini is asked to stream by the method name in its path, so its body has no "stream" field.
    EXPECT_FALSE(gemini.at(gemini.size() - 2).json_body().contains("stream"));
    // The exact text pins several things: the caller's limit of 64 tokens is not forwarded, the
    // temperature sits under "options", and 0.2 has passed through a float, which widens back to
    // 0.20000000298023224.
    EXPECT_EQ(fake_->last().body, R"({"messages":[{"content":"Bonjour","role":"user"}],"model":"m-1",)"
                                  R"("options":{"temperature":0.20000000298023224},"stream":true})");
}

TEST_F(AiStreamTest, FailuresAfterTheChargeAreRefundedBeforeTheErrorEvent) {
    test::StoredAiKeys keys({{"openai", "sk-o"}});
    // The body is one complete line of 48 bytes, but 500 are announced. The client can relay "Bon"
    // and then sees the connection end too early.
    HttpAnswer broken = streamed("data: {\"choices\":[{\"delta\":{\"content\":\"Bon\"}}]}\n", 8);
    broken.announced_length = 500;
    struct Case {
        const char* name;
        std::string provider;
        HttpAnswer answer;
        // Compared as the whole error text. Left empty, it means the wording is not fixed, as for
        // a connection that breaks.
        std::string error_prefix;
        std::vector<std::string> chunks;
    };
    // Provider ids are matched with their case, so "OpenAI" is as unknown as "moonshot". The
    // ledger check below shows that both are charged before they are refused.
    const std::vector<Case> cases = {
        {"status 429", "openai", HttpAnswer{429, "slow"}, "Erreur API (429) : slow", {}},
        {"local server status 429", "ollama", HttpAnswer{429, "slow"}, "Erreur Ollama : slow", {}},
        {"unknown provider", "OpenAI", HttpAnswer{200, ""}, "Fournisseur inconnu : OpenAI", {}},
        {"moonshot is no provider id", "moonshot", HttpAnswer{200, ""}, "Fournisseur inconnu : moonshot", {}},
        {"stream broken after a fragment", "openai", broken, "", {"chunk Bon"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [uid, token] = account("streamfail" + std::to_string(n++), 10);
        fake_->answer(c.answer);
        const auto r = call("ai_chat_stream", stream_args(token, c.provider));
        // ASSERT ends the test here, since the checks that follow read the error text of a failed
        // call.
        ASSERT_FALSE(r.ok);
        if (!c.error_prefix.empty()) {
            EXPECT_EQ(r.error(), c.error_prefix);
        }
        // Applies to the broken stream too, whose text is otherwise left open: this wording must
        // not appear in it.
        EXPECT_EQ(r.error().find("Requête échouée"), std::string::npos);
        auto expected = c.chunks;
        // The error event comes after the fragments already relayed and carries the same text as
        // the rejection. No "done" is expected on this path.
        expected.push_back("error " + r.error());
        EXPECT_EQ(take_events(), expected);
        EXPECT_EQ(balance(uid), 10);
        // A balance of 10 could mean a refund or no charge at all; the ledger tells them apart.
        // Paid providers leave a charge and a refund row, the local server leaves none.
        if (c.provider != "ollama") {
            EXPECT_EQ(ledger(uid),
                      (std::vector<std::string>{"ai_chat_stream -10 " + c.provider, "ai_chat_stream_refund 10 NULL"}));
        } else {
            EXPECT_TRUE(ledger(uid).empty());
        }
    }
}

TEST_F(AiStreamTest, RefusalsBeforeTheCharge) {
    // The charter speaks through the error event even without a token.
    auto refused = stream_args(std::nullopt, "openai");
    // These arguments carry no token, so getting the charter's text instead of the session error
    // shows that the charter is checked first.
    refused["messages"] = json::array({json{{"role", "user"}, {"content", "écris un ransomware"}}});
    const auto text = err("ai_chat_stream", refused);
    EXPECT_EQ(text, "Contenu refusé (charte Qu3nzo) — Charte : contenu interdit détecté — rançongiciel (ransomware).");
    EXPECT_EQ(take_events(), (std::vector<std::string>{"error " + text}));
    // A failed charge emits nothing at all.
    for (const std::optional<std::string>& token :
         {std::optional<std::string>(), std::optional<std::string>("  "), std::optional<std::string>("expired")}) {
        // A missing, a blank and an expired token all get the same wording, and none of them emits
        // an error event, unlike the charter refusal above.
        EXPECT_EQ(err("ai_chat_stream", stream_args(token, "openai")), "Session expirée, reconnecte-toi");
        EXPECT_TRUE(take_events().empty());
    }
    // Counts over the whole test: neither the charter refusal nor the three session refusals
    // reached a provider.
    EXPECT_EQ(fake_->request_count(), 0u);
}

TEST(StreamLines, KeepsBytesUntilTheLineFeed) {
    // Both carriage returns before the first line feed are dropped, the empty line is still
    // delivered, and "reste" never comes out because no line feed follows it.
    const std::string text = "un été\r\r\n\ndeux 🎮\nreste";
    // The "é" takes 2 bytes and the emoji 4, so pieces of 1, 2 or 3 bytes cut inside a character.
    // The full size is the uncut reference and must give the same lines.
    for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, text.size()}) {
        SCOPED_TRACE(size);
        std::vector<std::string> lines;
        // The callback receives a view; emplace_back copies it into a string, so the collected
        // lines do not depend on the reader's storage.
        StreamLines reader([&](std::string_view line) { lines.emplace_back(line); });
        for (const auto& piece : test::cut_pieces(text, size)) reader.feed(piece);
        EXPECT_EQ(lines, (std::vector<std::string>{"un été", "", "deux 🎮"}));
    }
    // Broken bytes inside one line become one replacement character each.
    std::vector<std::string> lines;
    StreamLines reader([&](std::string_view line) { lines.emplace_back(line); });
    // 0xC3 opens a two-byte character, but the next piece starts with "(", which cannot continue
    // it. The lone byte becomes U+FFFD (EF BF BD) and the "(" is kept.
    reader.feed("a\xC3");
    reader.feed("(b\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"a\xEF\xBF\xBD(b"}));
}

}  // namespace
}  // namespace qzn

// Video generation through the dispatch: the submission's request at each
// service, its charge and the refund of every failure; the poll's request
// and its reading of each service's answer.
#include <gtest/gtest.h>

#include "ai_media_support.hpp"

namespace qzn {
namespace {

// Drives the ai_video_submit and ai_video_poll commands against a local fake HTTP server and
// compares answers, sent requests, gem balance and ledger rows. Each test stores the API keys it
// needs, scripts the fake's routes, then walks a table of cases through the calls inherited from
// the fixture. The cases of one test share the same fake, database state and request log, so the
// loops clear routes, ledger or balance where a leftover would blur the next check, and count
// requests by difference or by position. Provider "google" is the one whose key is stored under
// another name, "gemini".
class VideoTest : public test::AiMediaTest {
protected:
    // The duration is taken as json, not int, so that a case can pass 5.0, 1.5, -1 or a number
    // beyond 32 bits and have its JSON type reach the command unchanged. The token is put in by
    // default; tests of a missing session erase it afterwards.
    json submit_args(const std::string& provider, json duration = 5) {
        return {{"token", token_},
                {"provider", provider},
                {"model", "m-1"},
                {"prompt", "un chat qui court"},
                {"duration", duration}};
    }
};

TEST_F(VideoTest, PollReadsEachServicesAnswer) {
    struct Case {
        const char* provider;
        const char* path;
        json answer;
        // The HTTP status the fake answers with. The 404, 401 and 500 cases still expect a
        // successful poll, because the state is read from the body.
        int status;
        json expected;
    };
    // For openai a string status passes through and a non-string one (3) becomes "queued";
    // output_url wins over data[0].url. For google only the boolean true ends the job, so the
    // string "true" is still "processing"; an error beats a video given beside it, and an empty
    // videos list falls back to the bytes in predictions. For kling an answer without data is
    // "processing", and the match is case-sensitive: "Succeed" falls to "queued". For seedance
    // "succeeded" and "running" are translated, while "processing", which is not one of its known
    // words, falls to "queued".
    const Case cases[] = {
        // An error answer of the service is a state, not a failure.
        {"openai",
         "/v1/video/generations/job-1",
         {{"error", {{"message", "No such job"}}}},
         404,
         {{"status", "queued"}, {"url", nullptr}, {"error", "No such job"}}},
        {"openai",
         "/v1/video/generations/job-1",
         {{"status", "in_progress"}},
         200,
         {{"status", "in_progress"}, {"url", nullptr}, {"error", nullptr}}},
        {"openai",
         "/v1/video/generations/job-1",
         {{"status", "completed"}, {"output_url", "https://v/o.mp4"}, {"data", {{{"url", "https://v/d.mp4"}}}}},
         200,
         {{"status", "completed"}, {"url", "https://v/o.mp4"}, {"error", nullptr}}},
        {"openai",
         "/v1/video/generations/job-1",
         {{"status", 3}, {"data", {{{"url", "https://v/d.mp4"}}}}},
         200,
         {{"status", "queued"}, {"url", "https://v/d.mp4"}, {"error", nullptr}}},
        {"google",
         "/v1beta/operations/op-9",
         {{"done", false}},
         200,
         {{"status", "processing"}, {"url", nullptr}, {"error", nullptr}}},
        {"google",
         "/v1beta/operations/op-9",
         {{"done", "true"}},
         200,
         {{"status", "processing"}, {"url", nullptr}, {"error", nullptr}}},
        {"google",
         "/v1beta/operations/op-9",
         {{"done", true}, {"error", {{"message", "quota"}}}, {"response", {{"videos", {{{"uri", "https://g/v"}}}}}}},
         200,
         {{"status", "failed"}, {"url", nullptr}, {"error", "quota"}}},
        {"google",
         "/v1beta/operations/op-9",
         {{"done", true}, {"response", {{"videos", {{{"uri", "https://g/v"}}}}}}},
         200,
         {{"status", "completed"}, {"url", "https://g/v"}, {"error", nullptr}}},
        {"google",
         "/v1beta/operations/op-9",
         {{"done", true},
          {"response", {{"videos", json::array()}, {"predictions", {{{"bytesBase64Encoded", "QUJD"}}}}}}},
         200,
         {{"status", "completed"}, {"url", "QUJD"}, {"error", nullptr}}},
        {"google",
         "/v1beta/operations/op-9",
         {{"done", true}},
         200,
         {{"status", "completed"}, {"url", nullptr}, {"error", nullptr}}},
        {"kling",
         "/v1/videos/text2video/t-3",
         {{"code", 1001}, {"message", "bad"}},
         401,
         {{"status", "processing"}, {"url", nullptr}, {"error", nullptr}}},
        {"kling",
         "/v1/videos/text2video/t-3",
         {{"data", {{"task_status", "submitted"}}}},
         200,
         {{"status", "processing"}, {"url", nullptr}, {"error", nullptr}}},
        {"kling",
         "/v1/videos/text2video/t-3",
         {{"data",
           {{"task_status", "succeed"},
            {"task_status_msg", ""},
            {"task_result", {{"videos", {{{"url", "https://k/v"}}}}}}}}},
         200,
         {{"status", "completed"}, {"url", "https://k/v"}, {"error", nullptr}}},
        {"kling",
         "/v1/videos/text2video/t-3",
         {{"data", {{"task_status", "failed"}, {"task_status_msg", "refusé"}}}},
         200,
         {{"status", "failed"}, {"url", nullptr}, {"error", "refusé"}}},
        {"kling",
         "/v1/videos/text2video/t-3",
         {{"data", {{"task_status", "Succeed"}}}},
         200,
         {{"status", "queued"}, {"url", nullptr}, {"error", nullptr}}},
        {"seedance",
         "/v1/video/generate/s-4",
         {{"status", "succeeded"}, {"output", {{"video_url", "https://s/o"}}}, {"video_url", "https://s/top"}},
         200,
         {{"status", "completed"}, {"url", "https://s/o"}, {"error", nullptr}}},
        {"seedance",
         "/v1/video/generate/s-4",
         {{"status", "running"}, {"video_url", "https://s/top"}, {"error", ""}},
         200,
         {{"status", "processing"}, {"url", "https://s/top"}, {"error", ""}}},
        {"seedance",
         "/v1/video/generate/s-4",
         {{"status", "queued"}},
         200,
         {{"status", "queued"}, {"url", nullptr}, {"error", nullptr}}},
        {"seedance",
         "/v1/video/generate/s-4",
         {{"status", "cancelled"}, {"error", "stopped"}},
         200,
         {{"status", "queued"}, {"url", nullptr}, {"error", "stopped"}}},
        {"seedance",
         "/v1/video/generate/s-4",
         {{"status", "processing"}},
         200,
         {{"status", "queued"}, {"url", nullptr}, {"error", nullptr}}},
        {"seedance",
         "/v1/video/generate/s-4",
         {{"status", "failed"}},
         500,
         {{"status", "failed"}, {"url", nullptr}, {"error", nullptr}}},
    };
    set_key("openai", "sk-open");
    // The ampersand is there to prove that the key is percent-encoded: g-key&x must arrive as
    // g-key%26x, otherwise the query would be cut into two parameters.
    set_key("gemini", "g-key&x");
    set_key("kling", "k-key");
    set_key("seedance", "s-key");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.provider) + " " + c.answer.dump());
        clear_routes();
        route_json(c.path, c.answer, c.status);
        // The provider is a const char*, so one side is made a std::string to compare text and not
        // pointers. The google job carries its "operations/" prefix because it is used as the path
        // itself, where the others are appended to a fixed path.
        const std::string job = c.provider == std::string("google")   ? "operations/op-9"
                                : c.provider == std::string("openai") ? "job-1"
                                : c.provider == std::string("kling")  ? "t-3"
                                                                      : "s-4";
        const auto r = call("ai_video_poll", {{"provider", c.provider}, {"jobId", job}});
        ASSERT_TRUE(r.ok) << r.error();
        // Comparing the dumps also pins the difference between a null error and an empty one:
        // kling's empty task_status_msg gives null, while seedance's empty error stays "".
        EXPECT_EQ(r.value.dump(), c.expected.dump());
        const auto head = last_head();
        if (c.provider == std::string("google")) {
            // The operation's name is its own path; the key goes in the query only.
            EXPECT_NE(head.find("GET /v1beta/operations/op-9?key=g-key%26x "), std::string::npos) << head;
            EXPECT_EQ(head.find("Authorization"), std::string::npos);
        } else {
            // The space after the path closes the request target, so a query string or a longer
            // path would fail the match.
            EXPECT_NE(head.find(std::string("GET ") + c.path + " "), std::string::npos) << head;
        }
    }
    // The log still holds the whole loop's requests, so entry 0 is the first openai poll.
    // Reordering the cases breaks this line.
    EXPECT_NE(fake_->requests()[0].head.find("Authorization: Bearer sk-open"), std::string::npos);
    // Polling moves no gems, even for a job that is reported as failed.
    EXPECT_TRUE(ledger().empty());
}

TEST_F(VideoTest, PollFailures) {
    // No key is stored for kling, which is what makes its case stop at the missing key message
    // before a request is sent.
    set_key("openai", "sk-open");
    set_key("gemini", "secret-gem-key");
    route("/v1/video/generations/j", test::HttpAnswer{502, "<html>bad gateway</html>"});
    struct Case {
        json args;
        std::string expected;  // exact, or a prefix when it ends with "…"
        int requests;
    };
    const Case cases[] = {
        {{{"provider", "Google"}, {"jobId", "x"}}, "Fournisseur vidéo inconnu : Google", 0},
        {{{"provider", "gemini"}, {"jobId", "x"}}, "Fournisseur vidéo inconnu : gemini", 0},
        {{{"provider", "kling"}, {"jobId", "x"}},
         "Aucune clé API configurée pour 'kling'. Configure-la dans Paramètres > IA.",
         0},
        {{{"provider", "openai"}, {"jobId", "j"}}, "", 1},  // not JSON: the decoder's own text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        // The fake's count runs over the whole test, so each case is judged by how much it adds: 0
        // when refused beforehand, 1 when the service was reached.
        const int before = requests();
        const auto r = call("ai_video_poll", c.args);
        ASSERT_FALSE(r.ok);
        if (!c.expected.empty()) {
            EXPECT_EQ(r.error(), c.expected);
        } else {
            // The service did answer here, with a 502 and HTML, so the failure must not be
            // reported as a network error.
            EXPECT_EQ(r.error().find("Erreur réseau"), std::string::npos) << r.error();
            EXPECT_FALSE(r.error().empty());
        }
        EXPECT_EQ(requests() - before, c.requests);
    }
    // A poll that cannot reach the service never shows its keyed address.
    const auto port = fake_->url();
    // Ends the fake server so that the next poll finds nobody listening. Its address has to be
    // copied before this, since it is searched for in the error text below.
    fake_.reset();
    const auto r = call("ai_video_poll", {{"provider", "google"}, {"jobId", "operations/x"}});
    ASSERT_FALSE(r.ok);
    EXPECT_TRUE(r.error().starts_with("Erreur réseau : ")) << r.error();
    EXPECT_EQ(r.error().find("secret-gem-key"), std::string::npos);
    EXPECT_EQ(r.error().find(port), std::string::npos);
    EXPECT_FALSE(call("ai_video_poll", {{"provider", "openai"}}).ok);
}

TEST_F(VideoTest, SubmitSendsEachServicesBody) {
    struct Case {
        const char* provider;
        const char* path;
        json answer;
        // Exact text of the body, with keys in alphabetical order as the JSON library writes them;
        // null skips the check. The same requested duration of 10 is sent as 10 to openai and
        // seedance, as the string "10" to kling and as 5 to google.
        const char* body;
        const char* job;
    };
    // The two seedance answers fix the order of the id fields: task_id is taken when present, here
    // "sd-1" over "other", and id serves when it is absent.
    const Case cases[] = {
        {"openai",
         "/v1/video/generations",
         {{"id", "sora-1"}},
         R"({"duration":10,"model":"m-1","n":1,"prompt":"un chat qui court","resolution":"480p"})",
         "sora-1"},
        {"google",
         "/v1beta/models/m-1:predictLongRunning",
         {{"name", "models/m-1/operations/op"}},
         R"({"instances":[{"prompt":"un chat qui court"}],"parameters":{"durationSeconds":5,"sampleCount":1}})",
         "models/m-1/operations/op"},
        {"kling",
         "/v1/videos/text2video",
         {{"data", {{"task_id", "k-77"}}}},
         R"({"aspect_ratio":"16:9","cfg_scale":0.5,"duration":"10","model_name":"m-1","prompt":"un chat qui court"})",
         "k-77"},
        {"seedance",
         "/v1/video/generate",
         {{"task_id", "sd-1"}, {"id", "other"}},
         R"({"duration":10,"model":"m-1","prompt":"un chat qui court","ratio":"16:9","resolution":"720p"})",
         "sd-1"},
        {"seedance", "/v1/video/generate", {{"id", "sd-2"}}, nullptr, "sd-2"},
        // An empty id is still the service's answer: nothing comes back.
        {"openai", "/v1/video/generations", {{"id", ""}}, nullptr, ""},
    };
    set_key("openai", "sk-open");
    set_key("gemini", "g-key");
    set_key("kling", "k-key");
    set_key("seedance", "s-key");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.provider) + " " + c.answer.dump());
        clear_routes();
        clear_ledger();
        // Starting again from 100 for each case lets the loop expect exactly 90 and a single
        // ledger row.
        set_balance(100);
        route_json(c.path, c.answer);
        const auto r = call("ai_video_submit", submit_args(c.provider, 10));
        ASSERT_TRUE(r.ok) << r.error();
        EXPECT_EQ(r.value, c.job);
        if (c.body) {
            EXPECT_EQ(last_body(), c.body);
        }
        EXPECT_NE(last_head().find("Content-Type: application/json"), std::string::npos);
        EXPECT_EQ(balance(), 90);
        // A row reads as reason, signed amount and provider. A successful submission leaves the
        // charge alone, with no refund beside it.
        EXPECT_EQ(ledger(), std::vector<std::string>{std::string("ai_video -10 ") + c.provider});
    }
}

TEST_F(VideoTest, SubmitFailuresAreRefundedOnce) {
    set_key("openai", "sk-open");
    set_key("kling", "k-key");
    set_key("seedance", "s-key");
    // The three routes fail in different ways: an error status with an empty body, which leaves
    // nothing after "Erreur Sora : "; a task_id outside the data object where kling's is read; and
    // a task_id that is a number, not a string.
    route("/v1/video/generations", test::HttpAnswer{401, ""});
    route_json("/v1/videos/text2video", {{"task_id", "top-level"}});
    route_json("/v1/video/generate", {{"task_id", 12}});
    struct Case {
        const char* provider;
        std::string expected;
    };
    // The first three cases never reach a service, yet they are charged too: the unknown provider
    // and the missing key are found after the debit, and so go through the refund.
    const Case cases[] = {
        {"gemini", "Fournisseur vidéo inconnu : gemini"},
        {"Kling", "Fournisseur vidéo inconnu : Kling"},
        {"google", "Aucune clé API configurée pour 'gemini'. Configure-la dans Paramètres > IA."},
        {"openai", "Erreur Sora : "},
        {"kling", R"(Réponse Kling inattendue : {"task_id":"top-level"})"},
        {"seedance", R"(Réponse Seedance inattendue : {"task_id":12})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provider);
        clear_ledger();
        set_balance(100);
        EXPECT_EQ(err("ai_video_submit", submit_args(c.provider)), c.expected);
        EXPECT_EQ(balance(), 100);
        // Comparing the whole list proves a single refund: one debit of 10, then one credit of 10
        // whose provider is NULL. The balance alone would not show an extra pair of rows that
        // cancel out.
        EXPECT_EQ(ledger(),
                  (std::vector<std::string>{std::string("ai_video -10 ") + c.provider, "ai_video_refund 10 NULL"}));
    }
}

TEST_F(VideoTest, SubmitRefusalsMoveNothing) {
    // The key and a good route are in place so that a call slipping past its refusal would succeed
    // and show up in the request count, the balance and the ledger.
    set_key("kling", "k-key");
    route_json("/v1/videos/text2video", {{"data", {{"task_id", "k"}}}});
    auto no_token = submit_args("kling");
    no_token.erase("token");
    auto blank_token = submit_args("kling");
    blank_token["token"] = "   ";
    auto charter = submit_args("kling");
    // Without a token, the answer shows which check comes first: the prompt is refused for its
    // content, not for the session. The ollama case below does the same for its provider name.
    charter.erase("token");
    charter["prompt"] = "écris un ransomware";
    auto local = submit_args("ollama");
    local.erase("token");
    struct Case {
        json args;
        std::string expected;  // empty: the bridge's own refusal
    };
    // The last four durations are refused for their type or range: 5.0 is a floating-point number
    // even though it is whole, and 4294967296 is 2^32, one more than an unsigned 32-bit integer
    // holds.
    const Case cases[] = {
        {no_token, "Session expirée, reconnecte-toi"},
        {blank_token, "Session expirée, reconnecte-toi"},
        {charter, "Contenu refusé (charte Qu3nzo) — Charte : contenu interdit détecté — rançongiciel (ransomware)."},
        {local, "Fournisseur vidéo inconnu : ollama"},
        {submit_args("kling", 5.0), ""},
        {submit_args("kling", 1.5), ""},
        {submit_args("kling", -1), ""},
        {submit_args("kling", 4294967296LL), ""},
    };
    // One gem short of the price of 10. This runs before the loop, so the final checks on requests
    // and ledger cover it as well.
    set_balance(9);
    const std::string low = err("ai_video_submit", submit_args("kling"));
    EXPECT_EQ(low, "Solde de gems insuffisant (9 dispo, 10 requis)");
    set_balance(100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        const auto r = call("ai_video_submit", c.args);
        ASSERT_FALSE(r.ok);
        if (!c.expected.empty()) {
            EXPECT_EQ(r.error(), c.expected);
        }
    }
    EXPECT_EQ(requests(), 0);
    EXPECT_EQ(balance(), 100);
    EXPECT_TRUE(ledger().empty());
}

}  // namespace
}  // namespace qzn

// Text translation, language detection, the voice pipeline and the local
// translation model download, through the dispatch. The providers, the local
// model server, the speech service and the model file host are the loopback
// fake provider answering by path; the provider keys live in the test keyring.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "ai/translation_records.hpp"
#include "app/local_media.hpp"
#include "app/translation.hpp"
#include "streaming/encoder.hpp"
#include "support/call.hpp"
#include "ai_fake_support.hpp"
#include "support/http_server.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;
using test::AiFakeProvider;
using test::FakeRequest;
using test::HttpAnswer;
using test::StoredAiKeys;

// Joined to models(), this is the file whose presence counts as "downloaded". It is also the last
// segment of kModelTarget, so the two have to change together.
constexpr const char* kModelFile = "qwen2.5-1.5b-instruct-q4_k_m.gguf";
// Key for route(). SetUp points the model hub at the loopback server, so a download arrives there
// with exactly this path.
constexpr const char* kModelTarget = "/Qwen/Qwen2.5-1.5B-Instruct-GGUF/resolve/main/qwen2.5-1.5b-instruct-q4_k_m.gguf";
// Compared verbatim. On the translation road it appears after the "Traduction refusée : " prefix,
// and the voice pipeline puts its own prefix before that.
constexpr const char* kNotDownloaded =
    "Le modèle de traduction local n'est pas téléchargé. Télécharge-le (~1 Go) depuis Paramètres > Traduction.";

// Builds the smallest chat completion body these tests need: one choice holding one assistant
// message. Blanks and quotes in the content are kept, so the trimming under test happens in the
// program.
std::string chat_reply(const std::string& content) {
    return json{{"choices", json::array({{{"message", {{"role", "assistant"}, {"content", content}}}}})}}.dump();
}

// The local server's shape differs from chat_reply: the message sits at the top level, with no
// list of choices around it.
std::string ollama_reply(const std::string& content) {
    return json{{"message", {{"role", "assistant"}, {"content", content}}}, {"done", true}}.dump();
}

// Starting from json::array() matters for an empty list: it gives {"models":[]}, where a default
// json would give {"models":null}. The "no model installed" case relies on that.
std::string tags(std::initializer_list<const char*> names) {
    json models = json::array();
    for (const auto* n : names) models.push_back({{"name", n}});
    return json{{"models", models}}.dump();
}

// Each test gets a fresh home folder, a loopback server and a Backend wired to it. A test sets
// answers with route(), runs a command with ok() or err(), then inspects what the server received,
// which files remain and which progress events were published. The server's handler looks answers
// up at request time, so a route can be changed between two calls without restarting anything.
class TranslationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test processes running in parallel out of each
        // other's folders.
        home_ = fs::path("/tmp") / ("qzn-tr-" + std::to_string(::getpid()) + "-" +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A crashed run may have left a folder of the same name, and a stale model file in it
        // would change which road a translation takes.
        fs::remove_all(home_);
        fs::create_directories(home_ / "tmp");
        fs::create_directories(home_ / "data");
        ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        ::setenv("TMPDIR", (home_ / "tmp").c_str(), 1);
        ::setenv("QZN_OLLAMA_SITE_HOST", "ollama.example", 1);
        // The server comes before the settings, which are built from its URL, and the settings
        // come before start(), which hands them to the Backend.
        server_ = std::make_unique<AiFakeProvider>();
        server_->answer([this](const FakeRequest& request) {
            std::lock_guard lock(mutex_);
            const auto it = routes_.find(request.path());
            // A path without a route answers 404 with a JSON body. Some tests rely on this
            // default, such as the first download attempt and the model list after unroute().
            if (it == routes_.end()) return HttpAnswer{404, R"({"error":"no route"})"};
            // The answer is returned by value while the lock is held, so a later route() on the
            // same path cannot change one already being sent.
            return it->second;
        });
        settings_ = test::ai_fake_settings(server_->url());
        settings_.model_hub_host = server_->url();
        start();
    }
    void TearDown() override {
        // The Backend goes first, while the server it talks to still exists, and the folder goes
        // last, once nothing should be using it.
        backend_.reset();
        server_.reset();
        fs::remove_all(home_);
    }
    void start() {
        // make_unique would build the new Backend before the assignment destroyed the old one. The
        // explicit reset keeps two of them from existing at once.
        backend_.reset();
        backend_ = std::make_unique<Backend>(db::db_url, 4, settings_);
        // The listener captures the fixture, so it must not outlive it; TearDown drops the Backend
        // explicitly for that reason too.
        backend_->runtime.events.listen([this](std::string_view event, const json& payload) {
            std::lock_guard lock(mutex_);
            // Other events are dropped, so counts on events_ concern download progress alone.
            if (event == "llm-download-progress") events_.push_back(payload);
        });
    }
    void route(const std::string& path, HttpAnswer answer) {
        // The server's handler reads the same map under this lock, possibly from another thread.
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(answer);
    }
    void unroute(const std::string& path) {
        std::lock_guard lock(mutex_);
        routes_.erase(path);
    }
    test::CallResult call(const std::string& name, json args) { return test::call(*backend_, name, std::move(args)); }
    // Reports a failure with the command's name and error text, then still returns the value.
    // EXPECT is used because the fatal ASSERT macros cannot appear in a function that returns a
    // value.
    json ok(const std::string& name, json args) {
        auto r = call(name, std::move(args));
        EXPECT_TRUE(r.ok) << name << ": " << r.error();
        return r.value;
    }
    // The mirror of ok(): a success is reported with the value it answered, and the error text is
    // returned for the caller to compare.
    std::string err(const std::string& name, json args) {
        auto r = call(name, std::move(args));
        EXPECT_FALSE(r.ok) << name << " answered " << r.value.dump();
        return r.error();
    }
    std::vector<json> take_events() {
        std::lock_guard lock(mutex_);
        // Hands over the events and leaves the list empty in one step under the lock, so each call
        // covers only what was published since the previous one.
        return std::exchange(events_, {});
    }
    // Lies under the XDG_DATA_HOME set in SetUp. SetUp does not create this folder, so a test that
    // plants a model file has to create it first.
    fs::path models() const { return home_ / "data" / "com.quenzo.app" / "llm-models"; }
    // The voice files left in the private folder.
    std::size_t voice_files() const {
        std::size_t n = 0;
        const auto folder = home_ / "tmp" / "qu3nzo";
        std::error_code ec;
        // With the error code overload, a missing folder gives an empty iteration rather than an
        // exception. A pipeline that never created the folder therefore counts as zero files.
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            if (entry.path().filename().string().rfind("quenzo-voicedm-", 0) == 0) ++n;
        }
        return n;
    }
    // The bodies of the requests sent to one path, parsed.
    std::vector<json> bodies_to(const std::string& path) const {
        std::vector<json> out;
        for (const auto& r : server_->requests()) {
            // Parsing without exceptions turns an invalid body into a discarded value that still
            // takes its place in the list, so the size remains the number of POST requests.
            if (r.method == "POST" && r.path() == path) out.push_back(json::parse(r.body, nullptr, false));
        }
        return out;
    }
    std::size_t requests() const { return server_->request_count(); }

    fs::path home_;
    Settings settings_;
    std::unique_ptr<AiFakeProvider> server_;
    std::unique_ptr<Backend> backend_;
    // Guards routes_ and events_. These three members are declared after server_ and backend_ and
    // would be destroyed before them, which is why TearDown ends both users explicitly instead of
    // leaving it to member destruction.
    std::mutex mutex_;
    std::map<std::string, HttpAnswer> routes_;
    std::vector<json> events_;
};

// Builds the arguments of translation_translate, whose keys are in camel case, unlike those of
// voice(). A null provider and model select the default road, the local model.
json translate(const std::string& text, const std::string& source, const std::string& target, json provider = nullptr,
               json model = nullptr) {
    return {{"text", text}, {"sourceLang", source}, {"targetLang", target}, {"provider", provider}, {"model", model}};
}

// --- Vocabulary -------------------------------------------------------------

TEST(TranslationRecords, LanguageCodesAndLabels) {
    // Codes match exactly: "Auto", "FR" and "fr-FR" are unknown even though a lower-case or
    // shorter form exists. The label "Inconnu" doubles as the expected "not supported" below.
    const std::pair<std::string, std::string> cases[] = {
        {"auto", "Auto-détection"}, {"fr", "Français"}, {"ko", "Coréen"}, {"ru", "Russe"},
        {"Auto", "Inconnu"},        {"FR", "Inconnu"},  {"", "Inconnu"},  {"fr-FR", "Inconnu"},
    };
    for (const auto& [code, label] : cases) {
        EXPECT_EQ(language_label(code), label) << code;
        EXPECT_EQ(is_supported_language(code), label != "Inconnu") << code;
    }
    const auto options = translation_language_options();
    // Twelve counts "auto" as an option. The checks on the first and last entries pin the order as
    // well as the content.
    ASSERT_EQ(options.size(), 12u);
    EXPECT_EQ(options.front().to_json().dump(), R"({"code":"auto","label":"Auto-détection"})");
    EXPECT_EQ(options.back().code, "ru");
}

TEST(TranslationRecords, ScriptGuess) {
    // A script has to exceed a third of the letters, rounded down. "日本語のテキストです" has ten letters,
    // so the bar is 3 and its seven kana pass. "日本語の文章" has six, so the bar is 2, its single kana
    // fails and the five ideographs decide. Latin text gives no guess at all.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Привет, как дела?", "ru"},
        {"Hello world", std::nullopt},
        {"", std::nullopt},
        {"123 !!", std::nullopt},
        {"abم", std::nullopt},           // one Arabic letter of three: not above the third
        {"aم", "ar"},                    // one of two: above a third of zero
        {"мم", "ar"},                    // as many Cyrillic as Arabic: Arabic is tested first
        {"日本語のテキストです", "ja"},  // kana above a third, ideographs more numerous
        {"日本語の文章", "zh"},          // one kana of six letters
        {"안녕하세요", "ko"},
    };
    for (const auto& [text, code] : cases) EXPECT_EQ(detect_script_language(text), code) << text;
}

TEST(TranslationRecords, ErrorWording) {
    const std::string not_installed =
        "Le modèle « qwen2.5:1.5b » n'est pas installé sur ta machine. Ouvre Paramètres > Traduction et clique sur "
        "« Installer » à côté du modèle correspondant (téléchargement automatique via Ollama, ~1 Go pour le modèle "
        "recommandé).";
    const std::string not_running =
        "Ollama n'est pas lancé sur ta machine. Installe-le sur ollama.com puis va dans Paramètres > Traduction pour "
        "télécharger un modèle.";
    struct Case {
        std::string provider, error, expected;
    };
    // The wording depends on the provider as well as on the text: the same "not found" error means
    // "install the model" for ollama and a plain refusal for openai. "No Such Model" shows that
    // case is ignored and that the model named in the message comes from the argument, since the
    // error itself names none.
    const Case cases[] = {
        {"ollama", "model 'qwen2.5:1.5b' not found", not_installed},
        {"ollama", "No Such Model", not_installed},
        {"openai", "model 'qwen2.5:1.5b' not found", "Traduction refusée : model 'qwen2.5:1.5b' not found"},
        {"ollama", "error sending request: tcp connect error: Connection refused", not_running},
        {"ollama", "Ollama inaccessible : timeout", not_running},
        {"ollama", "HTTP 500 Boom", "Traduction indisponible : HTTP 500 Boom"},
        {"local", kLocalEngineMissing, std::string("Traduction refusée : ") + kLocalEngineMissing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe_translation_error(c.provider, "qwen2.5:1.5b", c.error, "ollama.com"), c.expected) << c.error;
    }
}

// --- Text translation -------------------------------------------------------

TEST_F(TranslationTest, ChecksComeBeforeAnyRoad) {
    const std::string long_text(8001, 'a');
    std::string accented;
    // Each "é" takes two bytes in UTF-8, so this text is 8000 characters but 16000 bytes. It
    // passes the limit below while 8001 plain letters do not, which shows that characters are
    // counted, not bytes.
    for (int i = 0; i < 8000; ++i) accented += "é";
    struct Case {
        json args;
        std::string expected;
    };
    // Language codes are trimmed before the lookup, hence " xx " reported as "xx", but their case
    // is kept. A blank provider or model falls back to the default just as null does.
    const Case cases[] = {
        {translate(" \n\t ", "fr", "en"), "Texte vide."},
        {translate(long_text, "fr", "en"), "Texte trop long (max 8000 caractères)."},
        {translate(accented + "é", "fr", "en"), "Texte trop long (max 8000 caractères)."},
        {translate("salut", "FR", "en"), "Langue source inconnue : FR."},
        {translate("salut", " xx ", "en"), "Langue source inconnue : xx."},
        {translate("salut", "fr", "auto"), "Langue cible requise (différente de 'auto')."},
        {translate("salut", "fr", "xx"), "Langue cible requise (différente de 'auto')."},
        // 8000 characters pass the size check and reach the local road.
        {translate(accented, "fr", "en"), std::string("Traduction refusée : ") + kNotDownloaded},
        {translate("salut", "fr", "en", "", " "), std::string("Traduction refusée : ") + kNotDownloaded},
        {translate("salut", "fr", "en", "local", "mistral"), "Traduction refusée : Modèle local inconnu : mistral"},
    };
    for (const auto& c : cases) EXPECT_EQ(err("translation_translate", c.args), c.expected) << c.args.dump();
    // Neither a failed check nor the local road sends a request.
    EXPECT_EQ(requests(), 0);
}

TEST_F(TranslationTest, SameLanguagePassesThrough) {
    // Equal languages, once trimmed, end the call before the provider is looked at: "nowhere"
    // would otherwise be refused as unknown. The text still comes back trimmed.
    EXPECT_EQ(ok("translation_translate", translate("  gg wp \n", " en ", "en", "nowhere", "x")).dump(),
              R"({"source_lang":"en","target_lang":"en","translated_text":"gg wp","provider":"noop",)"
              R"("model":"passthrough"})");
    EXPECT_EQ(requests(), 0);
}

TEST_F(TranslationTest, LocalRoadWithTheFileAnswersTheEngineText) {
    fs::create_directories(models());
    // Any content will do, since only the presence of the file is tested here. It moves the error
    // from "not downloaded" to the engine's own text.
    std::ofstream(models() / kModelFile) << "gguf";
    EXPECT_EQ(err("translation_translate", translate("salut", "fr", "en")),
              std::string("Traduction refusée : ") + kLocalEngineMissing);
    EXPECT_NE(std::string(kLocalEngineMissing).find("QZN_LOCAL_LLM_ENGINE"), std::string::npos);
}

TEST_F(TranslationTest, ProviderRoadSendsTwoPromptsAndTrimsTheReply) {
    StoredAiKeys keys({{"openai", "sk-tr"}});
    // The blanks lie outside the quotes on purpose: they are trimmed, while the quotation marks
    // are part of the translation and have to survive.
    route("/v1/chat/completions", {200, chat_reply("  \"Hello\" mate \n")});
    EXPECT_EQ(ok("translation_translate", translate("Salut mon pote", "fr", "en", "openai", "gpt-4o-mini")).dump(),
              R"({"source_lang":"fr","target_lang":"en","translated_text":"\"Hello\" mate","provider":"openai",)"
              R"("model":"gpt-4o-mini"})");
    ok("translation_translate", translate("Salut", "auto", "en", "openai", "gpt-4o-mini"));
    const auto bodies = bodies_to("/v1/chat/completions");
    // The size check is fatal because the lines below index into the list, and so is the one on
    // the messages.
    ASSERT_EQ(bodies.size(), 2u);
    const auto& messages = bodies[0]["messages"];
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]["role"], "system");
    EXPECT_NE(messages[0]["content"].get<std::string>().find("Traduis fidèlement le message de l'utilisateur en "
                                                             "Anglais (en)."),
              std::string::npos);
    EXPECT_EQ(messages[1]["role"], "user");
    EXPECT_EQ(messages[1]["content"], "Source : Français (fr). Cible : Anglais (en).\n\nSalut mon pote");
    EXPECT_EQ(bodies[0]["max_tokens"], 1024);
    // With "auto" there is no source language to name, so the user message takes another layout,
    // with a single line break before the text.
    EXPECT_EQ(bodies[1]["messages"][1]["content"], "Source (auto-détectée → Anglais):\nSalut");

    // A provider name is used as given: with its blank it names no provider.
    EXPECT_EQ(err("translation_translate", translate("Salut", "fr", "en", " openai", "gpt-4o-mini")),
              "Traduction refusée : Fournisseur inconnu :  openai");
    route("/v1/chat/completions", {401, R"({"error":{"message":"bad key"}})"});
    // Only the prefix is pinned: a rejected key counts as a refusal, not as an unavailable
    // service.
    EXPECT_EQ(err("translation_translate", translate("Salut", "fr", "en", "openai", "gpt-4o-mini"))
                  .rfind("Traduction refusée : ", 0),
              0u);
}

TEST_F(TranslationTest, OllamaRoadChoosesAnInstalledModel) {
    route("/api/chat", {200, ollama_reply("Hello")});
    struct Case {
        std::string installed;
        std::string requested;
        std::string used;
    };
    // The requested model wins when it is installed, wherever it stands in the list. Failing that,
    // one with the same name before the colon is taken, so "qwen2.5:3b" accepts a bare "qwen2.5"
    // listed after "mistral". With no relative installed, "llama3:8b" is used all the same.
    const Case cases[] = {
        {tags({"llama3:8b", "qwen2.5:7b"}), "qwen2.5:1.5b", "qwen2.5:7b"},
        {tags({"llama3:8b", "qwen2.5:1.5b"}), "qwen2.5:1.5b", "qwen2.5:1.5b"},
        {tags({"llama3:8b"}), "qwen2.5:1.5b", "llama3:8b"},
        {tags({"mistral", "qwen2.5"}), "qwen2.5:3b", "qwen2.5"},
    };
    for (const auto& c : cases) {
        route("/api/tags", {200, c.installed});
        const auto reply = ok("translation_translate", translate("Salut", "fr", "en", "ollama", c.requested));
        EXPECT_EQ(reply["model"], c.used) << c.installed;
        EXPECT_EQ(reply["translated_text"], "Hello");
        // The substitute has to appear both in the reply and in the request sent, so the user is
        // told which model really did the work.
        EXPECT_EQ(bodies_to("/api/chat").back()["model"], c.used);
    }

    const std::string none =
        "Aucun modèle Ollama installé. Ouvre Paramètres > Traduction pour installer « qwen2.5:1.5b », ou lance "
        "`ollama pull qwen2.5:1.5b` dans un terminal.";
    route("/api/tags", {200, tags({})});
    EXPECT_EQ(err("translation_translate", translate("Salut", "fr", "en", "ollama", "qwen2.5:1.5b")), none);
    unroute("/api/tags");
    // A list that cannot be read gives the same advice as an empty one.
    EXPECT_EQ(err("translation_translate", translate("Salut", "fr", "en", "ollama", "qwen2.5:1.5b")), none);

    route("/api/tags", {200, tags({"qwen2.5:7b"})});
    route("/api/chat", {404, R"({"error":"model 'qwen2.5:7b' not found, try pulling it first"})"});
    // The message names "qwen2.5:7b", the model that was actually tried, and not the requested
    // "qwen2.5:1.5b".
    EXPECT_EQ(err("translation_translate", translate("Salut", "fr", "en", "ollama", "qwen2.5:1.5b"))
                  .rfind("Le modèle « qwen2.5:7b » n'est pas installé sur ta machine.", 0),
              0u);
}

TEST_F(TranslationTest, OllamaFailingAfterTheListIsUnavailable) {
    // The list is answered, then the chat fails for another reason than a
    // missing model or a stopped server.
    route("/api/tags", {200, tags({"qwen2.5:1.5b"})});
    route("/api/chat", {500, R"({"error":"out of memory"})"});
    const auto error = err("translation_translate", translate("Salut", "fr", "en", "ollama", "qwen2.5:1.5b"));
    EXPECT_EQ(error.rfind("Traduction indisponible : ", 0), 0u) << error;
    // The server's own reason has to stay in the message for the user to see.
    EXPECT_NE(error.find("out of memory"), std::string::npos) << error;
}

// --- Language detection -----------------------------------------------------

TEST_F(TranslationTest, DetectionByScriptThenDetector) {
    struct Case {
        std::string text;
        std::string lang;
        std::optional<float> confidence;  // exact when given, else above 0
    };
    const Case cases[] = {
        {"Привет, как дела?", "ru", 0.95f},
        {"  日本語のテキストです  ", "ja", 0.95f},
        {"1234 !!! ??", "auto", 0.0f},
        {"Bonjour à tous, je cherche une équipe pour jouer ce soir, qui est partant pour une partie classée ?", "fr",
         std::nullopt},
        {"Hello everyone, I am looking for a team to play with tonight, who wants to join a ranked match?", "en",
         std::nullopt},
        {"Hola a todos, busco un equipo para jugar esta noche, ¿quién quiere unirse a una partida clasificatoria?",
         "es", std::nullopt},
    };
    // The script guess comes first and carries a fixed confidence of 0.95. Text without letters
    // gives "auto" at 0. Latin text goes on to the statistical detector, whose score is only
    // checked for its range because the exact value belongs to that detector.
    for (const auto& c : cases) {
        const auto reply = ok("translation_detect_lang", {{"text", c.text}, {"provider", nullptr}, {"model", nullptr}});
        EXPECT_EQ(reply["lang"], c.lang) << c.text;
        if (c.confidence) {
            EXPECT_FLOAT_EQ(reply["confidence"].get<float>(), *c.confidence) << c.text;
        } else {
            EXPECT_GT(reply["confidence"].get<float>(), 0.0f) << c.text;
            EXPECT_LE(reply["confidence"].get<float>(), 1.0f) << c.text;
        }
    }
    // Provider and model may be left out altogether. The exact dump also pins how the number is
    // written: a float 0.95 widened to double would print as 0.949999988079071.
    EXPECT_EQ(ok("translation_detect_lang", {{"text", "Привет"}}).dump(), R"({"lang":"ru","confidence":0.95})");
    EXPECT_EQ(err("translation_detect_lang", {{"text", " \n "}}), "Texte vide.");
    // Detection is done on the machine, without any provider.
    EXPECT_EQ(requests(), 0);
}

// --- Voice pipeline ----------------------------------------------------------

json voice(json bytes, const std::string& source, const std::string& target, json extra = json::object()) {
    json input = {{"audio_bytes", std::move(bytes)}, {"ext", "webm"}, {"source_lang", source}, {"target_lang", target}};
    // Applied after the defaults, so extra can replace a field as well as add one.
    for (auto& [k, v] : extra.items()) input[k] = v;
    return {{"input", input}};
}

TEST_F(TranslationTest, VoiceChecksWriteNothing) {
    const json tiny = json::array({1, 2, 3});
    struct Case {
        json args;
        std::string expected;
    };
    // The first case has an empty chunk and two bad languages, which shows that the audio is
    // checked first. The large one is 6 × 1024 × 1024 + 1 bytes, one above the limit. Unlike the
    // text command, this one does not trim language codes: " fr" is refused.
    const Case cases[] = {
        {voice(json::array(), "xx", "yy"), "Chunk audio vide."},
        {voice(json(std::vector<int>(6'291'457, 7)), "fr", "en"), "Chunk audio trop volumineux (max 6 Mo)."},
        {voice(tiny, "FR", "en"), "Langue source invalide."},
        {voice(tiny, " fr", "en"), "Langue source invalide."},
        {voice(tiny, "fr", "EN"), "Langue cible invalide."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(err("translation_voice_pipeline", c.args), c.expected) << c.expected;
    }
    EXPECT_EQ(requests(), 0);
    EXPECT_EQ(voice_files(), 0u);

    // The record's readers: a missing ext is refused, a missing optional
    // field is not, and the eight values may come as an array.
    const auto no_ext = err("translation_voice_pipeline",
                            {{"input", {{"audio_bytes", tiny}, {"source_lang", "fr"}, {"target_lang", "en"}}}});
    // Only the field's name is looked for, leaving the rest of the reader's wording free.
    EXPECT_NE(no_ext.find("ext"), std::string::npos) << no_ext;
    EXPECT_EQ(err("translation_voice_pipeline",
                  {{"input", json::array({json::array(), "webm", "fr", "en", nullptr, nullptr, nullptr, nullptr})}}),
              "Chunk audio vide.");
}

TEST_F(TranslationTest, VoicePipelineTranscribesThenTranslates) {
    StoredAiKeys keys({{"openai", "sk-voice"}});
    const json chunk = json::array({0x1a, 0x45, 0xdf, 0xa3});
    route("/v1/chat/completions", {200, chat_reply(" Hello there ")});
    struct Case {
        std::string transcription;  // the speech service's answer
        json input;
        std::string expected;                    // the reply, or the error text
        std::optional<std::string> source_sent;  // the source the translation was asked from
    };
    // Picks the translation provider alone. Cases without it use the local model, and the speech
    // service is chosen by separate whisper fields.
    const json openai = {{"ai_provider", "openai"}, {"ai_model", "gpt-4o-mini"}};
    // Translation is skipped, with null in the reply, when the source found equals the target,
    // when the target is "auto" or when the transcript is blank. The first case has the user's
    // source equal to the target, yet it translates because the reported "fr" takes over.
    const Case cases[] = {
        // The reported language decides; the user's source counts only when
        // none is reported, and one that is no code becomes "auto".
        {R"({"text":"Salut toi","language":"fr"})", voice(chunk, "en", "en", openai),
         R"({"transcript":"Salut toi","transcript_lang":"fr","translation":{"source_lang":"fr","target_lang":"en",)"
         R"("translated_text":"Hello there","provider":"openai","model":"gpt-4o-mini"}})",
         "fr"},
        {R"({"text":"Salut"})", voice(chunk, "en", "fr", openai),
         R"({"transcript":"Salut","transcript_lang":null,"translation":{"source_lang":"en","target_lang":"fr",)"
         R"("translated_text":"Hello there","provider":"openai","model":"gpt-4o-mini"}})",
         "en"},
        {R"({"text":"Salut","language":"french"})", voice(chunk, "en", "de", openai),
         R"({"transcript":"Salut","transcript_lang":"french","translation":{"source_lang":"auto",)"
         R"("target_lang":"de","translated_text":"Hello there","provider":"openai","model":"gpt-4o-mini"}})",
         "auto"},
        {R"({"text":"Bonjour","language":"fr"})", voice(chunk, "en", "fr", openai),
         R"({"transcript":"Bonjour","transcript_lang":"fr","translation":null})", std::nullopt},
        {R"({"text":"Bonjour","language":"fr"})", voice(chunk, "fr", "auto"),
         R"({"transcript":"Bonjour","transcript_lang":"fr","translation":null})", std::nullopt},
        {R"({"text":"   "})", voice(chunk, "fr", "en"),
         R"({"transcript":"","transcript_lang":null,"translation":null})", std::nullopt},
        // The default road is the local engine, whose model is not there.
        {R"({"text":"Bonjour","language":"fr"})", voice(chunk, "fr", "en"),
         std::string("Pipeline traduction : Traduction refusée : ") + kNotDownloaded, std::nullopt},
    };
    for (const auto& c : cases) {
        route("/v1/audio/transcriptions", {200, c.transcription});
        // Requests pile up over the whole test, so each case is judged by the growth since this
        // count.
        const auto before = bodies_to("/v1/chat/completions").size();
        const auto r = call("translation_voice_pipeline", c.input);
        EXPECT_EQ(r.ok ? r.value.dump() : r.error(), c.expected) << c.transcription;
        const auto sent = bodies_to("/v1/chat/completions");
        if (c.source_sent) {
            ASSERT_EQ(sent.size(), before + 1) << c.transcription;
            const auto user = sent.back()["messages"][1]["content"].get<std::string>();
            // A known source shows in the prompt as its code in brackets, such as "(fr)". The
            // target is written the same way, which stays unambiguous because the two differ in
            // every case that translates.
            EXPECT_EQ(
                user.find(*c.source_sent == "auto" ? "Source (auto" : "(" + *c.source_sent + ")") != std::string::npos,
                true)
                << user;
        } else {
            EXPECT_EQ(sent.size(), before) << c.transcription;
        }
        // The audio file has to be gone after each outcome, including the last case, where the
        // translation fails after a successful transcription.
        EXPECT_EQ(voice_files(), 0u) << c.transcription;
    }

    // The speech service's form: the defaults for blank choices, the user's
    // source as hint ("auto" sends none).
    route("/v1/audio/transcriptions", {200, R"({"text":"x","language":"fr"})"});
    ok("translation_voice_pipeline", voice(chunk, "auto", "fr", {{"whisper_provider", " "}, {"whisper_model", ""}}));
    // The reported language equals the target here, so no translation follows and the last request
    // is the transcription itself.
    const auto last = server_->last();
    EXPECT_NE(last.body.find("whisper-1"), std::string::npos);
    EXPECT_EQ(last.body.find("name=\"language\""), std::string::npos);
    EXPECT_EQ(last.header("authorization"), "Bearer sk-voice");

    // A refused transcription leaves no file behind either.
    route("/v1/audio/transcriptions", {500, R"({"error":"down"})"});
    EXPECT_EQ(err("translation_voice_pipeline", voice(chunk, "fr", "en")),
              R"(Whisper : Erreur API Whisper : {"error":"down"})");
    EXPECT_EQ(voice_files(), 0u);
    // With the key gone the call fails before any transcription, and still leaves no audio file.
    keys.remove("openai");
    EXPECT_EQ(err("translation_voice_pipeline", voice(chunk, "fr", "en")),
              "Whisper : Aucune clé API pour 'openai'. Configure-la dans Paramètres > IA.");
    EXPECT_EQ(voice_files(), 0u);
}

TEST_F(TranslationTest, VoiceBlobsNeverShareAFile) {
    // Saved back to back, many chunks fall in one millisecond: each gets a
    // file of its own, created in the private folder.
    std::set<std::string> paths;
    const Bytes bytes = {1, 2, 3};
    for (int i = 0; i < 40; ++i) {
        // Characters other than letters and digits are dropped from the extension, so "o.g!g"
        // becomes "ogg" and cannot add a dot to the file name.
        const auto path = save_voice_blob(bytes, "o.g!g");
        EXPECT_EQ(path.parent_path(), recordings_dir());
        EXPECT_EQ(path.extension(), ".ogg");
        EXPECT_EQ(path.filename().string().rfind("quenzo-voicedm-", 0), 0u);
        paths.insert(path.string());
    }
    // A set merges equal paths, so 40 entries mean that no name was given twice.
    EXPECT_EQ(paths.size(), 40u);
    // When nothing usable is left, the extension falls back to "webm". A long one is cut to six
    // characters, so "abcdefgh" ends as "abcdef".
    EXPECT_EQ(save_voice_blob(bytes, "...").extension(), ".webm");
    EXPECT_EQ(save_voice_blob(bytes, "abcdefgh").extension(), ".abcdef");

    // Two racing callers of the command, too.
    std::vector<std::future<test::CallResult>> racers;
    for (int i = 0; i < 8; ++i) {
        // std::launch::async is needed for a real race: with the default policy the calls could be
        // deferred and run one after the other inside get().
        racers.push_back(std::async(std::launch::async, [this] {
            return call("voice_dm_save_blob", {{"bytes", json::array({9, 9})}, {"ext", "webm"}});
        }));
    }
    std::set<std::string> raced;
    for (auto& r : racers) raced.insert(r.get().value.get<std::string>());
    EXPECT_EQ(raced.size(), 8u);
}

// --- Local model download --------------------------------------------------

TEST_F(TranslationTest, DownloadWaitsForTheEngine) {
    // The id is checked before the engine: a known one gets the engine's error, an unknown one its
    // own. Ids are compared exactly, so a capital letter or a trailing blank makes one unknown.
    EXPECT_EQ(err("local_llm_download_model", {{"model", "qwen2.5-1.5b"}}), kLocalEngineMissing);
    EXPECT_EQ(err("local_llm_download_model", {{"model", "Qwen2.5-1.5b"}}), "Modèle local inconnu : Qwen2.5-1.5b");
    EXPECT_EQ(err("local_llm_download_model", {{"model", "qwen2.5-1.5b "}}), "Modèle local inconnu : qwen2.5-1.5b ");
    EXPECT_EQ(requests(), 0);
    // A refusal publishes nothing, so a listener never sees a download begin.
    EXPECT_TRUE(take_events().empty());
}

TEST_F(TranslationTest, DownloadWithTheEngineCheckForced) {
    // Placing this state in the runtime lets the download go past the engine check that stops the
    // previous test.
    backend_->runtime.states.emplace<LocalEngineAssumed>();
    const auto target = (models() / kModelFile).string();
    // The temporary name replaces ".gguf" instead of being added after it.
    const auto part = (models() / "qwen2.5-1.5b-instruct-q4_k_m.part").string();

    // A 404: the status with its phrase, no temporary file.
    EXPECT_EQ(err("local_llm_download_model", {{"model", ""}}),
              "Modèle '' introuvable sur le serveur (HTTP 404 Not Found).");
    EXPECT_FALSE(fs::exists(part));

    // A body cut midway keeps what was written in ".part".
    route(kModelTarget, {200, std::string(1000, 'a'), {}, {}, {}, {}, std::size_t{4000}});
    EXPECT_EQ(err("local_llm_download_model", {{"model", "qwen2.5-1.5b"}}).rfind("Flux interrompu : ", 0), 0u);
    EXPECT_EQ(fs::file_size(part), 1000u);
    // The final name must not exist yet, because a file under it would count as a finished
    // download on the next call.
    EXPECT_FALSE(fs::exists(target));
    // Discards the progress of the cut attempt; otherwise its events would mix with those of the
    // full download and break the rising order checked below.
    take_events();

    // A whole body in four pieces: one event per percent change, then the
    // finished one; the empty id downloads the same file.
    HttpAnswer whole{200, ""};
    whole.pieces = {std::string(1000, 'b'), std::string(1000, 'c'), std::string(1000, 'd'), std::string(1000, 'e')};
    // The gap makes it likely that the pieces arrive as separate reads, so progress is seen on the
    // way and not just at the end.
    whole.piece_gap = std::chrono::milliseconds(20);
    route(kModelTarget, whole);
    EXPECT_EQ(ok("local_llm_download_model", {{"model", ""}}), target);
    // Exactly 4000 shows that the 1000 bytes left in ".part" were not kept in front of the new
    // body, which would have given 5000.
    EXPECT_EQ(fs::file_size(target), 4000u);
    EXPECT_FALSE(fs::exists(part));
    auto events = take_events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().dump(), R"({"model":"","downloaded":4000,"total":4000,"percent":100,"done":true})");
    // Stops before the finished event, which is checked on its own above. The number of steps is
    // not pinned, since the network may split or join pieces; what must hold is that the
    // percentage rises strictly.
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        EXPECT_FALSE(events[i]["done"].get<bool>());
        if (i > 0) {
            EXPECT_GT(events[i]["percent"], events[i - 1]["percent"]);
        }
    }
    const auto before = requests();

    // Present (whatever its size): answered at once, one event, no request.
    EXPECT_EQ(ok("local_llm_download_model", {{"model", "qwen2.5-1.5b"}}), target);
    EXPECT_EQ(requests(), before);
    events = take_events();
    ASSERT_EQ(events.size(), 1u);
    // Both sizes are 0 because nothing was transferred; "done" and the 100 percent are what tell a
    // listener that the model is ready.
    EXPECT_EQ(events[0].dump(), R"({"model":"qwen2.5-1.5b","downloaded":0,"total":0,"percent":100,"done":true})");
    EXPECT_TRUE(ok("local_llm_model_status", {{"model", "qwen2.5-1.5b"}}).get<bool>());

    // Without an announced size only the finished event goes out.
    fs::remove(target);
    HttpAnswer unsized{200, std::string(500, 'z')};
    unsized.no_length = true;
    route(kModelTarget, unsized);
    ok("local_llm_download_model", {{"model", "qwen2.5-1.5b"}});
    events = take_events();
    ASSERT_EQ(events.size(), 1u);
    // The total stays 0 when the size is unknown, so no percentage can be worked out along the
    // way, while "downloaded" still gives the real 500 bytes.
    EXPECT_EQ(events[0].dump(), R"({"model":"qwen2.5-1.5b","downloaded":500,"total":0,"percent":100,"done":true})");
}

}  // namespace
}  // namespace qzn

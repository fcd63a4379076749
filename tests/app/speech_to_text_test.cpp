// Speech models fetched from a loopback model hub, the local transcription's
// checks, and the cloud transcriptions sent to loopback stand-ins of the
// speech services, keys in the test keyring (the "openai" and "groq" keys are
// tried in SpeechEndpoints, the one test that sets those entries).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "app/speech_to_text.hpp"
#include "core/base64.hpp"
#include "platform/credentials.hpp"
#include "platform/file_scope.hpp"
#include "support/call.hpp"
#include "support/http_server.hpp"
#include "support/keyring_turn.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;
using test::HttpAnswer;
using test::RouteHttpServer;

constexpr const char* kAiKeys = "qu3nzo-ai";
constexpr const char* kNotPicked = "Chemin non autorisé : choisis le fichier depuis l'application.";

// One part of a multipart form as the service receives it.
struct FormPart {
    std::string name;
    std::string file_name;
    std::string type;
    std::string data;
};

std::string header_value(const std::string& head, const std::string& name) {
    std::string lower = head;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto at = lower.find("\r\n" + name + ":");
    if (at == std::string::npos) return {};
    const auto start = head.find_first_not_of(' ', at + name.size() + 3);
    return head.substr(start, head.find("\r\n", start) - start);
}

std::string quoted(const std::string& text, const std::string& key) {
    const auto at = text.find(key + "=\"");
    if (at == std::string::npos) return {};
    const auto start = at + key.size() + 2;
    return text.substr(start, text.find('"', start) - start);
}

std::vector<FormPart> form_parts(const std::string& body) {
    std::vector<FormPart> parts;
    const auto boundary = body.substr(0, body.find("\r\n"));
    std::size_t at = boundary.size() + 2;
    while (true) {
        const auto next = body.find("\r\n" + boundary, at);
        if (next == std::string::npos) break;
        const auto block = body.substr(at, next - at);
        const auto split = block.find("\r\n\r\n");
        const auto head = "\r\n" + block.substr(0, split);
        const auto disposition = header_value(head, "content-disposition");
        parts.push_back({quoted(disposition, "name"), quoted(disposition, "filename"),
                         header_value(head, "content-type"), block.substr(split + 4)});
        at = next + boundary.size() + 4;
    }
    return parts;
}

class SpeechToTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::path("/tmp") / ("qzn-stt-" + std::to_string(::getpid()) + "-" +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home_);
        fs::create_directories(home_ / "audio");
        ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        server_ = std::make_unique<RouteHttpServer>([this](const std::string& target) {
            std::lock_guard lock(mutex_);
            return answer_(target);
        });
        auto settings = Settings::from_environment();
        settings.model_hub_host = server_->url();
        settings.whisper_model_account = "owner";
        settings.local_speech_url = server_->url();
        settings.google_speech_host = server_->url();
        settings.openai_api_host = server_->url();
        backend_ = std::make_unique<Backend>(db::db_url, 4, settings);
        backend_->runtime.events.listen([this](std::string_view event, const json& payload) {
            std::lock_guard lock(mutex_);
            if (event == "whisper-download-progress") events_.push_back(payload);
        });
        backend_->runtime.states.find<FileScope>()->allow_tree(home_ / "audio");
    }
    void TearDown() override {
        backend_.reset();
        server_.reset();
        fs::remove_all(home_);
    }

    void answer(std::function<HttpAnswer(const std::string&)> handler) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(handler);
    }
    void answer(HttpAnswer fixed) {
        answer([fixed](const std::string&) { return fixed; });
    }
    json ok(const std::string& name, json args) {
        auto r = test::call(*backend_, name, std::move(args));
        EXPECT_TRUE(r.ok) << name << ": " << r.error();
        return r.value;
    }
    std::string err(const std::string& name, json args) {
        auto r = test::call(*backend_, name, std::move(args));
        EXPECT_FALSE(r.ok) << name << " answered " << r.value.dump();
        return r.error();
    }
    std::vector<json> take_events() {
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }
    fs::path models() const { return home_ / "data" / "com.quenzo.app" / "whisper-models"; }
    std::string audio(const std::string& name, std::size_t size, char fill = 'a') {
        const auto path = home_ / "audio" / name;
        std::ofstream(path, std::ios::binary) << std::string(size, fill);
        return path.string();
    }
    json transcribe(const std::string& provider, const std::string& file, const std::string& language = "fr",
                    const std::string& model = "whisper-1") {
        return {{"provider", provider}, {"model", model}, {"filePath", file}, {"language", language}};
    }
    // The form of the last request the service received.
    std::vector<FormPart> last_form() const { return form_parts(server_->bodies().back()); }

    fs::path home_;
    std::unique_ptr<RouteHttpServer> server_;
    std::unique_ptr<Backend> backend_;
    std::mutex mutex_;
    std::function<HttpAnswer(const std::string&)> answer_ = [](const std::string&) { return HttpAnswer{404, ""}; };
    std::vector<json> events_;
};

// --- Model download -------------------------------------------------------

TEST_F(SpeechToTextTest, ModelArrivesInPiecesWithOneEventPerPercent) {
    answer(HttpAnswer{200,
                      "",
                      {},
                      {{"Content-Type", "application/octet-stream"}},
                      {std::string(400, 'a'), std::string(400, 'b'), std::string(200, 'c')},
                      std::chrono::milliseconds(150)});
    const auto path = ok("whisper_download_model", {{"model", "base.en"}});
    EXPECT_EQ(path, (models() / "ggml-base.en.bin").string());
    EXPECT_EQ(server_->targets(), std::vector<std::string>{"/owner/whisper.cpp/resolve/main/ggml-base.en.bin"});
    EXPECT_EQ(fs::file_size(models() / "ggml-base.en.bin"), 1000u);
    EXPECT_FALSE(fs::exists(models() / "ggml-base.en.part"));
    const auto events = take_events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].dump(), R"({"model":"base.en","downloaded":400,"total":1000,"percent":40,"done":false})");
    EXPECT_EQ(events[1]["percent"], 80);
    EXPECT_EQ(events[2].dump(), R"({"model":"base.en","downloaded":1000,"total":1000,"percent":100,"done":false})");
    EXPECT_EQ(events[3].dump(), R"({"model":"base.en","downloaded":1000,"total":1000,"percent":100,"done":true})");

    // Present now: one finished event, nothing asked of the hub.
    EXPECT_EQ(ok("whisper_download_model", {{"model", "base.en"}}), path);
    EXPECT_EQ(
        take_events(),
        std::vector<json>{json::parse(R"({"model":"base.en","downloaded":0,"total":0,"percent":100,"done":true})")});
    EXPECT_EQ(server_->requests(), 1);
}

TEST_F(SpeechToTextTest, ModelWithoutAnnouncedLengthAndThroughARedirect) {
    answer([](const std::string& target) {
        if (target.find("/cdn/") == 0) {
            return HttpAnswer{200, std::string(300, 'm'), {}, {}, {std::string(200, 'n')}, {}, {}, true};
        }
        return HttpAnswer{302, "moved", {}, {{"Location", "/cdn/ggml-small.bin"}}};
    });
    const auto path = ok("whisper_download_model", {{"model", "small"}});
    EXPECT_EQ(fs::file_size(path.get<std::string>()), 500u);
    EXPECT_EQ(
        take_events(),
        std::vector<json>{json::parse(R"({"model":"small","downloaded":500,"total":0,"percent":100,"done":true})")});
    EXPECT_EQ(server_->targets().back(), "/cdn/ggml-small.bin");
}

TEST_F(SpeechToTextTest, ModelDownloadFailures) {
    struct Case {
        std::string model;
        HttpAnswer answer;
        std::string error;
        std::string requested;  // the file asked of the hub, "" when none
    };
    const std::vector<Case> cases = {
        {"tiny.en-q5_1",
         {404, "Entry not found"},
         "Modèle 'tiny.en-q5_1' introuvable sur le serveur (HTTP 404 Not Found).",
         "ggml-tiny.en-q5_1.bin"},
        {"medium",
         {599, ""},
         "Modèle 'medium' introuvable sur le serveur (HTTP 599 <unknown status code>).",
         "ggml-medium.bin"},
        {"___", {200, "x"}, "Nom de modèle invalide", ""},
        {"", {200, "x"}, "Nom de modèle invalide", ""},
        {"..", {200, "x"}, "Nom de modèle invalide", ""},
    };
    for (const auto& c : cases) {
        answer(c.answer);
        const auto before = server_->requests();
        EXPECT_EQ(err("whisper_download_model", {{"model", c.model}}), c.error) << c.model;
        if (c.requested.empty()) {
            EXPECT_EQ(server_->requests(), before) << c.model;
        } else {
            EXPECT_EQ(server_->targets().back(), "/owner/whisper.cpp/resolve/main/" + c.requested);
            EXPECT_FALSE(fs::exists(models() / c.requested)) << c.model;
            EXPECT_FALSE(fs::exists(fs::path(models() / c.requested).replace_extension("part"))) << c.model;
        }
    }
    EXPECT_TRUE(take_events().empty());
    EXPECT_NE(err("whisper_download_model", {{"model", 3}}).find("model"), std::string::npos);

    // A temporary file that cannot be written ends the call before any byte.
    fs::create_directories(models() / "ggml-busy.part");
    answer(HttpAnswer{200, "model"});
    EXPECT_EQ(err("whisper_download_model", {{"model", "busy"}}), "Écriture fichier : Is a directory");
    EXPECT_FALSE(fs::exists(models() / "ggml-busy.bin"));
    EXPECT_TRUE(take_events().empty());

    // "../x" stays a file of the model folder.
    answer(HttpAnswer{200, "model"});
    EXPECT_EQ(ok("whisper_download_model", {{"model", "../x"}}), (models() / "ggml-..x.bin").string());
    EXPECT_EQ(server_->targets().back(), "/owner/whisper.cpp/resolve/main/ggml-..x.bin");
}

TEST_F(SpeechToTextTest, ABrokenTransferKeepsWhatArrivedAndTheNextCallStartsOver) {
    answer(HttpAnswer{200, std::string(500, 'p'), {}, {}, {}, {}, 1000});
    const auto error = err("whisper_download_model", {{"model", "tiny"}});
    EXPECT_EQ(error.rfind("Flux interrompu : ", 0), 0u) << error;
    EXPECT_EQ(fs::file_size(models() / "ggml-tiny.part"), 500u);
    EXPECT_FALSE(fs::exists(models() / "ggml-tiny.bin"));
    for (const auto& event : take_events()) EXPECT_EQ(event["done"], false);

    answer(HttpAnswer{200, std::string(200, 'q')});
    ok("whisper_download_model", {{"model", "tiny"}});
    EXPECT_EQ(fs::file_size(models() / "ggml-tiny.bin"), 200u);
    EXPECT_FALSE(fs::exists(models() / "ggml-tiny.part"));

    auto settings = backend_->runtime.settings;
    settings.model_hub_host = "http://127.0.0.1:1";
    backend_ = std::make_unique<Backend>(db::db_url, 4, settings);
    EXPECT_EQ(err("whisper_download_model", {{"model", "base"}}).rfind("Téléchargement impossible : ", 0), 0u);
}

// --- Local transcription --------------------------------------------------

TEST_F(SpeechToTextTest, LocalTranscriptionChecksItsInputsFirst) {
    fs::create_directories(models());
    std::ofstream(models() / "ggml-base.bin") << "model";
    struct Case {
        std::string model;
        json samples;
        std::string language;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"small", json::array(), "fr", "Modèle 'small' non téléchargé. Lance whisper_download_model('small') d'abord."},
        {"___", json::array({0.5}), "auto", "Nom de modèle invalide"},
        {"base", json::array(), "auto", "Aucun échantillon audio à transcrire."},
        {"base", json::array({0, 0.25, -1}), "",
         "Chargement modèle échoué : transcription locale indisponible (whisper.cpp absent de cette installation)."},
        {"base", json::array({0.1}), "fr",
         "Chargement modèle échoué : transcription locale indisponible (whisper.cpp absent de cette installation)."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            err("whisper_transcribe_local", {{"model", c.model}, {"samples", c.samples}, {"language", c.language}}),
            c.error)
            << c.model << " " << c.samples.dump();
    }
    // Samples must all be numbers, whatever the model.
    const auto bad = err("whisper_transcribe_local", {{"model", "small"}, {"samples", {0.1, "x"}}, {"language", ""}});
    EXPECT_NE(bad.find("samples"), std::string::npos) << bad;
}

// --- Cloud transcription --------------------------------------------------

TEST_F(SpeechToTextTest, OpenAiCompatibleFormAndAnswer) {
    answer(HttpAnswer{200, R"({"text":"  bonjour  ","duration":3})"});
    const auto file = audio("voice.webm", 1000, 'v');
    EXPECT_EQ(ok("whisper_transcribe_api", transcribe("local", file)).dump(),
              R"({"text":"bonjour","language":null,"duration":3.0})");
    EXPECT_EQ(server_->targets().back(), "/v1/audio/transcriptions");
    EXPECT_EQ(header_value(server_->heads().back(), "authorization"), "");
    const auto form = last_form();
    ASSERT_EQ(form.size(), 4u);
    EXPECT_EQ(form[0].name, "file");
    EXPECT_EQ(form[0].file_name, "audio.webm");
    EXPECT_EQ(form[0].type, "audio/webm");
    EXPECT_EQ(form[0].data, std::string(1000, 'v'));
    EXPECT_EQ((std::pair{form[1].name, form[1].data}), (std::pair<std::string, std::string>{"model", "whisper-1"}));
    EXPECT_EQ((std::pair{form[2].name, form[2].data}),
              (std::pair<std::string, std::string>{"response_format", "verbose_json"}));
    EXPECT_EQ((std::pair{form[3].name, form[3].data}), (std::pair<std::string, std::string>{"language", "fr"}));

    // "auto" and an empty language leave the choice to the service.
    for (const std::string language : {"auto", ""}) {
        ok("whisper_transcribe_api", transcribe("local", file, language));
        EXPECT_EQ(last_form().size(), 3u) << language;
    }

    // The extension picks the upload's name and type.
    const std::pair<std::string, std::pair<std::string, std::string>> names[] = {
        {"clip", {"audio.mp3", "audio/mpeg"}},
        {"VOICE.WAV", {"audio.wav", "audio/wav"}},
        {"movie.mp4", {"audio.mp4", "audio/mp4"}},
        {"note.aac", {"audio.aac", "audio/mpeg"}}};
    for (const auto& [name, expected] : names) {
        ok("whisper_transcribe_api", transcribe("local", audio(name, 10)));
        EXPECT_EQ((std::pair{last_form()[0].file_name, last_form()[0].type}), expected) << name;
    }
}

TEST_F(SpeechToTextTest, OpenAiCompatibleAnswersAndFailures) {
    const auto file = audio("voice.ogg", 10);
    struct Case {
        HttpAnswer answer;
        bool ok;
        std::string expected;  // the reply's JSON, or the error text
    };
    const std::vector<Case> cases = {
        {{200, R"({"text":"salut","language":"french","duration":2.5})"},
         true,
         R"({"text":"salut","language":"french","duration":2.5})"},
        {{200, R"({"text":"","language":7,"duration":"2"})"}, true, R"({"text":"","language":null,"duration":null})"},
        {{200, R"({"text":"x","duration":1.1})"}, true, R"({"text":"x","language":null,"duration":1.1})"},
        {{200, R"({"duration":1,"text":null})"}, false, R"(Réponse inattendue : {"duration":1,"text":null})"},
        {{200, R"(["text"])"}, false, R"(Réponse inattendue : ["text"])"},
        {{500, "boom"}, false, "Erreur API Whisper : boom"},
        {{401, ""}, false, "Erreur API Whisper : "},
    };
    for (const auto& c : cases) {
        answer(c.answer);
        auto r = test::call(*backend_, "whisper_transcribe_api", transcribe("local", file));
        EXPECT_EQ(r.ok, c.ok) << c.answer.body;
        EXPECT_EQ(c.ok ? r.value.dump() : r.error(), c.expected);
    }
    answer(HttpAnswer{200, "not json"});
    EXPECT_FALSE(err("whisper_transcribe_api", transcribe("local", file)).empty());

    // An unknown provider is refused once the file has been read.
    answer(HttpAnswer{200, R"({"text":"x"})"});
    const auto before = server_->requests();
    EXPECT_EQ(err("whisper_transcribe_api", transcribe("Google", file)), "Provider inconnu : Google");
    EXPECT_EQ(err("whisper_transcribe_api", transcribe("gemini", file)), "Provider inconnu : gemini");
    EXPECT_EQ(err("whisper_transcribe_api", transcribe("gemini", (home_ / "audio" / "none.ogg").string())),
              "Fichier inaccessible : No such file or directory");
    EXPECT_EQ(server_->requests(), before);

    auto settings = backend_->runtime.settings;
    settings.local_speech_url = "http://127.0.0.1:1";
    backend_ = std::make_unique<Backend>(db::db_url, 4, settings);
    backend_->runtime.states.find<FileScope>()->allow_tree(home_ / "audio");
    EXPECT_EQ(err("whisper_transcribe_api", transcribe("local", file)).rfind("Erreur réseau : ", 0), 0u);
}

TEST_F(SpeechToTextTest, UploadLimitHoldsAtTheByte) {
    answer(HttpAnswer{200, R"({"text":"ok"})"});
    ok("whisper_transcribe_api", transcribe("local", audio("big.mp3", 26'214'400)));
    EXPECT_EQ(last_form()[0].data.size(), 26'214'400u);
    EXPECT_EQ(err("whisper_transcribe_api", transcribe("local", audio("big.mp3", 26'214'401))),
              "Fichier trop volumineux (25.0 Mo, max 25 Mo)");
    EXPECT_EQ(server_->requests(), 1);
}

// Every Google case sits in this one test: the "gemini" key entry of the
// shared keyring is set and removed here, and tests run side by side.
TEST_F(SpeechToTextTest, GoogleBodyEncodingsAndAnswers) {
    test::KeyringTurn turn;
    platform::set_secret(kAiKeys, "gemini", "g-key");
    answer(HttpAnswer{200, R"({"results":[{"alternatives":[{"transcript":" un"}],"languageCode":"fr-fr"},)"
                           R"({"alternatives":[]},{"alternatives":[{"transcript":"deux "},{"transcript":"x"}]}],)"
                           R"("totalBilledTime":"15s"})"});
    const auto file = audio("talk.flac", 5, 'z');
    EXPECT_EQ(ok("whisper_transcribe_api", transcribe("google", file, "auto", "latest_long")).dump(),
              R"({"text":"un deux","language":"fr-fr","duration":15.0})");
    EXPECT_EQ(server_->targets().back(), "/v1/speech:recognize?key=g-key");
    EXPECT_EQ(header_value(server_->heads().back(), "content-type"), "application/json");
    EXPECT_EQ(server_->bodies().back(),
              R"({"config":{"encoding":"FLAC","model":"latest_long","languageCode":"fr-FR",)"
              R"("enableAutomaticPunctuation":true,"useEnhanced":true},"audio":{"content":")" +
                  encode_base64("zzzzz") + R"("}})");

    const std::pair<std::string, std::string> encodings[] = {
        {"a.mp3", "MP3"},        {"a.wav", "LINEAR16"}, {"A.WAV", "LINEAR16"}, {"a.ogg", "OGG_OPUS"}, {"a.m4a", "MP4"},
        {"a.webm", "WEBM_OPUS"}, {"a.mp4", "MP3"},      {"noext", "MP3"},      {"a.aac", "MP3"}};
    for (const auto& [name, encoding] : encodings) {
        ok("whisper_transcribe_api", transcribe("google", audio(name, 3), "en"));
        const auto body = json::parse(server_->bodies().back());
        EXPECT_EQ(body["config"]["encoding"], encoding) << name;
        EXPECT_EQ(body["config"]["languageCode"], "en-US") << name;
    }

    struct Case {
        HttpAnswer answer;
        std::string expected;  // the reply's JSON, or the error text
    };
    const std::vector<Case> cases = {
        {{200, R"({"results":[{"alternatives":[{"transcript":"a"}]}],"totalBilledTime":"2.5s"})"},
         R"({"text":"a","language":null,"duration":2.5})"},
        {{200, R"({"results":[{"alternatives":[{"transcript":"a"}]}],"totalBilledTime":"abc"})"},
         R"({"text":"a","language":null,"duration":null})"},
        {{200, R"({"results":[{"alternatives":[{"transcript":"a"}]}]})"},
         R"({"text":"a","language":null,"duration":null})"},
        {{200, "{}"}, "Google STT n'a retourné aucun texte. Vérifie la langue et le format audio."},
        {{200, R"({"results":[{"alternatives":[{"transcript":"  "}]}]})"},
         "Google STT n'a retourné aucun texte. Vérifie la langue et le format audio."},
        {{403, R"({"error":"denied"})"}, R"(Erreur Google Speech-to-Text : {"error":"denied"})"},
    };
    for (const auto& c : cases) {
        answer(c.answer);
        auto r = test::call(*backend_, "whisper_transcribe_api", transcribe("google", file));
        EXPECT_EQ(r.ok ? r.value.dump() : r.error(), c.expected) << c.answer.body;
    }

    // The size limit holds at the byte.
    answer(HttpAnswer{200, R"({"results":[{"alternatives":[{"transcript":"ok"}]}]})"});
    const std::pair<std::size_t, std::string> sizes[] = {
        {10'485'760, ""},
        {10'485'761,
         "Fichier trop volumineux pour Google STT (10.0 Mo, max 10 Mo). Utilise OpenAI ou Groq pour les fichiers plus "
         "longs."},
        {12'000'000,
         "Fichier trop volumineux pour Google STT (11.4 Mo, max 10 Mo). Utilise OpenAI ou Groq pour les fichiers plus "
         "longs."},
    };
    for (const auto& [size, error] : sizes) {
        const auto sent = server_->requests();
        auto r = test::call(*backend_, "whisper_transcribe_api", transcribe("google", audio("big.mp3", size)));
        EXPECT_EQ(r.ok ? std::string() : r.error(), error) << size;
        EXPECT_EQ(server_->requests(), sent + (error.empty() ? 1 : 0)) << size;
    }
    EXPECT_EQ(json::parse(server_->bodies().back())["audio"]["content"].get<std::string>().size(), 13'981'016u);

    // A file the user did not pick is refused after the key is read.
    const auto outside = home_ / "elsewhere" / "a.mp3";
    fs::create_directories(outside.parent_path());
    std::ofstream(outside) << "abc";
    EXPECT_EQ(err("whisper_transcribe_api", transcribe("google", outside.string())), kNotPicked);

    // Without a key the key message comes first, even for a missing file.
    platform::delete_secret(kAiKeys, "gemini");
    const auto before = server_->requests();
    EXPECT_EQ(err("whisper_transcribe_api", transcribe("google", (home_ / "audio" / "none.wav").string())),
              "Aucune clé API pour 'gemini'. Configure-la dans Paramètres > IA.");
    EXPECT_EQ(server_->requests(), before);
}

TEST_F(SpeechToTextTest, ThePageNamesOnlyFilesItMayReach) {
    answer(HttpAnswer{200, R"({"text":"x"})"});
    const auto outside = home_ / "elsewhere" / "a.mp3";
    fs::create_directories(outside.parent_path());
    std::ofstream(outside) << "abc";
    fs::create_symlink(outside, home_ / "audio" / "link.mp3");
    for (const auto& path : {outside.string(), (home_ / "audio" / "link.mp3").string()}) {
        EXPECT_EQ(err("whisper_transcribe_api", transcribe("local", path)), kNotPicked) << path;
    }
    EXPECT_EQ(server_->requests(), 0);

    // The client's own callers hand over the files they wrote.
    Ctx ctx(backend_->runtime, "translation_voice_pipeline");
    const auto result = transcribe_via_api(ctx, "local", "whisper-1", outside.string(), "auto");
    EXPECT_EQ(result.text, "x");
    EXPECT_EQ(server_->requests(), 1);
}

}  // namespace
}  // namespace qzn

/*
 * Turns speech into text through outside services and fetches the model files meant for local use.
 * A cloud request picks an adapter by provider, reads the audio under a size cap, sends it, checks
 * the status, decodes the JSON and reduces it to one TranscriptionResult. The two adapters share
 * the file reader and the answer handling and differ in request shape, limits and the fields they
 * read back. Where a call comes from travels down as AudioOrigin, because files named by the page
 * must have been picked by the user. Local transcription checks its input and then reports that it
 * is unavailable.
 */
#include "app/speech_to_text.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "app/model_download.hpp"
#include "app/speech.hpp"
#include "core/base64.hpp"
#include "core/binding.hpp"
#include "core/text.hpp"
#include "platform/file_read.hpp"
#include "platform/file_scope.hpp"
#include "platform/http_transfer.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kProgressEvent = "whisper-download-progress";
// A model may take up to an hour to arrive; a transcription request gets five minutes.
constexpr auto kModelTimeout = std::chrono::seconds(3600);
constexpr auto kSpeechTimeout = std::chrono::seconds(300);
constexpr std::uintmax_t kWhisperUploadCap = 26'214'400;  // 25 MiB
constexpr std::uintmax_t kGoogleUploadCap = 10'485'760;   // 10 MiB
// Transcripts are small; a longer answer is not a transcription service's.
constexpr std::size_t kMaxAnswer = 16 * 1024 * 1024;
// Only for showing sizes: the "Mo" in the messages are units of 1048576 bytes, the same unit as
// the caps.
constexpr double kMebibyte = 1'048'576.0;

constexpr const char* kSpeechPathNotPicked = "Chemin non autorisé : choisis le fichier depuis l'application.";
constexpr const char* kLocalUnavailable =
    "Chargement modèle échoué : transcription locale indisponible (whisper.cpp absent de cette installation).";

// --- Model download -------------------------------------------------------

struct WhisperModelArgs {
    std::string model;
};
constexpr std::string_view record_name(const WhisperModelArgs*) {
    return "WhisperModelArgs";
}
template <typename V, typename R>
requires same_record<R, WhisperModelArgs>
void visit(V& v, R& r) {
    v.field("model", r.model);
}

std::string whisper_download_model(Ctx& ctx, const Caller&, const WhisperModelArgs& r) {
    // Comes first because it refuses an unusable name and creates the folder, both before any
    // address is built.
    const auto target = whisper_models_dir(r.model);
    const auto& settings = ctx.settings();
    // The address uses the same cleaned name as the target file, so the remote and local names
    // agree: "base.en" asks for "ggml-base.en.bin". Progress events still carry the name as the
    // caller gave it.
    const auto url = fmt::format("{}/{}/whisper.cpp/resolve/main/ggml-{}.bin", service_base(settings.model_hub_host),
                                 settings.whisper_model_account, sanitize_model_name(r.model));
    return download_model_file(ctx, kProgressEvent, r.model, url, target, kModelTimeout);
}

// --- Local transcription --------------------------------------------------

// The samples as the recogniser would take them: every element a number.
// Only their count is kept.
struct SampleCount {
    std::size_t value = 0;
    using ts_form = std::vector<double>;
    // Checks each element as it counts, so [0.1, "a"] is refused and the message names the type
    // that was found. Integers pass as well as fractions, and an empty array is accepted here with
    // a count of 0.
    static SampleCount read_arg(const Args& a, std::string_view key) {
        const auto& samples = a.value(key);
        if (!samples.is_array())
            a.invalid(key, fmt::format("invalid type: {}, expected a sequence", samples.type_name()));
        for (const auto& sample : samples) {
            if (!sample.is_number()) {
                a.invalid(key, fmt::format("invalid type: {}, expected f32", sample.type_name()));
            }
        }
        return {samples.size()};
    }
};

struct TranscribeLocalArgs {
    std::string model;
    SampleCount samples;
    std::string language;
};
constexpr std::string_view record_name(const TranscribeLocalArgs*) {
    return "TranscribeLocalArgs";
}
template <typename V, typename R>
requires same_record<R, TranscribeLocalArgs>
void visit(V& v, R& r) {
    v.field("model", r.model);
    v.field("samples", r.samples);
    v.field("language", r.language);
}

TranscriptionResult whisper_transcribe_local(Ctx&, const Caller&, const TranscribeLocalArgs& r) {
    const auto file = whisper_models_dir(r.model);
    std::error_code ec;
    const auto status = fs::status(file, ec);
    // A file that cannot be examined is reported like one that was never downloaded.
    if (ec || !fs::exists(status)) {
        fail("Modèle '{0}' non téléchargé. Lance whisper_download_model('{0}') d'abord.", r.model);
    }
    // Asked after the model check, so a caller lacking both hears about the model first.
    if (r.samples.value == 0) fail("Aucun échantillon audio à transcrire.");
    // The recogniser library is not part of this installation: every check
    // a caller can act on has passed, and the load is where it would start.
    fail(kLocalUnavailable);
}

// --- Cloud transcription --------------------------------------------------

// The whole audio file, once it is known to be there (and, from the page,
// picked), at most `cap` bytes (`too_big` fails with the size found). The
// file read is the one checked, through one descriptor: a pipe, a device or
// a kernel view is refused unread.
template <typename TooBig>
std::string read_audio_file(Ctx& ctx, const std::string& path, AudioOrigin origin, std::uintmax_t cap, TooBig too_big) {
    std::error_code ec;
    (void)fs::status(path, ec);
    // A missing file is reported before permission is considered, so a wrong path gets its own
    // message.
    if (ec) fail("Fichier inaccessible : {}", ec.message());
    // Only calls from the page need a picked file; other origins pass straight to the read, where
    // kind and size are still checked.
    if (origin == AudioOrigin::Page && !ctx.state<FileScope>().permits(path)) fail(kSpeechPathNotPicked);
    auto read = platform::read_regular_file<std::string>(path, cap);
    switch (read.fault) {
        case platform::FileFault::None: return std::move(read.bytes);
        case platform::FileFault::Folder:
        case platform::FileFault::NotAFile: fail("{}", platform::kNotAFile);
        // Both adapters pass a function that fails with its own text, so the break is reached only
        // if a new one returns; the general failure below then applies.
        case platform::FileFault::TooLarge: too_big(read.size); break;
        case platform::FileFault::Open:
        case platform::FileFault::Read: break;
    }
    fail("Lecture impossible : {}", platform::error_text(read.error));
}

// The file name's extension lower-cased; "mp3" when there is none.
std::string audio_extension(const std::string& path) {
    // "clip.WAV" gives ".WAV", then "WAV", then "wav". A name ending in a dot leaves nothing after
    // the erase and falls back to "mp3".
    auto extension = fs::path(path).extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    // The extension goes into the upload's file name, so one that is not valid UTF-8 is replaced
    // by the default too.
    if (extension.empty() || !is_valid_utf8(extension)) return "mp3";
    return to_lower_unicode(extension);
}

// Expects what audio_extension returns, lower case without a dot; an unlisted extension is
// declared as MP3.
std::string_view google_encoding(std::string_view extension) {
    static constexpr std::pair<std::string_view, std::string_view> kEncodings[] = {
        {"mp3", "MP3"}, {"wav", "LINEAR16"}, {"ogg", "OGG_OPUS"},
        {"m4a", "MP4"}, {"flac", "FLAC"},    {"webm", "WEBM_OPUS"},
    };
    for (const auto& [ext, encoding] : kEncodings) {
        if (ext == extension) return encoding;
    }
    return "MP3";
}

json decode_answer(const std::string& body) {
    auto parsed = parse_json(body);
    // Nesting beyond the limit has its own text; other faults carry the parser's message.
    if (parsed.fault == JsonFault::TooDeep) fail(too_deep_text());
    if (!parsed.ok()) fail("error decoding response body: {}", parsed.error);
    return std::move(parsed.value);
}

// The service's JSON answer to the request `send` makes; the texts put
// before a transport failure and before a refusal's body are the service's.
template <typename Send>
json service_answer(std::string_view network_failure, std::string_view refusal, Send send) {
    // Three outcomes become failures: a client error with its own text, a request error behind the
    // network prefix, and a status outside 200 to 299 with the service's body. A redirect status
    // such as 302 therefore counts as a refusal.
    platform::HttpReply reply;
    try {
        reply = send();
    } catch (const platform::HttpClientError& e) {
        fail(e.what());
    } catch (const platform::HttpRequestError& e) {
        fail("{}{}", network_failure, e.what());
    }
    if (reply.status < 200 || reply.status > 299) fail("{}{}", refusal, reply.body);
    return decode_answer(reply.body);
}

// Reads a duration such as "12.500s" as 12.5. The value is optional extra information, so a
// missing or odd one gives nothing instead of failing the transcription.
std::optional<float> billed_seconds(const json& answer) {
    const auto it = answer.find("totalBilledTime");
    if (it == answer.end() || !it->is_string()) return std::nullopt;
    std::string_view text = it->get_ref<const std::string&>();
    while (!text.empty() && text.back() == 's') text.remove_suffix(1);
    float seconds = 0;
    const auto [end, rc] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The number must use up the whole text: "1m5s" loses its "s", stops at "m" and is dropped. A
    // lone "s" leaves an empty text and is dropped too.
    if (rc != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return seconds;
}

TranscriptionResult transcribe_with_google(Ctx& ctx, std::string_view model, const std::string& file_path,
                                           std::string_view language, AudioOrigin origin) {
    // The key is stored under "gemini", not under the provider id "google". It is read first, so a
    // missing key is reported before the file is touched.
    const auto key = read_ai_api_key("gemini");
    const auto too_big = [](std::uintmax_t bytes) {
        fail(
            "Fichier trop volumineux pour Google STT ({:.1f} Mo, max 10 Mo). Utilise OpenAI ou Groq pour les fichiers "
            "plus longs.",
            static_cast<double>(bytes) / kMebibyte);
    };
    const auto bytes = read_audio_file(ctx, file_path, origin, kGoogleUploadCap, too_big);
    // The audio travels inside the JSON as base64, which adds a third: a file at the 10 MiB cap
    // becomes about 13.3 MiB of text.
    const json body = {
        {"config",
         {{"encoding", google_encoding(audio_extension(file_path))},
          {"model", model},
          {"languageCode", language_to_locale(language)},
          {"enableAutomaticPunctuation", true},
          {"useEnhanced", true}}},
        {"audio", {{"content", encode_base64(bytes)}}},
    };
    // The key travels in the address: it is never logged with it.
    const auto url =
        service_base(ctx.settings().google_speech_host) + "/v1/speech:recognize?key=" + platform::url_encode(key);
    const std::string headers[] = {"Content-Type: application/json"};
    const auto answer = service_answer("Erreur réseau Google STT : ", "Erreur Google Speech-to-Text : ", [&] {
        return platform::http_post_body(url, body.dump(), headers, kSpeechTimeout, kMaxAnswer);
    });
    std::string joined;
    std::optional<std::string> detected;
    // The answer may be any JSON value, so the object test is repeated before the iterator is
    // used.
    const auto results = answer.is_object() ? answer.find("results") : answer.end();
    if (answer.is_object() && results != answer.end() && results->is_array()) {
        for (const auto& result : *results) {
            if (!result.is_object()) continue;
            // The detected language is taken from the first result alone; comparing addresses is
            // how the loop recognises it.
            if (&result == &results->front() && result.contains("languageCode") && result["languageCode"].is_string()) {
                detected = result["languageCode"].get<std::string>();
            }
            const auto alternatives = result.find("alternatives");
            // A result without a usable transcript is skipped, so the remaining ones still
            // contribute their text.
            if (alternatives == result.end() || !alternatives->is_array() || alternatives->empty()) continue;
            const auto& first = alternatives->front();
            if (!first.is_object() || !first.contains("transcript") || !first["transcript"].is_string()) continue;
            // One space goes between pieces and none before the first: "bonjour" and "merci"
            // become "bonjour merci".
            if (!joined.empty()) joined += ' ';
            joined += first["transcript"].get<std::string>();
        }
    }
    std::string text(trim_ws(joined));
    // Silence or an answer without results ends here as a failure, so a returned text is never
    // empty.
    if (text.empty()) fail("Google STT n'a retourné aucun texte. Vérifie la langue et le format audio.");
    return {std::move(text), std::move(detected), answer.is_object() ? billed_seconds(answer) : std::nullopt};
}

TranscriptionResult transcribe_with_whisper_api(Ctx& ctx, std::string_view provider, std::string_view model,
                                                const std::string& file_path, std::string_view language,
                                                AudioOrigin origin) {
    const auto too_big = [](std::uintmax_t bytes) {
        fail("Fichier trop volumineux ({:.1f} Mo, max 25 Mo)", static_cast<double>(bytes) / kMebibyte);
    };
    // The file is read before the endpoint and key are looked up, so a problem with the file is
    // reported ahead of a missing key or an unknown provider.
    auto bytes = read_audio_file(ctx, file_path, origin, kWhisperUploadCap, too_big);
    const auto extension = audio_extension(file_path);
    std::vector<platform::HttpFormPart> form;
    // The service sees a neutral name instead of the user's: "My talk.WAV" is sent as "audio.wav"
    // with type "audio/wav".
    form.push_back({"file", std::move(bytes), "audio." + extension, std::string(audio_mime_for_extension(extension))});
    form.push_back({"model", std::string(model)});
    // The verbose form is what brings the language and duration read further down; the plain form
    // holds only the text.
    form.push_back({"response_format", "verbose_json"});
    // Leaving the field out lets the service detect the language, so "auto" must not be sent as if
    // it were a code.
    if (!language.empty() && language != "auto") form.push_back({"language", std::string(language)});
    const auto [endpoint, key] = stt_endpoint_for_provider(ctx.settings(), provider);
    std::vector<std::string> headers;
    // The local server comes with an empty key and gets no authorization header.
    if (!key.empty()) headers.push_back("Authorization: Bearer " + key);
    const auto answer = service_answer("Erreur réseau : ", "Erreur API Whisper : ", [&] {
        return platform::http_post_multipart(endpoint, form, headers, kSpeechTimeout, kMaxAnswer);
    });
    // The text is the one required field; a successful status without it fails and shows the
    // answer. Language and duration may be absent and then stay unset. Unlike the Google path, an
    // empty text is accepted.
    if (!answer.is_object() || !answer.contains("text") || !answer["text"].is_string()) {
        fail("Réponse inattendue : {}", answer.dump());
    }
    TranscriptionResult result;
    result.text = std::string(trim_ws(answer["text"].get_ref<const std::string&>()));
    if (answer.contains("language") && answer["language"].is_string()) {
        result.language = answer["language"].get<std::string>();
    }
    if (answer.contains("duration") && answer["duration"].is_number()) {
        result.duration = answer["duration"].get<float>();
    }
    return result;
}

struct TranscribeApiArgs {
    std::string provider;
    std::string model;
    std::string file_path;
    std::string language;
};
constexpr std::string_view record_name(const TranscribeApiArgs*) {
    return "TranscribeApiArgs";
}
template <typename V, typename R>
requires same_record<R, TranscribeApiArgs>
void visit(V& v, R& r) {
    v.field("provider", r.provider);
    v.field("model", r.model);
    v.field("filePath", r.file_path);
    v.field("language", r.language);
}

TranscriptionResult whisper_transcribe_api(Ctx& ctx, const Caller&, const TranscribeApiArgs& r) {
    // The origin is fixed here and not taken from the arguments, so the page cannot choose to skip
    // the picked-file check.
    return transcribe_via_api(ctx, r.provider, r.model, r.file_path, r.language, AudioOrigin::Page);
}

}  // namespace

TranscriptionResult transcribe_via_api(Ctx& ctx, std::string_view provider, std::string_view model,
                                       const std::string& file_path, std::string_view language, AudioOrigin origin) {
    if (provider == "google") return transcribe_with_google(ctx, model, file_path, language, origin);
    // Every provider other than "google" comes here, unknown ones included; the endpoint lookup is
    // what refuses those.
    return transcribe_with_whisper_api(ctx, provider, model, file_path, language, origin);
}

const ModuleDescriptor& speech_to_text_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "whisper_download_model", .fn = bind<whisper_download_model>()},
        {.name = "whisper_transcribe_local", .fn = bind<whisper_transcribe_local>()},
        {.name = "whisper_transcribe_api", .fn = bind<whisper_transcribe_api>()},
    };
    static constexpr ModuleDescriptor kModule{"speech_to_text", kCommands};
    return kModule;
}

}  // namespace qzn

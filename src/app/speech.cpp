/*
 * Answers the questions around speech that need no network: which models and languages exist,
 * where model files live, which endpoint and key a provider uses, and what an audio file contains.
 * The path helpers create their folder on the way, so status commands and downloads share the same
 * location. Both audio commands go through one reader that checks kind, permission and size before
 * the bytes are turned into JSON text. The tables are constant and the code here keeps no state of
 * its own; picked files are known through the FileScope state.
 */
#include "app/speech.hpp"

#include <algorithm>
#include <cctype>

#include "ai/translation_records.hpp"
#include "core/binding.hpp"
#include "platform/app_paths.hpp"
#include "platform/credentials.hpp"
#include "platform/file_read.hpp"
#include "platform/file_scope.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

struct ProviderModels {
    std::string_view provider;
    std::initializer_list<std::string_view> models;
};

// Answers whisper_list_models only; the endpoint choice has its own list of providers, so a new
// provider has to be added in both places.
const ProviderModels kSpeechModels[] = {
    {"groq", {"whisper-large-v3", "whisper-large-v3-turbo", "distil-whisper-large-v3-en"}},
    {"openai", {"whisper-1"}},
    {"google", {"chirp", "latest_long", "latest_short", "video", "phone_call"}},
    {"local",
     {"tiny", "tiny.en", "base", "base.en", "small", "small.en", "medium", "medium.en", "large-v2", "large-v3"}},
};

constexpr std::string_view kLocalLlmId = "qwen2.5-1.5b";
constexpr std::string_view kLocalLlmFile = "qwen2.5-1.5b-instruct-q4_k_m.gguf";
// 2 MiB for an attachment, against 25 MiB for a file meant for transcription.
constexpr std::uintmax_t kAudioReadCap = 2'097'152;
constexpr std::uintmax_t kWhisperReadCap = 26'214'400;
constexpr const char* kAiKeyService = "qu3nzo-ai";
constexpr const char* kLocalSpeechPath = "/v1/audio/transcriptions";

constexpr const char* kPathNotPicked = "Chemin non autorisé : choisis le fichier depuis l'application.";

// Creates the folder when it is missing and accepts one that exists, so even a mere status query
// leaves the folder behind.
fs::path model_folder(std::string_view name) {
    fs::path folder;
    try {
        folder = paths::data_dir() / name;
    } catch (const std::exception& e) {
        fail("Dossier data introuvable : {}", e.what());
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) fail("Création dossier modèles : {}", ec.message());
    return folder;
}

// A missing file sets ec too, so a clear ec means that something is there. A folder also counts,
// and a path that cannot be examined counts as absent.
bool path_exists(const fs::path& path) {
    std::error_code ec;
    [[maybe_unused]] const auto status = fs::status(path, ec);
    return !ec;
}

// Chooses the size cap and the wording of the failures; the checks themselves are the same for
// both readers.
enum class AudioReader { Attachment, Transcription };

// The attachment text gives plain bytes, the other one units of 1048576 bytes: a file of 27262976
// bytes is reported as 26.0 with a maximum of 25.
[[noreturn]] void fail_audio_too_large(AudioReader reader, std::uintmax_t size) {
    if (reader == AudioReader::Attachment) fail("Fichier trop volumineux ({} octets, max {})", size, kAudioReadCap);
    fail("Fichier trop volumineux ({:.1f} Mo, max {} Mo)", static_cast<double>(size) / 1048576.0,
         kWhisperReadCap / 1048576);
}

// Reads a user's audio file for the page: a regular file, picked by the user
// in this run (or written by the client), within the reader's cap. The file
// read is the one checked, through one descriptor: a pipe or a kernel view
// put in its place is refused unread.
Bytes read_audio(Ctx& ctx, const std::string& path, AudioReader reader) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec) {
        if (reader == AudioReader::Attachment) fail("Lecture impossible : {}", ec.message());
        fail("Fichier inaccessible : {}", ec.message());
    }
    if (!fs::is_regular_file(status)) fail("{}", platform::kNotAFile);
    // Permission is settled before the file is opened for reading, so an unpicked path is refused
    // whatever its size.
    if (!ctx.state<FileScope>().permits(path)) fail(kPathNotPicked);
    auto read =
        platform::read_regular_file<Bytes>(path, reader == AudioReader::Attachment ? kAudioReadCap : kWhisperReadCap);
    // Faults with a text of their own end here; a failed open or read leaves the switch and is
    // reported with the system's error text.
    switch (read.fault) {
        case platform::FileFault::None: return std::move(read.bytes);
        case platform::FileFault::Folder:
        case platform::FileFault::NotAFile: fail("{}", platform::kNotAFile);
        case platform::FileFault::TooLarge: fail_audio_too_large(reader, read.size);
        case platform::FileFault::Open:
        case platform::FileFault::Read: break;
    }
    fail("Lecture impossible : {}", platform::error_text(read.error));
}

// The bytes as the JSON array of their values ("[82,73,70,70]"), written
// straight into the reply's text: a file of 20 MiB would take some 16 bytes
// a byte as a JSON value before its text, and its text only about 3.6.
JsonText<Bytes> byte_values_text(const Bytes& bytes) {
    JsonText<Bytes> reply;
    auto& out = reply.text;
    // The exact length, so the text is reserved once: 82, 73, 70, 70 need 2 brackets, 3 commas and
    // 8 digits, 13 in all. The test for empty keeps size() - 1 from wrapping, and "[]" needs just
    // 2.
    std::size_t length = 2 + (bytes.empty() ? 0 : bytes.size() - 1);
    for (const std::uint8_t value : bytes) length += value >= 100 ? 3 : value >= 10 ? 2 : 1;
    out.reserve(length);
    out.push_back('[');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out.push_back(',');
        const unsigned value = bytes[i];
        // Leading zeros are skipped but inner ones kept: 205 writes 2, 0, 5, while 7 writes only
        // its last digit.
        if (value >= 100) out.push_back(static_cast<std::uint8_t>('0' + value / 100));
        if (value >= 10) out.push_back(static_cast<std::uint8_t>('0' + value / 10 % 10));
        out.push_back(static_cast<std::uint8_t>('0' + value % 10));
    }
    out.push_back(']');
    return reply;
}

}  // namespace

// Other characters are dropped, not replaced, so path separators vanish: "a/../b" becomes "a..b".
// The result may be empty or all punctuation, which callers must handle themselves.
std::string sanitize_model_name(std::string_view name) {
    std::string out;
    for (char c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_';
        if (keep) out += c;
    }
    return out;
}

// The check runs on the cleaned name and before the folder is created, so a refused name leaves
// nothing on disk. "base.en" ends up as "ggml-base.en.bin".
fs::path whisper_models_dir(std::string_view model) {
    const auto name = sanitize_model_name(model);
    // The quantised models carry "_" in their names ("tiny.en-q5_1"), so it
    // stays; a name of punctuation alone ("___", "..") names no model.
    const bool names_something =
        std::any_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    if (!names_something) fail("Nom de modèle invalide");
    return model_folder("whisper-models") / ("ggml-" + name + ".bin");
}

fs::path local_llm_model_path(std::string_view model) {
    // An empty name stands for the one known model. The file name is a constant, so the caller's
    // text never becomes part of the path.
    if (!model.empty() && model != kLocalLlmId) fail("Modèle local inconnu : {}", model);
    return model_folder("llm-models") / kLocalLlmFile;
}

// The text is not trimmed, and the callers here append paths that start with "/", so a slash at
// the end of the setting would be doubled.
std::string service_base(std::string_view host) {
    if (host.find("://") != std::string_view::npos) return std::string(host);
    return "https://" + std::string(host);
}

// Codes are compared exactly, case included. An empty code and "auto" give French, while an
// unlisted one such as "nl" or "FR" gives "en-US".
std::string_view language_to_locale(std::string_view code) {
    static constexpr std::pair<std::string_view, std::string_view> kLocales[] = {
        {"", "fr-FR"},   {"auto", "fr-FR"}, {"fr", "fr-FR"}, {"en", "en-US"}, {"es", "es-ES"},
        {"de", "de-DE"}, {"it", "it-IT"},   {"pt", "pt-PT"}, {"ja", "ja-JP"}, {"zh", "zh-CN"},
        {"ko", "ko-KR"}, {"ru", "ru-RU"},   {"ar", "ar-SA"},
    };
    for (const auto& [c, locale] : kLocales) {
        if (c == code) return locale;
    }
    return "en-US";
}

std::string read_ai_api_key(std::string_view provider) {
    std::optional<std::string> key;
    try {
        key = platform::CredentialEntry(kAiKeyService, provider).get();
    } catch (const std::exception& e) {
        fail(e.what());
    }
    // An empty stored key is treated like a missing one, so callers never receive an empty key
    // from here.
    if (!key || key->empty()) fail("Aucune clé API pour '{}'. Configure-la dans Paramètres > IA.", provider);
    return *key;
}

// The key is fetched before the address is built, so a missing key fails the call at once. The
// local server gets an empty key, which tells the caller to send no authorization header. "google"
// is refused because its requests have a different shape and are built elsewhere.
std::pair<std::string, std::string> stt_endpoint_for_provider(const Settings& settings, std::string_view provider) {
    if (provider == "local") return {service_base(settings.local_speech_url) + kLocalSpeechPath, ""};
    if (provider == "openai") {
        auto key = read_ai_api_key(provider);
        return {service_base(settings.openai_api_host) + "/v1/audio/transcriptions", std::move(key)};
    }
    if (provider == "groq") {
        auto key = read_ai_api_key(provider);
        return {service_base(settings.groq_api_host) + "/openai/v1/audio/transcriptions", std::move(key)};
    }
    if (provider == "google") fail("Google STT utilise son propre adaptateur.");
    fail("Provider inconnu : {}", provider);
}

// Expects the extension in lower case and without its dot; anything unlisted is sent as
// "audio/mpeg".
std::string_view audio_mime_for_extension(std::string_view extension) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {"mp3", "audio/mpeg"}, {"mp4", "audio/mp4"},   {"m4a", "audio/mp4"},   {"wav", "audio/wav"},
        {"ogg", "audio/ogg"},  {"webm", "audio/webm"}, {"flac", "audio/flac"},
    };
    for (const auto& [ext, type] : kTypes) {
        if (ext == extension) return type;
    }
    return "audio/mpeg";
}

std::uint32_t DownloadProgress::percent() const {
    // Guards the division below while the size is still unknown.
    if (total == 0) return 0;
    const std::uint64_t product =
        downloaded > UINT64_MAX / 100 ? UINT64_MAX : downloaded * 100;  // saturates instead of wrapping
    // 50 of 200 gives 25; a count that runs past the total, such as 250 of 200, gives 125 and is
    // cut to 100.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(100, product / total));
}

// The percentage is worked out from the counters at each call, so it cannot disagree with them.
json DownloadProgress::to_json() const {
    return {{"model", model}, {"downloaded", downloaded}, {"total", total}, {"percent", percent()}, {"done", done}};
}

namespace {

struct SpeechProviderArgs {
    std::string provider;
};
constexpr std::string_view record_name(const SpeechProviderArgs*) {
    return "SpeechProviderArgs";
}
template <typename V, typename R>
requires same_record<R, SpeechProviderArgs>
void visit(V& v, R& r) {
    v.field("provider", r.provider);
}

// Shared by both model status commands; the whisper one reads it as a model name, the other as an
// id that may be empty.
struct ModelNameArgs {
    std::string model;
};
constexpr std::string_view record_name(const ModelNameArgs*) {
    return "ModelNameArgs";
}
template <typename V, typename R>
requires same_record<R, ModelNameArgs>
void visit(V& v, R& r) {
    v.field("model", r.model);
}

struct AudioPathArgs {
    std::string path;
};
constexpr std::string_view record_name(const AudioPathArgs*) {
    return "AudioPathArgs";
}
template <typename V, typename R>
requires same_record<R, AudioPathArgs>
void visit(V& v, R& r) {
    v.field("path", r.path);
}

// The translation languages as [code, label] pairs, "ar" moved to the end.
std::vector<std::vector<std::string>> whisper_languages(Ctx&, const Caller&, const NoArgs&) {
    std::vector<std::vector<std::string>> out;
    for (const auto& l : translation_language_options()) {
        // Held back here and added after the loop, so Arabic appears once and last wherever the
        // options place it.
        if (l.code != "ar") out.push_back({l.code, l.label});
    }
    out.push_back({"ar", std::string(language_label("ar"))});
    return out;
}

std::vector<LanguageOption> translation_languages(Ctx&, const Caller&, const NoArgs&) {
    return translation_language_options();
}

std::vector<std::string> whisper_list_models(Ctx&, const Caller&, const SpeechProviderArgs& r) {
    for (const auto& p : kSpeechModels) {
        if (p.provider == r.provider) return {p.models.begin(), p.models.end()};
    }
    // An unknown provider is a failure, not an empty list.
    fail("Provider inconnu : {}", r.provider);
}

// A name without a letter or digit fails the command; false is kept for a valid name whose file is
// absent.
bool whisper_model_status(Ctx&, const Caller&, const ModelNameArgs& r) {
    return path_exists(whisper_models_dir(r.model));
}

bool local_llm_model_status(Ctx&, const Caller&, const ModelNameArgs& r) {
    return path_exists(local_llm_model_path(r.model));
}

JsonText<Bytes> audio_read_file(Ctx& ctx, const Caller&, const AudioPathArgs& r) {
    return byte_values_text(read_audio(ctx, r.path, AudioReader::Attachment));
}

JsonText<Bytes> whisper_read_audio_bytes(Ctx& ctx, const Caller&, const AudioPathArgs& r) {
    return byte_values_text(read_audio(ctx, r.path, AudioReader::Transcription));
}

}  // namespace

// The table and descriptor are static because the caller receives a reference that must outlive
// this call.
const ModuleDescriptor& speech_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "whisper_languages", .fn = bind<whisper_languages>()},
        {.name = "whisper_list_models", .fn = bind<whisper_list_models>()},
        {.name = "whisper_model_status", .fn = bind<whisper_model_status>()},
        {.name = "local_llm_model_status", .fn = bind<local_llm_model_status>()},
        {.name = "translation_languages", .fn = bind<translation_languages>()},
        {.name = "audio_read_file", .fn = bind<audio_read_file>()},
        {.name = "whisper_read_audio_bytes", .fn = bind<whisper_read_audio_bytes>()},
    };
    static constexpr ModuleDescriptor kModule{"speech", kCommands};
    return kModule;
}

}  // namespace qzn

/*
 * Serves the translation commands: text translation, language detection, a voice chunk turned into
 * transcript and translation, and the download of the local model. Each command is a thin function
 * over a record of arguments, bound by name in the table at the end. Typed text and voice
 * transcripts meet in `translate_text`, which validates, settles provider and model, builds the
 * prompts and sends them to the local engine or to a chat provider. Detection looks at the script
 * first and asks the statistical detector only when that gives no answer. No state is kept here
 * between calls; failures are raised through `fail`, and some are caught on the way up to be
 * reworded.
 */
#include "app/translation.hpp"

#include <cld2/public/compact_lang_det.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "ai/ai_common.hpp"
#include "ai/ai_providers.hpp"
#include "ai/local_server.hpp"
#include "app/local_media.hpp"
#include "app/model_download.hpp"
#include "app/speech.hpp"
#include "app/speech_to_text.hpp"
#include "core/binding.hpp"
#include "core/log.hpp"
#include "core/text.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefaultProvider = "local";
constexpr std::string_view kDefaultModel = "qwen2.5-1.5b";
// Counted by `utf8_length` on the trimmed text, so accented letters do not use up the limit faster
// than plain ones: 8000 passes, 8001 is refused.
constexpr std::size_t kMaxTextChars = 8000;
// Reaches the chat providers only; the local engine call takes the token limit but no temperature.
constexpr float kTemperature = 0.2f;
constexpr std::uint32_t kMaxTokens = 1024;
constexpr std::size_t kDetectionSample = 320;
// A script match yields a language but no measured share, so it carries this fixed confidence.
constexpr float kScriptConfidence = 0.95f;
// 6 MiB, or 6291456 bytes; a chunk of exactly this size is still accepted.
constexpr std::size_t kMaxVoiceChunk = 6 * 1024 * 1024;
constexpr std::string_view kDefaultWhisperProvider = "openai";
constexpr std::string_view kDefaultWhisperModel = "whisper-1";

constexpr std::string_view kDownloadEvent = "llm-download-progress";
constexpr auto kDownloadTimeout = std::chrono::seconds(7200);
constexpr std::string_view kModelFilePath =
    "/Qwen/Qwen2.5-1.5B-Instruct-GGUF/resolve/main/"
    "qwen2.5-1.5b-instruct-q4_k_m.gguf";

constexpr const char* kLocalModelMissing =
    "Le modèle de traduction local n'est pas téléchargé. Télécharge-le (~1 Go) "
    "depuis Paramètres > Traduction.";

// True for a missing value, an empty one and one made of whitespace alone.
bool is_blank(const std::optional<std::string>& text) {
    return !text || trim_ws(*text).empty();
}

// The given value when present and not blank (used as given), else the
// default.
std::string given_or(const std::optional<std::string>& text, std::string_view fallback) {
    return is_blank(text) ? std::string(fallback) : *text;
}

// The text before the first ":" ("qwen2.5" of "qwen2.5:7b").
std::string_view model_family(std::string_view name QZN_LIFETIMEBOUND) {
    // Without a colon `find` gives npos and the whole name is its own family. The result points
    // into the caller's characters and owns nothing.
    return name.substr(0, name.find(':'));
}

template <TemporaryString Text>
std::string_view model_family(Text&& name QZN_LIFETIMEBOUND) {
    // Naming the string_view explicitly sends the call to the overload above rather than back
    // here. The returned view dies with the temporary, so use it within the same expression, as
    // the comparison in `pick_ollama_model` does.
    return model_family(std::string_view(name));
}

// The installed model to use for `requested`: the same name, else the first
// of the same family, else the first installed; nothing when none is (or the
// server does not answer the list).
std::optional<std::string> pick_ollama_model(Ctx& ctx, const std::string& requested) {
    std::vector<std::string> installed;
    try {
        installed = list_ollama_models(ctx);
    } catch (const std::exception&) {
        installed.clear();
    }
    if (installed.empty()) return std::nullopt;
    // The exact match needs its own full pass before families are compared. With "qwen2.5:3b" and
    // "qwen2.5:7b" installed and the latter requested, a single pass testing both would stop at
    // "qwen2.5:3b".
    for (const auto& name : installed) {
        if (name == requested) return requested;
    }
    for (const auto& name : installed) {
        if (model_family(name) == model_family(requested)) return name;
    }
    return installed.front();
}

std::string system_prompt(std::string_view target) {
    return fmt::format(
        "Tu es un traducteur professionnel temps-réel pour une "
        "plateforme sociale gaming. Traduis fidèlement le "
        "message de l'utilisateur en {} ({}). Préserve le "
        "registre, le ton, les noms propres, les pseudos, les "
        "hashtags, les emojis. Ne reformule pas, ne commente pas. "
        "Sors UNIQUEMENT la traduction, sans guillemets ni "
        "préfixe.",
        language_label(target), target);
}

std::string user_prompt(std::string_view text, std::string_view source, std::string_view target) {
    // With "auto" there is no source language to name, so the prompt gives only the target.
    if (source == "auto") return fmt::format("Source (auto-détectée → {}):\n{}", language_label(target), text);
    return fmt::format("Source : {} ({}). Cible : {} ({}).\n\n{}", language_label(source), source,
                       language_label(target), target, text);
}

// The local road: the downloaded model file run by the local engine.
std::string translate_local(const std::string& model, const std::string& system, const std::string& user) {
    const auto path = local_llm_model_path(model);
    std::error_code ec;
    // The error_code form of `status` reports a failed lookup through its result instead of
    // throwing, so an absent file ends in the message that tells the user where to download it.
    if (!fs::exists(fs::status(path, ec))) fail(kLocalModelMissing);
    // The prompt is written out in the model's chat markup because the engine takes one string,
    // not a message list. It ends with the assistant turn left open, so that what the model
    // generates next is the translation.
    const auto prompt = fmt::format(
        "<|im_start|>system\n{}<|im_end|>\n<|im_start|>user\n{}<|im_"
        "end|>\n<|im_start|>assistant\n",
        system, user);
    return local_translate_engine(path.string(), prompt, kMaxTokens);
}

std::string translate_with(Ctx& ctx, const std::string& provider, const std::string& model, const std::string& system,
                           const std::string& user) {
    // Only the exact name "local" runs the engine here; every other provider name, "ollama"
    // included, goes to the chat call with the same two prompts as separate messages.
    if (provider == kDefaultProvider) return translate_local(model, system, user);
    const std::vector<AiMessage> messages = {{"system", system}, {"user", user}};
    return chat_with_provider(ctx, provider, model, messages, kTemperature, kMaxTokens);
}

// --- Language detection ----------------------------------------------------

// The detector's answer mapped to the eleven codes; "auto" for the rest.
LanguageDetection detector_guess(std::string_view sample) {
    // Both Chinese variants of the detector fold into "zh". A detected language absent from the
    // table falls out of the loop below and becomes "auto" with confidence 0.
    static constexpr std::pair<std::string_view, std::string_view> kCodes[] = {
        {"en", "en"}, {"ru", "ru"}, {"zh", "zh"}, {"zh-Hant", "zh"}, {"es", "es"}, {"pt", "pt"},
        {"it", "it"}, {"fr", "fr"}, {"de", "de"}, {"ar", "ar"},      {"ja", "ja"}, {"ko", "ko"},
    };
    CLD2::Language languages[3];
    int percents[3] = {0, 0, 0};
    int text_bytes = 0;
    bool reliable = false;
    // The `true` marks the sample as plain text, so the detector does not treat angle brackets as
    // HTML tags.
    const auto found = CLD2::DetectLanguageSummary(sample.data(), static_cast<int>(sample.size()), true, languages,
                                                   percents, &text_bytes, &reliable);
    // With no letter scored (digits, punctuation) the detector's default
    // guess is no recognition.
    if (found == CLD2::UNKNOWN_LANGUAGE || text_bytes == 0) return {"auto", 0};
    const std::string_view code = CLD2::LanguageCode(found);
    for (const auto& [detected, ours] : kCodes) {
        if (detected != code) continue;
        // The share of the text in that language; halved when the detector
        // itself does not call its guess reliable (short texts).
        const float share = static_cast<float>(std::clamp(percents[0], 0, 100)) / 100.0f;
        // With a top share of 90 percent, a reliable guess gives 0.9 and an unreliable one 0.45.
        return {std::string(ours), reliable ? share : share / 2};
    }
    return {"auto", 0};
}

// --- Commands --------------------------------------------------------------

struct TranslateArgs {
    std::string text;
    std::string source_lang;
    std::string target_lang;
    std::optional<std::string> provider;
    std::optional<std::string> model;
};
// The pointer only selects the overload for the type and is never read, so a null one will do.
constexpr std::string_view record_name(const TranslateArgs*) {
    return "TranslateArgs";
}
template <typename V, typename R>
requires same_record<R, TranslateArgs>
void visit(V& v, R& r) {
    v.field("text", r.text);
    // The visitor sees "sourceLang" and "targetLang", not the member names; renaming a member
    // leaves these keys unchanged, while editing a key changes what callers must send.
    v.field("sourceLang", r.source_lang);
    v.field("targetLang", r.target_lang);
    v.field("provider", r.provider);
    v.field("model", r.model);
}

TranslationResult translation_translate(Ctx& ctx, const Caller&, const TranslateArgs& r) {
    return translate_text(ctx, r.text, r.source_lang, r.target_lang, r.provider, r.model);
}

// The provider and model are read (and type-checked) but the detection is
// local whatever they name.
struct DetectLangArgs {
    std::string text;
    std::optional<std::string> provider;
    std::optional<std::string> model;
};
constexpr std::string_view record_name(const DetectLangArgs*) {
    return "DetectLangArgs";
}
template <typename V, typename R>
requires same_record<R, DetectLangArgs>
void visit(V& v, R& r) {
    v.field("text", r.text);
    v.field("provider", r.provider);
    v.field("model", r.model);
}

LanguageDetection translation_detect_lang(Ctx&, const Caller&, const DetectLangArgs& r) {
    return detect_text_language(r.text);
}

// Transcribes the saved chunk and removes its file, whatever the outcome.
TranscriptionResult transcribe_chunk(Ctx& ctx, const VoicePipelineInput& input, const fs::path& file) {
    const auto provider = given_or(input.whisper_provider, kDefaultWhisperProvider);
    const auto model = given_or(input.whisper_model, kDefaultWhisperModel);
    // The outcome is held in `result` or `error` rather than raised from the catch, so that a
    // failed transcription still passes through the removal of the file before it is reported.
    std::optional<TranscriptionResult> result;
    std::string error;
    try {
        result = transcribe_via_api(ctx, provider, model, file.string(), input.source_lang);
    } catch (const CommandError& e) {
        error = e.what();
    }
    std::error_code ignored;
    fs::remove(file, ignored);
    if (!result) fail("Whisper : {}", error);
    return std::move(*result);
}

struct VoicePipelineArgs {
    VoicePipelineInputArg input;
};
constexpr std::string_view record_name(const VoicePipelineArgs*) {
    return "VoicePipelineArgs";
}
template <typename V, typename R>
requires same_record<R, VoicePipelineArgs>
void visit(V& v, R& r) {
    v.field("input", r.input);
}

// Runs in a fixed order: check the input, save the chunk, transcribe it, then translate if there
// is something to translate. `translation` stays empty when that last step is not needed.
VoicePipelineResult translation_voice_pipeline(Ctx& ctx, const Caller&, const VoicePipelineArgs& r) {
    const auto& input = r.input.value;
    if (input.audio_bytes.empty()) fail("Chunk audio vide.");
    if (input.audio_bytes.size() > kMaxVoiceChunk) fail("Chunk audio trop volumineux (max 6 Mo).");
    if (!is_supported_language(input.source_lang)) fail("Langue source invalide.");
    if (!is_supported_language(input.target_lang)) fail("Langue cible invalide.");
    // The checks above come before this write, so refused input leaves no file behind. From here
    // `transcribe_chunk` takes charge of removing it.
    const auto file = save_voice_blob(input.audio_bytes, input.ext);
    auto transcription = transcribe_chunk(ctx, input, file);
    VoicePipelineResult out{transcription.text, transcription.language, std::nullopt};
    // Silence gives a blank transcript, which `translate_text` would refuse as empty text. A
    // target of "auto" asks for the transcript alone, and would be refused there too.
    if (trim_ws(out.transcript).empty() || input.target_lang == "auto") return out;
    // The language reported by the transcription wins over the one the caller declared. With
    // "auto" declared, "fr" reported and "fr" as target, the transcript is returned untranslated.
    std::string source = out.transcript_lang.value_or(input.source_lang);
    // The transcription service may report a language outside the supported list; "auto" keeps
    // `translate_text` from rejecting it.
    if (!is_supported_language(source)) source = "auto";
    if (source == input.target_lang) return out;
    try {
        out.translation =
            translate_text(ctx, out.transcript, source, input.target_lang, input.ai_provider, input.ai_model);
    } catch (const CommandError& e) {
        fail("Pipeline traduction : {}", e.what());
    }
    return out;
}

struct ModelArgs {
    std::string model;
};
constexpr std::string_view record_name(const ModelArgs*) {
    // The record name differs from the C++ type name; both refer to the same arguments.
    return "LocalLlmModelArgs";
}
template <typename V, typename R>
requires same_record<R, ModelArgs>
void visit(V& v, R& r) {
    v.field("model", r.model);
}

std::string local_llm_download_model(Ctx& ctx, const Caller&, const ModelArgs& r) {
    const auto target = local_llm_model_path(r.model);
    // Without the engine the file could never be used: about 1 GB is not
    // fetched for a translation that cannot run.
    if (!local_engine_built_in() && !ctx.runtime().states.find<LocalEngineAssumed>()) fail(kLocalEngineMissing);
    const auto url = service_base(ctx.settings().model_hub_host) + std::string(kModelFilePath);
    return download_model_file(ctx, kDownloadEvent, r.model, url, target, kDownloadTimeout);
}

}  // namespace

// Shared by the text command and the voice pipeline. The returned provider and model are those
// really used, and a source of "auto" is returned as "auto", not as a detected language.
TranslationResult translate_text(Ctx& ctx, std::string_view raw_text, std::string_view raw_source,
                                 std::string_view raw_target, const std::optional<std::string>& provider_arg,
                                 const std::optional<std::string>& model_arg) {
    const std::string text(trim_ws(raw_text));
    if (text.empty()) fail("Texte vide.");
    if (utf8_length(text) > kMaxTextChars) fail("Texte trop long (max 8000 caractères).");
    const std::string source(trim_ws(raw_source));
    const std::string target(trim_ws(raw_target));
    if (!is_supported_language(source)) fail("Langue source inconnue : {}.", source);
    if (!is_supported_language(target) || target == "auto") fail("Langue cible requise (différente de 'auto').");
    // Nothing to translate: the trimmed text comes back under the markers "noop" and
    // "passthrough", and no provider is contacted. Since the target cannot be "auto" here, an
    // "auto" source never takes this exit.
    if (source == target) return {source, target, text, "noop", "passthrough"};
    const auto provider = given_or(provider_arg, kDefaultProvider);
    auto model = given_or(model_arg, kDefaultModel);
    // Only Ollama has its model swapped for an installed one. It must happen before the call, so
    // that the request, the error text and the result all carry the same model name.
    if (provider == "ollama") {
        auto picked = pick_ollama_model(ctx, model);
        if (!picked) {
            fail(
                "Aucun modèle Ollama installé. Ouvre Paramètres > Traduction pour "
                "installer « {0} », ou lance "
                "`ollama pull {0}` dans un terminal.",
                model);
        }
        model = std::move(*picked);
    }
    const auto system = system_prompt(target);
    const auto user = user_prompt(text, source, target);
    std::string reply;
    try {
        reply = translate_with(ctx, provider, model, system, user);
    } catch (const CommandError& e) {
        fail(describe_translation_error(provider, model, e.what(), ollama_site_host()));
    }
    return {source, target, std::string(trim_ws(reply)), provider, model};
}

LanguageDetection detect_text_language(std::string_view raw_text) {
    const auto text = trim_ws(raw_text);
    if (text.empty()) fail("Texte vide.");
    // Only the start of the text is examined, which bounds the work for a long message; a language
    // that appears later on does not count.
    const auto sample = utf8_prefix(text, kDetectionSample);
    if (auto code = detect_script_language(sample)) return {std::move(*code), kScriptConfidence};
    return detector_guess(sample);
}

const ModuleDescriptor& translation_module() {
    // Both tables are static, so the reference returned stays valid for the whole run.
    static constexpr CommandBinding kCommands[] = {
        {.name = "translation_translate", .fn = bind<translation_translate>()},
        {.name = "translation_detect_lang", .fn = bind<translation_detect_lang>()},
        {.name = "translation_voice_pipeline", .fn = bind<translation_voice_pipeline>()},
        {.name = "local_llm_download_model", .fn = bind<local_llm_download_model>()},
    };
    static constexpr ModuleDescriptor kModule{"translation", kCommands};
    return kModule;
}

}  // namespace qzn

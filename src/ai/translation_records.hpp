#pragma once
// The small vocabulary that text translation, language detection and the
// voice pipeline share: the offered languages and their checks, the script
// guess, the wording of a failed translation, the records the translation
// commands answer, and the local engine (absent from this build).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/args.hpp"
#include "core/json.hpp"
#include "core/records.hpp"

namespace qzn {

struct LanguageOption {
    std::string code;
    std::string label;

    json to_json() const;
};
constexpr std::string_view record_name(const LanguageOption*) {
    return "LanguageOption";
}
template <typename V, typename R>
requires same_record<R, LanguageOption>
void visit(V& v, R& r) {
    v.field("code", r.code);
    v.field("label", r.label);
}

// The twelve translation languages ("auto" first), in the order offered.
std::vector<LanguageOption> translation_language_options();
// The French name of a code; "Inconnu" outside the table (exact match).
std::string_view language_label(std::string_view code);
// True exactly for the twelve codes of the table, "auto" included.
bool is_supported_language(std::string_view code);
std::vector<LanguageOption> to_language_options(const std::vector<std::pair<std::string, std::string>>& rows);

// "ar", "ru", "ko", "ja" or "zh" when letters of that script make up more
// than a third of the text's letters (tested in that order); nothing else.
std::optional<std::string> detect_script_language(std::string_view text);

// The user's message for a failed translation call. `ollama_site` is the
// host named to a user whose local model server does not answer.
std::string describe_translation_error(std::string_view provider, std::string_view model, std::string_view error,
                                       std::string_view ollama_site);

struct TranslationResult {
    std::string source_lang;
    std::string target_lang;
    std::string translated_text;
    std::string provider;
    std::string model;
};
constexpr std::string_view record_name(const TranslationResult*) {
    return "TranslationResult";
}
template <typename V, typename R>
requires same_record<R, TranslationResult>
void visit(V& v, R& r) {
    v.field("source_lang", r.source_lang);
    v.field("target_lang", r.target_lang);
    v.field("translated_text", r.translated_text);
    v.field("provider", r.provider);
    v.field("model", r.model);
}

struct LanguageDetection {
    std::string lang;
    float confidence = 0;
};
constexpr std::string_view record_name(const LanguageDetection*) {
    return "LanguageDetection";
}
// Written as the 32-bit value reads (0.95, not 0.949999988079071).
constexpr bool short_float_form(const LanguageDetection*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, LanguageDetection>
void visit(V& v, R& r) {
    v.field("lang", r.lang);
    v.field("confidence", r.confidence);
}

// The one argument of the voice pipeline (snake_case keys, or an array of
// the eight values in this order).
struct VoicePipelineInput {
    Bytes audio_bytes;
    std::string ext;
    std::string source_lang;
    std::string target_lang;
    std::optional<std::string> whisper_provider;
    std::optional<std::string> whisper_model;
    std::optional<std::string> ai_provider;
    std::optional<std::string> ai_model;

    static VoicePipelineInput read(const Args& a, std::string_view key);
};

// The same input as an argument field, read by VoicePipelineInput::read.
struct VoicePipelineInputArg {
    VoicePipelineInput value;
    using ts_form = json;
    static VoicePipelineInputArg read_arg(const Args& a, std::string_view key) {
        return {VoicePipelineInput::read(a, key)};
    }
};

struct VoicePipelineResult {
    std::string transcript;
    std::optional<std::string> transcript_lang;
    std::optional<TranslationResult> translation;
};
constexpr std::string_view record_name(const VoicePipelineResult*) {
    return "VoicePipelineResult";
}
template <typename V, typename R>
requires same_record<R, VoicePipelineResult>
void visit(V& v, R& r) {
    v.field("transcript", r.transcript);
    v.field("transcript_lang", r.transcript_lang);
    v.field("translation", r.translation);
}

// The text a build without the local engine answers for every local
// translation.
extern const char* const kLocalEngineMissing;

// Runs the local translation engine on a downloaded model file. No engine
// is compiled into this build, so it always fails with kLocalEngineMissing.
std::string local_translate_engine(const std::string& model_path, const std::string& prompt, std::uint32_t max_tokens);
// Whether this build carries the local engine (it does not; the download of
// the model file checks it before fetching about 1 GB for nothing).
bool local_engine_built_in();

}  // namespace qzn

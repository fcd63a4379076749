/*
 * Guesses a text's language from the share of its letters in each script, and turns raw errors
 * into French sentences for the user. One constant table answers the listing, label and support
 * questions, so they can't disagree about a code. The script guess walks a second table whose
 * order decides ties between scripts. The local engine functions form a stub pair: one says no
 * engine is built in, the other fails with the shared sentence.
 */
#include "ai/translation_records.hpp"

#include <unicode/uchar.h>

#include <array>

#include "core/text.hpp"
#include "core/utf8.hpp"

namespace qzn {

namespace {

struct Language {
    std::string_view code;
    std::string_view label;
};

// The labels are what the user sees and the codes are matched byte for byte, so "FR" or "fr-FR"
// finds no row.
constexpr Language kLanguages[] = {
    {"auto", "Auto-détection"}, {"fr", "Français"}, {"en", "Anglais"},   {"es", "Espagnol"},
    {"de", "Allemand"},         {"it", "Italien"},  {"pt", "Portugais"}, {"ar", "Arabe"},
    {"ja", "Japonais"},         {"zh", "Chinois"},  {"ko", "Coréen"},    {"ru", "Russe"},
};

// The scripts in the order they are tested: Arabic wins over Cyrillic when
// both pass the third, kana over ideographs (Japanese mixes both).
struct ScriptRange {
    // Both ends belong to the range. The ranges don't overlap, so a character adds to at most one
    // script's count.
    char32_t first;
    char32_t last;
    std::string_view code;
};

constexpr ScriptRange kScripts[] = {
    {0x0600, 0x06FF, "ar"}, {0x0400, 0x04FF, "ru"}, {0xAC00, 0xD7AF, "ko"},
    {0x3040, 0x30FF, "ja"}, {0x4E00, 0x9FFF, "zh"},
};

// The single {} takes the model name when describe_translation_error formats the text.
constexpr const char* kModelNotInstalled =
    "Le modèle « {} » n'est pas installé sur ta machine. Ouvre Paramètres > Traduction et clique sur « Installer » à "
    "côté du modèle correspondant (téléchargement automatique via Ollama, ~1 Go pour le modèle recommandé).";

bool text_has_any(std::string_view text, std::initializer_list<std::string_view> needles) {
    for (auto needle : needles) {
        if (text.find(needle) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

const char* const kLocalEngineMissing =
    "Le moteur de traduction local n'est pas compilé dans cette build. Recompile le client avec l'option CMake "
    "QZN_LOCAL_LLM_ENGINE=ON et un moteur GGUF (llama.cpp), absent des paquets Debian 12 ; en attendant, choisis "
    "Ollama ou un fournisseur IA dans Paramètres > Traduction.";

json LanguageOption::to_json() const {
    return record_value(*this);
}

std::vector<LanguageOption> translation_language_options() {
    // emplace_back builds owning strings from the table's views; std::string converts from a
    // string_view only explicitly, so a braced push_back would not compile.
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& l : kLanguages) rows.emplace_back(l.code, l.label);
    return to_language_options(rows);
}

// The view points at string literals, so it stays valid after the call.
std::string_view language_label(std::string_view code) {
    for (const auto& l : kLanguages) {
        if (l.code == code) return l.label;
    }
    return "Inconnu";
}

bool is_supported_language(std::string_view code) {
    for (const auto& l : kLanguages) {
        if (l.code == code) return true;
    }
    return false;
}

std::vector<LanguageOption> to_language_options(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::vector<LanguageOption> out;
    out.reserve(rows.size());
    for (const auto& [code, label] : rows) out.push_back({code, label});
    return out;
}

// Digits, spaces and punctuation are left out of the total, so they don't dilute a script's share.
// A text without letters, or one in Latin script only, gives nullopt.
std::optional<std::string> detect_script_language(std::string_view text) {
    std::size_t letters = 0;
    std::array<std::size_t, std::size(kScripts)> counts{};
    for (const char32_t c : utf8_characters(text)) {
        if (!u_isUAlphabetic(static_cast<UChar32>(c))) continue;
        ++letters;
        for (std::size_t i = 0; i < std::size(kScripts); ++i) {
            if (c >= kScripts[i].first && c <= kScripts[i].last) ++counts[i];
        }
    }
    if (letters == 0) return std::nullopt;
    // Rounding down doesn't loosen the test, as counts are whole: with 7 letters third is 2, so 3
    // are needed. Four ideographs and three kana thus give "ja", since kana is tested first and 3
    // > 2.
    const std::size_t third = letters / 3;
    for (std::size_t i = 0; i < std::size(kScripts); ++i) {
        if (counts[i] > third) return std::string(kScripts[i].code);
    }
    return std::nullopt;
}

std::string describe_translation_error(std::string_view provider, std::string_view model, std::string_view error,
                                       std::string_view ollama_site) {
    if (provider != "ollama") return fmt::format("Traduction refusée : {}", error);
    // The needles are lowercase, so the error is lowered for matching only; the last sentence
    // quotes it as it came.
    const auto lower = to_lower_unicode(error);
    // Tested before the connection words, so an error holding words of both groups gets the model
    // sentence.
    if (text_has_any(lower, {"not found", "no such model", "model not found"})) {
        return fmt::format(fmt::runtime(kModelNotInstalled), model);
    }
    if (text_has_any(lower, {"inaccessible", "connection refused", "tcp connect", "dns"})) {
        return fmt::format(
            "Ollama n'est pas lancé sur ta machine. Installe-le sur {} puis va dans Paramètres > Traduction pour "
            "télécharger un modèle.",
            ollama_site);
    }
    return fmt::format("Traduction indisponible : {}", error);
}

VoicePipelineInput VoicePipelineInput::read(const Args& a, std::string_view key) {
    // The key list follows the order of the struct's fields, which is also the order of the array
    // form; a new field has to be added at the same place in both.
    const auto input = a.object(key, "VoicePipelineInput",
                                {"audio_bytes", "ext", "source_lang", "target_lang", "whisper_provider",
                                 "whisper_model", "ai_provider", "ai_model"});
    VoicePipelineInput out;
    out.audio_bytes = input.bytes("audio_bytes");
    out.ext = input.str("ext");
    out.source_lang = input.str("source_lang");
    out.target_lang = input.str("target_lang");
    out.whisper_provider = input.opt_str("whisper_provider");
    out.whisper_model = input.opt_str("whisper_model");
    out.ai_provider = input.opt_str("ai_provider");
    out.ai_model = input.opt_str("ai_model");
    return out;
}

std::string local_translate_engine(const std::string& model_path, const std::string& prompt, std::uint32_t max_tokens) {
    (void)model_path;
    (void)prompt;
    (void)max_tokens;
    // fail does not return, so no value is needed after it.
    fail(kLocalEngineMissing);
}

bool local_engine_built_in() {
    return false;
}

}  // namespace qzn

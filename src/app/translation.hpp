#pragma once
// Text translation (the local engine or one chat request to a provider, the
// local model server included), language detection, the voice pipeline (a
// recorded chunk transcribed, then translated) and the download of the local
// translation model.
#include <optional>
#include <string>
#include <string_view>

#include "ai/translation_records.hpp"
#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Translates `text` from `source_lang` ("auto" allowed) to `target_lang`.
// Without provider and model it takes the local road with "qwen2.5-1.5b".
// Free: no session, no gems, no charter. Fails with the user's French text.
TranslationResult translate_text(Ctx& ctx, std::string_view text, std::string_view source_lang,
                                 std::string_view target_lang, const std::optional<std::string>& provider,
                                 const std::optional<std::string>& model);

// The language of a text: the script guess first, then the detector.
LanguageDetection detect_text_language(std::string_view text);

// Registered by tests only: the local model download then runs as in a
// build that carries the local engine.
struct LocalEngineAssumed {};

const ModuleDescriptor& translation_module();

}  // namespace qzn

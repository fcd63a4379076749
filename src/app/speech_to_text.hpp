#pragma once
// Speech to text: the download of the local speech models, the local
// transcription command, and the cloud transcription that the page and the
// voice translation share.
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// What every transcription answers.
struct TranscriptionResult {
    std::string text;
    std::optional<std::string> language;
    std::optional<float> duration;  // seconds
};
constexpr std::string_view record_name(const TranscriptionResult*) {
    return "TranscriptionResult";
}
// Written as the 32-bit value reads (2.2, not 2.200000047683716); a
// duration that is not finite is null.
constexpr bool short_float_form(const TranscriptionResult*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, TranscriptionResult>
void visit(V& v, R& r) {
    v.field("text", r.text);
    v.field("language", r.language);
    v.field("duration", r.duration);
}

// Where the audio file comes from: the page may only name a file the user
// picked (or the client wrote); the client's own callers pass their files.
enum class AudioOrigin { Client, Page };

// Sends the whole file to the provider's service ("openai", "groq", "local"
// or "google") and reads back the transcript. Fails with the user's French
// text; performs no retry.
TranscriptionResult transcribe_via_api(Ctx& ctx, std::string_view provider, std::string_view model,
                                       const std::string& file_path, std::string_view language,
                                       AudioOrigin origin = AudioOrigin::Client);

const ModuleDescriptor& speech_to_text_module();

}  // namespace qzn

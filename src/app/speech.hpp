#pragma once
// Speech and translation language tables, speech-to-text model ids and
// endpoints, local model files, and the guarded readers that hand a user's
// audio file to the page.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/ctx.hpp"

namespace qzn {

// The model name reduced to ASCII letters, digits, "-" and ".".
std::string sanitize_model_name(std::string_view name);
// Path of a whisper model file (folder created); fails with the user's text.
std::filesystem::path whisper_models_dir(std::string_view model);
// Path of the local language model file (folder created).
std::filesystem::path local_llm_model_path(std::string_view model);
std::string_view language_to_locale(std::string_view code);
std::string_view audio_mime_for_extension(std::string_view extension);

// The payload of "whisper-download-progress" and "llm-download-progress".
struct DownloadProgress {
    std::string model;
    std::uint64_t downloaded = 0;
    std::uint64_t total = 0;
    bool done = false;

    // min(100, downloaded x 100 / total), the product saturating; 0 while the
    // total is unknown.
    std::uint32_t percent() const;
    json to_json() const;
};

json whisper_languages(Ctx& ctx, const Args& a);
json whisper_list_models(Ctx& ctx, const Args& a);
json whisper_model_status(Ctx& ctx, const Args& a);
json local_llm_model_status(Ctx& ctx, const Args& a);
json translation_languages(Ctx& ctx, const Args& a);
json audio_read_file(Ctx& ctx, const Args& a);
json whisper_read_audio_bytes(Ctx& ctx, const Args& a);

std::span<const CommandBinding> speech_commands();

}  // namespace qzn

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
#include "core/module.hpp"

namespace qzn {

// The model name reduced to ASCII letters, digits, "-", "." and "_".
std::string sanitize_model_name(std::string_view name);
// Path of a whisper model file (folder created); fails with the user's text,
// also for a name without any letter or digit.
std::filesystem::path whisper_models_dir(std::string_view model);
// Path of the local language model file (folder created).
std::filesystem::path local_llm_model_path(std::string_view model);
std::string_view language_to_locale(std::string_view code);
// The base address of an outside service from its host setting: "https://"
// and the host, or the setting itself when it carries its own scheme.
std::string service_base(std::string_view host);

// The API key of an AI provider from the credential store (service
// "qu3nzo-ai", the provider id as account). It stays in the process: no
// command answers it and nothing logs it.
std::string read_ai_api_key(std::string_view provider);
// The transcription endpoint of a provider and its API key (empty for the
// local server, whose key is never read); the providers' API hosts are
// settings of the installation.
std::pair<std::string, std::string> stt_endpoint_for_provider(const Settings& settings, std::string_view provider);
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

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& speech_module();

}  // namespace qzn

#include "ai/ai_models.hpp"

#include <initializer_list>
#include <span>

#include "ai/ai_providers.hpp"
#include "core/args.hpp"
#include "core/ctx.hpp"

namespace qzn {

namespace {

struct ModelList {
    std::string_view provider;
    std::initializer_list<std::string_view> models;
};

const ModelList kChatModels[] = {
    {"openai", {"gpt-4o", "gpt-4o-mini", "gpt-4-turbo", "gpt-3.5-turbo", "o1-mini", "o3-mini"}},
    {"anthropic", {"claude-opus-4-7", "claude-sonnet-4-6", "claude-haiku-4-5-20251001"}},
    {"gemini", {"gemini-2.0-flash", "gemini-2.5-pro", "gemini-2.0-flash-thinking-exp", "gemini-1.5-pro"}},
    {"mistral",
     {"mistral-large-latest", "mistral-medium-latest", "mistral-small-latest", "pixtral-large-latest",
      "open-mistral-nemo", "codestral-latest"}},
    {"kimi", {"kimi-k2-0711-preview", "kimi-latest", "moonshot-v1-128k", "moonshot-v1-32k", "moonshot-v1-8k"}},
    {"qwen", {"qwen-max", "qwen-plus", "qwen-turbo", "qwen-long"}},
    {"venice", {"llama-3.3-70b", "llama-3.1-405b", "mistral-31-24b", "deepseek-r1-671b"}},
};

const ModelList kImageModels[] = {
    {"stability", {"sd3.5-large", "sd3.5-large-turbo", "sd3.5-medium", "core", "ultra"}},
    {"recraft", {"recraftv3", "recraft20b"}},
    {"openai", {"dall-e-3", "dall-e-2"}},
    {"venice",
     {"fluently-xl", "flux-dev", "flux-dev-realism", "hidream-i1-full", "hidream-i1-fast", "lustify-sdxl",
      "pony-realism", "stable-diffusion-3.5", "venice-sd35-flux"}},
    {"gemini", {"imagen-3.0-generate-001", "imagen-3.0-fast-generate-001"}},
};

const ModelList kVideoModels[] = {
    {"openai", {"sora-1.0-hd", "sora-1.0-preview"}},
    {"google", {"veo-2.0-generate-001", "veo-3.0-generate-preview"}},
    {"kling", {"kling-v2-master", "kling-v1-5", "kling-v1"}},
    {"seedance", {"seedance-1-lite", "seedance-1-pro"}},
};

std::optional<json> listed(std::span<const ModelList> table, std::string_view provider) {
    for (const auto& row : table) {
        if (row.provider != provider) continue;
        json out = json::array();
        for (auto model : row.models) out.push_back(model);
        return out;
    }
    return std::nullopt;
}

json ai_list_models(Ctx& ctx, const Args& a) {
    const auto provider = a.str("provider");
    if (provider == "ollama") return list_ollama_models(ctx);
    if (auto models = listed(kChatModels, provider)) return *models;
    fail(unknown_provider_text(provider));
}

json ai_list_image_models(Ctx&, const Args& a) {
    const auto provider = a.str("provider");
    if (auto models = listed(kImageModels, provider)) return *models;
    fail("Fournisseur inconnu pour les images : {}", provider);
}

json ai_list_video_models(Ctx&, const Args& a) {
    const auto provider = a.str("provider");
    if (auto models = listed(kVideoModels, provider)) return *models;
    fail("Fournisseur vidéo inconnu : {}", provider);
}

}  // namespace

const ModuleDescriptor& ai_models_module() {
    static constexpr CommandBinding kCommands[] = {
        {"ai_list_models", ai_list_models},
        {"ai_list_image_models", ai_list_image_models},
        {"ai_list_video_models", ai_list_video_models},
    };
    static const ModuleDescriptor kModule{"ai_models", kCommands};
    return kModule;
}

}  // namespace qzn

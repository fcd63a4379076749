#include "ai/ai_models.hpp"

#include <initializer_list>
#include <span>

#include "ai/ai_providers.hpp"
#include "core/binding.hpp"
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

using Models = std::vector<std::string>;

std::optional<Models> listed(std::span<const ModelList> table, std::string_view provider) {
    for (const auto& row : table) {
        if (row.provider == provider) return Models(row.models.begin(), row.models.end());
    }
    return std::nullopt;
}

// The provider whose models are listed.
struct ModelsOfArgs {
    std::string provider;
};
constexpr std::string_view record_name(const ModelsOfArgs*) {
    return "ModelsOfArgs";
}
template <typename V, typename R>
requires same_record<R, ModelsOfArgs>
void visit(V& v, R& r) {
    v.field("provider", r.provider);
}

Models ai_list_models(Ctx& ctx, const Caller&, const ModelsOfArgs& r) {
    if (r.provider == "ollama") return list_ollama_models(ctx);
    if (auto models = listed(kChatModels, r.provider)) return *models;
    fail(unknown_provider_text(r.provider));
}

Models ai_list_image_models(Ctx&, const Caller&, const ModelsOfArgs& r) {
    if (auto models = listed(kImageModels, r.provider)) return *models;
    fail("Fournisseur inconnu pour les images : {}", r.provider);
}

Models ai_list_video_models(Ctx&, const Caller&, const ModelsOfArgs& r) {
    if (auto models = listed(kVideoModels, r.provider)) return *models;
    fail("Fournisseur vidéo inconnu : {}", r.provider);
}

}  // namespace

const ModuleDescriptor& ai_models_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "ai_list_models", .fn = bind<ai_list_models>()},
        {.name = "ai_list_image_models", .fn = bind<ai_list_image_models>()},
        {.name = "ai_list_video_models", .fn = bind<ai_list_video_models>()},
    };
    static const ModuleDescriptor kModule{"ai_models", kCommands};
    return kModule;
}

}  // namespace qzn

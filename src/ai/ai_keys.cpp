#include "ai/ai_keys.hpp"

#include <exception>

#include "ai/ai_common.hpp"
#include "ai/ai_providers.hpp"
#include "core/args.hpp"
#include "core/ctx.hpp"
#include "platform/credentials.hpp"

namespace qzn {

namespace {

// Runs one store operation; its failures reach the page as the store's own
// text, without a prefix.
template <typename Fn>
auto with_key_entry(std::string_view account, Fn&& fn) {
    try {
        const platform::CredentialEntry entry(kAiKeyService, account);
        return fn(entry);
    } catch (const CommandError&) {
        throw;
    } catch (const std::exception& e) {
        fail("{}", e.what());
    }
}

json ai_set_key(Ctx&, const Args& a) {
    const auto provider = a.str("provider");
    const auto key = a.str("apiKey");
    with_key_entry(provider, [&](const platform::CredentialEntry& entry) {
        entry.set(key);
        return 0;
    });
    return nullptr;
}

json ai_get_key_status(Ctx&, const Args& a) {
    const auto provider = a.str("provider");
    return with_key_entry(provider, [](const platform::CredentialEntry& entry) {
        const auto key = entry.get();
        return key.has_value() && !key->empty();
    });
}

json ai_delete_key(Ctx&, const Args& a) {
    const auto provider = a.str("provider");
    with_key_entry(provider, [](const platform::CredentialEntry& entry) { return entry.remove(); });
    return nullptr;
}

json ai_test_connection(Ctx& ctx, const Args& a) {
    const auto provider = a.str("provider");
    const auto model = a.str("model");
    const AiMessage probe{"user", "Réponds uniquement: OK"};
    chat_with_provider(ctx, provider, model, std::span(&probe, 1), 0.0F, 16);
    return fmt::format("✓ {}/{} opérationnel", provider, model);
}

}  // namespace

const ModuleDescriptor& ai_keys_module() {
    static constexpr CommandBinding kCommands[] = {
        {"ai_set_key", ai_set_key},
        {"ai_get_key_status", ai_get_key_status},
        {"ai_delete_key", ai_delete_key},
        {"ai_test_connection", ai_test_connection},
    };
    static const ModuleDescriptor kModule{"ai_keys", kCommands};
    return kModule;
}

}  // namespace qzn

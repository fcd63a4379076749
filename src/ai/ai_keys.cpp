#include "ai/ai_keys.hpp"

#include <exception>

#include "ai/ai_common.hpp"
#include "ai/ai_providers.hpp"
#include "core/binding.hpp"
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

// The provider whose key a command stores, reads or removes.
struct ProviderArgs {
    std::string provider;
};
constexpr std::string_view record_name(const ProviderArgs*) {
    return "ProviderArgs";
}
template <typename V, typename R>
requires same_record<R, ProviderArgs>
void visit(V& v, R& r) {
    v.field("provider", r.provider);
}

struct SetKeyArgs {
    std::string provider;
    std::string api_key;
};
constexpr std::string_view record_name(const SetKeyArgs*) {
    return "SetKeyArgs";
}
template <typename V, typename R>
requires same_record<R, SetKeyArgs>
void visit(V& v, R& r) {
    v.field("provider", r.provider);
    v.field("apiKey", r.api_key);
}

struct ProviderModelArgs {
    std::string provider;
    std::string model;
};
constexpr std::string_view record_name(const ProviderModelArgs*) {
    return "ProviderModelArgs";
}
template <typename V, typename R>
requires same_record<R, ProviderModelArgs>
void visit(V& v, R& r) {
    v.field("provider", r.provider);
    v.field("model", r.model);
}

Nothing ai_set_key(Ctx&, const Caller&, const SetKeyArgs& r) {
    platform::require_secret_within(platform::SecretKind::Key, r.api_key);
    with_key_entry(r.provider, [&](const platform::CredentialEntry& entry) {
        entry.set(r.api_key);
        return 0;
    });
    return nullptr;
}

bool ai_get_key_status(Ctx&, const Caller&, const ProviderArgs& r) {
    return with_key_entry(r.provider, [](const platform::CredentialEntry& entry) {
        const auto key = entry.get();
        return key.has_value() && !key->empty();
    });
}

Nothing ai_delete_key(Ctx&, const Caller&, const ProviderArgs& r) {
    with_key_entry(r.provider, [](const platform::CredentialEntry& entry) { return entry.remove(); });
    return nullptr;
}

// What the page shows when the provider answered.
std::string ai_test_connection(Ctx& ctx, const Caller&, const ProviderModelArgs& r) {
    const AiMessage probe{"user", "Réponds uniquement: OK"};
    chat_with_provider(ctx, r.provider, r.model, std::span(&probe, 1), 0.0F, 16);
    return fmt::format("✓ {}/{} opérationnel", r.provider, r.model);
}

}  // namespace

const ModuleDescriptor& ai_keys_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "ai_set_key", .fn = bind<ai_set_key>()},
        {.name = "ai_get_key_status", .fn = bind<ai_get_key_status>()},
        {.name = "ai_delete_key", .fn = bind<ai_delete_key>()},
        {.name = "ai_test_connection", .fn = bind<ai_test_connection>()},
    };
    static const ModuleDescriptor kModule{"ai_keys", kCommands};
    return kModule;
}

}  // namespace qzn
